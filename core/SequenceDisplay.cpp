/*
 * Runs a message window's life through its slot and pending flag: shown modally and then deleted,
 * or closed early.
 */
#include "SequenceDisplay.h"

#include "FahrMeldung.h"

void ShowPendingSequenceWindow(TFahrMeldung*& slot, bool& pending)
{
    if (!pending)
        return;
    // Cleared before the modal loop, so a close during the display sets the modal result instead
    // of deleting the window.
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

void ShowPendingSequenceWindow(bool& pending) { ShowPendingSequenceWindow(TheMessageWindows().fahrMeldung, pending); }

void CloseSequenceWindow(bool& pending) { CloseSequenceWindow(TheMessageWindows().fahrMeldung, pending); }
