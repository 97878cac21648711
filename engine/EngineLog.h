// Engine errors and the debug file dralbex.deb in the engine's working folder.
#pragma once

// Switches the safety outputs off where the code calls for it, logs the code's text
// and answers the host "*%03d\r". Returns 1.
int EngineError(int code);

// The German text of an engine error code; nullptr for codes without one.
const char* EngineErrorText(int code);

// "--- %s \n" and "---    %s\n" lines; skipped while the debug file is not open.
void EngineLog(const char* text);
void EngineLogDetail(const char* text);

void EngineDebugClose();
bool EngineDebugIsOpen();

// A second destination of the two line writers (the library's log window): it gets
// the plain text and whether EngineLogDetail wrote it. Called under the debug file's
// lock, so sink calls and file lines keep one order; the sink must not block.
using EngineLogSink = void (*)(const char* text, bool detail);
void SetEngineLogSink(EngineLogSink sink);
