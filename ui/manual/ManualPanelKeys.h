// The manual panel's key stages: one filter on the panel and on every
// control in it sees a key-down before the focused control does and runs the
// layout stage, then the key-down stage, then, for a jog button, the button's
// own key handler; a release runs the release stage and the jog button's.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "sequences/manual/ManualKeys.h"

class QEvent;
class QKeyEvent;
class QWidget;
class TManuellPanel;

class TManualPanelKeys : public QObject, public EngineKeyActions {
public:
    explicit TManualPanelKeys(TManuellPanel* panel);

    // Puts the filter on the panel and every control it holds now.
    void InstallOnControls();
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ManualKeyContext Context(Qt::KeyboardModifiers modifiers) const;
    bool KeyPress(QWidget* target, QKeyEvent* e);
    void KeyRelease(QWidget* target, QKeyEvent* e);
    // Runs the release waiting to be told from a key repeat's (if any).
    void TakePendingRelease();

    // A release not marked as repeated, held back until the events already
    // there have been seen: a press of the same key with the same time is
    // the window system's key repeat, and the key is still held.
    struct PendingRelease {
        uint16_t key = 0;
        quint64 timestamp = 0;
        Qt::KeyboardModifiers modifiers;
        QPointer<QWidget> target;
    } m_pending;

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
