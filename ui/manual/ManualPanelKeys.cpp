#include "ManualPanelKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "KeyRepeat.h"
#include "ManualMode.h"
#include "ManuellPanel.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/VirtualKeys.h"

namespace {

// The jog buttons' own Space: the eight X/Y arrows by their screen direction,
// the four Z buttons by their sign; the diagonals and the fourth axis do
// nothing.
struct SpaceJog {
    const char* name;
    bool z;
    int direction;  // screen direction 0..3, or for Z 1 plus / 0 minus
    bool fast;
};
constexpr SpaceJog kSpaceJogs[] = {
    {"BtnXPlusFast", false, 0, true},  {"BtnYPlusFast", false, 1, true},  {"BtnXMinusFast", false, 2, true},
    {"BtnYMinusFast", false, 3, true}, {"BtnXPlusSlow", false, 0, false}, {"BtnYPlusSlow", false, 1, false},
    {"BtnXMinusSlow", false, 2, false}, {"BtnYMinusSlow", false, 3, false}, {"BtnZPlusFast", true, 1, true},
    {"BtnZMinusFast", true, 0, true},  {"BtnZPlusSlow", true, 1, false}, {"BtnZMinusSlow", true, 0, false},
};

bool IsJogButton(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) &&
           JogOfButton(w->objectName(), 0, false, false).kind != PanelJog::None;
}

bool Hook(const std::function<bool()>& f) { return f && f(); }

// Keys that press the focused push button or the dialog's default button.
bool PressesAButton(uint16_t key) { return key == VK_RETURN || key == VK_SPACE; }

// How long an unmarked release waits for the key repeat's press: longer than
// the repeat interval, short enough that a let-go key still stops at once.
int ReleaseHoldMs()
{
    const int rate = std::max(1, QGuiApplication::styleHints()->keyboardAutoRepeatRate());
    return std::clamp(2 * 1000 / rate, 80, 250);
}

} // namespace

TManualPanelKeys* InstallManualPanelKeys(TManuellPanel* panel)
{
    auto* keys = new TManualPanelKeys(panel);
    keys->InstallOnControls();
    return keys;
}

TManualPanelKeys::TManualPanelKeys(TManuellPanel* panel)
    : QObject(panel), m_panel(panel), m_stages(*this, TheManualPanel().keypadShift, TheManualPanel().noStopOnRelease)
{
    setObjectName(QStringLiteral("ManualPanelKeys"));
    m_releaseHold.setSingleShot(true);
    connect(&m_releaseHold, &QTimer::timeout, this, [this] { TakePendingRelease(); });
    m_releasesAreReal = SetDetectableKeyRepeat(true);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            LetGo(QStringLiteral("ApplicationInactive"));
    });
}

TManualPanelKeys::~TManualPanelKeys()
{
    // The main window tells a held key by the repeat's release and press pairs.
    if (m_releasesAreReal)
        SetDetectableKeyRepeat(false);
}

void TManualPanelKeys::InstallOnControls()
{
    m_panel->installEventFilter(this);
    for (QWidget* w : m_panel->findChildren<QWidget*>()) {
        w->installEventFilter(this);
        NoDefaultButton(w);
    }
    m_panel->SpeichernMenu.installEventFilter(this);
    m_panel->AnfahrenMenu.installEventFilter(this);
}

void TManualPanelKeys::NoDefaultButton(QWidget* w)
{
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

ManualKeyContext TManualPanelKeys::Context(Qt::KeyboardModifiers modifiers) const
{
    ManualKeyContext c = ManualKeyContext::Read();
    const QWidget* focus = m_panel->focusWidget();
    const QWidget* raster = m_panel->Control(QStringLiteral("RasterBox"));
    c.stepBoxFocused = focus && raster && (focus == raster || raster->isAncestorOf(focus));
    if (const QWidget* approach = m_panel->Control(QStringLiteral("AnfahrenButton")))
        c.approachEnabled = approach->isEnabled();
    if (const QWidget* wheel = m_panel->Control(QStringLiteral("HandradPanel")))
        c.handwheelPageVisible = wheel->isVisibleTo(m_panel);
    c.softstickPage = TheManualPanel().softstickPageOn;
    c.targetedMovePage = TheManualPanel().targetedMovePageOn;
    c.edgeFinderPage = TheManualPanel().edgeFinderPageOn;
    c.touchPlatePage = TheManualPanel().touchPlatePageOn;
    c.stepEntry = m_panel->stepItem >= 0 && m_panel->stepItem <= 9 ? m_panel->stepItem : -1;
    c.ctrl = modifiers & Qt::ControlModifier;
    c.shift = modifiers & Qt::ShiftModifier;
    c.alt = modifiers & Qt::AltModifier;
    return c;
}

bool TManualPanelKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
        ProtocolLog(QStringLiteral("Touch down"));
        return false;
    case QEvent::TouchUpdate:
        ProtocolLog(QStringLiteral("Touch move"));
        return false;
    case QEvent::TouchEnd:
        ProtocolLog(QStringLiteral("Touch up"));
        return false;
    case QEvent::ChildAdded:
        // Controls made later (a page's own controls) get the filter too;
        // windows of their own (the camera view) keep their keys.
        if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()); w && !w->isWindow()) {
            w->installEventFilter(this);
            NoDefaultButton(w);
            for (QWidget* inner : w->findChildren<QWidget*>()) {
                inner->installEventFilter(this);
                NoDefaultButton(inner);
            }
        }
        return false;
    // The panel no longer sees the keyboard, or a box or menu now takes it:
    // a held key's release would go elsewhere.
    case QEvent::WindowDeactivate:
        if (watched == m_panel)
            LetGo(QStringLiteral("WindowDeactivate"));
        return false;
    case QEvent::WindowBlocked:
        if (watched == m_panel)
            LetGo(QStringLiteral("WindowBlocked"));
        return false;
    case QEvent::Show:
        if (watched == &m_panel->SpeichernMenu || watched == &m_panel->AnfahrenMenu)
            LetGo(QStringLiteral("MenuShown"));
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        break;
    default:
        return false;
    }
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target)
        return false;
    if (event == m_seen && event->type() == m_seenType && target == m_nextUp) {
        // On its way up from a control that did not take it. Esc ends here:
        // its first stop has stopped the move or left the panel.
        m_nextUp = target == m_panel ? nullptr : target->parentWidget();
        auto* e = static_cast<QKeyEvent*>(event);
        return target == m_panel && e->key() == Qt::Key_Escape;
    }
    m_seen = event;
    m_seenType = event->type();
    m_nextUp = target == m_panel ? nullptr : target->parentWidget();
    auto* e = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress) {
        bool repeat = false;
        if (e->key() != Qt::Key_Escape)
            return KeyPress(target, e, repeat);
        // Esc stops what moves; with nothing moving it leaves the panel as
        // End does (a held Esc leaves once).
        const bool atRest = ManualMayLeave() && m_panel->EndButtonEnabled() && !m_panel->JogButtonHeld;
        KeyPress(target, e, repeat);
        if (atRest && !repeat)
            m_panel->BitBtn1Click();
        return true;
    }
    KeyRelease(target, e);
    return IsJogButton(target) && e->key() == Qt::Key_Space;
}

bool TManualPanelKeys::KeyPress(QWidget* target, QKeyEvent* e, bool& repeat)
{
    uint16_t key = VirtualKeyOf(e);
    repeat = e->isAutoRepeat();
    if (m_pending.key) {
        if (key == m_pending.key && (repeat || e->timestamp() == m_pending.timestamp)) {
            // The key repeat's release and press: the key was never let go.
            m_releaseHold.stop();
            m_pending = PendingRelease();
            repeat = true;
        } else {
            TakePendingRelease();
        }
    }
    if (key == 0)
        return false;
    if (m_down.contains(key))
        repeat = true;  // a press without a release between: the key repeat's
    else
        m_down.insert(key, target);
    const ManualKeyContext c = Context(e->modifiers());
    if (m_stages.LayoutStage(key, c))
        return true;
    // A width typed into the step box while a move has shut it goes nowhere:
    // the focus is still on the jog button that started the move.
    if (IsJogButton(target) && TypedIntoStepBox(key)) {
        const QWidget* raster = m_panel->Control(QStringLiteral("RasterBox"));
        if (raster && !raster->isEnabled())
            return true;
    }
    m_stages.KeyDownStage(key, c);
    if (key == 0)
        return true;
    if (!IsJogButton(target)) {
        // Only the mouse or a key the tables map presses a panel button.
        return PressesAButton(key) && qobject_cast<QAbstractButton*>(target);
    }
    ProtocolLog(QStringLiteral("OnKeyDown"));
    if (key == VK_SPACE) {
        for (const SpaceJog& j : kSpaceJogs) {
            if (target->objectName() != QLatin1String(j.name))
                continue;
            if (j.z)
                m_stages.JogButtonSpaceZ(j.direction == 1, j.fast, c);
            else
                m_stages.JogButtonSpace(j.direction, j.fast, c);
        }
    }
    // Space jogs here instead of pressing the button; other keys (Tab) keep
    // their usual meaning.
    return PressesAButton(key);
}

void TManualPanelKeys::KeyRelease(QWidget* target, QKeyEvent* e)
{
    // A held key repeats as release and press pairs (unless the window
    // system sends its release only when it is let go); only the real release
    // ends the key's action. The window system marks a pair as repeated only
    // when it has read the press by the time it hands on the release: an
    // unmarked release waits for that press for longer than the repeat's
    // interval.
    if (e->isAutoRepeat())
        return;
    TakePendingRelease();
    m_pending.key = VirtualKeyOf(e);
    m_pending.timestamp = e->timestamp();
    m_pending.modifiers = e->modifiers();
    m_pending.target = target;
    // No time to tell a repeat by (an event made by a program): taken now.
    if (m_releasesAreReal || e->timestamp() == 0)
        TakePendingRelease();
    else
        m_releaseHold.start(ReleaseHoldMs());
}

void TManualPanelKeys::TakePendingRelease()
{
    m_releaseHold.stop();
    if (!m_pending.key)
        return;
    const PendingRelease r = m_pending;
    m_pending = PendingRelease();
    m_down.remove(r.key);
    m_stages.KeyUpStage(r.key, Context(r.modifiers));
    if (r.target && IsJogButton(r.target)) {
        ProtocolLog(QStringLiteral("OnKeyUp"));
        m_stages.JogButtonKeyUp();
    }
}

void TManualPanelKeys::LetGo(const QString& why)
{
    if (!m_pending.key && m_down.isEmpty() && !m_panel->JogButtonHeld)
        return;
    ProtocolLog(QStringLiteral("LetGo - ") + why);
    TakePendingRelease();
    const QHash<uint16_t, QPointer<QWidget>> held = std::exchange(m_down, {});
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        m_stages.KeyUpStage(it.key(), Context(Qt::NoModifier));
        if (it.value() && IsJogButton(it.value())) {
            ProtocolLog(QStringLiteral("OnKeyUp"));
            m_stages.JogButtonKeyUp();
        }
    }
    if (m_panel->JogButtonHeld)
        m_panel->ManStoppen(m_panel->HeldJogControl ? m_panel->HeldJogControl : m_panel);
}

void TManualPanelKeys::ZeroFollowUp()
{
    if (!m_panel->Control(QStringLiteral("bMultipleZero"))->isHidden())
        m_panel->CopyZeroToSelectedOffset();
}

void TManualPanelKeys::ToggleSpindle() { m_panel->ToggleSpindleBox(); }
void TManualPanelKeys::ToggleCoolant() { m_panel->ToggleCoolantBox(); }
void TManualPanelKeys::ExitPanel() { m_panel->BitBtn1Click(); }
bool TManualPanelKeys::JobStartPossible() { return Hook(TheManualPanelHooks().jobStartPossible); }

// A hand-over is made only when the panel's exit ends manual mode: handed
// over while an axis moves, the homing would start on top of the running jog
// (whose stop then never comes) and the job later, whenever the panel went.
bool TManualPanelKeys::MayHandOver() const
{
    return ManualMayLeave() && m_panel->EndButtonEnabled() && !m_panel->JogButtonHeld;
}

void TManualPanelKeys::HandOverJobStart()
{
    if (!MayHandOver())
        return;
    if (TheManualPanelHooks().requestJobStart)
        TheManualPanelHooks().requestJobStart();
    m_panel->BitBtn1Click();
}

void TManualPanelKeys::HandOverHoming()
{
    if (!MayHandOver())
        return;
    if (TheManualPanelHooks().requestHoming)
        TheManualPanelHooks().requestHoming();
    m_panel->BitBtn1Click();
}

void TManualPanelKeys::SetStepEntry(int entry)
{
    // Space while an axis moves: the running jog keeps the width it started with.
    if (!StepWidthMayChange())
        return;
    m_panel->SetStepItem(entry);
    SetStepIndex(entry);
}

void TManualPanelKeys::OpenHelp(const QString& letter)
{
    const QString page = TheStartup().helpDir + QStringLiteral("10201") + letter + QStringLiteral(".pdf");
    if (QFileInfo::exists(page)) {
        ShellOpenFile(page);
        return;
    }
    const QString manual = TheStartup().programDir + QStringLiteral("Korvant.pdf");
    if (QFileInfo::exists(manual)) {
        ShellOpenFile(manual);
        return;
    }
    TFrage help;
    help.Frage(17);
}
