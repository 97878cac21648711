// Mode 9's steps: four confirmed stick positions, the component calibrated
// after each, its values stored at the end. A run closed before its end puts
// the component's calibration back as it was: a centre taken off-centre
// would otherwise make a resting stick read as deflected.
#include "JoystickCalibration.h"
#include "ProgramRoot.h"

#include "JoystickJog.h"
#include "core/ControllerFlags.h"
#include "core/ModeRegistry.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"

JoystickCalibration& TheJoystickCalibration()
{
    return ProgramRoot::Current().Part<JoystickCalibration>();
}

namespace {

JoystickCalibration& C() { return TheJoystickCalibration(); }
JoystickCalibrationView* View() { return C().panel.view(); }

constexpr int kParams[6] = {P_JCX, P_JCY, P_DPX, P_DPY, P_DNX, P_DNY};

bool Pressed() { return TheJoystickJog().reading.button1 || TheJoystickJog().reading.button2; }

void EnableStep(int step)
{
    if (View())
        View()->EnableStep(step);
}

// A press is taken only where both readings differ from every point before.
bool DiffersFrom(const JoyCalPoint& p, int32_t x, int32_t y) { return x != p.x && y != p.y; }

void Start()
{
    ProtocolLog(QStringLiteral("Joystick calibration"));
    C().state = JOYCAL_SHOWN;
    C().panel.Create();
    EnableStep(1);
    C().pending = true;
    C().center = C().upLeft = C().downRight = JoyCalPoint{};
    C().haveSaved = C().calibrator != nullptr;
    if (C().calibrator)
        for (int no = 0; no < 6; ++no)
            C().saved[no] = C().calibrator->GetValue(no);
}

void Store()
{
    if (View())
        View()->ShowDone();
    for (int no = 0; no < 6; ++no) {
        const int32_t old = Param(kParams[no]);
        const int32_t value = C().calibrator ? C().calibrator->GetValue(no) : old;
        ChangeSettings().Value(kParams[no], value);
        LogParameterChange(kParams[no], old, value);
    }
    ChangeSettings().ControllerSetup();
    C().haveSaved = false;  // the run is complete: its result stays
    C().state = JOYCAL_DONE;
}

} // namespace

void JoystickCalibrationTick()
{
    const int32_t x = TheJoystickJog().reading.x, y = TheJoystickJog().reading.y;
    switch (C().state) {
    case JOYCAL_START: Start(); break;
    case JOYCAL_SHOWN:
        if (!C().pending)
            C().state = 11;
        break;
    case 11:
        if (Pressed()) {
            C().center = {x, y};
            ProtocolLogF("Center %d %d", x, y);
            if (C().calibrator)
                C().calibrator->CalibrateCenter();
            C().state = 12;
        }
        break;
    case 13:
        if (Pressed()) {
            if (DiffersFrom(C().center, x, y)) {
                C().upLeft = {x, y};
                ProtocolLogF("UpLeft %d %d", x, y);
                if (C().calibrator)
                    C().calibrator->CalibrateUpLeft();
                C().state = 14;
            } else {
                C().state = 12;
            }
        }
        break;
    case 15:
        if (Pressed()) {
            if (DiffersFrom(C().center, x, y) && DiffersFrom(C().upLeft, x, y)) {
                C().downRight = {x, y};
                ProtocolLogF("DownRight %d %d", x, y);
                if (C().calibrator)
                    C().calibrator->CalibrateDownRight();
                C().state = 16;
            } else {
                C().state = 14;
            }
        }
        break;
    case 17:
        if (Pressed()) {
            if (DiffersFrom(C().upLeft, x, y) && DiffersFrom(C().downRight, x, y)) {
                ProtocolLogF("Center %d %d", x, y);
                if (C().calibrator)
                    C().calibrator->CalibrateCenter();
                C().state = 18;
            } else {
                C().state = 16;
            }
        }
        break;
    case 12:
    case 14:
    case 16:
    case 18:
        // Every step needs the button let go first; the release opens the next step.
        if (!Pressed()) {
            ++C().state;
            if (C().state <= 17)
                EnableStep((C().state - 11) / 2 + 1);
        }
        break;
    case JOYCAL_STORE: Store(); break;
    default: break;
    }
}

void SetJoystickCalibrator(JoystickCalibrator* calibrator) { C().calibrator = calibrator; }

void SetJoystickCalibrationFactory(JoystickCalibrationFactory factory)
{
    C().panel.SetFactory(std::move(factory));
}

JoystickCalibrationView* JoystickCalibrationPanel() { return View(); }

bool TakeJoystickCalibrationPending()
{
    if (!C().pending)
        return false;
    C().pending = false;
    return true;
}

void JoystickCalibrationClosed()
{
    if (C().haveSaved && C().calibrator) {
        // The stored calibration as the main window's set-up applies it (a
        // divisor of 0 as 1); without one, what the component had before.
        const bool stored = Param(P_JCX) != 0 || Param(P_JCY) != 0;
        for (int no = 0; no < 6; ++no) {
            const int32_t value = Param(kParams[no]);
            C().calibrator->SetValue(no, !stored ? C().saved[no] : no >= 2 && value == 0 ? 1 : value);
        }
    }
    C().haveSaved = false;
    C().panel.Release();
    C().state = JOYCAL_START;
    C().pending = false;
    Zustand(ZUSTAND_POP);
}

void InstallJoystickCalibration()
{
    // The dialog's Cancel is the only way out; no stop reaches the mode.
    RegisterMode(ModeRecord(MODE_JOYSTICK_CALIBRATION, "joystick calibration", ModeFlags{},
                            ModeHandler(JoystickCalibrationTick), [](StopCause) {}));
}

void ResetJoystickCalibration()
{
    SetJoystickCalibrationFactory({});
    TheJoystickCalibration() = JoystickCalibration{};
}
