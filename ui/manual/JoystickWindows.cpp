// The joystick's windows: the jog panel and the calibration dialog, made by
// their modes' first states and shown modally by the main window's display
// timer while the main tick keeps stepping the mode.
#include "JoystickWindows.h"
#include "ProgramRoot.h"

#include <memory>

#include "JoyCal.h"
#include "Joystick.h"
#include "ManJoyPanel.h"
#include "ManualMode.h"
#include "core/ErrorReporter.h"
#include "core/ParamTable.h"
#include "sequences/joystick/JoystickCalibration.h"
#include "sequences/joystick/SpaceMouseReader.h"

namespace {

// The main window's stick as the calibration sees it.
class StickCalibrator : public JoystickCalibrator {
public:
    explicit StickCalibrator(TJoystick* stick) : stick_(stick) {}
    void CalibrateCenter() override { stick_->CalibrateCenter(); }
    void CalibrateUpLeft() override { stick_->CalibrateUpLeft(); }
    void CalibrateDownRight() override { stick_->CalibrateDownRight(); }
    int GetValue(int no) const override { return stick_->GetValue(no); }
    void SetValue(int no, int value) override { stick_->SetValue(no, value); }

private:
    TJoystick* stick_;
};

struct StickState {
    std::unique_ptr<StickCalibrator> calibrator;
    // The main window's stick: marked in use while a joystick window is open.
    TJoystick* stick = nullptr;
};
StickState& Stick()
{
    return ProgramRoot::Current().Part<StickState>();
}

void MarkInUse(bool inUse)
{
    if (Stick().stick)
        Stick().stick->InUse = inUse;
}

SpaceMouseReader& Mouse()
{
    static SpaceMouseReader mouse;
    return mouse;
}

// The 3D mouse is opened with the panel and closed with it.
void OpenMouse()
{
    switch (Mouse().Open()) {
    case SpaceMouseReader::OpenResult::Open: break;
    case SpaceMouseReader::OpenResult::NoLibrary: ShowErrorMessage(69, 0, 0); break;
    case SpaceMouseReader::OpenResult::NoDevice: ShowErrorMessage(68, 0, 0); break;
    }
}

} // namespace

void RunJoystickPanelModal()
{
    auto* panel = dynamic_cast<TManJoyPanel*>(JoystickPanelView());
    if (!panel || !TakeJoystickPanelPending())
        return;
    panel->exec();
    JoystickPanelClosed();
}

void RunJoystickCalibrationModal()
{
    auto* dialog = dynamic_cast<Tjoycal*>(JoystickCalibrationPanel());
    if (!dialog || !TakeJoystickCalibrationPending())
        return;
    dialog->exec();
    JoystickCalibrationClosed();
}

void InstallJoystickWindows(TJoystick* stick)
{
    JoystickPanelFactory panel;
    panel.create = [] {
        const bool mouse = Param(P_JSTCK) == 4;
        if (mouse)
            OpenMouse();
        else
            MarkInUse(true);
        return static_cast<JoystickJogView*>(new TManJoyPanel(mouse ? &Mouse() : nullptr));
    };
    // The panel goes once its modal loop has returned to the event loop.
    panel.release = [](JoystickJogView* view) {
        if (auto* p = dynamic_cast<TManJoyPanel*>(view)) {
            if (TheForms().ManJoyPanel == p)
                TheForms().ManJoyPanel = nullptr;
            p->deleteLater();
        }
        Mouse().Close();
        MarkInUse(false);
    };
    SetJoystickPanelFactory(std::move(panel));

    JoystickCalibrationFactory dialog;
    dialog.create = [] {
        MarkInUse(true);
        return static_cast<JoystickCalibrationView*>(new Tjoycal);
    };
    dialog.release = [](JoystickCalibrationView* view) {
        if (auto* d = dynamic_cast<Tjoycal*>(view)) {
            if (TheForms().joycal == d)
                TheForms().joycal = nullptr;
            d->deleteLater();
        }
        MarkInUse(false);
    };
    SetJoystickCalibrationFactory(std::move(dialog));
    Stick().stick = stick;
    Stick().calibrator = stick ? std::make_unique<StickCalibrator>(stick) : nullptr;
    SetJoystickCalibrator(Stick().calibrator.get());
}

void RemoveJoystickWindows()
{
    SetJoystickPanelFactory({});
    SetJoystickCalibrationFactory({});
    SetJoystickCalibrator(nullptr);
    Stick().calibrator.reset();
    Stick().stick = nullptr;
    Mouse().Close();
}
