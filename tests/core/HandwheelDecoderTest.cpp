/*
 * Feeds raw handwheel reports to the decoder and checks the input record they leave in the global
 * key state. A report passes through the presence flag, the model and id check and the length
 * check before its bytes change keys, selectors or counters, and wheel movement also goes to a
 * speed estimator. That estimator and the record live outside the decoder object, so a fresh start
 * needs both SetUp and decoder.Reset. The last test covers the other end, where a finished run
 * clears what is still waiting in the record.
 */
#include "HandwheelDecoder.h"
#include "KeyState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Report = std::vector<uint8_t>;

constexpr uint16_t kOwnVid = 0x04D8, kOwnPid = 0x0666;
// The PHB04B is accepted over the product range 0xEB00 to 0xEBFF except 0xEB70, which belongs to
// the HB04; see the enumeration table below.
constexpr uint16_t kXhcVid = 0x10CE, kPhbPid = 0xEB93, kHb04Pid = 0xEB70;

class HandwheelDecoderTest : public ::testing::Test {
protected:
    HandwheelDecoder decoder;
    // SetUp does not rewind this clock, so report times keep rising even when a test runs many
    // cases in one loop.
    int64_t now = 1000;

    void SetUp() override
    {
        TheKeyState().handwheelInput = HandwheelBlock{};
        // Without this flag the decoder ignores every report.
        TheKeyState().handwheelPresent = true;
        ResetHandwheelSpeedEstimator();
    }
    void TearDown() override
    {
        TheKeyState().handwheelInput = HandwheelBlock{};
        TheKeyState().handwheelPresent = false;
        ResetHandwheelSpeedEstimator();
    }

    // Supplies ids that fit the model, so that Send gets past the id check. Types other than the
    // own pendant and the PHB04B get the HB04 ids.
    static void Ids(int32_t type, uint16_t& vid, uint16_t& pid)
    {
        vid = type == HANDWHEEL_OWN ? kOwnVid : kXhcVid;
        pid = type == HANDWHEEL_OWN ? kOwnPid : type == HANDWHEEL_PHB04B ? kPhbPid : kHb04Pid;
    }

    HandwheelReportOutcome Send(int32_t type, const Report& r, int64_t at)
    {
        uint16_t vid, pid;
        Ids(type, vid, pid);
        return decoder.DecodeHandwheelReport(type, vid, pid, 4, r.data(), r.size(), at);
    }

    // A consumer that takes every event before the next report arrives, so
    // the description shows what the last report raised.
    static void ConsumeEvents()
    {
        // Clears event flags but not the wheel and override counters, so those still add up over
        // the reports of a case.
        HandwheelBlock& h = TheKeyState().handwheelInput;
        for (bool* e : {&h.startEvent, &h.stopEvent, &h.homingEvent, &h.gotoZeroEvent, &h.zeroAllEvent,
                        &h.zeroAxisEvent, &h.zeroZEvent, &h.spindleEvent, &h.coolantEvent, &h.probeEvent,
                        &h.feedOverrideReset, &h.spindleOverrideReset})
            *e = false;
    }
};

std::string Describe(const HandwheelBlock& h)
{
    // Raised events come first, in the fixed order of the table, then the selectors and counters.
    // The order is part of the expected strings. jobEvent, wheelSpeed and the previous selector
    // values are left out and need checks of their own.
    std::string s;
    const std::pair<bool, const char*> events[] = {
        {h.startEvent, "start"},        {h.stopEvent, "stop"},         {h.homingEvent, "homing"},
        {h.gotoZeroEvent, "goto0"},     {h.zeroAllEvent, "zeroAll"},   {h.zeroAxisEvent, "zeroAxis"},
        {h.zeroZEvent, "zeroZ"},        {h.spindleEvent, "spindle"},   {h.coolantEvent, "coolant"},
        {h.probeEvent, "surface"},      {h.feedOverrideReset, "feedReset"},
        {h.spindleOverrideReset, "spindleReset"},
    };
    for (const auto& [set, name] : events)
        if (set)
            s += std::string(name) + " ";
    s += "mode=" + std::to_string(h.mode) + " step=" + std::to_string(h.step) +
         " axis=" + std::to_string(h.axis) + " wheel=" + std::to_string(h.wheelCount[0]) +
         " feed=" + std::to_string(h.feedOverrideSteps) + " spin=" + std::to_string(h.spindleOverrideSteps);
    return s;
}

// The reports go out 20 ms apart with the events cleared before each one, so the expected text
// shows the events of the last report but the counters of the whole case.
struct LayoutCase {
    const char* name;
    int32_t type;
    std::vector<Report> reports;
    const char* expected;
};

// Own pendant: a first byte of 0x7F marks a key report, any other value is a signed wheel delta
// followed by feed and spindle steps. So {03 FF 02} gives 3, -1, 2, and {FE 00 01} after it leaves
// 1, -1, 3. PHB04B: byte 1 is the key code, byte 3 the step selector, byte 4 the axis from 17 up
// and byte 5 the signed wheel. HB04: byte 0 is the code, byte 2 the axis and byte 3 the wheel; its
// step and mode keys act again on each report, while a held feed code acts once.
const LayoutCase kLayoutCases[] = {
    // own pendant: key reports act on a bit's appearance, selectors on its presence
    {"start key raises once", 1, {{0x7F, 0, 0, 0, 0x10, 0, 0}}, "start mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"held start key raises nothing more", 1, {{0x7F, 0, 0, 0, 0x10, 0, 0}, {0x7F, 0, 0, 0, 0x10, 0, 0}},
     "mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"released and pressed again", 1,
     {{0x7F, 0, 0, 0, 0x10, 0, 0}, {0x7F, 0, 0, 0, 0, 0, 0}, {0x7F, 0, 0, 0, 0x10, 0, 0}},
     "start mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"wheel report", 1, {{0x03, 0xFF, 0x02}}, "mode=0 step=0 axis=0 wheel=3 feed=-1 spin=2"},
    {"wheel reports add up", 1, {{0x03, 0xFF, 0x02}, {0xFE, 0x00, 0x01}}, "mode=0 step=0 axis=0 wheel=1 feed=-1 spin=3"},
    {"axis bits X and Z together: Z", 1, {{0x7F, 0, 0, 0, 0, 0, 0x30}}, "mode=0 step=0 axis=2 wheel=0 feed=0 spin=0"},
    {"fourth axis and 1 mm", 1, {{0x7F, 0, 0, 0, 0, 0x08, 0x04}}, "mode=0 step=2 axis=3 wheel=0 feed=0 spin=0"},
    {"continuous key", 1, {{0x7F, 0, 0, 0, 0, 0x04, 0}}, "mode=1 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"step key after continuous key wins", 1, {{0x7F, 0, 0, 0, 0, 0x44, 0}}, "mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"key bytes 4 to 6", 1, {{0x7F, 0, 0, 0, 0x6E, 0x01, 0x43}},
     "stop homing goto0 zeroAll zeroAxis spindle coolant surface feedReset spindleReset mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    // "XHC-PHB04B-4"
    {"selector at 26: continuous", 2, {{0, 0, 0, 26, 17, 0}}, "mode=1 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"selector to 15: step mode, 1 mm", 2, {{0, 0, 0, 26, 17, 0}, {0, 0, 0, 15, 19, 0}},
     "mode=0 step=2 axis=2 wheel=0 feed=0 spin=0"},
    {"selector at 16: feed by wheel speed", 2, {{0, 0, 0, 16, 20, 0}}, "mode=0 step=3 axis=3 wheel=0 feed=0 spin=0"},
    {"start code", 2, {{0, 3, 0, 13, 17, 0}}, "start mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"held code acts once", 2, {{0, 4, 0, 13, 17, 0}, {0, 4, 0, 13, 17, 0}}, "mode=0 step=0 axis=0 wheel=0 feed=1 spin=0"},
    {"codes in turn", 2, {{0, 7, 0, 13, 18, 0}, {0, 12, 0, 13, 18, 0}, {0, 2, 0, 13, 18, 0xFE}},
     "stop mode=0 step=0 axis=1 wheel=-2 feed=0 spin=-1"},
    {"spindle code", 2, {{0, 11, 0, 13, 17, 0}}, "spindle spindleReset mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    // "XHC-HB04"
    {"step key advances every report", 3, {{13, 0, 17, 0, 0, 0}, {13, 0, 17, 0, 0, 0}}, "mode=0 step=2 axis=0 wheel=0 feed=0 spin=0"},
    {"step key wraps to 0.01 mm", 3, {{13, 0, 17, 0, 0, 0}, {13, 0, 17, 0, 0, 0}, {13, 0, 17, 0, 0, 0}},
     "mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"mode key toggles every report", 3, {{14, 0, 24, 0, 0, 0}, {14, 0, 24, 0, 0, 0}, {14, 0, 24, 0, 0, 0}},
     "mode=1 step=0 axis=3 wheel=0 feed=0 spin=0"},
    {"surface block and wheel", 3, {{4, 0, 19, 0x05, 0, 0}}, "surface mode=0 step=0 axis=2 wheel=5 feed=0 spin=0"},
    {"held feed code acts once", 3, {{5, 0, 17, 0, 0, 0}, {5, 0, 17, 0, 0, 0}, {15, 0, 17, 0, 0, 0}},
     "mode=0 step=0 axis=0 wheel=0 feed=1 spin=-1"},
    // too short for the layout: dropped whole
    {"short key report", 1, {{0x7F, 0, 0, 0, 0x10, 0}}, "mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"short wheel report", 1, {{0x03, 0x01}}, "mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"short PHB04B report", 2, {{0, 3, 0, 26, 19}}, "mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
    {"short HB04 report", 3, {{2, 0, 19, 0x05, 0}}, "mode=0 step=0 axis=0 wheel=0 feed=0 spin=0"},
};

TEST_F(HandwheelDecoderTest, LayoutsDecodeIntoTheRecord)
{
    for (const LayoutCase& c : kLayoutCases) {
        // Called by hand because the framework runs it once per test, not once per case.
        SetUp();
        // SetUp does not touch the decoder, whose memory of held keys would otherwise run into the
        // next case.
        decoder.Reset();
        for (const Report& r : c.reports) {
            ConsumeEvents();
            Send(c.type, r, now += 20);
        }
        EXPECT_EQ(Describe(TheKeyState().handwheelInput), c.expected) << c.name;
    }
}

TEST_F(HandwheelDecoderTest, ShortReportLeavesEvenTheTimeAlone)
{
    TheKeyState().handwheelInput.lastReportMs = 7;
    // One byte less than the own layouts need, 7 for a key report and 3 for a wheel report, and an
    // empty one. The HB04 report below has 5 bytes where 6 are needed.
    const std::vector<Report> shortReports = {{0x7F, 0, 0, 0, 0x10, 0}, {0x03, 0x01}, {}};
    for (const Report& r : shortReports)
        EXPECT_EQ(Send(HANDWHEEL_OWN, r, 5000), HandwheelReportOutcome::Ignored);
    EXPECT_EQ(Send(HANDWHEEL_HB04, {2, 0, 19, 0x05, 0}, 5000), HandwheelReportOutcome::Ignored);
    EXPECT_EQ(TheKeyState().handwheelInput.lastReportMs, 7u);
    // Dropped reports must not count, since the first four counted ones are treated specially.
    EXPECT_EQ(decoder.ReportCount(), 0);
}

TEST_F(HandwheelDecoderTest, NothingWhileNoDeviceIsCheckedOut)
{
    TheKeyState().handwheelPresent = false;
    TheKeyState().handwheelInput.lastReportMs = 7;
    EXPECT_EQ(Send(HANDWHEEL_OWN, {0x7F, 0, 0, 0, 0x10, 0, 0}, 5000), HandwheelReportOutcome::Ignored);
    EXPECT_EQ(TheKeyState().handwheelInput.lastReportMs, 7u);
    EXPECT_FALSE(TheKeyState().handwheelInput.startEvent);
}

TEST_F(HandwheelDecoderTest, ReportOfAnotherModelOnlyStampsTheTime)
{
    // Read as a PHB04B report this would raise start, select continuous mode and axis 2 and add 5
    // to the wheel, so an unchanged description shows that nothing was decoded.
    const Report start = {0, 3, 0, 26, 19, 0x05};
    struct Case {
        int32_t type;
        uint16_t vid, pid;
    } cases[] = {
        {HANDWHEEL_PHB04B, kOwnVid, kOwnPid},
        {HANDWHEEL_PHB04B, kXhcVid, 0xEA00},
        {HANDWHEEL_HB04, kXhcVid, 0xEB69},
        {HANDWHEEL_OWN, kXhcVid, kHb04Pid},
    };
    for (const Case& c : cases) {
        SetUp();
        const std::string before = Describe(TheKeyState().handwheelInput);
        EXPECT_EQ(decoder.DecodeHandwheelReport(c.type, c.vid, c.pid, 0, start.data(), start.size(), 4321),
                  HandwheelReportOutcome::TimeOnly);
        EXPECT_EQ(TheKeyState().handwheelInput.lastReportMs, 4321u);
        EXPECT_EQ(Describe(TheKeyState().handwheelInput), before);
    }
    // No model selected: not even the time.
    TheKeyState().handwheelInput.lastReportMs = 7;
    EXPECT_EQ(decoder.DecodeHandwheelReport(0, kOwnVid, kOwnPid, 0, start.data(), start.size(), 4321),
              HandwheelReportOutcome::Ignored);
    EXPECT_EQ(TheKeyState().handwheelInput.lastReportMs, 7u);
}

TEST_F(HandwheelDecoderTest, FirstFourReportsTakeOverTheSelectors)
{
    // The selectors move in each of the first four reports; none of them counts as a change.
    const Report reports[] = {
        {0, 0, 0, 13, 17, 0}, {0, 0, 0, 26, 18, 0}, {0, 0, 0, 15, 19, 0}, {0, 0, 0, 16, 20, 0}, {0, 0, 0, 14, 17, 0},
    };
    // While the decoder takes over the selector positions it copies them to the previous values as
    // well, so a knob that already stood somewhere at power-up does not look like an operator's
    // move.
    for (int i = 0; i < 4; ++i) {
        Send(HANDWHEEL_PHB04B, reports[i], now += 20);
        const HandwheelBlock& h = TheKeyState().handwheelInput;
        EXPECT_EQ(h.previousMode, h.mode) << i;
        EXPECT_EQ(h.previousStep, h.step) << i;
        EXPECT_EQ(h.previousAxis, h.axis) << i;
        EXPECT_EQ(h.lastReportMs, uint32_t(now));
    }
    // Selector 14 means step 1 and axis code 17 means axis 0. The previous values keep what the
    // fourth report left, step 3 from 16 and axis 3 from 20, so the change can be seen.
    Send(HANDWHEEL_PHB04B, reports[4], now += 20);
    EXPECT_EQ(TheKeyState().handwheelInput.step, 1);
    EXPECT_EQ(TheKeyState().handwheelInput.previousStep, 3) << "the fifth report is the operator's";
    EXPECT_EQ(TheKeyState().handwheelInput.axis, 0);
    EXPECT_EQ(TheKeyState().handwheelInput.previousAxis, 3);
}

// The two lists must have the same length, because the test reads speeds[i] for each report.
struct SpeedCase {
    const char* name;
    std::vector<std::pair<int, int>> reports;  // (ms after the previous report, wheel delta)
    std::vector<int32_t> speeds;               // wheelSpeed after each report
};

// Until a real estimate is possible the speed is 0 or just the sign of the turn, as in 0, 1, 1,
// 75. A zero delta ends the movement only after more than 90 ms: at 90 the 75 stays, at 91 it
// drops to 0 and the next count starts again at 1. Estimates are capped at 500.
const SpeedCase kSpeedCases[] = {
    {"+1 every 20 ms", {{20, 1}, {20, 1}, {20, 1}, {20, 1}}, {0, 1, 1, 75}},
    {"-1 every 20 ms", {{20, -1}, {20, -1}, {20, -1}, {20, -1}}, {0, -1, -1, -75}},
    {"one report of 3 is not timed", {{20, 0}, {20, 3}}, {0, 0}},
    {"stopped wheel resets", {{20, 1}, {20, 1}, {20, 1}, {20, 1}, {91, 0}, {20, 1}}, {0, 1, 1, 75, 0, 1}},
    {"delta 0 within 90 ms keeps the window", {{20, 1}, {20, 1}, {20, 1}, {20, 1}, {90, 0}}, {0, 1, 1, 75, 75}},
    {"fast wheel is limited", {{5, 10}, {5, 10}, {5, 10}}, {0, 0, 500}},
    {"intervals below 5 ms count as 5", {{1, 4}, {1, 4}, {1, 4}}, {0, 0, 500}},
    {"slow steady turn", {{100, 2}, {100, 2}, {100, 2}}, {0, 1, 40}},
};

TEST_F(HandwheelDecoderTest, SpeedEstimator)
{
    for (const SpeedCase& c : kSpeedCases) {
        SetUp();
        decoder.Reset();
        for (size_t i = 0; i < c.reports.size(); ++i) {
            now += c.reports[i].first;
            // The casts turn -1 into the byte 0xFF. A delta of 127 cannot be used in a case,
            // because 0x7F as the first byte marks a key report.
            Send(HANDWHEEL_OWN, {uint8_t(int8_t(c.reports[i].second)), 0, 0}, now);
            EXPECT_EQ(TheKeyState().handwheelInput.wheelSpeed, c.speeds[i]) << c.name << ", report " << i;
        }
    }
}

TEST_F(HandwheelDecoderTest, EveryXhcReportFeedsTheEstimator)
{
    // The same +1 every 20 ms as in the first speed case, now in the HB04 layout, must end at the
    // same 75.
    for (int i = 0; i < 4; ++i)
        Send(HANDWHEEL_HB04, {0, 0, 17, 1, 0, 0}, now += 20);
    EXPECT_EQ(TheKeyState().handwheelInput.wheelSpeed, 75);
    EXPECT_EQ(TheKeyState().handwheelInput.wheelCount[0], 4);
}

TEST(HandwheelIds, EnumerationTable)
{
    struct Case {
        int32_t type;
        uint16_t vid, pid;
        // The rows sit on the edges: 0xEB00 and 0xEBFF are the ends of the PHB04B range and 0xEC00
        // lies just outside. Types 0 and 4 fit nothing, even with ids that suit another type.
        bool fits;
    } cases[] = {
        {1, 0x04D8, 0x0666, true},  {1, 0x04D8, 0x0667, false}, {1, 0x10CE, 0x0666, false},
        {2, 0x10CE, 0xEB00, true},  {2, 0x10CE, 0xEBFF, true},  {2, 0x10CE, 0xEB70, false},
        {2, 0x10CE, 0xEC00, false}, {2, 0x10CF, 0xEB93, false}, {3, 0x10CE, 0xEB70, true},
        {3, 0x10CE, 0xEB71, false}, {0, 0x04D8, 0x0666, false}, {4, 0x10CE, 0xEB70, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandwheelIdsFit(c.type, c.vid, c.pid), c.fits) << c.type << " " << c.vid << " " << c.pid;
}

TEST(HandwheelIds, RawReportTextOfTheOwnPendant)
{
    const uint8_t bytes[] = {0x7F, 0x00, 0xA5};
    // The text is the report id and then each byte as two upper-case hex digits with a space after
    // it, so a trailing space belongs to the result and an empty report still gives the head.
    EXPECT_EQ(HandwheelRawReportText(0x04, bytes, 3), "R 04  7F 00 A5 ");
    EXPECT_EQ(HandwheelRawReportText(0xFF, bytes, 0), "R FF  ");
    EXPECT_TRUE(HandwheelShowsRawReport(0x04D8, 0x0666));
    EXPECT_FALSE(HandwheelShowsRawReport(0x10CE, 0xEB70));
}

} // namespace

namespace {

// A plain test without the fixture, so it sets the presence flag itself and has to leave the
// global record empty at the end.
TEST(HandwheelRunCounters, FinishedSequenceDropsWaitingEventsAndCounts)
{
    TheKeyState().handwheelPresent = true;
    HandwheelBlock& h = TheKeyState().handwheelInput;
    h = HandwheelBlock{};
    h.startEvent = h.stopEvent = h.homingEvent = h.gotoZeroEvent = h.zeroAllEvent = h.zeroAxisEvent = true;
    h.spindleEvent = h.spindleOverrideReset = h.coolantEvent = h.probeEvent = true;
    h.zeroZEvent = h.feedOverrideReset = h.jobEvent = true;
    h.wheelCount[0] = 3;
    h.feedOverrideSteps = -2;
    h.spindleOverrideSteps = 4;
    h.mode = 1;
    h.step = 2;
    h.axis = 3;
    ClearRunCounters(false);
    // Z zeroing, feed reset and the job event survive the end of a sequence, and so do the
    // selector positions. The counters go to 0, so wheel steps made during the run are not carried
    // over.
    EXPECT_EQ(Describe(h), "zeroZ feedReset mode=1 step=2 axis=3 wheel=0 feed=0 spin=0");
    EXPECT_TRUE(h.jobEvent);
    EXPECT_EQ(h.previousStep, 0);
    // Only the call with true takes the current selectors over as the previous ones; after false,
    // previousStep was still 0 although step was 2.
    ClearRunCounters(true);
    EXPECT_EQ(h.previousMode, 1);
    EXPECT_EQ(h.previousStep, 2);
    EXPECT_EQ(h.previousAxis, 3);

    TheKeyState().handwheelPresent = false;
    h.startEvent = true;
    h.wheelCount[0] = 1;
    ClearRunCounters(true);
    EXPECT_TRUE(h.startEvent) << "nothing without a handwheel";
    EXPECT_EQ(h.wheelCount[0], 1);
    h = HandwheelBlock{};
}

} // namespace
