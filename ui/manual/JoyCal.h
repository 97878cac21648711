// The joystick calibration dialog (mode 9): four steps, each enabled when
// the one before is done; Ok and Save once the values are stored.
#pragma once

#include <QDialog>
#include <functional>

#include "sequences/joystick/JoystickCalibration.h"
#include "ui/dialogs/UiForms.h"

class QLabel;
class QPushButton;

class Tjoycal : public QDialog, public JoystickCalibrationView {
    Q_OBJECT
public:
    explicit Tjoycal(QWidget* parent = nullptr);
    ~Tjoycal() override;

    void EnableStep(int step) override;
    void ShowDone() override;

    void savebtnClick();

    QLabel* Label[8] = {};  // Label1..Label8, two per step
    QPushButton *okbtn = nullptr, *cancelbtn = nullptr, *savebtn = nullptr;
};

// Saves the parameter files as the main window's command does; empty: not offered.
std::function<void()>& JoyCalSaveParameters();
