// The handwheel form: an invisible object that keeps the handwheel of the
// chosen model checked out and decodes its reports into `TheKeyState().handwheelInput`. The
// main window owns it (`HidForm`); the parameter dialog replaces it when the
// operator picks another model. Devices are read on threads of their own; the
// reports are decoded here, in the thread that owns the form.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "HandwheelDecoder.h"
#include "HidHandwheel.h"

class THidForm : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlots = 10;
    // How often plug and unplug are looked for.
    static constexpr int kRescanMs = 1000;

    // The model is HANDRAD's, or its working copy in the parameter dialog when
    // `fromDialog` (the dialog makes the form before the operator applied it).
    explicit THidForm(bool fromDialog, QObject* owner = nullptr);
    ~THidForm() override;

    // Empties the slots and forgets the reports seen; no device counts as present.
    void ResetHandwheelDevices();
    // What a plug or unplug does: the slots are filled again from slot 0 with
    // the fitting devices attached now.
    void DeviceChange();
    // Decodes one report (and shows the own pendant's raw bytes).
    void DeviceData(const HidReport& report);
    // Looks for plugged and unplugged devices; the timer calls it.
    void Rescan();
    // Decodes the reports the reading threads handed over.
    void DrainReports();

    int32_t HandwheelType = 0;
    int DeviceCount = 0;
    std::string Devices[kSlots];  // paths of the checked-out devices
    int ReportCount() const { return decoder_.ReportCount(); }

    // The own pendant's raw report text; label 1 for the device in slot 0, else 2.
    std::function<void(int label, const QString& text)> ShowRawReport;

private:
    std::shared_ptr<HidBackend> backend_;
    HandwheelDecoder decoder_;
    std::atomic<bool> drainPosted_{false};
    HandwheelReader reader_;
    QTimer rescanTimer_;
};

// Where forms get their devices from (hidapi unless replaced); tests install
// their own. An empty function brings hidapi back.
void SetHidBackendFactory(std::function<std::shared_ptr<HidBackend>()> factory);
