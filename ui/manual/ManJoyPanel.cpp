// The joystick jog panel: built in code, shown modally from the display
// timer while mode 10 steps in the main tick. With the 3D mouse it turns the
// device's events into the readings and buttons the mode reads.
#include "ManJoyPanel.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "FormTexts.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/Registry.h"
#include "sequences/joystick/SpaceMouseReader.h"

namespace {

// Builds one bold coordinate readout. It shows 0.000 until the mode passes the first text through
// ShowAxisTexts.
QLabel* Value(QWidget* parent, const QString& name)
{
    auto* l = new QLabel(QStringLiteral("0.000"), parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLabel* Letter(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Tag 0 means that no widget tag is set. The axis buttons pass 0, while Ende and Stop carry real
// tags.
QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int tag)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (tag)
        SetWidgetTag(b, tag);
    return b;
}

} // namespace

// Builds the controls first, then restores the saved position, and connects the 3D mouse last,
// since the motion handler writes to the bars. A null or unopened reader still gives a usable
// panel, just without device callbacks and with Image1 hidden.
TManJoyPanel::TManJoyPanel(SpaceMouseReader* mouse, QWidget* parent) : QDialog(parent), mouse_(mouse)
{
    setObjectName(QStringLiteral("ManJoyPanel"));
    SetWidgetTag(this, 50011);
    setWindowTitle(QStringLiteral("Joystick"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TheForms().ManJoyPanel = this;

    auto* machine = new QGroupBox(QStringLiteral("Maschinenkoordinaten"), this);
    machine->setObjectName(QStringLiteral("Maschinenkoordinaten"));
    SetWidgetTag(machine, 60004);
    auto* work = new QGroupBox(QStringLiteral("Werkstückkoordinaten"), this);
    work->setObjectName(QStringLiteral("Werkstueckkoordinaten"));
    SetWidgetTag(work, 60005);
    // The index is the axis number used throughout this class, 0 to 3 for X, Y, Z and the fourth
    // axis. The "4" is only a placeholder text, which ShowMouseLayout replaces with the axis's
    // real letter.
    static const char* const kAxisNames[4] = {"X", "Y", "Z", "4"};
    static const char* const kMachineLetters[4] = {"Label10", "Label11", "Label12", "Label2"};
    static const char* const kWorkLetters[4] = {"Label7", "Label8", "Label9", "Label3"};
    auto* mg = new QGridLayout(machine);
    auto* wg = new QGridLayout(work);
    for (int axis = 0; axis < 4; ++axis) {
        const QString n = QString::fromLatin1(kAxisNames[axis]);
        QLabel* ml = Letter(machine, QString::fromLatin1(kMachineLetters[axis]), n);
        QLabel* wl = Letter(work, QString::fromLatin1(kWorkLetters[axis]), n);
        AbsPos[axis] = Value(machine, QStringLiteral("AbsPos") + n);
        RelPos[axis] = Value(work, QStringLiteral("RelPos") + n);
        mg->addWidget(ml, axis, 0);
        mg->addWidget(AbsPos[axis], axis, 1);
        wg->addWidget(wl, axis, 0);
        wg->addWidget(RelPos[axis], axis, 1);
        // Only the fourth axis's letters are kept as members, because the layout methods later
        // rename or hide them.
        if (axis == 3) {
            Label2 = ml;
            Label3 = wl;
        }
    }

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = Label1->font();
    big.setPixelSize(24);
    big.setBold(true);
    Label1->setFont(big);

    auto* axes = new QHBoxLayout;
    for (int axis = 0; axis < 4; ++axis) {
        BitBtn[axis] = Button(this, QStringLiteral("BitBtn%1").arg(axis + 1), QString::fromLatin1(kAxisNames[axis]), 0);
        QFont f = BitBtn[axis]->font();
        f.setPointSize(16);
        BitBtn[axis]->setFont(f);
        // The axis is captured by value, so each button keeps its own index after the loop has
        // ended. The click goes through the same handler that the device's buttons use.
        connect(BitBtn[axis], &QPushButton::clicked, this, [this, axis] { BitBtn1Click(BitBtn[axis]); });
        auto* column = new QVBoxLayout;
        PB[axis] = new QProgressBar(this);
        PB[axis]->setObjectName(QStringLiteral("PB") + QString::fromLatin1(kAxisNames[axis]));
        PB[axis]->setTextVisible(false);
        column->addWidget(BitBtn[axis]);
        column->addWidget(PB[axis]);
        axes->addLayout(column);
    }
    PB[3]->setObjectName(QStringLiteral("PB4"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->hide();

    endebtn = Button(this, QStringLiteral("endebtn"), QStringLiteral("Ende"), 30004);
    stopbtn = Button(this, QStringLiteral("stopbtn"), QStringLiteral("Stop"), 30001);
    // Ende rejects the dialog. That ends exec() in RunJoystickPanelModal, which then reports the
    // panel as closed.
    connect(endebtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(stopbtn, &QPushButton::clicked, this, &TManJoyPanel::stopbtnClick);

    auto* coords = new QHBoxLayout;
    coords->addWidget(machine);
    coords->addWidget(work);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(stopbtn);
    buttons->addWidget(endebtn);
    auto* top = new QVBoxLayout(this);
    top->addLayout(coords);
    top->addWidget(Label1);
    top->addLayout(axes);
    top->addWidget(Image1);
    top->addLayout(buttons);

    setMinimumSize(464, 331);
    int32_t left = 0, topEdge = 0;
    // Each coordinate is restored on its own, so a missing registry value leaves just that one
    // where it was.
    if (RegistryRead(REG_MANUAL_JOY_LEFT, &left))
        move(left, y());
    if (RegistryRead(REG_MANUAL_JOY_TOP, &topEdge))
        move(x(), topEdge);

    if (Param(P_JSTCK) == 4 && mouse_ && mouse_->IsOpen()) {
        // The largest deflection remembered from earlier use sets the scale; without a positive
        // value it starts at 512.
        range_ = Param(P_JOY3DMAX) > 0 ? Param(P_JOY3DMAX) : 512;
        ChangeSettings().Value(P_JSNR, range_);
        ChangeSettings().Value(P_JSMIN, 20);
        for (QProgressBar* bar : PB) {
            // The bars run from 0, so the rest position sits in the middle. With a range of 512
            // the bar spans 0 to 1024 and a centred device shows 512.
            bar->setRange(0, 2 * range_);
            bar->setValue(range_);
        }
        JoystickRampSteps();
        // Both callbacks capture this panel, so they must be cleared before it is gone; the
        // destructor does that.
        mouse_->onMotion = [this](int tx, int ty, int tz, int rx, int ry, int rz) {
            MouseMotion(tx, ty, tz, rx, ry, rz);
        };
        mouse_->onButton = [this](int button, bool pressed) { MouseButton(button, pressed); };
        Image1->show();
    }
    PrepareForm(this);
    // An axis button needs the focus from the start, because the device's buttons act on whichever
    // axis is focused.
    BitBtn[0]->setFocus();
}

TManJoyPanel::~TManJoyPanel()
{
    RegistryWrite(REG_MANUAL_JOY_LEFT, x());
    RegistryWrite(REG_MANUAL_JOY_TOP, y());
    // The reader is not owned and outlives the panel. A callback left in place would call into a
    // destroyed object at the next device event.
    if (mouse_) {
        mouse_->onMotion = nullptr;
        mouse_->onButton = nullptr;
    }
    // Deletion is deferred, so another panel may have registered itself by now; only this panel's
    // own entry is cleared.
    if (TheForms().ManJoyPanel == this)
        TheForms().ManJoyPanel = nullptr;
}

void TManJoyPanel::SetHint(const QString& text) { Label1->setText(text); }

void TManJoyPanel::SetStopEnabled(bool enabled)
{
    // The two buttons exclude each other: while Stop is available Ende is not, and the other way
    // round.
    stopbtn->setEnabled(enabled);
    endebtn->setEnabled(!enabled);
}

void TManJoyPanel::ShowAxisTexts(int axis, const QString& machine, const QString& workpiece)
{
    if (axis < 0 || axis > 3)
        return;
    AbsPos[axis]->setText(machine);
    RelPos[axis]->setText(workpiece);
    // Paints the new text at once instead of leaving it to a later paint event.
    AbsPos[axis]->repaint();
    RelPos[axis]->repaint();
}

// With a plain joystick only the X, Y and Z coordinates remain: the fourth axis, the axis buttons
// and the bars are all hidden.
void TManJoyPanel::ShowJoystickLayout()
{
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
                       static_cast<QWidget*>(AbsPos[3]), static_cast<QWidget*>(RelPos[3])})
        w->hide();
    for (int axis = 0; axis < 4; ++axis) {
        BitBtn[axis]->hide();
        PB[axis]->hide();
    }
}

void TManJoyPanel::ShowMouseLayout(const QString& fourthLetter)
{
    // An empty letter means there is no fourth axis. Its coordinates disappear, but its button and
    // bar stay visible and are only disabled.
    if (fourthLetter.isEmpty()) {
        Label2->hide();
        Label3->hide();
        BitBtn[3]->setEnabled(false);
        PB[3]->setEnabled(false);
        AbsPos[3]->hide();
        RelPos[3]->hide();
        return;
    }
    Label2->setText(fourthLetter);
    Label3->setText(fourthLetter);
    BitBtn[3]->setText(fourthLetter);
}

void TManJoyPanel::ShowAxisLock(int axis, bool locked)
{
    if (axis < 0 || axis > 3)
        return;
    // The lock is shown by the size of the letter alone: 6 points when locked, 16 when free, the
    // size the constructor sets.
    QFont f = BitBtn[axis]->font();
    f.setPointSize(locked ? 6 : 16);
    BitBtn[axis]->setFont(f);
}

void TManJoyPanel::CloseModal(bool ok)
{
    if (ok)
        accept();
    else
        reject();
    repaint();
}

bool TManJoyPanel::MouseReady() const { return mouse_ && mouse_->IsOpen(); }

void TManJoyPanel::stopbtnClick() { StopJoystickMove(); }

// A sender that is not an axis button is ignored. MouseButton relies on this, as it passes
// whatever has the focus, which may be Stop or Ende.
void TManJoyPanel::BitBtn1Click(QObject* sender)
{
    for (int axis = 0; axis < 4; ++axis)
        if (sender == BitBtn[axis]) {
            ToggleJoystickAxisLock(axis);
            BitBtn[axis]->setFocus();
            return;
        }
}

int TManJoyPanel::FocusedAxis() const
{
    // hasFocus() is true only while the window is active; focusWidget() also finds the button that
    // would get the focus back. The result is -1 when neither names an axis button.
    for (int axis = 0; axis < 4; ++axis)
        if (BitBtn[axis]->hasFocus() || focusWidget() == BitBtn[axis])
            return axis;
    return -1;
}

void TManJoyPanel::ShowBars()
{
    const JoystickReadings& r = JoystickReading();
    const int readings[4] = {r.x, r.y, r.z, r.u};
    // Shifts the signed reading into the bar's range: with a range of 512, a reading of -100 is
    // shown as 412.
    for (int axis = 0; axis < 4; ++axis)
        PB[axis]->setValue(readings[axis] + range_);
}

void TManJoyPanel::MouseMotion(int tx, int ty, int tz, int, int ry, int)
{
    // Device axes are reordered and partly negated here, and rx and rz are dropped. A motion of tx
    // 10, ty 20, tz 30, ry 5 is noted as 10, 30, -20, -5.
    NoteMouseAxes(tx, tz, -ty, -ry);
    const JoystickReadings& reading = JoystickReading();
    int largest = 0;
    for (int r : {reading.x, reading.y, reading.z, reading.u})
        largest = std::max(largest, std::abs(r));
    // The range must grow before ShowBars runs, since QProgressBar ignores a value outside its
    // limits. A reading of -600 at range 512 makes the range 600 and the maximum 1200, so that bar
    // stands at 0.
    if (largest > range_) {
        // The device reads further than the range assumed: it grows, and
        // stays grown for the next panel.
        range_ = largest;
        // The constructor reads this parameter back as its starting range.
        ChangeSettings().Both(P_JOY3DMAX, largest);
        ChangeSettings().Value(P_JSNR, largest);
        for (QProgressBar* bar : PB)
            bar->setMaximum(2 * largest);
    }
    ShowBars();
}

void TManJoyPanel::MouseZero()
{
    NoteMouseAxes(0, 0, 0, 0);
    ShowBars();
}

// Button 2 has two uses: released, it moves the focus to the next axis; held while button 1 is
// pressed, it turns that press into setting the zero point.
void TManJoyPanel::MouseButton(int button, bool pressed)
{
    // The device numbers its buttons from 0: the first is button 1.
    const int number = button + 1;
    if (!pressed) {
        if (number == 2) {
            NoteJoystickButton(2, false);
            const int axis = FocusedAxis();
            if (axis >= 0) {
                // The focus goes round in a circle: 0, 1, 2, 3, then 0 again. Without a fourth
                // axis, 2 is followed by 0, so the disabled button is skipped. If no axis has the
                // focus, nothing moves.
                int next = axis == 3 ? 0 : axis + 1;
                if (next == 3 && !TheMachineState().has4thAxis)
                    next = 0;
                BitBtn[next]->setFocus();
            }
        } else if (number == 1) {
            NoteJoystickButton(1, false);
            if (focusWidget())
                BitBtn1Click(focusWidget());
        }
        return;
    }
    if (number == 2) {
        NoteJoystickButton(2, true);
    } else if (number == 1) {
        NoteJoystickButton(1, true);
        // Button 2 has to be down first. The focused axis then gets its zero point and its lock is
        // left alone by this press; with no axis focused, the press does nothing more.
        if (JoystickReading().button2) {
            const int axis = FocusedAxis();
            if (axis >= 0)
                SetJoystickZeropoint(axis);
        } else if (focusWidget()) {
            BitBtn1Click(focusWidget());
        }
    }
}
