// The manual panel's key stages: one filter on the panel and on every
// control in it sees a key-down before the focused control does and runs the
// layout stage, then the key-down stage, then, for a jog button, the button's
// own key handler; a release runs the release stage and the jog button's.
//
// A jog started by a key lives only while the key is provably held: one
// press and one release per hold, whatever the window system's key repeat
// sends between them, and the jog stops when the panel can no longer see the
// release (it loses the keyboard, the program is deactivated, a box or menu
// opens over it).
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "sequences/manual/ManualKeys.h"

class QEvent;
class QKeyEvent;
class QWidget;
class TManuellPanel;

class TManualPanelKeys : public QObject, public EngineKeyActions {
public:
    explicit TManualPanelKeys(TManuellPanel* panel);
    ~TManualPanelKeys() override;

    // Puts the filter on the panel and every control it holds now.
    void InstallOnControls();
    // The panel goes: what is held is let go of while the panel is whole.
    void PanelGoes() { LetGo(QStringLiteral("Panel closed")); }
    ManualKeyStages& Stages() { return m_stages; }

    // The actions that belong to the panel and the main window.
    void ZeroFollowUp() override;
    void ToggleSpindle() override;
    void ToggleCoolant() override;
    void ExitPanel() override;
    bool JobStartPossible() override;
    void HandOverJobStart() override;
    void HandOverHoming() override;
    void SetStepEntry(int entry) override;
    void OpenHelp(const QString& letter) override;

    // A release is held back to be told from the key repeat's (no repeat
    // detection by the window system).
    bool ReleasePending() const { return m_pending.key != 0; }
    // The window system sends a held key's release only when it is let go.
    bool ReleasesAreReal() const { return m_releasesAreReal; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ManualKeyContext Context(Qt::KeyboardModifiers modifiers) const;
    bool MayHandOver() const;
    // `repeat`: the press is the key repeat's.
    bool KeyPress(QWidget* target, QKeyEvent* e, bool& repeat);
    void KeyRelease(QWidget* target, QKeyEvent* e);
    // Runs the release waiting to be told from a key repeat's (if any).
    void TakePendingRelease();
    // The panel can no longer see the release of what is held: every held
    // key is released and a held jog button let go.
    void LetGo(const QString& why);
    // Return, Enter and Space press no panel button the tables do not map.
    static void NoDefaultButton(QWidget* w);

    // Without the window system's help a release not marked as repeated is
    // held back for longer than the key repeat's interval: a press of the
    // same key with the same time before it is taken is the key repeat, and
    // the key is still held.
    struct PendingRelease {
        uint16_t key = 0;
        quint64 timestamp = 0;
        Qt::KeyboardModifiers modifiers;
        QPointer<QWidget> target;
    } m_pending;

    QTimer m_releaseHold;
    // Keys pressed whose release has not been taken, with the control their
    // press went to: a press of one of them is the key repeat's.
    QHash<uint16_t, QPointer<QWidget>> m_down;
    bool m_releasesAreReal = false;

    TManuellPanel* m_panel;
    ManualKeyStages m_stages;
    // A key event travels up from the focused control to the panel, parent
    // by parent; only its first stop runs the stages.
    const QEvent* m_seen = nullptr;
    int m_seenType = 0;
    QWidget* m_nextUp = nullptr;
};

// The panel's key stages, made once per panel (a child of it).
TManualPanelKeys* InstallManualPanelKeys(TManuellPanel* panel);
