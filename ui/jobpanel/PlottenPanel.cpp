// The job panel window. The run fills its JobPanel; Refresh() shows it. Keys
// reach the form before the focused control (the form previews them), as the
// numeric keypad and the external keypads must work whatever has the focus.
#include "PlottenPanel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <tuple>

#include "sequences/jobrun/JobRun.h"
#include "core/ConnectionStatus.h"
#include "core/Views.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/dialogs/UiForms.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamIndex.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/VirtualKeys.h"
#include "files/KeypadKeys.h"
#include "job/RunCursor.h"

// Counts the panel's own handlers on the stack: a handler may run the main
// tick (through a box it opens), and the run must not free the panel then.
class PanelHandlerScope {
public:
    // The scope holds a raw pointer and touches the panel again when it ends, so the panel must
    // outlive it. Release() keeps to this by deferring the deletion while the count is above zero.
    explicit PanelHandlerScope(TPlottenPanel* panel) : m_panel(panel) { ++m_panel->m_handlerDepth; }
    ~PanelHandlerScope() { --m_panel->m_handlerDepth; }
    // A copy would count down twice for one count up, and the depth could reach zero with a
    // handler still running.
    PanelHandlerScope(const PanelHandlerScope&) = delete;
    PanelHandlerScope& operator=(const PanelHandlerScope&) = delete;

private:
    TPlottenPanel* m_panel;
};

namespace {

// Serves as the window's own tag and as the help topic that F1 opens.
constexpr int kFormTag = 50013;
constexpr int kMinWidth = 349;
constexpr int kMinHeight = 201;

// External keypad layouts (USBKEYPAD).
constexpr int kKeypadBrannow = 1;
// Layouts 3 and 4 share the Enter and Backspace handling in FormKeyDown(); the arrow keys of
// ChildKey() belong to layout 3 alone.
constexpr int kKeypadNumeric = 3;
constexpr int kKeypadTaldex = 4;

// A tag of 0 means that the control gets none. The parent owns the button.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int tag)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::ArrowCursor);
    if (tag)
        SetWidgetTag(b, tag);
    return b;
}

// Without a focus policy a click here leaves the focus on Stop, Weiter or Neustart, which the
// space key of ChildKey() depends on. Buttons in a QDialog are auto-default unless told otherwise,
// hence the explicit false.
QPushButton* MakeOverrideButton(QWidget* parent, const char* name, const QString& caption)
{
    QPushButton* b = MakeButton(parent, name, caption, 0);
    b->setFocusPolicy(Qt::NoFocus);  // no tab stop
    b->setAutoDefault(false);
    b->setFixedWidth(32);
    return b;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int tag)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    if (tag)
        SetWidgetTag(l, tag);
    return l;
}

// An empty text leaves the label as it is, so a field the run has not filled yet keeps the
// constructor's caption, such as "100%" in Label4.
void ApplyText(QLabel* label, const QString& text)
{
    if (!text.isEmpty() && label->text() != text)
        label->setText(text);
}

// The parts are joined without a separator: space (code 32) on Weiter logs "Brannow Keypad -
// Frage- 32Weiter gedrückt". Both literals are read as UTF-8 because of the umlauts.
void LogKeypad(const char* prefix, int key, const char* action)
{
    ProtocolLog(QString::fromUtf8(prefix) + QString::number(key) + QString::fromUtf8(action));
}

// Key 0 is ruled out first, so an entry whose code is 0 matches no key.
bool KeyIsEntry(int key, int entry)
{
    return key != 0 && uint32_t(key) == TheKeypadKeys().codes[entry];
}

} // namespace

// Builds the window but does not show it; Show() does that. The order matters: controls, signals
// and event filters, then texts and scaling, then the size taken from them, then the place, and
// last the first Refresh().
TPlottenPanel::TPlottenPanel(JobPanel& panel, QWidget* owner) : QDialog(owner), m_panel(&panel)
{
    setObjectName(QStringLiteral("PlottenPanel"));
    TheForms().PlottenPanel = this;
    setWindowTitle(QStringLiteral("Arbeitsprozeß"));
    SetWidgetTag(this, kFormTag);
    // No border icons: the window closes only after Stop.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Child widgets take over the cursor of their parent, which is why the buttons and the check
    // box set the arrow for themselves.
    setCursor(Qt::WaitCursor);
    setModal(false);

    ui.Label7 = MakeLabel(this, "Label7", QStringLiteral("Arbeitsprozeß läuft..."), 60183);
    ui.Label7->setAlignment(Qt::AlignCenter);
    ui.Label1 = MakeLabel(this, "Label1", QStringLiteral("^^"), 60027);
    ui.Label2 = MakeLabel(this, "Label2", QStringLiteral("0%"), 0);
    ui.Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui.Label2->setMinimumWidth(90);  // "99.99%" and the blanks after whole percents
    ui.Label3 = MakeLabel(this, "Label3", QStringLiteral("Vorschub"), 60066);
    ui.Label4 = MakeLabel(this, "Label4", QStringLiteral("100%"), 0);
    ui.Label5 = MakeLabel(this, "Label5", QStringLiteral("Spindel"), 60002);
    ui.Label6 = MakeLabel(this, "Label6", QStringLiteral("100%"), 0);
    ui.BtnFOMinus = MakeOverrideButton(this, "BtnFOMinus", QStringLiteral("-"));
    ui.BtnFOPlus = MakeOverrideButton(this, "BtnFOPlus", QStringLiteral("+"));
    ui.BtnSOMinus = MakeOverrideButton(this, "BtnSOMinus", QStringLiteral("-"));
    ui.BtnSOPlus = MakeOverrideButton(this, "BtnSOPlus", QStringLiteral("+"));
    ui.CBEinzelschritt = new QCheckBox(QStringLiteral("Einzelschritt"), this);
    ui.CBEinzelschritt->setObjectName(QStringLiteral("CBEinzelschritt"));
    ui.CBEinzelschritt->setCursor(Qt::ArrowCursor);
    SetWidgetTag(ui.CBEinzelschritt, 60127);
    ui.CBEinzelschritt->setEnabled(false);
    ui.StopBtn = MakeButton(this, "StopBtn", QStringLiteral("Stop"), 30001);
    ui.WeiterBtn = MakeButton(this, "WeiterBtn", QStringLiteral("Fortsetzen"), 30019);
    ui.ResetBtn = MakeButton(this, "ResetBtn", QStringLiteral("Neustart"), 30018);
    ui.SetInvisible = new QTimer(this);
    ui.SetInvisible->setObjectName(QStringLiteral("SetInvisible"));
    // The timer repeats, but SetInvisibleTimer() stops it at its first tick. FormShow() starts it.
    ui.SetInvisible->setInterval(1);
    ui.SetInvisible->setSingleShot(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ui.Label7);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(ui.Label1, 1);
    progressRow->addWidget(ui.Label2);
    layout->addLayout(progressRow);
    // One row each for feed and spindle: caption, minus, plus, value. The caption takes all the
    // spare width, so the buttons of both rows stay at the right.
    for (auto [caption, minus, plus, value] :
         {std::tuple{ui.Label3, ui.BtnFOMinus, ui.BtnFOPlus, ui.Label4},
          std::tuple{ui.Label5, ui.BtnSOMinus, ui.BtnSOPlus, ui.Label6}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(caption, 1);
        row->addWidget(minus);
        row->addWidget(plus);
        row->addWidget(value);
        layout->addLayout(row);
    }
    layout->addWidget(ui.CBEinzelschritt);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(ui.StopBtn);
    buttonRow->addWidget(ui.WeiterBtn);
    buttonRow->addWidget(ui.ResetBtn);
    layout->addLayout(buttonRow);
    // ChildKey() moves the focus with focusNextChild(), so this order is also the one in which the
    // Brannow keypad steps through the buttons.
    setTabOrder(ui.StopBtn, ui.WeiterBtn);
    setTabOrder(ui.WeiterBtn, ui.ResetBtn);

    connect(ui.SetInvisible, &QTimer::timeout, this, [this] { SetInvisibleTimer(); });
    connect(ui.StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    connect(ui.WeiterBtn, &QPushButton::clicked, this, [this] { WeiterBtnClick(); });
    connect(ui.ResetBtn, &QPushButton::clicked, this, [this] { ResetBtnClick(); });
    // All four buttons share one handler, which tells them apart by the pointer passed along. In
    // 3D print mode it ignores the two spindle buttons; there the pressed and released signals
    // below do the work.
    for (QPushButton* b : {ui.BtnFOMinus, ui.BtnFOPlus, ui.BtnSOMinus, ui.BtnSOPlus})
        connect(b, &QPushButton::clicked, this, [this, b] { BtnFOMinusClick(b); });
    // pressed/released come for the left button only.
    connect(ui.BtnSOPlus, &QPushButton::pressed, this, [this] { BtnSOPlusMouseDown(true); });
    connect(ui.BtnSOMinus, &QPushButton::pressed, this, [this] { BtnSOMinusMouseDown(true); });
    connect(ui.BtnSOPlus, &QPushButton::released, this, [this] { BtnSOPlusMouseUp(); });
    connect(ui.BtnSOMinus, &QPushButton::released, this, [this] { BtnSOMinusMouseUp(); });
    // clicked comes from the operator's action and not from setChecked(), so Refresh() can set the
    // box without calling the handler.
    connect(ui.CBEinzelschritt, &QCheckBox::clicked, this,
            [this](bool checked) { CBEinzelschrittClick(checked); });
    // This must come after the last control is created, as a widget added later would not have its
    // keys previewed by the form.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // Language texts, the translator's hints and the scaling of forms.
    PrepareForm(this);
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("Arbeitsprozeß"));
    // Measured after PrepareForm(), because texts and scaling change the size hint. The result is
    // then fixed, with the minimum as its lower limit.
    const QSize size = sizeHint().expandedTo(QSize(kMinWidth, kMinHeight));
    resize(size);
    setFixedSize(size);

    // These captions replace the usual ones for feed and spindle, so they have to be set after
    // PrepareForm() has put in the language texts.
    if (TheMachineState().printMode3D) {
        ApplyText(ui.Label5, GetText(6, 129));
        ApplyText(ui.Label3, GetText(4, 361));
    }

    // The stored place, else the centre of the screen.
    QPoint place;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        place = screen->availableGeometry().center() - QPoint(width() / 2, height() / 2);
    // Each coordinate is replaced on its own: if just the left one is stored, the top one stays
    // centred. For an available area of 1920 x 1040 at the origin and a window of 349 x 201, the
    // centred place is 959 - 174 = 785 and 519 - 100 = 419.
    int32_t left = 0, top = 0;
    if (RegistryRead(REG_JOB_LEFT, &left))
        place.setX(left);
    if (RegistryRead(REG_JOB_TOP, &top))
        place.setY(top);
    move(place);

    // The spindle row keeps its caption and buttons in print mode, since the buttons jog the
    // fourth axis there; its percentage is hidden.
    if (TheMachineState().printMode3D) {
        ProtocolLog(QStringLiteral("Plot dialog 3DP"));
        ui.CBEinzelschritt->hide();
        ui.Label6->hide();
    } else {
        ProtocolLog(QStringLiteral("Plot dialog"));
    }
    Refresh();
}

TPlottenPanel::~TPlottenPanel()
{
    // The entry is cleared just when it still points here, so that a newer window registered in
    // the meantime stays known.
    if (TheForms().PlottenPanel == this)
        TheForms().PlottenPanel = nullptr;
    // x() and y() include the window frame, as does move() in the constructor, so the window does
    // not drift from one job to the next.
    RegistryWrite(REG_JOB_LEFT, x());
    RegistryWrite(REG_JOB_TOP, y());
    ProtocolLog(QStringLiteral("Plot dialog end"));
}

// Copies in one direction, from the JobPanel to the controls. After Release() there is no
// JobPanel, and the controls keep what they last showed.
void TPlottenPanel::Refresh()
{
    if (!m_panel)
        return;
    const JobPanel& p = *m_panel;
    ApplyText(ui.Label1, p.Label1);
    ui.Label1->setAlignment((p.Label1LeftAligned ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    ApplyText(ui.Label2, p.Label2);
    ApplyText(ui.Label7, p.StatusLabel);
    ApplyText(ui.Label4, p.FeedLabel);
    ApplyText(ui.Label6, p.SpindleLabel);
    // Two separate flags: the labels can be greyed while the buttons stay usable, or the other way
    // round.
    ui.Label5->setEnabled(p.SpindleControlsEnabled);
    ui.Label6->setEnabled(p.SpindleControlsEnabled);
    ui.BtnSOMinus->setEnabled(p.SpindleOverrideButtonsEnabled);
    ui.BtnSOPlus->setEnabled(p.SpindleOverrideButtonsEnabled);
    ui.CBEinzelschritt->setChecked(p.CBEinzelschritt);
    ui.CBEinzelschritt->setEnabled(p.CBEinzelschrittEnabled);

    struct Pair {
        const JobPanel::Button* state;
        QPushButton* control;
    };
    // Within the braces p still means the JobPanel; the loop's own p, which hides it, exists from
    // the loop body on.
    for (const Pair& p : {Pair{&p.Stop, ui.StopBtn}, Pair{&p.Weiter, ui.WeiterBtn}, Pair{&p.Neustart, ui.ResetBtn}}) {
        if (!p.state->caption.isEmpty() && p.control->text() != p.state->caption)
            p.control->setText(p.state->caption);
        p.control->setEnabled(p.state->enabled);
        p.control->setDefault(p.state->isDefault);
        // A focus request takes the focus once; the operator may move it on.
        const bool asked = p.state->focused && !p.control->property("focusGiven").toBool();
        // Remembers the request as a property of the button. With focused true in two refreshes
        // running, the first gives the focus and the second does not; a refresh with focused false
        // in between arms it again.
        p.control->setProperty("focusGiven", p.state->focused);
        if (asked && p.state->enabled)
            p.control->setFocus(Qt::OtherFocusReason);
    }
}

void TPlottenPanel::Show() { show(); }

bool TPlottenPanel::IsShown() const { return isVisible(); }

void TPlottenPanel::Raise()
{
    // (The offscreen platform of tests and remote runs has no stacking.)
    if (isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
}

void TPlottenPanel::Release()
{
    // Cleared before anything else, so that a handler still on the stack finds null and leaves the
    // JobPanel alone. The caller must not use the window after this call.
    m_panel = nullptr;
    // A handler of this window may be running below the call (a box it opened
    // keeps the tick going): the window then goes once that handler returns.
    if (InHandler()) {
        // Hidden at once, because the object itself lives on until the deferred deletion is
        // carried out.
        hide();
        deleteLater();
    } else {
        // Nothing may touch a member after this.
        delete this;
    }
}

TPlottenPanel* JobPanelWindow()
{
    // The cast gives null for a panel without a view and also for a view that is some other
    // JobPanelView.
    return TheJobRun().panel ? dynamic_cast<TPlottenPanel*>(TheJobRun().panel->View()) : nullptr;
}

// --- form events ---------------------------------------------------------------------

void TPlottenPanel::FormShow()
{
    // The hiding goes through the timer, so it happens from the event loop, after the show event
    // has returned.
    if (TheStartup().noMessageWindow)
        ui.SetInvisible->start();
}

void TPlottenPanel::SetInvisibleTimer()
{
    // Stopped first, as the repeating timer would otherwise hide the window again after a later
    // Show().
    ui.SetInvisible->stop();
    hide();
}

void TPlottenPanel::FormClose()
{
    if (m_panel)
        m_panel->ShowRequest = false;
}

// A window the run has let go of may close.
bool TPlottenPanel::FormCloseQuery() const { return !m_panel || m_panel->AllowClose; }

void TPlottenPanel::showEvent(QShowEvent* event)
{
    // The base class goes first; FormShow() is separate so that it can be called without a show
    // event.
    QDialog::showEvent(event);
    FormShow();
}

void TPlottenPanel::closeEvent(QCloseEvent* event)
{
    // While the run holds the window and AllowClose is false, the close request is dropped and the
    // window stays open.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    // The qualified call is needed: this class overrides reject() with an empty body, which would
    // leave the window visible.
    QDialog::reject();  // hides the window; the run frees it
    event->accept();
}

// Esc presses Stop (the form's cancel button); it never just closes the window.
void TPlottenPanel::reject() {}

// --- buttons -------------------------------------------------------------------------

void TPlottenPanel::StopBtnClick()
{
    // The scope spans the whole cancel, so a Release() made during it defers the deletion and this
    // handler can finish.
    PanelHandlerScope scope(this);
    ProtocolLog(QStringLiteral("Plotten-Dialog Stop-Button"));
    TheViews().MarkDialogClick();
    // Set before CancelJob(), so that FormCloseQuery() already agrees if a close arrives while the
    // job is being cancelled.
    if (m_panel)
        m_panel->AllowClose = true;
    // The result is dropped here, as Stop ends the job either way; in WeiterBtnClick() it decides
    // between resuming and pausing.
    if (TheMachineState().printMode3D)
        TakePrinterPause();
    WriteLogLine(QStringLiteral("Job canceled"));
    CancelJob();
}

// Resumes a milling job. For a printer job the one button does both: it resumes when a pause can
// be taken and otherwise makes one.
void TPlottenPanel::WeiterBtnClick()
{
    PanelHandlerScope scope(this);
    if (!TheMachineState().printMode3D) {
        ResumeJob();
        return;
    }
    if (TakePrinterPause()) {
        ResumeJob();
        return;
    }
    // Pausing a printer job stops it with its position stored; Weiter then
    // starts it over from there.
    PausePrinterJob();
    WriteLogLine(QStringLiteral("Job paused"));
    ProtocolLog(QStringLiteral("Plotten-Dialog Weiter-Button"));
    // Ends the run as Stop does, but AllowClose is left alone, so the close query keeps the answer
    // it had.
    CancelJob();
}

void TPlottenPanel::ResetBtnClick()
{
    PanelHandlerScope scope(this);
    RestartJob();
}

// Turns the button into an override code: -1 and 1 for the feed, -2 and 2 for the spindle.
// FormKeyDown() sends the same codes for the number pad, and ChildKey() calls this handler for the
// arrow keys.
void TPlottenPanel::BtnFOMinusClick(QPushButton* sender)
{
    PanelHandlerScope scope(this);
    if (!TheMachineState().printMode3D) {
        if (sender == ui.BtnSOMinus)
            RequestOverride(-2);
        else if (sender == ui.BtnSOPlus)
            RequestOverride(2);
    }
    if (sender == ui.BtnFOMinus)
        RequestOverride(-1);
    else if (sender == ui.BtnFOPlus)
        RequestOverride(1);
}

// Starts a jog that lasts as long as the button is held: 1 for plus, 2 for minus. The matching
// release sends 0.
void TPlottenPanel::BtnSOPlusMouseDown(bool leftButton)
{
    if (leftButton && TheMachineState().printMode3D)
        JogFourthAxisHeld(1);
}

void TPlottenPanel::BtnSOMinusMouseDown(bool leftButton)
{
    if (leftButton && TheMachineState().printMode3D)
        JogFourthAxisHeld(2);
}

// Qt sends released before clicked, so the jog has ended when BtnFOMinusClick() runs, which then
// ignores this button in print mode.
void TPlottenPanel::BtnSOPlusMouseUp()
{
    if (TheMachineState().printMode3D)
        JogFourthAxisHeld(0);
}

// The stop code 0 is the same for both directions.
void TPlottenPanel::BtnSOMinusMouseUp() { BtnSOPlusMouseUp(); }

void TPlottenPanel::CBEinzelschrittClick(bool checked)
{
    // Goes to the run even when the window has been released; the lines after the check just keep
    // the panel's fields and the display in step.
    SetJobSingleStep(checked);
    if (!m_panel)
        return;
    m_panel->CBEinzelschritt = checked;
    // Once single step is left it stays off for the rest of the run.
    if (!checked)
        m_panel->CBEinzelschrittEnabled = false;
    Refresh();
}

// --- keys ----------------------------------------------------------------------------

bool TPlottenPanel::FormKeyDown(int key)
{
    PanelHandlerScope scope(this);
    // In print mode these four keys are not overrides and fall through to the keypad checks below.
    if (!TheMachineState().printMode3D) {
        switch (key) {
        case VK_ADD: RequestOverride(3); return true;       // Z correction up
        case VK_SUBTRACT: RequestOverride(-3); return true; // and down
        case VK_NUMPAD0 + 2: RequestOverride(-2); return true;
        case VK_NUMPAD0 + 8: RequestOverride(2); return true;
        default: break;
        }
    }
    // The feed keys work in both modes. Number pad codes count up from VK_NUMPAD0 (96), so 4 is
    // 100 and 6 is 102.
    if (key == VK_NUMPAD0 + 4) {
        RequestOverride(-1);
        return true;
    }
    if (key == VK_NUMPAD0 + 6) {
        RequestOverride(1);
        return true;
    }
    // Read anew at each key, so a changed keypad setting takes effect without reopening the
    // window.
    const int layout = Param(P_USBKEYPAD);
    if (layout == kKeypadNumeric || layout == kKeypadTaldex) {
        // Enter ends the job here and does not press the default button; on layout 4 the letter P
        // does the same.
        if (KeyIsEntry(key, KEYPAD_ENTER) || (layout == kKeypadTaldex && key == 'P')) {
            StopBtnClick();
            return true;
        }
        if (KeyIsEntry(key, KEYPAD_BACKSPACE)) {
            WeiterBtnClick();
            return true;
        }
    }
    return false;
}

// Plus and minus on the number pad correct Z for as long as they are held: 3 or -3 on pressing, 10
// on letting go.
void TPlottenPanel::FormKeyUp(int key)
{
    if (!TheMachineState().printMode3D && (key == VK_ADD || key == VK_SUBTRACT))
        RequestOverride(10);  // Z correction off
}

bool TPlottenPanel::ChildKey(int key)
{
    PanelHandlerScope scope(this);
    const int layout = Param(P_USBKEYPAD);
    if (layout == kKeypadBrannow) {
        const char* prefix = "Brannow Keypad - Frage- ";
        if (key == VK_SPACE) {
            QWidget* focus = focusWidget();
            // Space presses Weiter or Neustart when that button has the focus and the machine is
            // idle. In all other cases it means Stop: with the focus on Weiter and the machine
            // busy, the job is cancelled.
            if (focus != ui.StopBtn && !TheConnectionStatus().machineBusy && (focus == ui.WeiterBtn || focus == ui.ResetBtn)) {
                if (focus == ui.WeiterBtn) {
                    LogKeypad(prefix, key, "Weiter gedrückt");
                    WeiterBtnClick();
                } else {
                    LogKeypad(prefix, key, "Reset gedrückt");
                    ResetBtnClick();
                }
            } else {
                LogKeypad(prefix, key, "Stop Job gedrückt");
                StopBtnClick();
            }
            return true;
        }
        if (key == VK_RIGHT || key == VK_NUMPAD0 + 6) {
            LogKeypad(prefix, key, "Linkspfeil als Tab gedrückt");
            focusNextChild();
            return true;
        }
        return false;
    }
    // The arrows stand in for the four override buttons and go through the same handler. In print
    // mode up and down are therefore logged and used up but change nothing.
    if (layout == kKeypadNumeric) {
        const char* prefix = "Numeric Keypad - Frage- ";
        QPushButton* button = nullptr;
        const char* action = nullptr;
        switch (key) {
        case VK_LEFT: button = ui.BtnFOMinus; action = "Vorschub -5% gedrückt"; break;
        case VK_UP: button = ui.BtnSOPlus; action = "Spindel +5% gedrückt"; break;
        case VK_RIGHT: button = ui.BtnFOPlus; action = "Vorschub +5% gedrückt"; break;
        case VK_DOWN: button = ui.BtnSOMinus; action = "Spindel -5% gedrückt"; break;
        default: return false;
        }
        LogKeypad(prefix, key, action);
        BtnFOMinusClick(button);
        return true;
    }
    return false;
}

// The form's own key handler first, then the keypad's child-key handling.
bool TPlottenPanel::TakeKey(int key)
{
    // Both handlers run, whatever the first returns; joining the calls directly with || would skip
    // the second. On layout 1 the number pad's 6 thus raises the feed and also moves the focus on.
    const bool form = FormKeyDown(key);
    const bool child = ChildKey(key);
    return form || child;
}

void TPlottenPanel::keyPressEvent(QKeyEvent* event)
{
    // A key that neither the form nor the control used travels up to this window as the same event
    // object. The pointer comparison spots it, so TakeKey() does not act twice on one key press.
    // The pointer is compared but not followed, and is cleared each time.
    const bool previewed = event == m_previewed;
    m_previewed = nullptr;
    const int key = VirtualKeyOf(event);
    if (key == VK_ESCAPE) {
        // Esc presses the cancel button when it can take the focus.
        if (ui.StopBtn->isEnabled())
            StopBtnClick();
        // Accepted even when Stop is disabled, so Esc goes no further.
        event->accept();
        return;
    }
    if (key == VK_F1) {
        OpenFormHelp(kFormTag);
        event->accept();
        return;
    }
    if (!previewed && TakeKey(key)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TPlottenPanel::keyReleaseEvent(QKeyEvent* event)
{
    // A held key can send repeated releases. Skipping them keeps the Z correction on until the key
    // is really let go.
    if (!event->isAutoRepeat())
        FormKeyUp(VirtualKeyOf(event));
    QDialog::keyReleaseEvent(event);
}

bool TPlottenPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The form sees the keys of its controls first.
    if (event->type() == QEvent::KeyPress && watched != this) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int code = VirtualKeyOf(key);
        // Esc and F1 are left to keyPressEvent(), which they reach once the control has passed
        // them on.
        if (code != VK_ESCAPE && code != VK_F1) {
            // Returning true keeps the key from the control; otherwise a space used here would
            // also click the focused button.
            if (TakeKey(code))
                return true;
            m_previewed = event;
        }
    }
    return QDialog::eventFilter(watched, event);
}
