#include "ManualPanelKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>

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
}

void TManualPanelKeys::InstallOnControls()
{
    m_panel->installEventFilter(this);
    for (QWidget* w : m_panel->findChildren<QWidget*>())
        w->installEventFilter(this);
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
            for (QWidget* inner : w->findChildren<QWidget*>())
                inner->installEventFilter(this);
        }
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
        if (e->key() != Qt::Key_Escape)
            return KeyPress(target, e);
        // Esc stops what moves; with nothing moving it leaves the panel as
        // End does (a held Esc leaves once).
        const bool atRest = ManualMayLeave() && m_panel->EndButtonEnabled() && !m_panel->JogButtonHeld;
        KeyPress(target, e);
        if (atRest && !e->isAutoRepeat())
            m_panel->BitBtn1Click();
        return true;
    }
    KeyRelease(target, e);
    return IsJogButton(target) && e->key() == Qt::Key_Space;
}

bool TManualPanelKeys::KeyPress(QWidget* target, QKeyEvent* e)
{
    uint16_t key = VirtualKeyOf(e);
    if (m_pending.key) {
        if (key == m_pending.key && e->timestamp() == m_pending.timestamp && !e->isAutoRepeat())
            m_pending = PendingRelease();  // a repeat: the key was never let go
        else
            TakePendingRelease();
    }
    if (key == 0)
        return false;
    const ManualKeyContext c = Context(e->modifiers());
    if (m_stages.LayoutStage(key, c))
        return true;
    m_stages.KeyDownStage(key, c);
    if (key == 0)
        return true;
    if (!IsJogButton(target))
        return false;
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
    return key == VK_SPACE;
}

void TManualPanelKeys::KeyRelease(QWidget* target, QKeyEvent* e)
{
    // A held key repeats as release and press pairs; only the real release
    // ends the key's action. The window system marks a pair as repeated only
    // when it has read the press by the time it hands on the release: an
    // unmarked release waits for the events already there.
    if (e->isAutoRepeat())
        return;
    TakePendingRelease();
    if (e->timestamp() == 0) {
        // No time to tell a repeat by (an event made by a program): taken now.
        m_pending.key = VirtualKeyOf(e);
        m_pending.modifiers = e->modifiers();
        m_pending.target = target;
        TakePendingRelease();
        return;
    }
    m_pending.key = VirtualKeyOf(e);
    m_pending.timestamp = e->timestamp();
    m_pending.modifiers = e->modifiers();
    m_pending.target = target;
    QTimer::singleShot(0, this, [this] { TakePendingRelease(); });
}

void TManualPanelKeys::TakePendingRelease()
{
    if (!m_pending.key)
        return;
    const PendingRelease r = m_pending;
    m_pending = PendingRelease();
    m_stages.KeyUpStage(r.key, Context(r.modifiers));
    if (r.target && IsJogButton(r.target)) {
        ProtocolLog(QStringLiteral("OnKeyUp"));
        m_stages.JogButtonKeyUp();
    }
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

void TManualPanelKeys::HandOverJobStart()
{
    if (TheManualPanelHooks().requestJobStart)
        TheManualPanelHooks().requestJobStart();
    m_panel->BitBtn1Click();
}

void TManualPanelKeys::HandOverHoming()
{
    if (TheManualPanelHooks().requestHoming)
        TheManualPanelHooks().requestHoming();
    m_panel->BitBtn1Click();
}

void TManualPanelKeys::SetStepEntry(int entry)
{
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
