// The state the special functions share, and the step pieces every function
// uses: send a line, wait for its answer under the watchdog, the windows'
// slots. Only the files of this folder include it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "Sonder.h"
#include "SonderViews.h"

enum SonderFrameState : int32_t {
    SONDER_SELECT = 0,
    SONDER_END = 17,
};

// A window from its creation to its release. The display timer shows it when
// `showPending` is set; a window in its modal loop is never freed from under
// it, only told to end the loop.
struct SonderWindowSlot {
    std::unique_ptr<SonderWindow> view;
    bool exists = false;
    bool showPending = false;
    bool inModal = false;

    void Refresh()
    {
        if (view)
            view->Refresh();
    }
    void EndModal()
    {
        if (view && inModal)
            view->EndModal();
    }
    // Shows the window modally (when it has a view) and frees it afterwards.
    void ShowModalAndFree();
    // Drops a pending show and frees the window, or ends its modal loop (the
    // one who showed it frees it when the loop returns).
    void Drop();
};

constexpr int kSonderListLines = 79;
constexpr int kSonderLineSize = 80;

struct SonderRun {
    int32_t state = SONDER_SELECT;
    int32_t stopFlag = 0;
    int32_t direction = 1;
    char list[kSonderListLines][kSonderLineSize] = {};
    int32_t listIndex = 0;
    int32_t watchState = -9999;
    uint32_t watchTime = 0;
    bool prevDrivesNotReady = false;
    // The answer the last wait step took, without its CR.
    std::string reply;

    SonderViews views;
    StatusWindowModel statusModel;
    SonderWindowSlot statusWindow;

    // Signal test.
    SignalTestModel signalModel;
    SonderWindowSlot signalWindow;
    bool assigned[48] = {};         // by line of the query list
    uint32_t outputs = 0;           // bits 0..2 outputs 244..246, 8..15 outputs 100..107
    int32_t analog = 0;             // setpoint, tenths of a volt
    int32_t analogSent = 0;
    int32_t previousPosition = 0;
    bool scrollSwitched = false;
    bool signalEnding = false;      // on its way out: further statuses are dropped
    bool offWaiting = false;        // the switch-off list awaits an answer

    // Motor test; its settings hold for the whole run of the program.
    MotorTestModel motorModel;
    SonderWindowSlot motorWindow;
    int32_t motorRamp = 400;          // ms
    int32_t motorSpeed = 10000;       // um/s
    int32_t motorStartSpeed = 1000;   // um/s
    int32_t motorDistance = 30000;    // um
    int32_t motorPause = 300;         // ms
    int32_t motorAxis = 0;            // as chosen at the last Fahren
    uint32_t motorPauseStart = 0;
    bool motorLoaded = false;         // the test's settings are in the controller
    bool motorEnding = false;         // a controller status: restore, then end

    // File-driven signal test.
    int32_t fileClickedRow = 0;       // clicked and not yet served
    int32_t fileServedRow = 0;        // the row states 310..312 work on
    int32_t fileSignals[30] = {};     // by row: n input n, -n output n, 0 none
    int32_t fileSweep = 0;            // 1..30 the start-up sweep, 31 last row handed out, 32 over
    int32_t fileErrors = 0;
    bool fileOutputOn[256] = {};      // outputs this test switched on

    // I/O board test: its window (shown by the opener) and the port
    // addresses the last assignment list went out for.
    SonderWindowSlot ioWindow;
    uint32_t ioLpt1Mapped = 0;
    uint32_t ioLpt2Mapped = 0;

    // Laser tests: the window's model and, while it exists, its view.
    LaserTestModel laserModel;
    SonderWindow* laserView = nullptr;
    int32_t laserSpeed = 0;        // speed test: maximum; grey test: track speed
    int32_t laserLineSpeed = 0;    // minimum after set-up, then the current line's speed
    int32_t laserFirstSpeed = 0;   // speed of line (cut) 1
    int32_t laserMaxSpeed = 0;
    int32_t laserSpeedStep = 0;
    int32_t laserPathLength = 0;
    int32_t laserFocus = 0;
    int32_t laserFeed = 0;
    int32_t laserPassesPerCut = 1;
    int32_t laserIndex = 0;
    bool laserStartMoved = false;
    int32_t laserStartX = 0, laserStartY = 0;
    int32_t laserClearX = 0, laserClearY = 0;
    int32_t laserClearedX = 0, laserClearedY = 0;
    bool laserClearPending = false;
    bool laserReady = false;
    int32_t laserMaxPower = 255;
    uint32_t laserQueryTime = 0;
    uint32_t laserClearStartTime = 0;
    int laserListEnd = 0;  // the laser tests' list: the line added next
};

SonderRun& Sonder();

// A send step: clears the reply flag, sends `line` (CR included by the
// caller) and arms the watchdog.
void SonderSend(const char* line);
void SonderSendF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A wait step: true once the answer is there (taken into Sonder().reply);
// until then the watchdog runs with the limit TOP.
bool SonderAwait();
// The same without a time limit.
bool SonderAwaitUnlimited();
// The decimal number at the start of `text` (blanks skipped), 0 when none.
int32_t SonderLeadingNumber(const char* text);
// The text of `line` from `from` on, or empty when the line is shorter.
const char* SonderFrom(const std::string& line, std::size_t from);

// The groups' steps (one file each).
void SonderStatusStep();
void SonderSignalStep();
void SonderSignalStatus(int32_t status);
void SonderSignalBeforeTimeout();
// After every step: the collet LED follows the spindle-was-on flag.
void SonderSignalColletLed();
// The signal window closed without its Ende: the test ends as by Ende.
void SonderSignalWindowClosed();
void SonderMotorStep();
void SonderMotorStatus(int32_t status);
void SonderMotorBeforeTimeout();
void SonderMotorWindowClosed();
constexpr int32_t kMotorFirst = 60, kMotorLast = 73;
void SonderFileSignalStep();
// The signal-test file beside the program's working files.
QString SonderSignalFilePath();
constexpr int32_t kFileFirst = 300, kFileLast = 312;
// The file test's outputs still on: switched off one by one, then the end.
bool SonderFileOutputsOn();
int SonderNextFileOutputOn();

// A wait step that takes only an answer starting with `prefix` (empty: any);
// another answer is dropped and the wait goes on under the same watchdog.
bool SonderAwaitPrefix(const char* prefix);
void SonderIoStep();
void SonderIoStatus(int32_t status);
constexpr int32_t kIoFirst = 100, kIoLast = 192;
constexpr int32_t kSignalFirst = 29, kSignalLast = 45;
void SonderLaserStep();
constexpr int32_t kLaserFirst = 200, kLaserLast = 261;
constexpr int32_t kLaserSpeedPrepare = 200, kLaserCutPrepare = 257;
inline bool InGroup(int32_t state, int32_t first, int32_t last) { return state >= first && state <= last; }
