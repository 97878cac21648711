// A control of no size that a form gives the keyboard focus to, so that the
// form receives raw key-down and key-up events, arrows included, while no
// visible control takes the keystrokes. Keys are reported as the key tables
// speak them: virtual-key codes (VirtualKeyOf) and the Shift, Ctrl and Alt
// state. Tab, Return and Escape keep their meaning for the form (focus change,
// default and cancel buttons); they reach the grabber only when the form has
// no use for them.
#pragma once

#include <QWidget>
#include <functional>

using TKeyEvent = std::function<void(QObject* sender, unsigned short& key, Qt::KeyboardModifiers shift)>;

class TKeyGrabber : public QWidget {
    Q_OBJECT
public:
    explicit TKeyGrabber(QWidget* owner = nullptr);

    // A key handler may change the key; nothing else looks at it afterwards.
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // True when the form uses the key itself (Escape in a dialog, Return in a
    // dialog with a default button); the key then goes on to the form.
    bool FormUsesKey(const QKeyEvent* event) const;
};
