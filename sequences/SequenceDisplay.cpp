/*
 * Shows, closes and frees a sequence's message window through the caller's slot and pending flag.
 */
#include "SequenceDisplay.h"

#include "core/FahrMeldung.h"

void ShowPendingSequenceWindow(TFahrMeldung*& slot, bool& pending)
{
    if (!pending)
        return;
    // Cleared first, so a call during ShowModal does not show the window again.
    pending = false;
    TFahrMeldung* window = slot;
    if (!window)
        return;
    window->ShowModal();
    if (slot == window)
        slot = nullptr;
    delete window;
}

void CloseSequenceWindow(TFahrMeldung*& slot, bool& pending)
{
    if (pending) {
        pending = false;
        delete slot;
        slot = nullptr;
    } else if (slot) {
        slot->SetModalResult(1);
    }
}
