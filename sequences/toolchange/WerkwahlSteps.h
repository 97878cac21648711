// The tool-change sequence's own parts, shared by its files: the state
// numbers, the sequence's state, and the steps of the changer, the
// measurement, the release check and laser Z measuring.
#pragma once

#include <cstdint>

#include "core/CommandRequest.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "sequences/SequenceSupport.h"
#include "sequences/Werkwahl.h"

class TFahrMeldung;

namespace werkwahl {

enum WerkwahlState : int32_t {
    WW_START = 0,
    WW_SEND_LINE = 1,
    WW_LINE_REPLY = 2,
    WW_DISPATCH = 6,
    WW_END = 7,
    WW_END_REPLY = 8,
    WW_END_POP = 9,
    WW_RELEASE_CHECK = 10,
    WW_RELEASE_CHECKED = 11,
    WW_RELEASE_TRAVEL = 12,
    WW_RELEASE_LIFT = 13,
    WW_RELEASE_POLL = 14,
    WW_RELEASE_POLL_REPLY = 15,
    WW_RELEASE_DONE = 16,
    WW_GRAB_CHECK = 30,
    WW_GRAB_CHECKED = 31,
    WW_GRAB_TRAVEL = 32,
    WW_GRAB_LIFT = 33,
    WW_GRAB_POLL = 34,
    WW_GRAB_POLL_REPLY = 35,
    WW_GRAB_DONE = 36,
    WW_MEASURE_DIALOG = 50,
    WW_MEASURE_JOB = 80,
    WW_STOP = 110,
    WW_STOP_POLL = 111,
    WW_STOP_REPLY = 112,
    WW_STOP_WAIT = 113,
    WW_BEFORE_CHANGE = 150,
    WW_AFTER_CHANGE = 151,
    WW_RELEASE_CHECK_JOB = 180,
    WW_RELEASE_CHECK_DIALOG = 220,
    WW_LASER_Z = 299,
};

constexpr int kLineCount = 20;
constexpr int kLineSize = 40;
constexpr uint32_t kPollMs = 150;

constexpr int CONTROL_MOTION_DONE = 1;
constexpr int CONTROL_SENSOR_ON = 6;
constexpr int CONTROL_SENSOR_OFF = 7;

struct Werkwahl {
    int32_t state = WW_START;
    int32_t tool = 0;
    char lines[kLineCount][kLineSize] = {};
    int32_t lineIndex = 0;
    bool speedsSent = false;
    int32_t savedEngineMode = 2;
    bool changeBegun = false;
    uint32_t tick = 0;
    bool infoPending = false;
    bool infoModal = false;
    bool changeRunning = false;
    // The controller request the state waits on (position query, input read).
    CommandTicket ticket = 0;
    // Where a measurement began; it returns there.
    int32_t startX = 0, startY = 0;
    // The sensor touched during the measuring move.
    bool contact = false;
    // The tool-release check found a tool, or could not tell.
    bool checkFailed = false;
    StepWatchdog watchdog;
    TFahrMeldung* window = nullptr;  // the sequence's message window
};

inline Werkwahl& Ww() { return TheWerkwahl().steps(); }

// Common steps (WerkwahlZustand.cpp).
void Enter(int32_t state);
void Arm();
void SendArmed(const char* line);
void SendF(const char* format, long value) __attribute__((format(printf, 1, 0)));
void AbandonRequest();
bool ReplyArrived();
bool ReplyArrivedUnlimited();
bool RequestEnded();
void QueryPositions(int32_t next);
void RunMacro(int32_t slot);
bool HasChanger();
int32_t ToolParam(int first, int32_t tool);

// The changer (WerkwahlChanger.cpp).
void ChangerTravel();
void Lift();
void PlaceCheck(int32_t readState, int32_t withoutSensor);
void PlaceChecked(int32_t refuseWhen, int error, int32_t next);
void Poll(int32_t replyState);
void PollReply(int32_t pollState, int32_t doneState);
void ReleaseDone();

// Measurement and release check (WerkwahlMeasure.cpp).
void CreateInfo(int section, int id);
void CloseInfo();
void SendTravel(const char* pathPrefix, int32_t x, int32_t y);
bool SensorFree();
void ClearMoveFlags();
void KeepPolling();
bool StopAtSensor(int event);
void AwaitMoveReply(int32_t next);
bool ProbeStep(int32_t first, const char* line);
void LiftAfterMeasuring(int32_t next);
void SendProbeMode(int32_t next);
void AskSensor(int32_t next);
void SensorApproachStep(int32_t base, int32_t k, bool waitAfterLift, bool waitAtSensor);
void MeasureStep(int32_t base);
void CheckStep(int32_t base);

// Laser Z measuring (WerkwahlLaser.cpp).
void LaserStep();

} // namespace werkwahl
