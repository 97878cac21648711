// Program mode 8: the special functions (controller status window, signal
// test, file-driven signal test, motor test). One state machine over one state
// number whose ranges belong to the functions; each function's states live in
// a file of its own, the frame in SonderZustand.cpp. The windows are reached
// through the views of SonderViews.h, which ui/tests installs.
#pragma once

#include <cstdint>

#include <memory>

struct SonderRun;  // the functions' stepping state (SonderRun.h)

// The I/O board test's LED tables by logical signal number (inputs 0..20,
// outputs 0..14 are used). Inputs: 0 off, 1 on. Outputs: 0 off, 1 on, 2
// unknown. The shown tables hold what a window last painted (3: nothing yet);
// a click waits in clicks until the sequence sends it.
constexpr int kIoTestSignals = 25;
struct IoTestTables {
    int32_t inputs[kIoTestSignals] = {};
    int32_t inputsShown[kIoTestSignals] = {};
    int32_t outputs[kIoTestSignals] = {};
    int32_t outputsShown[kIoTestSignals] = {};
    int32_t clicks[kIoTestSignals] = {};
};

// Program mode 8's state.
class SonderMode {
public:
    SonderMode();
    ~SonderMode();
    SonderMode(const SonderMode&) = delete;
    SonderMode& operator=(const SonderMode&) = delete;

    // The function the next push of MODE_SPECIAL_FUNCTION runs: 1 controller
    // status window, 2 signal test (becomes 5 when the signal file is there and
    // the controller takes it), 3 motor test, 5 file-driven signal test, 20 and
    // 21 the laser tests. Chosen by StartSonderFunction; kept after the function
    // ends.
    int32_t function = 0;
    IoTestTables io;

    SonderRun& run() { return *run_; }

private:
    std::unique_ptr<SonderRun> run_;
};

// The program's special functions.
SonderMode& TheSonder();

// Pushes MODE_SPECIAL_FUNCTION to run `function` (the numbers of
// SonderMode::function).
void StartSonderFunction(int32_t function);

// The handler of mode 8: one step per main tick, then the checks after it.
void SonderZustand();
// The state number; 0 while no function runs.
int32_t GetSonderState();
// Stop request of the running function: with `breakMove` non-zero "@B" goes
// out first; the stop flag is raised in every case.
void SonderStop(int32_t breakMove);
// The step watchdog. `limit` >= 1: error 100 and the end of the function when
// the state has not changed for more than `limit` ms; otherwise it re-arms.
void SonderStepTimeout(int32_t limit);
// The display timer's part: shows a window that waits to be shown (none while
// a controller status is pending) and frees it once it closes.
void SonderCloseFinishedForms();
// What CMD_SET_OUTPUTS uses as spindle setpoint: -1 without extended I/O,
// else the signal test's setpoint in tenths of a volt.
int32_t GetTestAnalogOutput();

// Registers mode 8's record and the sequencer hook; ResetSonder drops every
// window and puts the state back to the start of the program.
void InstallSonder();
void ResetSonder();
