// The tool-change sequence (program mode 13) as the other sequences and the
// windows reach it. A caller names the request with AimToolChange and pushes
// MODE_TOOL_CHANGE; the sequence pops the mode itself when it is done.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace werkwahl {
struct Werkwahl;  // the sequence's stepping state (toolchange/WerkwahlSteps.h)
}

// Program mode 13's state.
class WerkwahlMode {
public:
    WerkwahlMode();
    ~WerkwahlMode();
    WerkwahlMode(const WerkwahlMode&) = delete;
    WerkwahlMode& operator=(const WerkwahlMode&) = delete;

    // The request mode 13 works on (1 release, 2 laser Z, 101..130 select,
    // 301..330 grab, 401..430 measure, 501..530 release check, 601..630 fetch
    // macro); cleared when a request ends normally.
    int32_t request = 0;

    werkwahl::Werkwahl& steps() { return *steps_; }

private:
    std::unique_ptr<werkwahl::Werkwahl> steps_;
};

// The program's tool change.
WerkwahlMode& TheWerkwahl();

// The request the next push of MODE_TOOL_CHANGE works on (the numbers of
// WerkwahlMode::request).
void AimToolChange(int32_t request);

// The mode-13 handler: one state step, then the limit-switch check.
void WerkwahlZustand();

// Ends the tool change from outside (a homing below it stopped on a limit switch).
void WerkwahlEnde();

// Stops the tool change: the tool dialog's Stop, the message window's Stop
// and Esc, the guard hood.
void WerkwahlStop();
// The tool the tool change works on (the grab macro selects it as the job tool).
int32_t GetWerkwahlTool();

// Shows the tool-change sequence's pending message window (the main window's
// 100 ms display timer).
void CloseWerkwahlInfo();

// The speed lines of the start list go out again on the next request (the
// tool dialog opening).
void ResetWerkwahlSpeeds();

// A change or measurement started from the tool dialog is running: the
// dialog's Stop is enabled and its OK disabled while this holds.
bool ToolChangeRunning();


// The state number (0 while idle).
int32_t WerkwahlStateNumber();
// Back to the state of a program that has just started (for tests).
void ResetWerkwahl();

// Puts the handler of mode 13 in place.
void InstallWerkwahl();
