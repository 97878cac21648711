// The step ring (Schrittepuffer): every motion of the engine passes through it as
// step entries and special entries, executed by the timer against a virtual step
// clock that follows real time. Also the ramp step emitter and the braking
// operations that rewrite queued durations in place.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t STEP_RING_SIZE = 65536;
constexpr uint32_t STEP_RING_MASK = 0xFFFF;

enum StepEntryKind : uint32_t {
    SK_OVERRIDE = 0,
    SK_DREHZAHL = 1,
    SK_BEFEHL_INC = 2,
    SK_BREMS_REL = 3,
    SK_SET_OUTPUT = 4,
    SK_SIGNAL = 5,
    SK_WARTE_50MS = 6,
    SK_RICHTUNG = 7,
    SK_WARTE_EING = 8,
    SK_WARTE_NEG_EING = 9,
    SK_SONDER = 10,
};
constexpr uint32_t SK_LAST_SPECIAL = 10;

const char* StepKindName(uint32_t kind);

// Fields used by both the producing cycle and the executing catch-up are atomic:
// after a stalled timer the two can run on different threads (watchdog tick).
struct StepRingBlock {
    uint8_t flag[STEP_RING_SIZE];
    uint8_t pattern[STEP_RING_SIZE];
    int8_t delta[4][STEP_RING_SIZE];
    int8_t lead[STEP_RING_SIZE];
    uint32_t kind[STEP_RING_SIZE];   // above 10: duration in 1.6 us units

    std::atomic<uint32_t> writeIndex{0}, readIndex{0};
    std::atomic<int32_t> pending{0};
    std::atomic<int32_t> counter[4];
    std::atomic<uint8_t> simInput[16];
    std::atomic<uint8_t> inputFlags[256];
    std::atomic<uint8_t> outputFlags[256];
    std::atomic<int32_t> commandCounter{0};
    std::atomic<uint8_t> waiting{0};
    std::atomic<int32_t> moveFlag{0};
    std::atomic<int32_t> rampFlag{0};
    std::atomic<uint8_t> braked{1};
    std::atomic<int32_t> overrideMode{0}, feedOverride{128}, secondOverride{128};
    std::atomic<int32_t> minDuration[4];
    int32_t lastDuration = 0;        // 0.1 us
    int64_t totalDuration = 0;       // 0.1 us
};

void SetStepClockMs(int64_t ms);

bool StepRingCreate();   // allocates and initialises the block
void StepRingFree();

void PushStep(uint8_t pattern, uint32_t durationOrKind, uint8_t flag);
void PushSpecialEntry(int kind, int value);
void ExecuteSteps();
int IsMoving();
void DiscardSteps();
uint32_t QueuedEntries();
void BrakeForCorner(int which);
void BrakeQueuedSteps();
void TrimQueue();
int FindRampIndex(uint32_t period, int slot, int upward);
void PushRampStep(uint8_t pattern, int emit);

void SetOverrideState(int v);
uint8_t SimInputByte(int slot);
void SetSimInputPin(int pin, int on);
int GetSimInputPin(int pin);  // 1 while simulated input pin 10..13 or 15 is on
int32_t GetEngineAxisPosition(int axis);
void SetEngineAxisPosition(int axis, int32_t v);
int32_t GetCommandCounter();
int GetMoveFlag();
int GetWaitingFlag();
int GetBrakedFlag();
int32_t GetFeedOverride();
void SetFeedOverride(int32_t v);
