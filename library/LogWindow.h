// The library's host layer: the log window and the I/O panel around the engine.
// The engine calls in through its shell and panel hooks, installed when the library
// is loaded; without a QApplication in the process the library stays headless (no
// window, no panel, the debug file alone) and leaves the settings store alone.
#pragma once

class TMainform;

namespace dralbex {

// The list drops its oldest lines above this count; the open's banner stays.
constexpr int LOG_LIST_LIMIT = 50000;
// The lines of the open's banner, always kept at the top of the list.
constexpr int LOG_BANNER_LINES = 4;

// The engine's two log writers in this build: the window's list (the detail line
// indented by four spaces) and the debug file ("--- %s \n", "---    %s\n").
// Neither waits for the GUI thread; lines reach the list in call order.
void LogLine(const char* text);
void LogDetail(const char* text);

// GUI thread: the log window while the channel is open, else nullptr.
TMainform* Mainform();
// Lets a test see the cap at work without a huge list.
void SetLogListLimit(int lines);

} // namespace dralbex
