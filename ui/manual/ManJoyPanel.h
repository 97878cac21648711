// The window of joystick and 3D-mouse jogging (mode 10): coordinates, Stop
// and Ende, the axis buttons and the deflection bars of the 3D mouse. The
// mode talks to it only through JoystickJogView; every control carries its
// name as objectName.
#pragma once

#include <QDialog>
#include <QString>

#include "sequences/joystick/JoystickJog.h"
#include "ui/dialogs/UiForms.h"

class QLabel;
class QProgressBar;
class QPushButton;
class SpaceMouseReader;

class TManJoyPanel : public QDialog, public JoystickJogView {
    Q_OBJECT
public:
    // `mouse` (not owned) is the 3D mouse's reader when JSTCK is 4, else null.
    explicit TManJoyPanel(SpaceMouseReader* mouse = nullptr, QWidget* parent = nullptr);
    ~TManJoyPanel() override;

    // JoystickJogView
    void SetHint(const QString& text) override;
    void SetStopEnabled(bool enabled) override;
    void ShowAxisTexts(int axis, const QString& machine, const QString& workpiece) override;
    void ShowJoystickLayout() override;
    void ShowMouseLayout(const QString& fourthLetter) override;
    void ShowAxisLock(int axis, bool locked) override;
    void CloseModal(bool ok) override;
    bool MouseReady() const override;

    // The 3D mouse's events as its reader delivers them.
    void MouseMotion(int tx, int ty, int tz, int rx, int ry, int rz);
    void MouseZero();
    void MouseButton(int button, bool pressed);

    void stopbtnClick();
    // The axis buttons: the sender's lock is toggled and it takes the focus.
    void BitBtn1Click(QObject* sender);

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QLabel* AbsPos[4] = {};
    QLabel* RelPos[4] = {};
    QPushButton *endebtn = nullptr, *stopbtn = nullptr;
    QPushButton* BitBtn[4] = {};
    QProgressBar* PB[4] = {};
    QLabel* Image1 = nullptr;

private:
    int FocusedAxis() const;
    void ShowBars();

    SpaceMouseReader* mouse_;
    int range_ = 512;
};
