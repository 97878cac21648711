// Where the engine's I/O panel stood: two edges in the program's settings store,
// written when the engine closes and read back by the engine library's start-up.
#pragma once

#include <QPoint>

enum class PanelEdge { Left, Top };

// False when the store is off; nothing is written then.
bool WritePanelEdge(PanelEdge edge, int value);
// True with the stored edge when it lies in 0 .. limit. A stored value out of that
// range gives 0 and false; a missing one leaves `value` at 0 too, and false.
bool ReadPanelEdge(PanelEdge edge, int limit, int* value);
void StorePanelPosition(const QPoint& pos);
