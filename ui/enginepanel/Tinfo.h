// The engine's I/O panel: the simulated parallel port's status pins (clickable,
// they set the simulated inputs) and its control pins (display only).
#pragma once

#include "core/Views.h"

#include <QWidget>

class TAutoLed;

class Tinfo : public QWidget {
    Q_OBJECT
public:
    Tinfo();
    ~Tinfo() override;

    TAutoLed* Pin10 = nullptr;
    TAutoLed* Pin11 = nullptr;
    TAutoLed* Pin12 = nullptr;
    TAutoLed* Pin13 = nullptr;
    TAutoLed* Pin15 = nullptr;
    TAutoLed* Pin1 = nullptr;
    TAutoLed* Pin14 = nullptr;
    TAutoLed* Pin16 = nullptr;
    TAutoLed* Pin17 = nullptr;

    // The LED of an input or output pin; nullptr for other pins.
    TAutoLed* Led(int pin) const;
    void ShowOutputPin(int pin, bool on);
    // Freed by the engine's close, not by the application going down.
    void ReleaseByEngine() { m_releasedByEngine = true; }

private:
    void Pin10Click(TAutoLed* led, int pin);
    bool m_releasedByEngine = false;
};

struct EnginePanelHooks;

// Registers the panel with the engine; without it the engine runs headless.
void InstallEnginePanel();
// The panel's own steps, for a host that wraps them in conditions of its own.
const EnginePanelHooks& TinfoPanelHooks();
// The panel the engine has open, if any.
Tinfo* EngineInfoPanel();
// The host goes: the panel goes first, and with it the engine's touching of it.
void FreeEngineInfoPanel();
// A simulated input pin of the engine switched from a window other than the
// panel: the panel's LED follows.
void SwitchSimInputPin(int pin, bool on);
bool SimInputPinOn(int pin);

// The views of the engine library, which has no program windows: only the
// simulated input pins of the message box's LEDs reach this panel.
class EnginePanelViews final : public NoWindowViews {
public:
    void SetSimInputPin(int pin, bool on) override;
    bool SimInputPin(int pin) override;
};
