// How key events reach the main window's key handlers.
#pragma once

#include <QObject>
#include <set>

class QKeyEvent;
class TKorvant;

// An application event filter: every key meant for the main window or one of
// its controls goes first to the keypad stage (ChildKey), which may take it;
// the keys it leaves go to the window's own handlers (FormShortCut,
// FormKeyDown, FormKeyPress, FormKeyUp) and on to the control. Keys still
// down when the window loses the keyboard are released then, since their
// release would go elsewhere.
class TMainWindowInput : public QObject {
    Q_OBJECT
public:
    explicit TMainWindowInput(TKorvant* form);
    ~TMainWindowInput() override;

    // Virtual-key codes pressed on the window and not yet released.
    const std::set<unsigned>& HeldKeys() const { return m_held; }
    void ReleaseHeldKeys();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The event's first delivery inside the main window (Qt hands an unhandled
    // key on to the parents, and the filter sees each of them).
    bool FirstDelivery(QObject* watched) const;
    bool KeyPress(QKeyEvent* event);
    void KeyRelease(QKeyEvent* event);

    TKorvant* m_form;
    std::set<unsigned> m_held;
    // Held keys the window's own handler used up: their repeats go no further either.
    std::set<unsigned> m_usedUp;
};

// The character a key event types as the key handlers expect it: Ctrl with a
// letter gives its control character (Ctrl+N is 14); 0 when it types none.
int TypedCharacter(const QKeyEvent* event);
