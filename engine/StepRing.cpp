/*
 * Queues motor steps and special entries in a ring and plays them back against a simulated clock.
 * PushRampStep picks each step's period from the ramp tables and hands it to PushStep, which
 * appends an entry; ExecuteSteps takes entries off, moves the axis counters and advances the clock
 * by the step's duration. The read index names the last entry taken and the write index the last
 * one written, so equal indices mean an empty ring. Braking works by rewriting or cutting entries
 * already queued, which needs the step lock because ExecuteSteps may be reading them. Axis
 * positions outlive the ring in saved counters.
 */
#include "StepRing.h"
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <numbers>
#include <thread>

#include "EngineCore.h"
#include "EngineInterpreters.h"
#include "EngineLog.h"
#include "EngineTimer.h"
#include "EngineParams.h"
#include "EngineReset.h"
#include "PathMode.h"
#include "SignalMap.h"

namespace {

constexpr uint32_t M = STEP_RING_MASK;
constexpr int32_t EMPTY_RING_DURATION = 10000;   // 1 ms in 0.1 us
// The override-mode bit of a step's flag byte that says the feed override
// applies to it (the value SetOverrideState(2) ORs in).
constexpr uint8_t kFeedOverrideFlag = 2;
constexpr int32_t WAIT_50MS_DURATION = 500000;
constexpr int32_t POLL_DURATION = 10000;

// Indexed by the entry kind, so the order must match the SK_ values and each special kind needs a
// name here.
const char* const KIND_NAMES[11] = {"Override", "Drehzahl", "BefehlInc", "BremsRel",
                                    "SetOutput", "Signal", "Warte50ms", "Richtung",
                                    "WarteEing", "WarteNegEing", "Sonder"};

// One field holds both meanings: small values are special kinds, anything above them is a step and
// the value is its period. A period must therefore stay above SK_LAST_SPECIAL.
bool IsStep(uint32_t kind) { return kind > SK_LAST_SPECIAL; }

} // namespace

int Engine::RampCount(int slot)
{
    if (slot < 0 || slot > 3 || !RampSets[slot].periods)
        return 0;
    return RampSets[slot].ramp > 0 ? RampSets[slot].ramp : 0;
}

// A table value, 0 outside the table (a missing table never slows anything down).
uint32_t Engine::RampValue(int slot, int index)
{
    if (index < 0 || index >= RampCount(slot))
        return 0;
    return RampSets[slot].periods[index];
}

namespace {

// Maps an out-of-range axis to 0, so that the result can index the ramp sets and the minimum
// durations.
int Slot(int8_t lead) { return lead >= 0 && lead <= 3 ? lead : 0; }

// The newest queued step entry, walking back from the write index past special
// entries; false when no step entry is queued.
bool NewestStep(StepRingBlock* b, uint32_t* index)
{
    const uint32_t r = b->readIndex.load();
    uint32_t i = b->writeIndex.load();
    while (i != r) {
        if (IsStep(b->kind[i])) {
            *index = i;
            return true;
        }
        i = (i - 1) & M;
    }
    return false;
}

} // namespace

// Rewrites the queued tail into a deceleration that ends at the ramp's slow end,
// starting at index `from` of the newest step's table. Caller holds the step lock.
void Engine::RewriteBackwards(StepRingBlock* b, int from)
{
    uint32_t i;
    if (!NewestStep(b, &i))
        return;
    const uint32_t r = b->readIndex.load();
    int slot = Slot(b->lead[i]);
    int j = from;
    if (j >= RampCount(slot))
        j = RampCount(slot) - 1;
    // Walks from the newest step towards older ones while the table index falls, which gives
    // periods that grow in running order. With the table 100, 200, 300, 400, steps queued at 100
    // and from = 3, the last three become 200, 300, 400. It stops at a step that is already as
    // slow as the value due there.
    while (j > 0 && i != r) {
        const uint32_t value = RampValue(slot, j);
        if (!(value > b->kind[i]))
            break;
        if (IsStep(b->kind[i])) {
            b->kind[i] = value;
            // A ramp step now; it keeps following the override as the
            // steps around it do, so the slowing joins the speed run.
            b->flag[i] = static_cast<uint8_t>(1 | (b->flag[i] & kFeedOverrideFlag));
            --j;
        }
        i = (i - 1) & M;
        if (i == r)
            break;
        // Each slot has its own table, so on a change of leading axis the place is found again by
        // period; the old index would mean a different speed.
        if (IsStep(b->kind[i]) && Slot(b->lead[i]) != slot) {
            slot = Slot(b->lead[i]);
            j = FindRampIndex(value, slot, 1);
            if (j >= RampCount(slot))
                j = RampCount(slot) - 1;
        }
    }
}

namespace {

// Counts the steps after `from` up to and including `to`; special entries do not count as pending
// movement.
int32_t CountPending(StepRingBlock* b, uint32_t from, uint32_t to)
{
    int32_t n = 0;
    for (uint32_t i = from; i != to;) {
        i = (i + 1) & M;
        if (IsStep(b->kind[i]))
            ++n;
    }
    return n;
}

// Drops the queued entries after newWrite; the pending steps are counted anew.
void CutQueueAfter(StepRingBlock* b, uint32_t readIndex, uint32_t newWrite)
{
    b->writeIndex.store(newWrite, std::memory_order_release);
    b->pending.store(CountPending(b, readIndex, newWrite));
}

} // namespace

// Throws away everything queued, special entries included, so their outputs and command counts
// never happen. The zero period makes the next PushRampStep start a new ramp from standstill. The
// callers hold the step lock.
void Engine::DropQueue(StepRingBlock* b)
{
    b->readIndex.store(b->writeIndex.load());
    b->pending.store(0);
    b->braked.store(1);
    g_CurrentPeriod = 0;
    aktmdauer = 0;
    b->waiting.store(0);
}

const char* StepKindName(uint32_t kind) { return kind <= SK_LAST_SPECIAL ? KIND_NAMES[kind] : ""; }

void Engine::SetStepClockMs(int64_t ms)
{
    g_StepClockUs.store(ms * 1000);
    g_StepClockMs.store(ms);
}

void Engine::ShiftStepClockMs(int64_t deltaMs)
{
    g_StepClockUs.fetch_add(deltaMs * 1000);
    g_StepClockMs.store(g_StepClockUs.load() / 1000);
}

bool Engine::StepRingCreate()
{
    if (g_StepRing.load())
        return true;
    auto* b = new (std::nothrow) StepRingBlock;
    if (!b)
        return false;
    // Positions carry over from the previous ring, while the minimum durations return to 1 ms and
    // must be set again after a restart.
    for (int a = 0; a < 4; ++a) {
        b->counter[a].store(g_SavedAxisCounter[a]);
        b->minDuration[a].store(10000);
    }
    for (auto& s : b->simInput)
        s.store(0);
    for (int n = 0; n < 256; ++n) {
        b->inputFlags[n].store(0);
        b->outputFlags[n].store(0);
        // Cleared together with the ring's output flags, so SyncStepOutputs sees no difference and
        // leaves the outputs alone at the start.
        g_AppliedOutputs[n] = 0;
    }
    for (uint8_t& d : g_LastDirection)
        d = 0;
    g_CurrentPeriod = 0;
    aktmdauer = 0;
    LockEngineMemory(b, sizeof *b);
    // Published last, so that other code never finds a block that is only partly set up.
    g_StepRing.store(b);
    return true;
}

void Engine::StepRingFree()
{
    // Taking the pointer out first makes a second call harmless and lets a PushStep that is
    // waiting for room notice that its ring has gone.
    StepRingBlock* b = g_StepRing.exchange(nullptr);
    if (!b)
        return;
    for (int a = 0; a < 4; ++a)
        g_SavedAxisCounter[a] = b->counter[a].load();
    UnlockEngineMemory(b, sizeof *b);
    delete b;
}

// Appends one entry. A step pattern has two bits per axis, the lower for direction and the upper
// for the step itself. The pending count is left alone, so whoever pushes a step must add it, as
// PushRampStep does.
void Engine::PushStep(uint8_t pattern, uint32_t durationOrKind, uint8_t flag)
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return;
    const bool step = IsStep(durationOrKind);
    if (step) {
        for (int a = 0; a < 4; ++a) {
            const uint8_t stepBit = 2u << (2 * a);
            const uint8_t dirBit = 1u << (2 * a);
            // An axis that does not step keeps the direction bit of its last step, so its
            // direction line does not flip while it rests.
            if (pattern & stepBit)
                g_LastDirection[a] = pattern & dirBit;
            else
                pattern |= g_LastDirection[a];
        }
    }
    const uint32_t n = (b->writeIndex.load() + 1) & M;
    // A full ring is emptied by executing entries ahead of the clock: the producer
    // never waits for real time.
    while (n == b->readIndex.load(std::memory_order_acquire)) {
        // The loop may spin for a long stretch, so in this mode inputs, immediate commands and
        // outputs are served from here meanwhile.
        if (EngineMode == 2) {
            ReadInputPorts();
            ImmediateInterpreter();
            UpdateMotionOutputs();
            UpdateEngineClock();
        }
        // Only tries the lock: if another thread holds it, that thread may be making room already,
        // and blocking here would gain nothing.
        if (!g_Executing.load() && EngineStepLock().try_lock()) {
            ExecuteSteps();
            EngineStepLock().unlock();
        } else {
            std::this_thread::yield();
        }
        // The ring was freed or replaced during the wait, so the entry is dropped instead of being
        // written into a block that is gone.
        if (g_StepRing.load() != b)
            return;
    }
    b->kind[n] = durationOrKind;
    b->pattern[n] = pattern;
    b->lead[n] = static_cast<int8_t>(g_LeadingAxis);
    if (step) {
        flag |= static_cast<uint8_t>(b->overrideMode.load() & 0xFF);
        for (int a = 0; a < 4; ++a) {
            // The pair 3 is a step in plus direction and 2 a step in minus; 0 and 1 have no step
            // bit and move nothing. For axis 1, pattern 12 gives +1 and pattern 8 gives -1.
            const int pair = (pattern >> (2 * a)) & 3;
            b->delta[a][n] = pair == 3 ? 1 : pair == 2 ? -1 : 0;
        }
    } else {
        for (int a = 0; a < 4; ++a)
            b->delta[a][n] = 0;
    }
    b->flag[n] = flag;
    // The release store comes after all fields are filled, and pairs with the acquire load in
    // ExecuteSteps, so the consumer cannot see a half-written entry.
    b->writeIndex.store(n, std::memory_order_release);
}

// The value travels in the pattern for SK_RICHTUNG and in the flag byte for the other kinds, where
// only its low eight bits survive. A wait becomes one entry per 50 ms: value 3 queues three
// entries, and 0 or less queues none.
void Engine::PushSpecialEntry(int kind, int value)
{
    if (kind == SK_RICHTUNG) {
        PushStep(static_cast<uint8_t>(value), SK_RICHTUNG, 0);
    } else if (kind == SK_WARTE_50MS) {
        for (int k = 0; k < value; ++k)
            PushStep(0, SK_WARTE_50MS, 1);
    } else {
        PushStep(0x55, static_cast<uint32_t>(kind), static_cast<uint8_t>(value));
    }
}

// Runs special entries, which take no time, up to and including the next step, then advances the
// clock once. A wait that still holds ends the call early. The caller holds the step lock.
void Engine::ExecuteSteps()
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return;
    g_Executing.store(true);
    uint32_t r = b->readIndex.load();
    const uint32_t w = b->writeIndex.load(std::memory_order_acquire);
    int64_t duration = EMPTY_RING_DURATION;
    if (r == w) {
        b->waiting.store(0);
        b->braked.store(1);
        b->pending.store(0);
        // Only the value 2, set by an executed step, is cleared; a 1 left by a direction entry
        // stays, so IsMoving still reports movement while the first step is awaited.
        if (b->moveFlag.load() == 2)
            b->moveFlag.store(0);
        b->rampFlag.store(0);
    } else {
        uint32_t i = (r + 1) & M;
        for (;;) {
            const uint32_t kind = b->kind[i];
            if (IsStep(kind)) {
                r = i;
                // A period unit is 1.6 us and durations count in 0.1 us, so period 1000 gives
                // 16000, or 1.6 ms.
                duration = static_cast<int64_t>(kind) * 16;
                // The override is read as each step runs, not when it was
                // planned: a path is planned far ahead of the machine, and
                // the operator's turn of the override must reach the cut in
                // progress. A step planned while the feed override was on
                // (the override-mode bit the "C" line and "@O" in point mode
                // set, carried in its flag byte) follows the value of now.
                const int32_t feed = b->feedOverride.load();
                const bool overridden =
                    b->overrideMode.load() == 1 || (b->flag[i] & kFeedOverrideFlag) != 0;
                if (overridden && feed != 0) {
                    // 128 means unchanged speed. A duration of 16000 becomes 32000 at override 64;
                    // at 256 it becomes 8000 and is raised to the axis minimum, 10000 unless set
                    // otherwise. The minimum limits overridden steps only.
                    duration = duration * 128 / feed;
                    const int32_t minimum = b->minDuration[Slot(b->lead[i])].load();
                    if (duration < minimum)
                        duration = minimum;
                }
                for (int a = 0; a < 4; ++a)
                    if (b->delta[a][i])
                        b->counter[a].fetch_add(b->delta[a][i], std::memory_order_relaxed);
                b->pending.fetch_sub(1);
                b->moveFlag.store(2);
                b->rampFlag.store(b->flag[i] != 0 ? 1 : 0);
                break;
            }
            const uint8_t value = b->flag[i];
            bool held = false;
            switch (kind) {
            case SK_OVERRIDE: b->overrideMode.store(value); break;
            case SK_BEFEHL_INC: b->commandCounter.fetch_add(1); break;
            case SK_SET_OUTPUT: {
                // The sign selects on or off: 5 switches output 5 on, and the byte 251, read as
                // -5, switches it off. Zero has no sign, hence its separate off code, which must
                // be tested first.
                const int v = static_cast<int8_t>(value);
                if (v == SET_OUTPUT_ZERO_OFF)
                    b->outputFlags[0].store(0);
                else if (v >= 0)
                    b->outputFlags[v].store(1);
                else
                    b->outputFlags[-v].store(0);
                break;
            }
            case SK_SIGNAL:
                // The signal byte is the job's outputs 242..249 (spindle,
                // coolant, third output, ...): they switch where the byte stands
                // in the path, as the point mode's byte switches them at once,
                // so that the status answer reports what the machine does.
                for (int k = 0; k < 8; ++k)
                    b->outputFlags[242 + k].store((value >> k) & 1);
                break;
            case SK_WARTE_50MS:
                if (value != 0) {
                    // The entry counts itself down in place. A 1 becomes 0 and holds for 50 ms;
                    // the next call finds 0 and passes on.
                    b->flag[i] = value - 1;
                    duration = WAIT_50MS_DURATION;
                    held = true;
                }
                break;
            case SK_RICHTUNG: b->moveFlag.store(1); break;
            case SK_WARTE_EING: held = !b->inputFlags[value].load(); break;
            case SK_WARTE_NEG_EING: held = b->inputFlags[value].load() != 0; break;
            default: break;   // spindle, brake and Sonder entries move nothing here
            }
            if (held) {
                if (kind != SK_WARTE_50MS)
                    duration = POLL_DURATION;
                // Leaves the loop without moving r, so the same wait entry is tested again on the
                // next call, while special entries before it stay consumed.
                b->waiting.store(1);
                break;
            }
            if (kind == SK_WARTE_50MS || kind == SK_WARTE_EING || kind == SK_WARTE_NEG_EING)
                b->waiting.store(0);
            r = i;
            // The last entry was a special one, so no step follows and 1 ms passes as with an
            // empty ring. Entries pushed since w was read wait for the next call.
            if (i == w) {
                duration = EMPTY_RING_DURATION;
                break;
            }
            i = (i + 1) & M;
        }
    }
    // Released only after the entries have been read, because from here on the producer may
    // overwrite them.
    b->readIndex.store(r, std::memory_order_release);
    b->lastDuration = static_cast<int32_t>(duration);
    b->totalDuration += duration;
    g_StepClockUs.fetch_add(duration / 10);
    g_StepClockMs.store(g_StepClockUs.load() / 1000);
    g_Executing.store(false);
}

// Passes on only flags that changed since the last call, so an output switched directly by other
// code is not forced back each time. It changes logical states only; the ports need a
// WriteOutputPorts afterwards. The second loop supplies the input levels that the queued waits
// test.
void Engine::SyncStepOutputs()
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return;
    for (int n = 0; n < 256; ++n) {
        const uint8_t v = b->outputFlags[n].load(std::memory_order_relaxed);
        if (v != g_AppliedOutputs[n]) {
            g_AppliedOutputs[n] = v;
            if (v)
                SetOutput(n);
            else
                ClearOutput(n);
        }
    }
    for (int n = 0; n < 256; ++n)
        b->inputFlags[n].store(IsInputActive(n) ? 1 : 0, std::memory_order_relaxed);
}

// Gives the number of pending steps or, with none left, the move flag; callers should test for
// nonzero rather than for 1.
int Engine::IsMoving()
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return 0;
    const int32_t pending = b->pending.load();
    return pending > 0 ? pending : b->moveFlag.load();
}

void Engine::DiscardSteps()
{
    StepRingBlock* b = g_StepRing.load();
    if (b) {
        std::lock_guard lock(EngineStepLock());
        DropQueue(b);
    }
    g_EngineReferenced.store(false);
}

uint32_t Engine::QueuedEntries()
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return 0;
    // The mask takes care of the wrap: a read index of M and a write index of 2 give 3. Special
    // entries are counted too.
    return (b->writeIndex.load() - b->readIndex.load()) & M;
}

void Engine::BrakeToStop()
{
    StepRingBlock* b = g_StepRing.load();
    // Once braked with no current period there is nothing to slow down, and repeating the rewrite
    // would only disturb the finished tail.
    if (!b || (b->braked.load() && g_CurrentPeriod == 0))
        return;
    b->braked.store(1);
    aktmdauer = 0;
    PushRampStep(0, 0);
}

// Slows the queued tail according to the stored corner angle, if bit 16 of EP_DY is set; otherwise
// it brakes to a stop. From 90 degrees on it also stops.
void Engine::BrakeForCorner(int which)
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return;
    char line[64];
    std::snprintf(line, sizeof line, "***** bremsenss    gebremst=%d\n", b->braked.load());
    EngineDebugWrite(line);
    if (b->braked.load())
        return;
    if (!(EngineParamValue(EP_DY) & 16)) {
        EngineDebugWrite("***** bremsenss-2\n");
        BrakeToStop();
        return;
    }
    uint32_t newest;
    const int axis = NewestStep(b, &newest) ? Slot(b->lead[newest]) : g_LeadingAxis;
    const uint32_t v = RampSets[axis].sdauer;
    const double theta = std::fabs(g_CornerAngles[which ? 1 : 0]);
    constexpr double PI = std::numbers::pi;
    if (theta >= PI / 2) {
        EngineDebugWrite("***** bremsenss-1\n");
        BrakeToStop();
        return;
    }
    const uint32_t p = g_CurrentPeriod;
    uint32_t target;
    // From 60 degrees the target is the axis's own sdauer. Below that it lies between the current
    // period and sdauer in proportion to the angle: period 1000, sdauer 4000 and 45 degrees give
    // 2500. An sdauer shorter than the current period ends up below p, so nothing is braked.
    if (theta >= PI / 3 || v < p)
        target = v;
    else
        target = static_cast<uint32_t>(std::lround(p + (static_cast<double>(v) - p) * theta * 2 / PI));
    if (p < target) {
        aktmdauer = target;
        g_LeadingAxis = axis;
        // With emit 0 no step is added; the call only rewrites the tail down to the target and
        // makes it the current period.
        PushRampStep(0, 0);
    }
}

// Slows what is already queued to a stop and discards the rest, unlike BrakeToStop, which keeps
// the whole path and slows its end.
void Engine::BrakeQueuedSteps()
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return;
    std::lock_guard lock(EngineStepLock());
    const uint32_t r = b->readIndex.load();
    const uint32_t w = b->writeIndex.load();
    // While a wait holds, no step is running, so the queue can go at once without a ramp.
    if (b->waiting.load()) {
        DropQueue(b);
        return;
    }
    const uint32_t queued = (w - r) & M;
    if (queued < 6)
        return;
    // The next five entries keep their periods, and the slowing begins at the sixth or at the
    // first step after it. Shorter queues are simply left to run out.
    uint32_t idx = (r + 6) & M;
    while (!IsStep(b->kind[idx])) {
        if (idx == w)
            return;
        idx = (idx + 1) & M;
    }
    int slot = Slot(b->lead[idx]);
    int i = FindRampIndex(b->kind[idx], slot, 1);
    uint32_t lastValue = b->kind[idx];
    bool reachedEnd = false;
    for (;;) {
        if (IsStep(b->kind[idx])) {
            if (Slot(b->lead[idx]) != slot) {
                slot = Slot(b->lead[idx]);
                i = FindRampIndex(lastValue, slot, 0);
            }
            // With the table 100, 200, 300, 400 and steps queued at 200, the following steps get
            // 300 and 400, and the queue is cut before the one after. Without a table the cut
            // comes at once.
            if (i >= RampCount(slot))
                break;   // the ramp has reached its slow end: stop here
            lastValue = RampValue(slot, i);
            b->kind[idx] = lastValue;
            b->flag[idx] = static_cast<uint8_t>(1 | (b->flag[idx] & kFeedOverrideFlag));
            ++i;
        }
        if (idx == w) {
            reachedEnd = true;
            break;
        }
        idx = (idx + 1) & M;
    }
    g_CurrentPeriod = 0;
    aktmdauer = 0;
    b->braked.store(1);
    // If the ramp ended early, idx is the first step that got no new period, so the entry before
    // it becomes the last one.
    CutQueueAfter(b, r, reachedEnd ? w : ((idx - 1) & M));
}

void Engine::TrimQueue()
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return;
    std::lock_guard lock(EngineStepLock());
    const uint32_t r = b->readIndex.load();
    const uint32_t w = b->writeIndex.load();
    for (uint32_t i = r; i != w;) {
        i = (i + 1) & M;
        if (!IsStep(b->kind[i]))
            continue;
        // Sizes the rest by time, about 32 ms at the first step's period: period 1000 gives 21
        // entries after that step. The cut itself adds no braking.
        const uint32_t n = 20000 / b->kind[i] + 1;
        // Only ever shortens the queue: entries beyond the write index are stale.
        if (((i + n - r) & M) < ((w - r) & M))
            CutQueueAfter(b, r, (i + n) & M);
        return;
    }
}

// Finds a place in a table that must rise from short to long periods. Upward gives the first index
// with a longer period, or the count if there is none, so callers must check the range. Otherwise
// it gives the last index with a shorter period, or 0. In 100, 200, 300, 400, period 300 yields 3
// upward and 1 downward.
int Engine::FindRampIndex(uint32_t period, int slot, int upward)
{
    const int count = RampCount(slot);
    if (count == 0)
        return 0;
    const uint32_t* table = RampSets[slot].periods;
    int lo = 0;
    int hi = count - 1;
    while (hi - lo >= 2) {
        const int mid = (lo + hi) / 2;
        if (table[mid] == period) {
            lo = hi = mid;
            break;
        }
        if (table[mid] < period)
            lo = mid;
        else
            hi = mid;
    }
    if (upward) {
        int i = lo;
        while (i < count && period >= table[i])
            ++i;
        return i;
    }
    int i = hi;
    while (i > 0 && period <= table[i])
        --i;
    return i;
}

// Moves the current period towards aktmdauer, one table value per call when speeding up, and
// queues a step at the result if emit is set. Slowing down is put into steps already queued, so
// the new step can run at the target directly. A target of 0 means brake to a stop.
void Engine::PushRampStep(uint8_t pattern, int emit)
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return;
    const uint32_t target = aktmdauer;
    const int lead = Slot(static_cast<int8_t>(g_LeadingAxis));
    if (target == 0) {
        if (!g_PathNoRamp) {
            uint32_t newest;
            if (NewestStep(b, &newest)) {
                // The lock covers only the rewrite. PushStep tries for the same lock when the ring
                // is full, so it must not be held across a push.
                std::lock_guard lock(EngineStepLock());
                RewriteBackwards(b, RampCount(Slot(b->lead[newest])) - 1);
            }
        }
        g_CurrentPeriod = 0;
        b->braked.store(1);
        return;
    }
    if (g_CurrentPeriod == 0) {
        if (emit)
            PushSpecialEntry(SK_RICHTUNG, pattern);
        g_LastStepAxis = lead;
        g_RampIndex = RampCount(lead) > 0 ? RampCount(lead) - 1 : 0;
        if (!g_PathNoRamp) {
            // 65535 stands for standstill and sends the call into the speeding-up branch below,
            // which takes the first real period from the table. A target slower than the whole
            // ramp, or a missing table, is used directly.
            g_CurrentPeriod = RampValue(lead, g_RampIndex) < target ? target : 65535;
        } else {
            while (g_RampIndex > 0 && RampValue(lead, g_RampIndex) > target)
                --g_RampIndex;
            g_CurrentPeriod = RampValue(lead, g_RampIndex);
            if (g_CurrentPeriod == 0)
                g_CurrentPeriod = target;   // no table yet: run at the target
        }
    }
    uint32_t& p = g_CurrentPeriod;
    if (p == target) {
        if (g_LastStepAxis != lead) {
            g_LastStepAxis = lead;
            g_RampIndex = FindRampIndex(target, lead, 0);
        }
        if (emit) {
            PushStep(pattern, target, 0);
            b->pending.fetch_add(1);
        }
    } else if (p < target) {
        uint32_t newest;
        if (NewestStep(b, &newest)) {
            std::lock_guard lock(EngineStepLock());
            // The index is that of the longest period not above the target, so the tail slows as
            // far as the table allows without overshooting. An index of -1 leaves the queue
            // unchanged.
            RewriteBackwards(b, FindRampIndex(target, Slot(b->lead[newest]), 1) - 1);
        }
        g_LastStepAxis = lead;
        g_RampIndex = FindRampIndex(target, lead, 0);
        if (emit) {
            PushStep(pattern, target, 1);
            b->pending.fetch_add(1);
        }
        p = target;
    } else {
        if (g_LastStepAxis != lead) {
            const int last = g_LastStepAxis;
            // The ramp index already points at the next faster value, so the one after it is the
            // period in use. That speed is looked up in the new axis's table, so the ramp goes on
            // from there instead of starting over.
            const uint32_t next = RampValue(last, g_RampIndex + 1);
            const uint32_t v = (next != 0 && p < next) ? p : RampValue(last, g_RampIndex);
            g_RampIndex = FindRampIndex(v, lead, 0);
            g_LastStepAxis = lead;
        }
        const uint32_t faster = RampValue(lead, g_RampIndex);
        // With the table 100, 200, 300, 400 and target 250, the steps run at 400, 300 and then
        // 250, since 200 would be faster than asked.
        if (faster < target) {
            p = target;
        } else {
            p = faster;
            --g_RampIndex;
            if (g_RampIndex < 1)
                p = target;
        }
        if (emit) {
            PushStep(pattern, p, 1);
            b->pending.fetch_add(1);
        }
    }
    // A store is a full barrier on every step; the flag is only ever set while
    // the ring runs empty or a brake is queued.
    if (b->braked.load(std::memory_order_relaxed))
        b->braked.store(0);
}

int Engine::RemainingRampSteps()
{
    // The distance from the current ramp place to the slow end plus 50, but at least 150: with 400
    // values, index 100 gives 350 and index 350 gives 150.
    const int n = RampCount(Slot(static_cast<int8_t>(g_LeadingAxis))) - g_RampIndex + 50;
    return n < 150 ? 150 : n;
}

// A field of the block, or the value that stands for it while there is none.
template <typename T>
T Engine::LoadField(std::atomic<T> StepRingBlock::*field, T absent)
{
    StepRingBlock* b = g_StepRing.load();
    return b ? (b->*field).load() : absent;
}

template <typename T, typename V>
void Engine::StoreField(std::atomic<T> StepRingBlock::*field, V v)
{
    if (StepRingBlock* b = g_StepRing.load())
        (b->*field).store(static_cast<T>(v));
}

// The dumps walk backwards from the read index, one entry per call.
template <typename T>
T Engine::DumpField(T (StepRingBlock::*field)[STEP_RING_SIZE], int start)
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return 0;
    // All dump functions share this cursor, and a call to one moves it for the others too. To list
    // a second field for the same entries, start again with a nonzero start.
    if (start)
        g_DumpCursor = b->readIndex.load();
    const uint32_t i = g_DumpCursor;
    g_DumpCursor = (g_DumpCursor - 1) & M;
    return (b->*field)[i];
}

uint32_t Engine::WriteIndex() { return LoadField(&StepRingBlock::writeIndex, 0u); }
uint32_t Engine::ReadIndex() { return LoadField(&StepRingBlock::readIndex, 0u); }

uint32_t Engine::NextEntryKind()
{
    StepRingBlock* b = g_StepRing.load();
    // Describes a queued entry only while QueuedEntries is nonzero; with an empty ring the slot
    // holds leftovers.
    return b ? b->kind[(b->readIndex.load() + 1) & M] : 0;
}

uint32_t Engine::DumpDuration(int start) { return DumpField(&StepRingBlock::kind, start); }
uint8_t Engine::DumpPattern(int start) { return DumpField(&StepRingBlock::pattern, start); }
int Engine::DumpRampSlot(int start) { return DumpField(&StepRingBlock::lead, start); }
uint8_t Engine::DumpFlag(int start) { return DumpField(&StepRingBlock::flag, start); }

// Zero clears the mode and other values are added to it. ExecuteSteps overrides all steps only
// when the mode is exactly 1: after 1 and then 2 it is 3, and only steps carrying the feed flag
// follow the override.
void Engine::SetOverrideState(int v)
{
    StepRingBlock* b = g_StepRing.load();
    if (!b)
        return;
    if (v == 0)
        b->overrideMode.store(0);
    else
        b->overrideMode.fetch_or(v);
}

uint8_t Engine::SimInputByte(int slot)
{
    StepRingBlock* b = g_StepRing.load();
    if (!b || slot < 1 || slot > 16)
        return 0;
    return b->simInput[slot - 1].load(std::memory_order_relaxed);
}

namespace {
// Bit of a simulated input pin in the first input byte; 0 for other pins.
uint8_t SimInputMask(int pin)
{
    switch (pin) {
    case 10: return 1u << 6;
    case 11: return 1u << 7;
    case 12: return 1u << 5;
    case 13: return 1u << 4;
    case 15: return 1u << 3;
    default: return 0;
    }
}
} // namespace

void Engine::SetSimInputPin(int pin, int on)
{
    StepRingBlock* b = g_StepRing.load();
    const uint8_t mask = SimInputMask(pin);
    if (!b || !mask)
        return;
    // Only 1 sets the pin; any other value clears it. IsInputActive follows after ReadInputPorts
    // has accepted the new byte.
    if (on == 1)
        b->simInput[0].fetch_or(mask);
    else
        b->simInput[0].fetch_and(static_cast<uint8_t>(~mask));
}

uint8_t Engine::SimInputPins()
{
    StepRingBlock* b = g_StepRing.load();
    return b ? b->simInput[0].load() : 0;
}

void Engine::SetSimInputPins(uint8_t pins)
{
    if (StepRingBlock* b = g_StepRing.load())
        b->simInput[0].store(pins);
}

int Engine::GetSimInputPin(int pin)
{
    const uint8_t mask = SimInputMask(pin);
    return mask && (SimInputByte(1) & mask) ? 1 : 0;
}

int32_t Engine::GetEngineAxisPosition(int axis)
{
    if (axis < 0 || axis > 3)
        return 0;
    StepRingBlock* b = g_StepRing.load();
    const int32_t counter = b ? b->counter[axis].load(std::memory_order_relaxed) : g_SavedAxisCounter[axis];
    // The counter runs in modulo arithmetic like the atomic that holds it.
    return static_cast<int32_t>(static_cast<uint32_t>(counter) - static_cast<uint32_t>(g_BacklashOffset[axis].load()));
}

// With a ring, the backlash offset is added so that GetEngineAxisPosition returns v again: offset
// 5 and v 100 store 105. The unsigned sum wraps instead of overflowing.
void Engine::SetEngineAxisPosition(int axis, int32_t v)
{
    if (axis < 0 || axis > 3)
        return;
    StepRingBlock* b = g_StepRing.load();
    if (b)
        b->counter[axis].store(
            static_cast<int32_t>(static_cast<uint32_t>(g_BacklashOffset[axis].load()) + static_cast<uint32_t>(v)));
    else
        g_SavedAxisCounter[axis] = v;
}

void Engine::SetMinDuration(int axis, int32_t v)
{
    StepRingBlock* b = g_StepRing.load();
    if (b && axis >= 0 && axis < 4)
        b->minDuration[axis].store(v);
}

int32_t Engine::GetCommandCounter() { return LoadField(&StepRingBlock::commandCounter, 0); }
void Engine::SetCommandCounter(int32_t v) { StoreField(&StepRingBlock::commandCounter, v); }
int Engine::GetMoveFlag() { return LoadField(&StepRingBlock::moveFlag, 0); }
void Engine::SetMoveFlag(int v) { StoreField(&StepRingBlock::moveFlag, v); }
int Engine::GetRampFlag() { return LoadField(&StepRingBlock::rampFlag, 0) != 0 ? 1 : 0; }
int Engine::GetWaitingFlag() { return LoadField(&StepRingBlock::waiting, uint8_t{0}); }
void Engine::SetBrakedFlag(int v) { StoreField(&StepRingBlock::braked, v); }
// Without a ring the state reads as braked, since nothing can be moving.
int Engine::GetBrakedFlag() { return LoadField(&StepRingBlock::braked, uint8_t{1}); }
int32_t Engine::GetFeedOverride() { return LoadField(&StepRingBlock::feedOverride, 0); }
void Engine::SetFeedOverride(int32_t v) { StoreField(&StepRingBlock::feedOverride, v); }
int32_t Engine::GetSecondOverride() { return LoadField(&StepRingBlock::secondOverride, 0); }
void Engine::SetSecondOverride(int32_t v) { StoreField(&StepRingBlock::secondOverride, v); }
int32_t Engine::GetOverrideMode() { return LoadField(&StepRingBlock::overrideMode, 0); }

// Runs while the step ring is gone (the timer stopped), so that the next ring
// starts at position 0 with nothing queued.
void Engine::ResetStepRingState()
{
    aktmdauer = 0;
    g_LeadingAxis = 0;
    g_CurrentPeriod = 0;
    g_LastStepAxis = 0;
    g_RampIndex = 0;
    g_PathNoRamp = false;
    g_CornerAngles[0] = g_CornerAngles[1] = 0.0;
    for (int a = 0; a < 4; ++a) {
        g_BacklashOffset[a].store(0);
        // StepRingCreate loads these counters. With a ring still alive, StepRingFree would write
        // its old positions over the zeros.
        g_SavedAxisCounter[a] = 0;
        g_LastDirection[a] = 0;
    }
    std::fill(std::begin(g_AppliedOutputs), std::end(g_AppliedOutputs), uint8_t{0});
    g_DumpCursor = 0;
}
