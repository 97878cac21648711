/*
 * Routes each box to the installed seam, or to a scripted default while none is installed. Ask()
 * opens the request, looks for a result from the callback, the queue and the pump in turn, and
 * closes it again. Close() reports back through the request's own `open` and `closedWith`, which
 * is how a nested call ends a box that Ask() is still working on.
 */
#include "OperatorSeam.h"


namespace {

// Until a program installs its seam, every box is answered at once.
ScriptedOperatorSeam& DefaultSeam()
{
    // This seam lives as long as the program, so recording each box would grow `asked` without
    // limit.
    static ScriptedOperatorSeam seam = [] {
        ScriptedOperatorSeam s;
        s.keepAsked = false;
        return s;
    }();
    return seam;
}

OperatorSeam*& InstalledSeam()
{
    static OperatorSeam* seam = nullptr;
    return seam;
}

int FirstVisibleButton(const OperatorRequest& request)
{
    for (const OperatorButton& b : request.buttons)
        if (b.visible && b.enabled)
            return b.result;
    return OPERATOR_OK;
}

} // namespace

const OperatorButton* OperatorRequest::button(int result) const
{
    for (const OperatorButton& b : buttons)
        if (b.result == result)
            return &b;
    return nullptr;
}

OperatorSeam& Operator() { return InstalledSeam() ? *InstalledSeam() : DefaultSeam(); }

// The returned seam may be the default one, never null, so it can be handed back here as it is.
OperatorSeam* SetOperatorSeam(OperatorSeam* seam)
{
    OperatorSeam* previous = &Operator();
    InstalledSeam() = seam;
    return previous;
}

int AskOperator(OperatorRequest& request) { return Operator().Ask(request); }

int ScriptedOperatorSeam::Ask(OperatorRequest& request)
{
    request.open = true;
    request.closedWith = OPERATOR_NONE;
    if (keepAsked)
        asked.push_back(request);
    int result = OPERATOR_NONE;
    if (onAsk)
        result = onAsk(request);
    // A queued answer is used up only when the callback neither answered nor closed the box;
    // otherwise it stays for the next one.
    if (request.closedWith == OPERATOR_NONE && result == OPERATOR_NONE && !answers.empty()) {
        result = answers.front();
        answers.pop_front();
    }
    for (int i = 0; pump && i < maxPumps && request.closedWith == OPERATOR_NONE &&
                    result == OPERATOR_NONE;
         ++i)
        pump();
    request.open = false;
    // Checked before `result`: a callback that closes with 7 and then returns 1 yields 7.
    if (request.closedWith != OPERATOR_NONE)
        return request.closedWith;
    if (result != OPERATOR_NONE)
        return result;
    if (fallback != OPERATOR_NONE)
        return fallback;
    return request.escapeResult != OPERATOR_NONE ? request.escapeResult
                                                 : FirstVisibleButton(request);
}

void ScriptedOperatorSeam::Close(OperatorRequest& request, int result)
{
    // The first close counts; later ones leave its result alone.
    if (request.open && request.closedWith == OPERATOR_NONE)
        request.closedWith = result;
}
