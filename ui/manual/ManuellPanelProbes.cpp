// The manual panel's function pages that start manual mode's probing,
// softstick and targeted-move sequences: the page buttons, the edge finder's
// probe buttons and edits, the touch plate's start, accept and angle, the
// softstick pads and the targeted move's start. The sequences themselves run
// in manual mode's engine; these handlers only start them through MoveTo and
// SetSoftstickVelocity and show what they leave behind.
#include "ManuellPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ManualMode.h"
#include "SoftstickPad.h"
#include "components/VarEdit.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/UnitConvert.h"
#include "link/LinkState.h"
#include "sequences/manual/Manual.h"
#include "ui/dialogs/EditFieldTakers.h"

namespace {

constexpr int kJogPage = 0, kTargetPage = 1, kEdgePage = 3, kSoftstickPage = 4, kPlatePage = 5;

// The page buttons refuse while the drives are not ready: the common exit
// reports status 14 and leaves manual mode.
bool DrivesRefuse()
{
    if (!TheMachineStatus().drivesNotReady)
        return false;
    ReportDrivesNotReady();
    return true;
}

// Ties a button's objectName to the probe it starts. The same table serves the wiring and the
// lookup at the click, so one new row covers both.
struct EdgeButtonName {
    const char* name;
    EdgeButton button;
};
constexpr EdgeButtonName kEdgeButtons[] = {
    {"KantenBtnRight", EdgeButton::Right}, {"KantenBtnLeft", EdgeButton::Left},
    {"KantenBtnUp", EdgeButton::Up},       {"KantenBtnDown", EdgeButton::Down},
    {"KantenBtnCenter", EdgeButton::Centre},
};

} // namespace

// ---- Edge finder ---------------------------------------------------------------------

void TManuellPanel::KantenTasterBtnClick()
{
    if (DrivesRefuse())
        return;
    // The button is a toggle: a second click goes back to the jog page and leaves the edits as
    // they are.
    if (TheManualPanel().edgeFinderPageOn) {
        ShowFunctionPage(kJogPage);
        return;
    }
    // This has to come before the new page is shown. Ending the softstick brings up the jog page,
    // which would otherwise replace the edge finder at once.
    EndSoftstickPage();
    // The parameter is a thousandfold of the shown figure, so 3000 appears as 3.0. The speed below
    // is scaled the same way and then also passes through SpeedToDisplay.
    ControlAs<TVarEdit>(QStringLiteral("VETastDia"))->SetInitialWert(Param(P_TASTDIA) * 0.001);
    ControlAs<TVarEdit>(QStringLiteral("VETastGes"))->SetInitialWert(SpeedToDisplay(Param(P_TASTGES) * 0.001));
    ShowFunctionPage(kEdgePage);
}

void TManuellPanel::KantenBtnDownClick(QWidget* sender)
{
    if (!sender)
        return;
    for (const EdgeButtonName& b : kEdgeButtons)
        if (sender->objectName() == QLatin1String(b.name)) {
            // The code depends on the button and on the screen orientation, which is read at each
            // click, so a changed P_TO counts from the next click on.
            MoveTo(EdgeProbeCode(b.button, Param(P_TO)));
            MoveOutlivesItsRelease();
            return;
        }
}

void TManuellPanel::VETastGesExit(QObject* sender)
{
    if (!sender)
        return;
    // One exit handler serves several edits and tells them apart by objectName. The angle edit
    // vWinkel is wired to it too but matches no branch, so leaving it only reaches Changed().
    const QString name = sender->objectName();
    auto* edit = qobject_cast<TVarEdit*>(sender);
    if (edit && name == QLatin1String("VETastDia")) {
        // The edit's value is taken into the parameter before the commit, because CommitParam gets
        // only the parameter's number and not the value.
        TakeWorkAreaEdit(edit, P_TASTDIA);
        CommitParam(P_TASTDIA);
    } else if (edit && name == QLatin1String("vAbtastPlatteDia")) {
        TakeWorkAreaEdit(edit, P_TASTABDIA);
        CommitParam(P_TASTABDIA);
    } else if (edit && name == QLatin1String("VETastGes")) {
        TakeSpeedEditXY(edit, P_TASTGES);
        CommitParam(P_TASTGES);
    }
    ChangeSettings().Changed();
}

// ---- Touch plate -----------------------------------------------------------------------

void TManuellPanel::bAbtastPlatteClick()
{
    if (DrivesRefuse())
        return;
    if (TheManualPanel().touchPlatePageOn) {
        ShowFunctionPage(kJogPage);
        return;
    }
    // Closes a running softstick first, as its closing shows the jog page and would cover the
    // plate page if done later.
    EndSoftstickPage();
    ControlAs<TVarEdit>(QStringLiteral("vAbtastPlatteDia"))->SetInitialWert(Param(P_TASTABDIA) * 0.001);
    ShowFunctionPage(kPlatePage);
}

void TManuellPanel::bStartAntastPlattenMessungClick()
{
    MoveTo(60);
    MoveOutlivesItsRelease();
    // A new measurement withdraws the result of the last one at once.
    if (TheManual().state == MAN_TOUCH_PLATE) {
        // This runs only if the state really became MAN_TOUCH_PLATE. If the start was not taken
        // up, the earlier result stays on offer.
        Control(QStringLiteral("bbUebernehmen"))->setEnabled(false);
        Control(QStringLiteral("lMessungNichtUebernommen"))->hide();
        // Clearing the flag lets the next successful measurement write its angle into the edit
        // again.
        m_plateOffered = false;
    }
}

void TManuellPanel::bbUebernehmenClick()
{
    if (Initialising)
        return;
    // The flag spans just the accept call and is cleared before the result is tested, so a refused
    // accept does not leave it set.
    StoringZeroPoint = true;
    const bool accepted = AcceptTouchPlate();
    StoringZeroPoint = false;
    if (!accepted)
        return;
    // With the angle in use, the measured angle replaces whatever was typed into the edit since
    // the measurement.
    if (Param(P_USEWTAST))
        ControlAs<TVarEdit>(QStringLiteral("vWinkel"))->SetInitialWert(double(TouchPlate().angleDegrees));
    Control(QStringLiteral("lMessungNichtUebernommen"))->hide();
    Control(QStringLiteral("bStartAntastPlattenMessung"))->setFocus();
}

void TManuellPanel::cbMitWinkelClick()
{
    if (Initialising)
        return;
    // The box's new state drives three things: whether the angle can be edited, the working value
    // of P_USEWTAST (1 or 0) and its commit.
    const bool checked = ControlAs<QCheckBox>(QStringLiteral("cbMitWinkel"))->isChecked();
    Control(QStringLiteral("vWinkel"))->setEnabled(checked);
    ChangeSettings().Working(P_USEWTAST, checked ? 1 : 0);
    CommitParam(P_USEWTAST);
    ChangeSettings().Changed();
}

void TManuellPanel::vWinkelChange()
{
    if (Initialising)
        return;
    auto* angle = ControlAs<TVarEdit>(QStringLiteral("vWinkel"));
    const double v = angle->GetErgebnis().toDouble();
    // Keeps the angle within -45..45: typing 50 turns into 45. Should the correction trigger this
    // handler again, 45 is no longer above the limit and the second pass changes nothing. A result
    // that does not convert to a number reads as 0 and is left standing.
    if (v > 45)
        angle->SetInitialWert(45.0);
    else if (v < -45)
        angle->SetInitialWert(-45.0);
}

void TManuellPanel::ShowTouchPlateResult()
{
    const TouchPlateResult& r = TouchPlate();
    Control(QStringLiteral("bbUebernehmen"))->setEnabled(r.acceptEnabled);
    Control(QStringLiteral("lMessungNichtUebernommen"))->setVisible(r.notAcceptedShown);
    // The measured angle is shown once, when a measurement with the angle
    // has just succeeded; later refreshes leave what the operator typed.
    if (r.acceptEnabled && !m_plateOffered && Param(P_USEWTAST))
        ControlAs<TVarEdit>(QStringLiteral("vWinkel"))->SetInitialWert(double(r.angleDegrees));
    // Remembers the offer for the next refresh. The first refresh with accept enabled finds false
    // and writes the angle, the second finds true and does not; once accept is withdrawn the flag
    // falls back to false.
    m_plateOffered = r.acceptEnabled;
}

// ---- Softstick ---------------------------------------------------------------------------

void TManuellPanel::SoftstickBtnClick()
{
    if (DrivesRefuse())
        return;
    if (TheManualPanel().softstickPageOn) {
        // The flag is cleared before the other two calls, so whatever tests it during them already
        // sees the softstick as closed.
        TheManualPanel().softstickPageOn = false;
        SetSoftstickVelocity(0, 1, 0);
        ShowFunctionPage(kJogPage);
        return;
    }
    // Only from READY: any other state is a sequence whose stop path would
    // be lost if the softstick took over.
    if (!SoftstickMayOpen())
        return;
    // If SoftstickMayOpen refuses, neither the page nor the velocity is touched and the current
    // page stays.
    ShowFunctionPage(kSoftstickPage);
    SetSoftstickVelocity(0, 0, 0);
}

// The button handler would open the page when it is closed; testing the flag first turns the
// toggle into a pure close that can be called at any time.
void TManuellPanel::EndSoftstickPage()
{
    if (TheManualPanel().softstickPageOn)
        SoftstickBtnClick();
}

// ---- Targeted move -----------------------------------------------------------------------

void TManuellPanel::GezFahrBtnClick()
{
    if (DrivesRefuse())
        return;
    if (TheManualPanel().targetedMovePageOn) {
        ShowFunctionPage(kJogPage);
        update();
        return;
    }
    EndSoftstickPage();
    ShowFunctionPage(kTargetPage);
    // The edits are filled anew at each opening, so targets typed during an earlier opening do not
    // survive.
    PresetTargetEdits();
    Control(QStringLiteral("VarEdit1"))->setFocus();
    update();
}

void TManuellPanel::PresetTargetEdits()
{
    // The zero point parameter of each axis, in the order of the axis index.
    static constexpr int kZero[4] = {P_UX, P_UY, P_UZ, P_X4U};
    const bool workpiece = ControlAs<QRadioButton>(QStringLiteral("RadioButton5"))->isChecked();
    const bool relative = ControlAs<QRadioButton>(QStringLiteral("RadioButton6"))->isChecked();
    for (int axis = 0; axis < 4; ++axis) {
        auto* e = ControlAs<TVarEdit>(QStringLiteral("VarEdit%1").arg(axis + 1));
        // For a position of 25000 and a zero point of 10000, the workpiece frame gives 15.0, the
        // machine frame 25.0, each before LengthToDisplay, and the relative frame 0. With neither
        // radio button checked the machine frame applies.
        if (relative)
            e->SetInitialWert(0.0);
        else
            e->SetInitialWert(
                LengthToDisplay((GetAxisPosition(axis) - (workpiece ? Param(kZero[axis]) : 0)) * 0.001));
    }
}

void TManuellPanel::StartBtnClick()
{
    // MoveTo receives only a code, so frame, targets, speed and spindle speed must all be in
    // targetInput before it is called. The figures go in as the edits give them, without
    // conversion here.
    ManualTargetInput& in = targetInput;
    in.frame = ControlAs<QRadioButton>(QStringLiteral("RadioButton5"))->isChecked()   ? ManualTargetInput::Workpiece
               : ControlAs<QRadioButton>(QStringLiteral("RadioButton6"))->isChecked() ? ManualTargetInput::Relative
                                                                                        : ManualTargetInput::Machine;
    for (int axis = 0; axis < 4; ++axis)
        in.target[axis] = ControlAs<TVarEdit>(QStringLiteral("VarEdit%1").arg(axis + 1))->GetErgebnis().toDouble();
    in.speed = ControlAs<TVarEdit>(QStringLiteral("VarEdit5"))->GetErgebnis().toDouble();
    in.spindleRpm = ControlAs<TVarEdit>(QStringLiteral("VarEdit6"))->GetErgebnis().toDouble();
    MoveTo(30);
}

// ---- Wiring ---------------------------------------------------------------------------------

void TManuellPanel::WireProbePages()
{
    // Connects a button by name to a handler without arguments; the inner lambda drops the checked
    // flag that clicked carries. The name must belong to a QPushButton, so the form has to be
    // built before this runs.
    auto click = [this](const char* name, void (TManuellPanel::*handler)()) {
        connect(ControlAs<QPushButton>(QString::fromLatin1(name)), &QPushButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    };
    click("KantenTasterBtn", &TManuellPanel::KantenTasterBtnClick);
    click("bAbtastPlatte", &TManuellPanel::bAbtastPlatteClick);
    click("SoftstickBtn", &TManuellPanel::SoftstickBtnClick);
    click("GezFahrBtn", &TManuellPanel::GezFahrBtnClick);
    click("StartBtn", &TManuellPanel::StartBtnClick);
    click("bStartAntastPlattenMessung", &TManuellPanel::bStartAntastPlattenMessungClick);
    click("bbUebernehmen", &TManuellPanel::bbUebernehmenClick);
    for (const EdgeButtonName& b : kEdgeButtons) {
        QWidget* w = Control(QString::fromLatin1(b.name));
        // The widget is captured by value, because the shared handler finds its probe through the
        // name of the button clicked.
        connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, [this, w] { KantenBtnDownClick(w); });
    }
    // The clicked signal is not sent by setChecked, so setting the box from code does not commit
    // the parameter.
    connect(ControlAs<QCheckBox>(QStringLiteral("cbMitWinkel")), &QCheckBox::clicked, this,
            [this] { cbMitWinkelClick(); });
    auto* angle = ControlAs<TVarEdit>(QStringLiteral("vWinkel"));
    // Unlike an exit handler, this limits the angle while it is being typed, and it also runs when
    // code changes the text.
    connect(angle, &QLineEdit::textChanged, this, [this] { vWinkelChange(); });
    for (const char* name : {"VETastDia", "VETastGes", "vAbtastPlatteDia", "vWinkel"})
        ControlAs<TVarEdit>(QString::fromLatin1(name))->OnExit = [this](QObject* sender) { VETastGesExit(sender); };
    // Choosing a frame refills all four target edits, so figures typed for the previous frame are
    // overwritten instead of being read in the new one.
    for (int i = 4; i <= 6; ++i)
        connect(ControlAs<QRadioButton>(QStringLiteral("RadioButton%1").arg(i)), &QRadioButton::clicked, this,
                [this] { PresetTargetEdits(); });

    // The pads: a drag sets the axis velocities at the chosen speed; a pad
    // dragged while manual mode is READY with the page open (the page shown
    // at opening, or the softstick ended by a time-out) starts the softstick.
    static const std::pair<const char*, SoftstickPad::Kind> kPads[] = {
        {"Image1", SoftstickPad::XY}, {"Image2", SoftstickPad::Z}, {"Image3", SoftstickPad::Fourth}};
    for (const auto& [name, kind] : kPads) {
        auto* pad = ControlAs<SoftstickPad>(QString::fromLatin1(name));
        pad->SetKind(kind);
        // The fourth-axis pad asks for the axis each time it is used, not once at wiring.
        if (kind == SoftstickPad::Fourth)
            pad->active = [] { return TheMachineState().has4thAxis; };
        // The locks and the centre radius are read through functions, so a change in the panel
        // state counts at once without wiring the pads again.
        pad->lockX = [] { return TheManualPanel().softstickLockX; };
        pad->lockY = [] { return TheManualPanel().softstickLockY; };
        pad->centreRadius = [] { return TheManualPanel().padCentreRadius; };
        pad->deflect = [](int axis, int permille) {
            // The start call with zero comes before the first deflection, and only in the two
            // ready states; during a running softstick the deflection goes straight on.
            if (TheManualPanel().softstickPageOn && (TheManual().state == MAN_READY || TheManual().state == MAN_HANDWHEEL_READY))
                SetSoftstickVelocity(0, 0, 0);
            SetSoftstickVelocity(axis, permille, TheManualPanel().softstickSpeed);
        };
        // Letting go sends zero deflection and zero speed for the axis the pad reports.
        pad->released = [](int axis) { SetSoftstickVelocity(axis, 0, 0); };
        pad->warpPointer = WarpPointer;
    }
}
