// The one way a box reaches the operator.
//
// Every box of the program (error box, question box, message boxes, the wait
// windows of the sequences) describes itself as an OperatorRequest and asks the
// current OperatorSeam. The seam shows it and returns the result of the button
// that ended it. The headless layers know only this interface; the windows live
// on the view side:
//   - the GUI seam of ui/dialogs (installed by the program at start-up) shows a
//     modal window. Its nested event loop keeps the main tick running, so the
//     dispatcher can still close the box through Close() when another program
//     acknowledges it (ErrorQuit).
//   - ScriptedOperatorSeam answers without ever blocking: from a queue, from a
//     callback, or by "pumping" ticks until someone calls Close(). Tests and the
//     remote-control interface use it; it is also the seam in use until another
//     is installed, so a program without windows never waits for an operator.
//
// A box with more than texts and buttons (LEDs, an entry field, a picture, ...)
// is an OperatorBox and travels in `box`; the GUI seam then shows that box's own
// window, bound to it. The texts and buttons are filled in all the same,
// because they are what a script or a remote answer sees.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

// The model of a box with a window of its own. The headless layers fill it in;
// the window that shows it reads it and registers `changed` to hear of every
// later change while it is shown.
class OperatorBox {
public:
    virtual ~OperatorBox() = default;
    std::function<void()> changed;
    // Shown without a loop of its own (Show), the box still takes all input
    // from the other windows while it is up (a wait box).
    bool blocksInput = false;
    void Changed() const
    {
        if (changed)
            changed();
    }
};

enum class OperatorBoxKind { Message, Error, Question };

// Results shared by all boxes (the values the question box returns).
enum OperatorResult : int {
    OPERATOR_NONE = 0,
    OPERATOR_OK = 1,
    OPERATOR_CANCEL = 2,
    OPERATOR_NO = 7,
};

struct OperatorButton {
    int result = OPERATOR_OK;  // returned when this button is pressed
    QString caption;
    bool visible = true;
    bool enabled = true;
    int left = -1;  // left edge in design pixels; -1: the box places it
};

struct OperatorRequest {
    OperatorBoxKind kind = OperatorBoxKind::Message;
    int number = 0;        // question number, error code, ... (0 when none)
    int argument = 0;      // error box: the error's number argument (a source line, ...)
    QString title;         // window caption
    QString heading;       // first, bold line
    QString text;          // message line
    std::vector<OperatorButton> buttons;
    int escapeResult = OPERATOR_NONE;  // what Esc gives; OPERATOR_NONE: Esc does nothing
    OperatorBox* box = nullptr;        // the box's own model, shown in its own window

    // Kept by the seam: true from the start of Ask() until it returns, and the
    // result a Close() gave while it was open.
    bool open = false;
    int closedWith = OPERATOR_NONE;

    // The button with this result, or null.
    const OperatorButton* button(int result) const;
};

class OperatorSeam {
public:
    virtual ~OperatorSeam() = default;
    // Shows the box modally; returns the result of the button that ended it, or
    // the result given to Close().
    virtual int Ask(OperatorRequest& request) = 0;
    // Ends the open box as if the button with `result` had been pressed. Does
    // nothing when `request` is not open.
    virtual void Close(OperatorRequest& request, int result) = 0;
    // Shows a box that stays on the screen while the program goes on (a
    // progress or wait box), and takes it off again. A seam without windows
    // shows nothing.
    virtual void Show(OperatorBox& box) {}
    virtual void Hide(OperatorBox& box) {}
};

// The seam in use; never null.
OperatorSeam& Operator();
// Installs a seam (not owned); null restores the default, which answers every
// box at once with its escape result or first button. Returns the previous one.
OperatorSeam* SetOperatorSeam(OperatorSeam* seam);

// Shorthand: Operator().Ask(request).
int AskOperator(OperatorRequest& request);

// Answers boxes without blocking. For each Ask, in this order:
//   1. `onAsk` (when set) sees the open box and may return a result;
//      it returns OPERATOR_NONE to leave the box open;
//   2. otherwise the next queued answer, when the queue holds one;
//   3. otherwise, while the box is still open, `pump` runs (at most `maxPumps`
//      times) so that ticks may close it through Close();
//   4. a box nobody answered gets `fallback` (OPERATOR_NONE: its escape result,
//      else its first visible button).
// Close() from inside onAsk or pump always wins.
class ScriptedOperatorSeam : public OperatorSeam {
public:
    std::function<int(OperatorRequest&)> onAsk;
    std::deque<int> answers;
    std::function<void()> pump;
    int maxPumps = 1000;
    int fallback = OPERATOR_NONE;

    // Copies of every box asked, in order, as they were when they opened
    // (only while `keepAsked` is set).
    std::vector<OperatorRequest> asked;
    bool keepAsked = true;

    int Ask(OperatorRequest& request) override;
    void Close(OperatorRequest& request, int result) override;
};

// Installs a seam for the lifetime of a scope.
class ScopedOperatorSeam {
public:
    explicit ScopedOperatorSeam(OperatorSeam* seam) : m_previous(SetOperatorSeam(seam)) {}
    ~ScopedOperatorSeam() { SetOperatorSeam(m_previous); }
    ScopedOperatorSeam(const ScopedOperatorSeam&) = delete;
    ScopedOperatorSeam& operator=(const ScopedOperatorSeam&) = delete;

private:
    OperatorSeam* m_previous;
};
