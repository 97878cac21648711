/*
 * Turns polled stick readings into button and move events. Activate fetches the stick's ranges and
 * a first position and starts the timer; each tick runs Poll, which compares the new reading with
 * the values kept from the last one and calls the handlers. The calibration steps and SetValue
 * fill the centre and the four divisors that Poll divides by, none of which may be 0. Device,
 * port, range and poll rate can change only while inactive.
 */
#include "Joystick.h"

#include <algorithm>

#include "ThreadedTimer.h"

TJoystick::TJoystick(QObject* owner, JoystickDevice* device)
    : QObject(owner), FDevice(device ? device : &SdlJoystickDevice())
{
    FTimer = new TThreadedTimer(this);
    FTimer->SetEnabled(false);
    FTimer->SetInterval(50);
    FTimer->SetOnTimer([this](QObject*) { Poll(); });
}

TJoystick::~TJoystick()
{
    DeActivate();
    // Deleted here, not left to the owner mechanism, so that the timer ends while the members Poll
    // uses still exist.
    delete FTimer;
    FTimer = nullptr;
}

void TJoystick::SetDevice(JoystickDevice* device)
{
    if (!FActive && device)
        FDevice = device;
}

void TJoystick::SetGamePort(TGamePort port)
{
    if (FActive)
        return;
    FGamePort = port;
    // Every port but Two, None included, selects the first stick.
    FJoyId = port == Two ? 1 : 0;
}

// Every poll divides by the range's divisors, and the calibration by the
// range itself: a range of 0 is refused.
void TJoystick::SetNotifyRange(int range)
{
    if (!FActive && range != 0)
        FNotifyRange = range;
}

void TJoystick::SetPollRate(int ms)
{
    if (!FActive)
        FPollRate = ms;
}

void TJoystick::Activate()
{
    // Stopping first means that a failed probe below leaves the component inactive, even when it
    // was running before.
    DeActivate();
    if (!FDevice->Caps(FJoyId, JoyCaps) || !FDevice->Position(FJoyId, JoyInfo))
        return;
    // SetInterval takes 16 bits: 70000 ms is held at 65535, where a bare cast would wrap it to
    // 4464.
    FTimer->SetInterval(static_cast<unsigned short>(std::clamp(FPollRate, 0, 65535)));
    FTimer->SetEnabled(true);
    FActive = true;
}

void TJoystick::DeActivate()
{
    if (FActive)
        FTimer->SetEnabled(false);
    FActive = false;
}

void TJoystick::Devices(unsigned short& count)
{
    count = static_cast<unsigned short>(std::min(FDevice->DeviceCount(), 2u));
}

void TJoystick::Buttons(int port, unsigned short& count)
{
    JoystickCaps caps;
    const unsigned id = port == 2 ? 1 : 0;
    count = FDevice->Caps(id, caps) ? static_cast<unsigned short>(std::min(caps.buttons, 65535u)) : 0;
}

TButtonEvent& TJoystick::ButtonEvent(int n)
{
    switch (n) {
    case 1: return OnButton1;
    case 2: return OnButton2;
    case 3: return OnButton3;
    default: return OnButton4;
    }
}

void TJoystick::Poll()
{
    if (!FEnabled || !FActive || !FDevice->Position(FJoyId, JoyInfo))
        return;
    for (int n = 1; n <= 4; ++n) {
        const bool pushed = (JoyInfo.buttons & (1u << (n - 1))) != 0;
        TButtonEvent& event = ButtonEvent(n);
        // Without repeat the event comes once on pushing and once on release. Button 3 is bit 2,
        // so a mask of 5 means buttons 1 and 3.
        if (event && (FRepeatButton[n - 1] || pushed != LastButton[n - 1]))
            event(this, pushed);
        LastButton[n - 1] = pushed;
    }
    // Widened to signed 64 bits because the raw values are unsigned and a difference left of the
    // centre must come out negative.
    const int64_t x = JoyInfo.x, y = JoyInfo.y;
    const int64_t dx = x - CenterX;
    const int64_t dy = static_cast<int64_t>(CenterY) - y;
    // With centre 32768 and divisor 8192, x = 65535 gives 32767 / 8192 = 3 and x = 0 gives -4.
    // Division cuts toward zero, so less than one divisor off the centre reads as 0.
    int joyX = static_cast<int>(dx / (x < CenterX ? DeltaNegX : DeltaPosX));
    int joyY = static_cast<int>(dy / (y < CenterY ? DeltaNegY : DeltaPosY));
    if (OnJoyMove && (FRepeatPosition || joyX != LastJoyX || joyY != LastJoyY))
        OnJoyMove(this, joyX, joyY);
    // What the handler left in the two values is kept, and the next poll compares with that.
    LastJoyX = joyX;
    LastJoyY = joyY;
}

// A step taken with the stick at the centre, or moved less than the range,
// measures a divisor of 0; it is kept as 1 so that no poll divides by zero.
void TJoystick::CalibrateCenter()
{
    JoystickPosition at;
    if (FDevice->Position(FJoyId, at)) {
        JoyInfo = at;
        CenterX = static_cast<int>(at.x);
        CenterY = static_cast<int>(at.y);
    } else {
        CenterX = static_cast<int>((JoyCaps.xMax - JoyCaps.xMin) / 2);
        CenterY = static_cast<int>((JoyCaps.yMax - JoyCaps.yMin) / 2);
    }
}

// Needs the centre from CalibrateCenter, since it measures the way from there to the corner.
// Centre 32768, reading 0 and range 50 give 32768 / 50 = 655, and Poll then reports -32768 / 655 =
// -50 for that corner.
void TJoystick::CalibrateUpLeft()
{
    JoystickPosition at;
    if (FDevice->Position(FJoyId, at)) {
        JoyInfo = at;
        DeltaNegX = Divisor(static_cast<int>((static_cast<int64_t>(CenterX) - at.x) / FNotifyRange));
        DeltaNegY = Divisor(static_cast<int>((static_cast<int64_t>(CenterY) - at.y) / FNotifyRange));
    } else {
        // With no reading, the centre's own value stands for the full travel.
        DeltaNegX = Divisor(CenterX / FNotifyRange);
        DeltaNegY = Divisor(CenterY / FNotifyRange);
    }
}

void TJoystick::CalibrateDownRight()
{
    JoystickPosition at;
    if (FDevice->Position(FJoyId, at)) {
        JoyInfo = at;
        DeltaPosX = Divisor(static_cast<int>((static_cast<int64_t>(at.x) - CenterX) / FNotifyRange));
        DeltaPosY = Divisor(static_cast<int>((static_cast<int64_t>(at.y) - CenterY) / FNotifyRange));
    } else {
        DeltaPosX = Divisor(CenterX / FNotifyRange);
        DeltaPosY = Divisor(CenterY / FNotifyRange);
    }
}

int TJoystick::GetValue(int no) const
{
    switch (no) {
    case VAL_CENTER_X: return CenterX;
    case VAL_CENTER_Y: return CenterY;
    case VAL_DELTA_POS_X: return DeltaPosX;
    case VAL_DELTA_POS_Y: return DeltaPosY;
    case VAL_DELTA_NEG_X: return DeltaNegX;
    case VAL_DELTA_NEG_Y: return DeltaNegY;
    default: return 0;
    }
}

// Divisors come from stored parameters too; a 0 is kept as 1 here as well.
void TJoystick::SetValue(int no, int value)
{
    // Unlike the other settings, these are taken while active too; the next poll uses them.
    switch (no) {
    case VAL_CENTER_X: CenterX = value; break;
    case VAL_CENTER_Y: CenterY = value; break;
    case VAL_DELTA_POS_X: DeltaPosX = Divisor(value); break;
    case VAL_DELTA_POS_Y: DeltaPosY = Divisor(value); break;
    case VAL_DELTA_NEG_X: DeltaNegX = Divisor(value); break;
    case VAL_DELTA_NEG_Y: DeltaNegY = Divisor(value); break;
    default: break;
    }
}
