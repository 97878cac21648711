/*
 * Translates the raw reports of three handwheel models into key events, selector positions and
 * wheel counts in the shared handwheelInput record. DecodeHandwheelReport checks presence, model,
 * ids and length, then hands the bytes to the model's own method, which looks them up in the
 * tables. Most keys act only on a change against the previous report, so one decoder has to see
 * the reports in their order of arrival. Wheel movement also feeds a speed estimator that outlives
 * the decoder and is shared by the models. Event flags are only set here; clearing them is left to
 * whoever reads the record.
 */
#include "HandwheelDecoder.h"
#include "ProgramRoot.h"

#include "KeyState.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// --- ids -----------------------------------------------------------------------------

constexpr uint16_t kOwnVendor = 0x04D8;
constexpr uint16_t kOwnProduct = 0x0666;
constexpr uint16_t kXhcVendor = 0x10CE;
constexpr uint16_t kHb04Product = 0xEB70;

// Both product bounds are inclusive; exceptHb04 cuts the single id 0xEB70 out of the range.
struct IdRange {
    int32_t type;
    uint16_t vendor;
    uint16_t productLow, productHigh;
    bool exceptHb04;
};

// Which devices a form checks out.
constexpr IdRange kEnumerationIds[] = {
    {HANDWHEEL_OWN, kOwnVendor, kOwnProduct, kOwnProduct, false},
    {HANDWHEEL_PHB04B, kXhcVendor, 0xEB00, 0xEBFF, true},
    {HANDWHEEL_HB04, kXhcVendor, kHb04Product, kHb04Product, false},
};

// Which reporting devices are decoded by a model's layout. Looser than the
// enumeration: a device that was checked out always fits.
constexpr IdRange kDecodeIds[] = {
    {HANDWHEEL_OWN, kOwnVendor, kOwnProduct, kOwnProduct, false},
    {HANDWHEEL_PHB04B, kXhcVendor, 0xEB00, 0xFFFF, false},
    {HANDWHEEL_HB04, kXhcVendor, kHb04Product, 0xFFFF, false},
};

// Each table has one row per model, and a type without a row, such as HANDWHEEL_NONE, never fits.
// Product 0xEB70 as type 2 fails the enumeration table but passes the decode table.
template <size_t N>
bool Fits(const IdRange (&table)[N], int32_t type, uint16_t vendorId, uint16_t productId)
{
    for (const IdRange& r : table)
        if (r.type == type)
            return vendorId == r.vendor && productId >= r.productLow && productId <= r.productHigh &&
                   !(r.exceptHb04 && productId == kHb04Product);
    return false;
}

// --- actions -------------------------------------------------------------------------

enum class Act {
    Start, Stop, Continuous, StepMode, GotoZero, ZeroAll, ZeroAxis, FeedReset, Spindle, Homing,
    Coolant, SurfaceBlock, ZeroZ, FeedUp, FeedDown, SpindleUp, SpindleDown,
};

// Events latch: a second press before the record is read leaves the flag true. The override steps
// add up instead, so two FeedUp presses give +2.
void Apply(Act act)
{
    HandwheelBlock& h = TheKeyState().handwheelInput;
    switch (act) {
    case Act::Start: h.startEvent = true; break;
    case Act::Stop: h.stopEvent = true; break;
    case Act::Continuous: h.mode = 1; break;
    case Act::StepMode: h.mode = 0; break;
    case Act::GotoZero: h.gotoZeroEvent = true; break;
    case Act::ZeroAll: h.zeroAllEvent = true; break;
    case Act::ZeroAxis: h.zeroAxisEvent = true; break;
    case Act::FeedReset: h.feedOverrideReset = true; break;
    case Act::Spindle:
        // One key: spindle on/off in manual mode, override back to 100 % in a job run.
        h.spindleEvent = true;
        // Both flags are set because nothing here knows which of the two modes is running.
        h.spindleOverrideReset = true;
        break;
    case Act::Homing: h.homingEvent = true; break;
    case Act::Coolant: h.coolantEvent = true; break;
    case Act::SurfaceBlock: h.probeEvent = true; break;
    case Act::ZeroZ: h.zeroZEvent = true; break;
    case Act::FeedUp: ++h.feedOverrideSteps; break;
    case Act::FeedDown: --h.feedOverrideSteps; break;
    case Act::SpindleUp: ++h.spindleOverrideSteps; break;
    case Act::SpindleDown: --h.spindleOverrideSteps; break;
    }
}

// --- layouts -------------------------------------------------------------------------

struct BitRow {
    // `byte` is the offset in the report and `bit` is a mask, not a bit number.
    uint8_t byte, bit;
    Act act;
};
struct BitSelect {
    uint8_t byte, bit;
    int32_t value;
};
struct CodeRow {
    uint8_t code;
    Act act;
};
struct CodeSelect {
    uint8_t code;
    int32_t value;
};

// Own pendant, key report (byte 0 = 0x7F): key bitmaps in bytes 4 to 6, acted
// on when a bit appears. Top to bottom, a later row wins.
constexpr uint8_t kOwnKeyReport = 0x7F;
// Key reports are read up to byte 6, wheel reports up to byte 2; these sizes have to grow with the
// offsets in the tables.
constexpr size_t kOwnKeyReportSize = 7;
constexpr size_t kOwnWheelReportSize = 3;
// If the bits for Continuous and StepMode appear in the same report, both rows run and the mode
// ends at 0.
constexpr BitRow kOwnKeys[] = {
    {4, 0x10, Act::Start},    {4, 0x08, Act::Stop},     {5, 0x04, Act::Continuous},
    {5, 0x40, Act::StepMode}, {4, 0x40, Act::GotoZero}, {6, 0x40, Act::ZeroAll},
    {4, 0x04, Act::ZeroAxis}, {6, 0x02, Act::FeedReset}, {6, 0x01, Act::Spindle},
    {4, 0x20, Act::Homing},   {4, 0x02, Act::Coolant},  {5, 0x01, Act::SurfaceBlock},
};
// Selector switches: taken over whenever their bit is set.
constexpr BitSelect kOwnAxis[] = {{6, 0x10, 0}, {6, 0x08, 1}, {6, 0x20, 2}, {6, 0x04, 3}};
constexpr BitSelect kOwnStep[] = {{5, 0x20, 0}, {5, 0x10, 1}, {5, 0x08, 2}};

// "XHC-PHB04B-4": key code in byte 1, step/mode selector byte 3, axis byte 4,
// wheel byte 5.
constexpr size_t kXhcReportSize = 6;
constexpr CodeSelect kPhb04bAxis[] = {{17, 0}, {18, 1}, {19, 2}, {20, 3}};
// These codes belong to byte 3 and are separate from the key codes of byte 1: 13 is step 0 here
// but Coolant there.
constexpr CodeSelect kPhb04bStep[] = {{13, 0}, {14, 1}, {15, 2}, {16, 3}};
constexpr uint8_t kPhb04bContinuous = 26;
constexpr CodeRow kPhb04bKeys[] = {
    {1, Act::Stop},       {2, Act::Stop},       {3, Act::Start},     {4, Act::FeedUp},
    {5, Act::FeedDown},   {6, Act::SpindleUp},  {7, Act::SpindleDown}, {8, Act::Homing},
    {9, Act::ZeroAll},    {10, Act::GotoZero},  {11, Act::Spindle},  {12, Act::ZeroZ},
    {13, Act::Coolant},
};

// "XHC-HB04": key code in byte 0, axis byte 2, wheel byte 3. Its step and mode
// keys act on every report that carries them.
constexpr CodeSelect kHb04Axis[] = {{17, 0}, {18, 1}, {19, 2}, {24, 3}};
constexpr uint8_t kHb04StepKey = 13;
constexpr uint8_t kHb04ModeKey = 14;
constexpr CodeRow kHb04Keys[] = {
    {22, Act::Stop},     {23, Act::Stop},        {3, Act::Homing},     {9, Act::Homing},
    {5, Act::FeedUp},    {16, Act::FeedDown},    {7, Act::ZeroAll},    {1, Act::GotoZero},
    {4, Act::SurfaceBlock}, {2, Act::Start},     {12, Act::Spindle},   {8, Act::ZeroZ},
    {10, Act::Coolant},  {11, Act::SpindleUp},   {15, Act::SpindleDown},
};

// A code without a row leaves the field as it was, so the last known position stays.
template <size_t N>
void SelectByCode(const CodeSelect (&table)[N], uint8_t code, int32_t& field)
{
    for (const CodeSelect& s : table)
        if (s.code == code)
            field = s.value;
}

// A held key repeats its code and acts once. With FeedUp as code 4, the sequence 0, 4, 4, 0, 4
// gives two steps.
template <size_t N>
void ActOnCodeEdge(const CodeRow (&table)[N], uint8_t code, uint8_t previous)
{
    if (code == previous)
        return;
    for (const CodeRow& row : table)
        if (row.code == code)
            Apply(row.act);
}

// --- speed estimator -----------------------------------------------------------------

constexpr int kWindow = 10;
// Reports that arrive together, or a time that runs backwards, count as 5 ms, so every measured
// interval is positive.
constexpr int32_t kMinInterval = 5;
// Longer pauses are counted as this long, so the sums cannot overflow.
constexpr int64_t kMaxInterval = 60000;
constexpr int32_t kStoppedInterval = 90;
constexpr int32_t kSpeedLimit = 500;

// A sliding window of the last ten reports, oldest first; intervals[i] is the time that passed
// before counts[i] arrived. Both sums are kept up to date with the arrays. The window is common to
// the models, while busy, seen and previousTime are indexed by handwheel type.
struct SpeedEstimator {
    int32_t intervals[kWindow] = {};
    int32_t counts[kWindow] = {};
    int32_t intervalSum = 0;
    int32_t countSum = 0;
    bool busy[4] = {};
    bool seen[4] = {};
    int64_t previousTime[4] = {};

    // Ten intervals of 100 ms make the sum of 1000; the three numbers have to change together.
    void ResetWindow()
    {
        std::fill(std::begin(counts), std::end(counts), 0);
        std::fill(std::begin(intervals), std::end(intervals), 100);
        countSum = 0;
        intervalSum = 1000;
    }

    // Counts per second, signed by direction and limited to 500 either way. Three reports of 2
    // counts, 20 ms apart, give 6 * 1000 / 40 = 150.
    int32_t Speed() const
    {
        if (countSum == 0 || intervalSum == 0)
            return 0;
        // Too few counts to time: report the direction only, below every threshold.
        if (countSum >= -2 && countSum <= 2)
            return countSum > 0 ? 1 : -1;
        int first = -1, last = -1;
        for (int i = 0; i < kWindow; ++i)
            if (counts[i] != 0) {
                if (first < 0)
                    first = i;
                last = i;
            }
        int64_t t = 0;
        // The interval of the first non-zero entry lies before its counts, so the sum starts one
        // entry later.
        for (int i = first + 1; i <= last; ++i)
            t += intervals[i];
        // Happens when a single entry holds all the counts: there is no second report to measure
        // against.
        if (t == 0)
            return 0;
        const int64_t speed = int64_t(countSum) * 1000 / t;
        return int32_t(std::clamp<int64_t>(speed, -kSpeedLimit, kSpeedLimit));
    }

    void Add(int32_t type, int32_t delta, int64_t nowMs)
    {
        // A nested call for the same type is dropped, so it cannot shift the window halfway
        // through an update. `type` indexes the arrays directly and must lie within 0 to 3.
        if (busy[type])
            return;
        busy[type] = true;
        // The first report of a type has no earlier time to measure from, so it only sets the
        // starting point and its counts stay out of the window.
        if (!seen[type]) {
            ResetWindow();
            TheKeyState().handwheelInput.wheelSpeed = 0;
        } else {
            const int64_t dt = nowMs - previousTime[type];
            const int32_t interval = int32_t(std::clamp<int64_t>(dt, kMinInterval, kMaxInterval));
            // The oldest entry has to leave the sums before the shift overwrites it.
            intervalSum -= intervals[0];
            countSum -= counts[0];
            std::move(std::begin(intervals) + 1, std::end(intervals), std::begin(intervals));
            std::move(std::begin(counts) + 1, std::end(counts), std::begin(counts));
            intervals[kWindow - 1] = interval;
            counts[kWindow - 1] = delta;
            intervalSum += interval;
            countSum += delta;
            // A report without movement after more than 90 ms means the wheel stands still.
            // Without the reset, old counts would keep showing a speed until ten further reports
            // had pushed them out.
            if (interval > kStoppedInterval && delta == 0 && countSum != 0)
                ResetWindow();
            TheKeyState().handwheelInput.wheelSpeed = Speed();
        }
        seen[type] = true;
        previousTime[type] = nowMs;
        busy[type] = false;
    }
};

// Held by the program root, so neither a new decoder nor HandwheelDecoder::Reset clears it;
// ResetHandwheelSpeedEstimator does.
SpeedEstimator& Estimator()
{
    return ProgramRoot::Current().Part<SpeedEstimator>();
}

void AddWheelDelta(int32_t type, uint8_t raw, int64_t nowMs)
{
    // The byte is a signed count: 0xFF is one step back, 0x02 two steps forward.
    const int32_t delta = int8_t(raw);
    TheKeyState().handwheelInput.wheelCount[0] += delta;
    Estimator().Add(type, delta, nowMs);
}

} // namespace

bool HandwheelIdsFit(int32_t type, uint16_t vendorId, uint16_t productId)
{
    return Fits(kEnumerationIds, type, vendorId, productId);
}

bool HandwheelShowsRawReport(uint16_t vendorId, uint16_t productId)
{
    return vendorId == kOwnVendor && productId == kOwnProduct;
}

std::string HandwheelRawReportText(uint8_t reportId, const uint8_t* data, size_t size)
{
    // The longest piece is the prefix with six characters and its terminator, which fits into the
    // eight bytes.
    char part[8];
    std::snprintf(part, sizeof part, "R %02X  ", unsigned(reportId));
    std::string text = part;
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(part, sizeof part, "%02X ", unsigned(data[i]));
        text += part;
    }
    return text;
}

void ResetHandwheelSpeedEstimator()
{
    Estimator() = SpeedEstimator{};
}

void HandwheelDecoder::Reset()
{
    reportCount_ = 0;
    // With the stored report cleared, a key still held down counts as newly pressed in the next
    // report.
    std::fill(std::begin(prevReport_), std::end(prevReport_), 0);
}

HandwheelReportOutcome HandwheelDecoder::DecodeHandwheelReport(int32_t type, uint16_t vendorId,
                                                               uint16_t productId, uint8_t /*reportId*/,
                                                               const uint8_t* data, size_t size,
                                                               int64_t nowMs)
{
    // The range check on `type` also keeps the estimator's array indices valid.
    if (!TheKeyState().handwheelPresent || type < HANDWHEEL_OWN || type > HANDWHEEL_HB04)
        return HandwheelReportOutcome::Ignored;
    HandwheelBlock& h = TheKeyState().handwheelInput;
    if (!Fits(kDecodeIds, type, vendorId, productId)) {
        // This comes before the length check, so a report from another model refreshes the time
        // even when it is empty.
        h.lastReportMs = uint32_t(nowMs);
        return HandwheelReportOutcome::TimeOnly;
    }
    // The layouts read fixed offsets: a shorter report is dropped whole.
    if (data == nullptr || size == 0)
        return HandwheelReportOutcome::Ignored;
    switch (type) {
    case HANDWHEEL_OWN:
        // The first byte decides the length needed: 7 for a key report, 3 for a wheel report.
        if (size < (data[0] == kOwnKeyReport ? kOwnKeyReportSize : kOwnWheelReportSize))
            return HandwheelReportOutcome::Ignored;
        DecodeOwn(data, size, nowMs);
        break;
    case HANDWHEEL_PHB04B:
        if (size < kXhcReportSize)
            return HandwheelReportOutcome::Ignored;
        DecodePhb04b(data, nowMs);
        break;
    case HANDWHEEL_HB04:
        // Decoding reads only up to byte 3, but all six bytes are copied into the stored report.
        if (size < kXhcReportSize)
            return HandwheelReportOutcome::Ignored;
        DecodeHb04(data, nowMs);
        break;
    }
    // The selector positions found at start-up are not an operator's action.
    if (reportCount_ < 4) {
        // Copying the current values makes the first four decoded reports look unchanged to a
        // comparison with the previous ones; rejected reports do not count. Key events in these
        // reports are still set.
        ++reportCount_;
        h.previousMode = h.mode;
        h.previousStep = h.step;
        h.previousAxis = h.axis;
    }
    // Keeps the low 32 bits of the time, which wrap about every 49.7 days.
    h.lastReportMs = uint32_t(nowMs);
    return HandwheelReportOutcome::Decoded;
}

void HandwheelDecoder::DecodeOwn(const uint8_t* data, size_t /*size*/, int64_t nowMs)
{
    HandwheelBlock& h = TheKeyState().handwheelInput;
    // Without the key marker, byte 0 is the wheel count itself, so 0x7F (+127) cannot occur as a
    // count.
    if (data[0] != kOwnKeyReport) {
        AddWheelDelta(HANDWHEEL_OWN, data[0], nowMs);
        h.feedOverrideSteps += int8_t(data[1]);
        h.spindleOverrideSteps += int8_t(data[2]);
        return;
    }
    // With 0x10 stored for byte 4 and 0x18 arriving, only the new bit 0x08 acts: Stop, but not
    // Start again.
    for (const BitRow& row : kOwnKeys)
        if ((data[row.byte] & row.bit) && !(prevReport_[row.byte] & row.bit))
            Apply(row.act);
    for (const BitSelect& s : kOwnAxis)
        if (data[s.byte] & s.bit)
            h.axis = s.value;
    for (const BitSelect& s : kOwnStep)
        if (data[s.byte] & s.bit)
            h.step = s.value;
    // Only key reports are stored. A wheel report between two of them returns earlier, so a held
    // key does not act a second time.
    std::copy(data + 4, data + 7, prevReport_ + 4);
}

void HandwheelDecoder::DecodePhb04b(const uint8_t* data, int64_t nowMs)
{
    HandwheelBlock& h = TheKeyState().handwheelInput;
    SelectByCode(kPhb04bAxis, data[4], h.axis);
    SelectByCode(kPhb04bStep, data[3], h.step);
    // Code 26 has no row in the step table, so the step survives continuous mode; any other code
    // means step mode.
    h.mode = data[3] == kPhb04bContinuous ? 1 : 0;
    ActOnCodeEdge(kPhb04bKeys, data[1], prevReport_[1]);
    AddWheelDelta(HANDWHEEL_PHB04B, data[5], nowMs);
    // Has to follow the key check, which compares against the previous report.
    std::copy(data + 1, data + 6, prevReport_ + 1);
}

void HandwheelDecoder::DecodeHb04(const uint8_t* data, int64_t nowMs)
{
    HandwheelBlock& h = TheKeyState().handwheelInput;
    SelectByCode(kHb04Axis, data[2], h.axis);
    // Each such report moves the step on from 0 to 1 to 2 and back to 0; 3, which this key never
    // selects, also goes to 0.
    if (data[0] == kHb04StepKey)
        h.step = h.step == 0 ? 1 : h.step == 1 ? 2 : h.step == 2 || h.step == 3 ? 0 : 1;
    if (data[0] == kHb04ModeKey)
        h.mode = h.mode == 1 ? 0 : 1;
    ActOnCodeEdge(kHb04Keys, data[0], prevReport_[0]);
    AddWheelDelta(HANDWHEEL_HB04, data[3], nowMs);
    std::copy(data, data + 6, prevReport_);
}
