// Calibrating the joystick (program mode 9): the operator holds the stick in
// the centre, the upper left corner, the lower right corner and the centre
// again, confirming each with a button; JoystickCalibrationTick takes one
// step per main tick while the dialog is shown modally.
//   0       entry: the dialog is made and waits to be shown
//   10..18  the four positions, each a press and a release
//   19      the component's values stored in JCX..DNY
//   90      done, until the dialog closes
#pragma once

#include <cstdint>
#include <functional>

#include "sequences/ModePanel.h"

// The calibration methods of the joystick component the main window owns.
class JoystickCalibrator {
public:
    virtual ~JoystickCalibrator() = default;
    virtual void CalibrateCenter() = 0;
    virtual void CalibrateUpLeft() = 0;
    virtual void CalibrateDownRight() = 0;
    // Value numbers: 0 centre X, 1 centre Y, 2 positive X travel, 3 positive
    // Y travel, 4 negative X travel, 5 negative Y travel.
    virtual int GetValue(int no) const = 0;
    virtual void SetValue(int no, int value) = 0;
};

// What the calibration shows on its dialog.
class JoystickCalibrationView {
public:
    virtual ~JoystickCalibrationView() = default;
    // The labels of step 1..4 become enabled.
    virtual void EnableStep(int step) = 0;
    // The run is complete: Ok and Save enabled, Cancel disabled.
    virtual void ShowDone() = 0;
};

using JoystickCalibrationFactory = PanelFactory<JoystickCalibrationView>;

enum JoyCalStateNumber : int32_t {
    JOYCAL_START = 0,
    JOYCAL_SHOWN = 10,
    JOYCAL_STORE = 19,
    JOYCAL_DONE = 90,
};

struct JoyCalPoint {
    int32_t x = 0, y = 0;
};

// Mode 9's state.
struct JoystickCalibration {
    int32_t state = JOYCAL_START;
    bool pending = false;  // the dialog waits to be shown
    JoyCalPoint center, upLeft, downRight;
    ModePanel<JoystickCalibrationView> panel;
    JoystickCalibrator* calibrator = nullptr;  // null: none (the steps only record)
    // The component's values when the run began.
    int saved[6] = {0, 0, 0, 0, 0, 0};
    bool haveSaved = false;
};

// The program's joystick calibration.
JoystickCalibration& TheJoystickCalibration();

void JoystickCalibrationTick();
// The component the steps calibrate; null: none (the steps only record).
void SetJoystickCalibrator(JoystickCalibrator* calibrator);
void SetJoystickCalibrationFactory(JoystickCalibrationFactory factory);
JoystickCalibrationView* JoystickCalibrationPanel();
// The display timer's question: true (and the mark cleared) when the dialog
// may be shown now. After its modal loop JoystickCalibrationClosed ends the
// mode.
bool TakeJoystickCalibrationPending();
void JoystickCalibrationClosed();

// Registers mode 9's record.
void InstallJoystickCalibration();
// Back to the values at program start (tests).
void ResetJoystickCalibration();
