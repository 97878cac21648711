// Engine errors, their effect on the safety outputs, and the debug file.
#include <gtest/gtest.h>

#include <mutex>

#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineLog.h"
#include "SignalMap.h"
#include "StepRing.h"

#include <thread>

namespace {

// Call it with the cycle lock held, so that no cycle runs between switching the outputs and
// checking them.
void SwitchOn(std::initializer_list<int> outputs)
{
    for (int n : outputs)
        SetOutput(n);
}

} // namespace

TEST(EngineErrors, SafetyErrorsSwitchOutputsOffByParameterSigea)
{
    struct Case {
        const char* sigea;
        int code;
        bool output3;
        bool output242;
        bool output248;
    };
    const Case cases[] = {
        {"SIGEA=1", 40, true, true, true},     // the stop input is no safety error
        {"SIGEA=1", 14, false, false, false},
        {"SIGEA=0", 14, true, true, true},
        {"SIGEA=2", 33, false, false, true},   // 248 stays on
        {"SIGEA=1", 56, false, false, false},
    };
    for (const Case& c : cases) {
        // A new engine for each case, since SIGEA is given through the parameter file.
        EngineHarness engine({c.sigea});
        {
            // The block ends before Receive, which runs engine cycles on this same thread.
            std::lock_guard hold(EngineCycleLock());
            SwitchOn({3, 242, 243, 248});
            EXPECT_EQ(EngineError(c.code), 1);
            EXPECT_EQ(IsOutputOn(3) != 0, c.output3) << c.sigea << " " << c.code;
            EXPECT_EQ(IsOutputOn(242) != 0, c.output242) << c.sigea << " " << c.code;
            EXPECT_EQ(IsOutputOn(248) != 0, c.output248) << c.sigea << " " << c.code;
        }
        char expected[8];
        // Three digits with leading zeros: code 14 becomes *014 and CR, the five bytes that
        // Receive waits for.
        std::snprintf(expected, sizeof expected, "*%03d\r", c.code);
        EXPECT_EQ(Printable(engine.Receive(5)), Printable(expected));
    }
}

TEST(EngineErrors, TextsOfTheCodes)
{
    EXPECT_STREQ(EngineErrorText(33), "Endschalter EENDP1 angefahren");
    EXPECT_STREQ(EngineErrorText(22), "Speicher zu klein");
    EXPECT_STREQ(EngineErrorText(408), "frei");
    // A code without a text gives a null pointer, not an empty string, so callers have to test for
    // it.
    EXPECT_EQ(EngineErrorText(18), nullptr);
    EXPECT_EQ(EngineErrorText(0), nullptr);
}

TEST(EngineDebugLog, NotWrittenWithoutDebug)
{
    EngineHarness engine({"DEBUG=0"});
    RunConversation(engine, {{"@-\r", "\r"}});
    EXPECT_FALSE(EngineDebugIsOpen());
    EXPECT_EQ(ReadWholeFileText(engine.File("dralbex.deb")), "");
    // The empty text above would also come from an empty file; only the failed open shows that the
    // file was not created.
    FILE* f = std::fopen(engine.File("dralbex.deb").c_str(), "r");
    EXPECT_EQ(f, nullptr);
    if (f)
        std::fclose(f);
}

TEST(EngineDebugLog, TracesStartRepliesAndErrors)
{
    std::string log;
    {
        EngineHarness engine({"DEBUG=1", "I221=889,6,0", "SQ=1"});
        // On the driven clock no cycle has been run by the test yet, so the first one already sees
        // the pin.
        engine.SetPin(10, true);
        // The first exchange sends nothing: byte 6 must come by itself, and taking it here keeps
        // it out of the reply to the next line.
        RunConversation(engine, {{"", "\x06"}, {"@-\r", "\r"}});
        {
            std::lock_guard hold(EngineCycleLock());
            EngineError(40);
            EngineError(300);
        }
        // Two error replies of five bytes each, *040 and *300 with their CR.
        engine.Receive(10);
        // Read while the engine is still open, so the lines must have reached the file without
        // waiting for the close.
        log = ReadWholeFileText(engine.File("dralbex.deb"));
    }
    const char* expectedLines[] = {
        "DRALBEX.DEB - USB Protokoll - 1.80/63X\n",
        "---    06\n",
        "--- @- \n",
        "--- Stoppsignal erkannt \n---    *040\r\n",
        "--- Fehler 300 \n---    *300\r\n",
    };
    // Each search starts where the last found line begins, so the lines must come in this order
    // but others may lie between them. A line that is not found leaves the position alone, and the
    // rest are still checked.
    size_t at = 0;
    for (const char* line : expectedLines) {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << Printable(line) << " in order in\n" << log;
        if (found != std::string::npos)
            at = found;
    }
}

TEST(EngineDebugLog, LinesFromBothThreadsStayWhole)
{
    EngineHarness engine({"DEBUG=1", "POSSEND=2"}, EngineClockKind::RealTime);
    // Logs without taking the cycle lock, so whole lines depend on the log itself while the
    // engine's own thread is running.
    std::thread writer([] {
        for (int i = 0; i < 2000; ++i)
            EngineLogDetail("host thread line");
    });
    for (int i = 0; i < 200; ++i) {
        // Taken anew for every position, which lets the engine's cycles run in between.
        std::lock_guard hold(EngineCycleLock());
        SetEngineAxisPosition(0, i);
    }
    writer.join();
    const std::string log = ReadWholeFileText(engine.File("dralbex.deb"));
    size_t lines = 0;
    // The pattern holds the prefix and the line end, so a line broken up by another does not match
    // and the count falls below 2000.
    for (size_t p = 0; (p = log.find("---    host thread line\n", p)) != std::string::npos; ++p)
        ++lines;
    EXPECT_EQ(lines, 2000u);
}
