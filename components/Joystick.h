// A game-port style joystick, polled on a timer: four button events with the
// pushed state and a move event with X and Y scaled to about ±NotifyRange
// (X positive to the right, Y positive upward). It keeps the stick's centre
// and four divisors, one per direction, that a three-step calibration
// measures: raw units per output step.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

#include "JoystickDevice.h"

class TThreadedTimer;

enum TGamePort { One, Two, None };

// The poll interval a new component starts with, in ms.
constexpr int kDefaultJoystickPollRate = 50;

using TButtonEvent = std::function<void(QObject* sender, bool pushed)>;
using TJoyMoveEvent = std::function<void(QObject* sender, int& x, int& y)>;

class TJoystick : public QObject {
    Q_OBJECT
public:
    // Calibration value numbers of GetValue and SetValue.
    enum { VAL_CENTER_X, VAL_CENTER_Y, VAL_DELTA_POS_X, VAL_DELTA_POS_Y, VAL_DELTA_NEG_X, VAL_DELTA_NEG_Y };

    // `device` (not owned) defaults to the system's sticks.
    explicit TJoystick(QObject* owner = nullptr, JoystickDevice* device = nullptr);
    ~TJoystick() override;

    // Another source of sticks; only while inactive.
    void SetDevice(JoystickDevice* device);

    bool Active() const { return FActive; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on) { FEnabled = on; }
    TGamePort GamePort() const { return FGamePort; }
    void SetGamePort(TGamePort port);
    int NotifyRange() const { return FNotifyRange; }
    void SetNotifyRange(int range);
    int PollRate() const { return FPollRate; }
    void SetPollRate(int ms);
    bool RepeatPosition() const { return FRepeatPosition; }
    void SetRepeatPosition(bool on) { FRepeatPosition = on; }
    bool RepeatButton(int n) const { return FRepeatButton[n - 1]; }  // n = 1 .. 4
    void SetRepeatButton(int n, bool on) { FRepeatButton[n - 1] = on; }
    unsigned short JoyId() const { return FJoyId; }

    void Activate();
    void DeActivate();
    // The number of sticks the system offers, at most 2.
    void Devices(unsigned short& count);
    // The button count of the second stick (port 2) or the first (any other).
    void Buttons(int port, unsigned short& count);

    void CalibrateCenter();
    void CalibrateUpLeft();
    void CalibrateDownRight();
    int GetValue(int no) const;
    void SetValue(int no, int value);

    // The timer's step: reads the stick and reports what changed.
    void Poll();

    TButtonEvent OnButton1, OnButton2, OnButton3, OnButton4;
    TJoyMoveEvent OnJoyMove;

    // Set by the program modes that read the stick while they use it.
    bool InUse = false;

    // The values after the last move event.
    int LastJoyX = 0, LastJoyY = 0;

private:
    TButtonEvent& ButtonEvent(int n);
    int Divisor(int value) const { return value == 0 ? 1 : value; }

    JoystickDevice* FDevice;
    int CenterX = 32768, CenterY = 32768;
    int DeltaPosX = 8192, DeltaNegX = 8192;
    int DeltaPosY = 8192, DeltaNegY = 8192;
    unsigned short FJoyId = 0;
    JoystickCaps JoyCaps;
    JoystickPosition JoyInfo;
    bool FActive = false;
    TGamePort FGamePort = One;
    bool FEnabled = true;
    int FNotifyRange = 50;
    int FPollRate = kDefaultJoystickPollRate;
    bool FRepeatPosition = true;
    bool FRepeatButton[4] = {false, false, false, false};
    bool LastButton[4] = {false, false, false, false};
    TThreadedTimer* FTimer = nullptr;
};
