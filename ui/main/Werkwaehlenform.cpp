/*
 * Builds the modal window in which the operator selects, measures, fetches or puts back a tool and
 * works the collet. A click on a tool control becomes one request number, which either selects a
 * tool at once or goes through StartChange to the tool-change sequence as an aimed number and a
 * pushed mode. A 50 ms timer copies the sequence's state back onto Stop, OK and the collet button,
 * so no handler waits for the machine. FormClose does its work once however the window goes, and
 * hands changed parameters to a controller that keeps its own.
 */
#include "Werkwaehlenform.h"
#include "core/ProgramRoot.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "Korvant.h"
#include "components/KeyGrabber.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "core/UiHelpers.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobRun.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/manual/ManualMode.h"
#include "files/ParamFiles.h"

namespace {
// Kept as a part of the current ProgramRoot, so the flag can be read while no window exists.
struct ToolSelectionWindow {
    bool open = false;
};
} // namespace

bool& ToolSelectionOpen()
{
    return ProgramRoot::Current().Part<ToolSelectionWindow>().open;
}

namespace {

constexpr int kFormTag = 50014;
constexpr int ERROR_GUARD_HOOD = 12;
constexpr int KEY_F1 = 112;
constexpr int kFollowMs = 50;

// The request numbers of the buttons, from the bank position's tool.
constexpr int32_t kMeasureBase = 100;
constexpr int32_t kGrabBase = 300;
// Added to a grab request to aim at the tool's fetch macro: grabbing tool 4 is request 304, which
// aims the change at 604.
constexpr int32_t kFetchMacroOffset = 300;

// Requests share one number line without overlapping: 0 releases, 1 to 30 select, 101 to 130
// measure, 301 to 330 grab. A changed base or bank size must keep these ranges apart.
bool IsMeasure(int32_t n) { return n >= kMeasureBase + 1 && n <= kMeasureBase + 30; }
bool IsGrab(int32_t n) { return n >= kGrabBase + 1 && n <= kGrabBase + 30; }

// The tool a request stands for. The request's own base comes off first: the
// tool count (10 or 30) does not divide the measure base, so reducing by it
// alone would turn the measure of tool 4 among 30 into tool 14.
int32_t ToolOfRequest(int32_t n)
{
    if (IsMeasure(n))
        n -= kMeasureBase;
    else if (IsGrab(n))
        n -= kGrabBase;
    // A number above the tool count wraps round: with 10 tools, measure request 114 becomes 14 and
    // then 4. Testing for a positive count keeps the loop from running forever on a count of 0.
    while (TheMachineState().toolCount > 0 && n > TheMachineState().toolCount)
        n -= TheMachineState().toolCount;
    return n;
}

// A label that reports a click, as the number labels select their tool.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release counts only with the left button and inside the label, so pressing and then
        // dragging off cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
            clicked();
        QLabel::mouseReleaseEvent(event);
    }
};

// Tools count from 1 and the name table from 0, so tool 30 reads entry 29. Numbers outside 1 to 30
// give an empty name instead of an index outside the table.
QString ToolName(int32_t tool)
{
    if (tool < 1 || tool > 30)
        return QString();
    return FromCodePage(QByteArray(TheParamFiles().toolNames[tool - 1]));
}

// The collet picture: the dark variant for the dark window styles.
QIcon ColletGlyph(bool negative)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(negative ? QColor(40, 40, 40) : QColor(235, 235, 235));
    QPainter painter(&pixmap);
    painter.setPen(negative ? Qt::white : Qt::black);
    painter.drawRect(0, 0, 23, 23);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("S"));
    return QIcon(pixmap);
}

bool DarkStyle(int style) { return style == 2 || style == 7 || style == 10 || style == 11 || style == 13; }

void Push(int mode) { Zustand(ZUSTAND_PUSH, mode); }

} // namespace

// The order matters: the widgets must exist before FormCreate writes their texts and scales them,
// and the timer starts last, when FollowChange has its buttons and the collet state to show.
Twerkwaehlenform::Twerkwaehlenform(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("werkwaehlenform"));
    SetWidgetTag(this, kFormTag);
    setWindowTitle(QStringLiteral("Werkzeug wählen"));
    setMinimumSize(385, 323);
    resize(385, 323);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 180, 270);
    GroupBox2 = new QGroupBox(QStringLiteral("Vermessen"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(192, 8, 90, 270);
    GroupBox4 = new QGroupBox(QStringLiteral("Aufnehmen"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    GroupBox4->setGeometry(286, 8, 90, 270);
    for (int k = 0; k < 10; ++k) {
        const int top = 20 + k * 25;
        auto* number = new ClickLabel(QString::number(k + 1), GroupBox1);
        number->setObjectName(QStringLiteral("Label%1").arg(11 + k));
        number->setGeometry(8, top, 30, 21);
        number->setCursor(Qt::PointingHandCursor);
        number->clicked = [this, number] { SpeedBtn1Click(number); };
        Label11_20[k] = number;
        Label1_10[k] = new QLabel(GroupBox1);
        Label1_10[k]->setObjectName(QStringLiteral("Label%1").arg(1 + k));
        Label1_10[k]->setGeometry(40, top, 134, 21);
        BitBtn11_20[k] = new QPushButton(QString::number(k + 1), GroupBox2);
        BitBtn11_20[k]->setObjectName(QStringLiteral("BitBtn%1").arg(11 + k));
        BitBtn11_20[k]->setGeometry(8, top, 74, 21);
        BitBtn31_40[k] = new QPushButton(QString::number(k + 1), GroupBox4);
        BitBtn31_40[k]->setObjectName(QStringLiteral("BitBtn%1").arg(31 + k));
        BitBtn31_40[k]->setGeometry(8, top, 74, 21);
    }
    BitBtn1 = new QPushButton(QStringLiteral("Werkzeug ablegen"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    SetWidgetTag(BitBtn1, 60058);
    BitBtn1->setGeometry(8, 288, 130, 25);
    SpeedBtn1 = new QToolButton(this);
    SpeedBtn1->setObjectName(QStringLiteral("SpeedBtn1"));
    SpeedBtn1->setCheckable(true);
    SpeedBtn1->setGeometry(142, 288, 25, 25);
    StopBtn = new QPushButton(QStringLiteral("&Stop"), this);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    SetWidgetTag(StopBtn, 30001);
    StopBtn->setGeometry(210, 288, 75, 25);
    StopBtn->setEnabled(false);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    SetWidgetTag(OkBtn, 30000);
    OkBtn->setGeometry(296, 288, 75, 25);
    rb1bis10 = new QRadioButton(QStringLiteral("1-10"), this);
    rb1bis10->setObjectName(QStringLiteral("rb1bis10"));
    rb1bis10->setGeometry(8, 278, 60, 10);
    rb11bis20 = new QRadioButton(QStringLiteral("11-20"), this);
    rb11bis20->setObjectName(QStringLiteral("rb11bis20"));
    rb11bis20->setGeometry(70, 278, 60, 10);
    rb21bis30 = new QRadioButton(QStringLiteral("21-30"), this);
    rb21bis30->setObjectName(QStringLiteral("rb21bis30"));
    rb21bis30->setGeometry(132, 278, 60, 10);
    KeyGrabber1 = new TKeyGrabber(this);
    KeyGrabber1->setObjectName(QStringLiteral("KeyGrabber1"));
    KeyGrabber1->OnKeyDown = [this](QObject*, unsigned short& key, Qt::KeyboardModifiers) {
        if (FormKeyDown(key))
            key = 0;
    };

    for (int k = 0; k < 10; ++k) {
        connect(BitBtn11_20[k], &QPushButton::clicked, this, [this, k] { SpeedBtn1Click(BitBtn11_20[k]); });
        connect(BitBtn31_40[k], &QPushButton::clicked, this, [this, k] { SpeedBtn1Click(BitBtn31_40[k]); });
    }
    connect(BitBtn1, &QPushButton::clicked, this, [this] { SpeedBtn1Click(BitBtn1); });
    connect(SpeedBtn1, &QToolButton::clicked, this, [this] { SpeedBtn1Click(SpeedBtn1); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(rb1bis10, &QRadioButton::clicked, this, [this] { rb1bis10Click(); });
    connect(rb11bis20, &QRadioButton::clicked, this, [this] { rb11bis20Click(); });
    connect(rb21bis30, &QRadioButton::clicked, this, [this] { rb21bis30Click(); });

    FormCreate();

    // Settled once for the life of the window, as FollowChange leaves the measure buttons alone.
    if (!TheMachineState().hasLengthSensor)
        for (QPushButton* b : BitBtn11_20)
            b->setEnabled(false);
    // The next change sends its speed lines again.
    ResetWerkwahlSpeeds();
    OkBtn->setEnabled(true);
    StopBtn->setEnabled(false);
    const TKorvant* main = TheForms().KorvantForm;
    const bool mainColletEnabled =
        main && main->Spannzangebtn ? main->Spannzangebtn->isEnabled() : TheColletButtons().main.enabled;
    if (!mainColletEnabled) {
        SpeedBtn1->setEnabled(false);
    } else {
        NoteToolSelectColletDown(!TheMachineStatus().spindleWasOn);
        SpeedBtn1->setChecked(TheColletButtons().toolSelect.down);
    }
    ToolSelectionOpen() = true;
    TheForms().werkwaehlenform = this;
    ProtocolLog(QStringLiteral("Tool select dialog"));

    m_Follow = new QTimer(this);
    m_Follow->setInterval(kFollowMs);
    connect(m_Follow, &QTimer::timeout, this, [this] { FollowChange(); });
    m_Follow->start();
    KeyGrabber1->setFocus();
}

// After a normal close FormClose has already run through done and returns at once; the call here
// covers a window destroyed without closing. The pointer is cleared only while it still names this
// window, so another window's entry survives.
Twerkwaehlenform::~Twerkwaehlenform()
{
    FormClose();
    if (TheForms().werkwaehlenform == this)
        TheForms().werkwaehlenform = nullptr;
}

// Fills in what depends on language, machine and parameters. Titles and names are written after
// LoadTexte, and the window is centred after scaling so that its final size counts.
void Twerkwaehlenform::FormCreate()
{
    LoadTexte(this);
    const FormScaling& scaling = TheFormScaling();
    if (scaling.on) {
        ComputeScaleTarget();
        ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    }
    for (int k = 0; k < 10; ++k)
        Label1_10[k]->setText(ToolName(k + 1));
    GroupBox2->setTitle(TheMachineState().hasLengthSensor ? GetText(6, 59) : GetText(4, 1));
    GroupBox4->setTitle(TheMachineStatus().atcAvailable && !TheConnectionStatus().linkOffline ? GetText(6, 56) : GetText(6, 57));
    const bool negative = DarkStyle(Param(P_WINST));
    SpeedBtn1->setIcon(ColletGlyph(negative));
    SpeedBtn1->setProperty("glyph", negative ? QStringLiteral("BM_Spannzange_Neg") : QStringLiteral("BM_Spannzange"));
    // Subtracting the window's own centre gives its top left corner: over a main window centred at
    // 500, 400 the unscaled 385 by 323 window goes to 308, 239.
    if (QWidget* main = TheForms().KorvantForm)
        move(main->geometry().center() - rect().center());
}

void Twerkwaehlenform::showEvent(QShowEvent* event)
{
    ToolBank = 0;
    const bool thirty = Param(P_WERK30) != 0;
    for (QRadioButton* rb : {rb1bis10, rb11bis20, rb21bis30})
        rb->setVisible(thirty);
    if (thirty) {
        // setChecked does not emit clicked, so the handler is called directly to fill the rows.
        // Without P_WERK30 the rows keep the numbers 1 to 10 they got in the constructor.
        rb1bis10->setChecked(true);
        rb1bis10Click();
    }
    OkBtn->setToolTip(GetText(7, 34));
    BitBtn1->setToolTip(GetText(7, 19));
    for (QPushButton* b : BitBtn11_20)
        b->setToolTip(GetText(7, 17));
    for (QPushButton* b : BitBtn31_40)
        b->setToolTip(GetText(7, 18));
    SpeedBtn1->setToolTip(GetText(7, 15));
    ShowTextIdHints(this);
    QDialog::showEvent(event);
    KeyGrabber1->setFocus();
}

// Rewrites all ten rows from the bank offset: bank 20 shows tools 21 to 30. RequestOf adds the
// same ToolBank, so a button's caption and its request stay in step.
void Twerkwaehlenform::ShowBank(int32_t bank)
{
    ToolBank = bank;
    for (int k = 0; k < 10; ++k) {
        const QString number = QString::number(ToolBank + k + 1);
        BitBtn31_40[k]->setText(number);
        BitBtn11_20[k]->setText(number);
        Label11_20[k]->setText(number);
        Label1_10[k]->setText(ToolName(ToolBank + k + 1));
    }
}

void Twerkwaehlenform::rb1bis10Click() { ShowBank(0); }
void Twerkwaehlenform::rb11bis20Click() { ShowBank(10); }
void Twerkwaehlenform::rb21bis30Click() { ShowBank(20); }

// The row gives the tool and the column the base: with bank 10 shown, the third grab button is 10
// + 300 + 2 + 1 = 313, the third measure button 113 and the third number label 13.
int32_t Twerkwaehlenform::RequestOf(QObject* sender) const
{
    for (int k = 0; k < 10; ++k) {
        if (sender == Label11_20[k])
            return ToolBank + k + 1;
        if (sender == BitBtn31_40[k])
            return ToolBank + kGrabBase + k + 1;
        if (sender == BitBtn11_20[k])
            return ToolBank + kMeasureBase + k + 1;
    }
    if (sender == BitBtn1)
        return 0;
    return -1;
}

// Sorts a click in stages: offline it only selects, during a change it is dropped, the collet
// button sends its own command, and what is left becomes a request number.
void Twerkwaehlenform::SpeedBtn1Click(QObject* sender)
{
    if (TheConnectionStatus().linkOffline) {
        // Nothing moves: a number or grab button selects its tool, any other
        // button no tool.
        int32_t n = 0;
        for (int k = 0; k < 10; ++k)
            if (sender == Label11_20[k] || sender == BitBtn31_40[k])
                n = ToolBank + k + 1;
        SelectTool(n);
        FollowChange();
        return;
    }
    // Stop lags behind the change by up to a timer tick, so testing it too drops a click that
    // comes after the change has ended but before the window shows it.
    if (ToolChangeRunning() || StopBtn->isEnabled())
        return;
    if (sender == SpeedBtn1) {
        const int mode = Zustand(ZUSTAND_REQUEST);
        if (mode == MODE_IDLE || mode == MODE_JOB_LOADED) {
            // When the recorded spindle state equals the P_SZDZ setting, the operator must confirm
            // first; otherwise the command goes out at once.
            if (TheMachineStatus().spindleWasOn == (Param(P_SZDZ) != 0)) {
                ProtocolLog(QStringLiteral("Set molette output"));
                TFrage box;
                if (box.Frage(2) == OPERATOR_OK)
                    RequestCommand(CMD_COLLET);
            } else {
                RequestCommand(CMD_COLLET);
            }
        }
        // The button shows the collet as it is, not the click.
        FollowChange();
        return;
    }

    int32_t n = RequestOf(sender);
    if (n < 0)
        return;
    if (n == 0)
        ProtocolLog(QStringLiteral("Release Tool"));
    else if (IsGrab(n))
        ProtocolLog(QStringLiteral("Grab Tool %1").arg(n));
    else if (IsMeasure(n))
        ProtocolLog(QStringLiteral("Meas. Tool %1").arg(n));
    else
        ProtocolLog(QStringLiteral("Select Tool %1").arg(n));
    // Only the number labels give requests in this range; measure, grab and release leave P_WLDONE
    // as it is here.
    if (n >= 1 && n <= 30) {
        ChangeSettings().Value(P_WLDONE, 0);
        ProtocolLog(QStringLiteral("Tool meas. delete"));
    }

    // Grab and release need the changer, measuring needs the sensor. A click without its equipment
    // ends in a plain selection: release selects tool 0, and with 10 tools grab request 304
    // selects tool 4.
    const bool changerMoves = TheMachineStatus().atcAvailable && (IsGrab(n) || n == 0);
    const bool sensorMeasures = TheMachineState().hasLengthSensor && IsMeasure(n);
    if (!changerMoves && !sensorMeasures) {
        if (IsGrab(n) && !TheMachineStatus().atcAvailable) {
            // The tool's fetch macro, where there is one.
            AimToolChange(n + kFetchMacroOffset);
            Push(MODE_TOOL_CHANGE);
        }
        SelectTool(ToolOfRequest(n));
        FollowChange();
        return;
    }
    StartChange(n);
    FollowChange();
}

// Aims the sequence before pushing its mode, so the change finds its target when it starts. Each
// path that goes ahead pushes MODE_TOOL_CHANGE; an open guard hood or a dismissed question pushes
// nothing.
void Twerkwaehlenform::StartChange(int32_t n)
{
    if (TheMachineStatus().guardHoodOpen) {
        ShowErrorMessage(ERROR_GUARD_HOOD);
        return;
    }
    // Without a changer the measurement finds the tool in place.
    if (IsMeasure(n) && !TheMachineStatus().atcAvailable && TheMachineState().hasLengthSensor)
        SelectTool(ToolOfRequest(n));
    // A release is passed on as 1. Select requests do not get this far, so in this method 1 can
    // only mean a release.
    if (n == 0)
        n = 1;
    AimToolChange(n);
    SoftLimitsAfterHoming();
    if (TheMachineState().machineReferenced || TheConnectionStatus().linkOffline) {
        Push(MODE_TOOL_CHANGE);
        return;
    }
    // The reference reset is queued after mode 13 is pushed: mode 5 runs on
    // top of it, so the reset comes before the change.
    if (!TheMachineStatus().hasReferenceSwitches) {
        ProtocolLog(QStringLiteral("No reference switches"));
        SoftLimitsOff();
        Push(MODE_TOOL_CHANGE);
        RequestCommand(CMD_REFERENCE_RESET);
        return;
    }
    TFrage box;
    const int answer = box.Frage(3);
    if (answer == OPERATOR_OK) {
        // Homing is pushed second so that it lies on top of the change and runs before it.
        Push(MODE_TOOL_CHANGE);
        Push(MODE_HOMING);
    } else if (answer == OPERATOR_NO) {
        ProtocolLog(QStringLiteral("Reject reference move"));
        SoftLimitsOff();
        Push(MODE_TOOL_CHANGE);
        RequestCommand(CMD_REFERENCE_RESET);
    }
}

// Runs on each timer tick and also right after a click, so the buttons need not wait for the next
// tick. A collet button the constructor disabled is left alone.
void Twerkwaehlenform::FollowChange()
{
    const bool running = ToolChangeRunning();
    StopBtn->setEnabled(running);
    OkBtn->setEnabled(!running);
    if (SpeedBtn1->isEnabled())
        SpeedBtn1->setChecked(TheColletButtons().toolSelect.down);
}

void Twerkwaehlenform::StopBtnClick() { WerkwahlStop(); }

void Twerkwaehlenform::OkBtnClick()
{
    // The click that closes the window must not reach the main window.
    TheViews().MarkDialogClick();
    accept();
}

bool Twerkwaehlenform::FormKeyDown(unsigned short key)
{
    if (key != KEY_F1)
        return false;
    OpenFormHelp(kFormTag);
    return true;
}

void Twerkwaehlenform::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        FormKeyDown(KEY_F1);
        return;
    }
    QDialog::keyPressEvent(event);
}

// OK, Escape and the title bar's close all end in done, so the closing work placed here runs for
// each of them before exec returns.
void Twerkwaehlenform::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void Twerkwaehlenform::FormClose()
{
    // done and the destructor both come here; the flag makes sure the parameters are sent and the
    // end is logged once.
    if (m_Closed)
        return;
    m_Closed = true;
    m_Follow->stop();
    ToolSelectionOpen() = false;
    // A measurement changed tool lengths: a controller that keeps its own set
    // gets them.
    if (ParamsChanged() && TheMachineStatus().controllerHoldsParameters)
        RequestCommand(CMD_WRITE_SPECIAL_PARAMETERS);
    ProtocolLog(QStringLiteral("Tool select dialog end"));
}

// exec runs an event loop of its own, which serves the clicks and the follow timer. It returns
// after done, so the delete finds the closing work finished.
void ShowToolSelectionDialog()
{
    auto* dialog = new Twerkwaehlenform(TheForms().KorvantForm);
    dialog->exec();
    delete dialog;
}
