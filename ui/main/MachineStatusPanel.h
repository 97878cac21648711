// Panel 2 of the main window's status bar, the machine state: plain text,
// except while the drives are not ready, when the window draws it itself.
#pragma once

class QPainter;
class QRect;
class TKorvant;

// Draws the panel while the drives are not ready: filled red with the drives
// text (6, 144) centred in it.
void StatusBarDrawPanel(QPainter& painter, const QRect& rect);
// Makes the panel owner-drawn or plain text again.
void SetMachinePanelOwnerDrawn(TKorvant* form, bool ownerDrawn);
bool MachinePanelOwnerDrawn(const TKorvant* form);
