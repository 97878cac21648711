// A machine at rest in setup mode answers a line as soon as its CR arrives,
// in the order a cycle would answer the lines waiting; a moving machine or
// another mode keeps its lines for the cycle.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Engine.h"
#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineHarness.h"

namespace {

// The engine's clock is driven, so nothing but the written line can make an
// answer appear; the pass is switched on as a real timer has it.
struct BetweenCycles {
    explicit BetweenCycles(int mode) { ProcessEngine().SetEngineAnswersBetweenCycles(mode); }
    ~BetweenCycles() { ProcessEngine().SetEngineAnswersBetweenCycles(-1); }
};

std::string Waiting()
{
    std::string got;
    while (dx_comm_avail())
        got += dx_comm_getc();
    return got;
}

// A fresh engine whose first cycles have run (replies are queued from then on).
void Settle(EngineHarness& engine)
{
    engine.ReceiveFor(50);
    Waiting();
}

} // namespace

TEST(AnswerBetweenCycles, AtRestInSetupModeALineIsAnsweredWithoutACycle)
{
    EngineHarness engine;
    Settle(engine);
    BetweenCycles on(1);
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"@M\r", "@M00\r"},
        {"@H\r", "@H50\r"},
        {"&ZX\r", "&ZX,"},
        {"&C38\r", "&C38,"},
    };
    for (const auto& c : cases) {
        engine.Send(c.line);
        EXPECT_EQ(Waiting().rfind(c.answer, 0), 0u) << c.line;
    }
}

TEST(AnswerBetweenCycles, LinesWaitingTogetherKeepTheCyclesOrder)
{
    // What one cycle answers to an ordinary line followed by two '@' lines.
    std::string byCycle;
    {
        EngineHarness engine;
        Settle(engine);
        BetweenCycles off(0);
        engine.Send("&ZX\r@M\r@H\r");
        EXPECT_EQ(Waiting(), "");
        byCycle = engine.ReceiveFor(20);
    }
    ASSERT_EQ(byCycle.find("@M00\r@H50\r&ZX,"), 0u) << byCycle;

    // The same lines, written while a cycle holds the engine, are answered in
    // the same order once the next line's CR finds it free.
    EngineHarness engine;
    Settle(engine);
    BetweenCycles on(1);
    {
        std::lock_guard cycle(EngineCycleLock());
        std::thread writer([&] { engine.Send("&ZX\r@M\r"); });
        writer.join();
    }
    EXPECT_EQ(Waiting(), "");
    engine.Send("@H\r");
    EXPECT_EQ(Waiting(), byCycle);
}

TEST(AnswerBetweenCycles, OtherModesWaitForTheCycle)
{
    EngineHarness engine;
    Settle(engine);
    BetweenCycles on(1);
    engine.Send("@M1\r");
    EXPECT_EQ(Waiting(), "\r");
    engine.Send("@M\r");
    EXPECT_EQ(Waiting(), "");
    EXPECT_EQ(engine.ReceiveFor(20), "@M01\r");
}

TEST(AnswerBetweenCycles, ADrivenClockKeepsItsCyclesUnlessAsked)
{
    EngineHarness engine;
    Settle(engine);
    engine.Send("@M\r");
    EXPECT_EQ(Waiting(), "");
    EXPECT_EQ(engine.ReceiveFor(20), "@M00\r");
}
