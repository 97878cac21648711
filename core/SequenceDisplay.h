// The message windows of the sequences are shown modally from the main
// window's 100 ms display timer, never from the sequence itself, so that a
// sequence never blocks. A sequence creates its window into a slot and sets
// its pending flag; the display function shows it and frees it afterwards.
#pragma once

class TFahrMeldung;

// When `pending` is set: clears it, shows the window in `slot` modally and
// frees it when the display ends, clearing the slot unless it holds another
// window by then.
void ShowPendingSequenceWindow(TFahrMeldung*& slot, bool& pending);

// Ends the display of the window in `slot`. A window that was never shown is
// freed at once, so that nothing shows it later; an empty slot is left alone.
void CloseSequenceWindow(TFahrMeldung*& slot, bool& pending);

// The same for the program's sequence window (TheMessageWindows().fahrMeldung).
void ShowPendingSequenceWindow(bool& pending);
void CloseSequenceWindow(bool& pending);
