/*
 * Keeps handwheels of one model open and turns their reports into input. Reading threads only
 * queue a report and post a drain; DrainReports then decodes in the form's own thread. A timer
 * looks for plugged and unplugged devices each second and drains as well.
 */
#include "HidForm.h"
#include "core/ProgramRoot.h"

#include "KeyState.h"
#include "ParamTable.h"
#include "ProtocolLog.h"

namespace {

struct HidBackendSeam {
    std::function<std::shared_ptr<HidBackend>()> factory{};
};

std::function<std::shared_ptr<HidBackend>()>& BackendFactory()
{
    return ProgramRoot::Current().Part<HidBackendSeam>().factory;
}

std::shared_ptr<HidBackend> MakeBackend()
{
    // An empty factory must not be called, so it falls through to hidapi.
    if (BackendFactory())
        return BackendFactory()();
    return MakeHidapiBackend();
}

int32_t ChosenType(bool fromDialog)
{
    return fromDialog ? ParamTable[P_HANDRAD].working : Param(P_HANDRAD);
}

} // namespace

// Takes effect with the next THidForm; an existing form keeps the backend it was built with.
void SetHidBackendFactory(std::function<std::shared_ptr<HidBackend>()> factory)
{
    BackendFactory() = std::move(factory);
}

// The fit test copies the model number, so it does not reach into the form from a reading thread.
// The notifier uses drainPosted_, which is declared before reader_ and so exists first.
THidForm::THidForm(bool fromDialog, QObject* owner)
    : QObject(owner),
      HandwheelType(ChosenType(fromDialog)),
      backend_(MakeBackend()),
      reader_(
          backend_, [type = HandwheelType](uint16_t vid, uint16_t pid) { return HandwheelIdsFit(type, vid, pid); },
          // On a reading thread: only post, once until the drain ran.
          [this] {
              if (!drainPosted_.exchange(true))
                  QMetaObject::invokeMethod(this, &THidForm::DrainReports, Qt::QueuedConnection);
          })
{
    setObjectName(QStringLiteral("HidForm"));
    if (HandwheelType != 0)
        ResetHandwheelDevices();
    rescanTimer_.setInterval(kRescanMs);
    connect(&rescanTimer_, &QTimer::timeout, this, &THidForm::Rescan);
    rescanTimer_.start();
    // The first look at the devices comes after the creator has set the form up.
    QTimer::singleShot(0, this, &THidForm::Rescan);
}

THidForm::~THidForm()
{
    rescanTimer_.stop();
    // No reading thread may post to a form that is going away.
    reader_.Stop();
}

void THidForm::ResetHandwheelDevices()
{
    for (std::string& d : Devices)
        d.clear();
    DeviceCount = 0;
    decoder_.Reset();
    SetHandwheelPresent(false);
}

void THidForm::DeviceChange()
{
    DeviceCount = 0;
    for (const HidDeviceInfo& d : reader_.Open()) {
        if (DeviceCount >= kSlots)
            break;  // the slots are full: further handwheels stay unused
        Devices[DeviceCount++] = d.path;
        SetHandwheelPresent(true);
    }
}

void THidForm::Rescan()
{
    if (reader_.Rescan())
        DeviceChange();
    DrainReports();
}

void THidForm::DrainReports()
{
    // Cleared before the reports are taken: one arriving in between posts a new drain. Cleared
    // afterwards, that report could lie until the next rescan.
    drainPosted_ = false;
    for (const HidReport& r : reader_.TakeReports())
        DeviceData(r);
}

void THidForm::DeviceData(const HidReport& report)
{
    decoder_.DecodeHandwheelReport(HandwheelType, report.vendorId, report.productId, report.reportId,
                                   report.data.data(), report.data.size(), TheProtocolLog().msClock);
    if (HandwheelShowsRawReport(report.vendorId, report.productId) && ShowRawReport) {
        const QString text = QString::fromStdString(
            HandwheelRawReportText(report.reportId, report.data.data(), report.data.size()));
        ShowRawReport(!Devices[0].empty() && report.path == Devices[0] ? 1 : 2, text);
    }
}
