// Two engines in one process, each with its own folder, parameters, clock,
// channel and machine: a job on one moves only its own axes and is answered only
// on its own channel, while the other runs a different job at the same time.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Engine.h"
#include "EngineHarness.h"

namespace {

class OwnEngine {
public:
    explicit OwnEngine(const std::vector<std::string>& parameterLines)
    {
        EXPECT_TRUE(m_dir.isValid());
        std::string text;
        for (const std::string& l : parameterLines)
            text += l + "\n";
        // The engine refuses parameter files shorter than 1,799 bytes.
        while (text.size() < 1900)
            text += "* padding of a short test parameter file ------------------------------\n";
        const std::string dir = m_dir.path().toStdString();
        if (FILE* f = std::fopen((dir + "/DRALBEX.SYS").c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        m_engine.SetEngineWorkDir(dir);
        EXPECT_TRUE(m_engine.SetEngineClockDriven(true));
        m_engine.CommOpen();
    }
    ~OwnEngine() { m_engine.CommClose(); }

    void Send(const std::string& bytes) { m_engine.CommPuts(bytes.c_str()); }
    // One 10 ms cycle of this engine's own clock; the reply bytes it gave so far.
    void Cycle()
    {
        m_engine.AdvanceEngineClock(ENGINE_TICK_MS);
        while (m_engine.CommAvail())
            m_replies += m_engine.CommGetc();
    }
    // Cycles until `count` reply bytes have come or `ms` of this engine's time
    // pass (and `quietMs` more, for bytes that must not come); all of them.
    std::string Await(size_t count, int ms = 3000, int quietMs = 100)
    {
        for (int passed = 0; m_replies.size() < count && passed < ms; passed += ENGINE_TICK_MS)
            Cycle();
        for (int passed = 0; passed < quietMs; passed += ENGINE_TICK_MS)
            Cycle();
        return Take();
    }
    std::string Take() { return Printable(std::exchange(m_replies, {})); }
    Engine& Core() { return m_engine; }

private:
    QTemporaryDir m_dir;
    Engine m_engine;
    std::string m_replies;
};

struct Job {
    std::vector<std::string> parameters;
    std::string move;             // point-mode line after "@M1" and "$C"
    std::string positionAnswers;  // to "@PX", "@PY", "@LX", "@LY"
    int32_t steps[2];             // where X and Y stand, in steps
};

// X converts two steps per micrometre on the first engine only, so its own
// parameter file decides what the same kind of line does.
const Job JOBS[2] = {
    {{"PS=1", "A0=200,100,0,0", "S0=50000,0"}, "$E1,x1000\r", "@PX1000<CR>@PY0<CR>@LX2000<CR>@LY0<CR>", {2000, 0}},
    {{"PS=1", "S0=50000,0"}, "$E1,y-300\r", "@PX0<CR>@PY-300<CR>@LX0<CR>@LY-300<CR>", {0, -300}},
};

const std::string STARTED = "<CR><CR><CR><1>";   // "@M1", "$C", the move, its end

// How many bytes a reply has that Printable shows so.
size_t ReplyBytes(std::string printable)
{
    for (size_t at; (at = printable.find("<CR>")) != std::string::npos;)
        printable.replace(at, 4, "\r");
    return printable.size();
}

void ExpectEndsAsItsJobSays(OwnEngine& engine, const Job& job)
{
    engine.Send("@PX\r@PY\r@LX\r@LY\r");
    EXPECT_EQ(engine.Await(ReplyBytes(job.positionAnswers)), job.positionAnswers);
    EXPECT_EQ(engine.Core().GetEngineAxisPosition(0), job.steps[0]);
    EXPECT_EQ(engine.Core().GetEngineAxisPosition(1), job.steps[1]);
    EXPECT_EQ(engine.Core().GetEngineAxisPosition(2), 0);
}

} // namespace

TEST(TwoEngines, EachRunsItsOwnJobCycleByCycle)
{
    OwnEngine first(JOBS[0].parameters);
    OwnEngine second(JOBS[1].parameters);
    first.Send("@M1\r$C\r" + JOBS[0].move);
    second.Send("@M1\r$C\r" + JOBS[1].move);
    // The two clocks advance in turn, so both moves run at the same time.
    std::string got[2];
    bool bothMoving = false;
    for (int cycle = 0; cycle < 300 && (got[0] != STARTED || got[1] != STARTED); ++cycle) {
        first.Cycle();
        second.Cycle();
        bothMoving = bothMoving || (first.Core().IsMoving() && second.Core().IsMoving());
        // Each moves its own axis only.
        ASSERT_EQ(first.Core().GetEngineAxisPosition(1), 0) << cycle;
        ASSERT_EQ(second.Core().GetEngineAxisPosition(0), 0) << cycle;
        got[0] += first.Take();
        got[1] += second.Take();
    }
    EXPECT_TRUE(bothMoving);
    EXPECT_EQ(got[0], STARTED);
    EXPECT_EQ(got[1], STARTED);
    ExpectEndsAsItsJobSays(first, JOBS[0]);
    ExpectEndsAsItsJobSays(second, JOBS[1]);
}

TEST(TwoEngines, EachDrivenFromItsOwnThread)
{
    OwnEngine first(JOBS[0].parameters);
    OwnEngine second(JOBS[1].parameters);
    std::string got[2];
    const auto run = [&](OwnEngine& engine, const Job& job, std::string& out) {
        engine.Send("@M1\r$C\r" + job.move);
        out = engine.Await(ReplyBytes(STARTED));
    };
    std::thread a(run, std::ref(first), std::cref(JOBS[0]), std::ref(got[0]));
    std::thread b(run, std::ref(second), std::cref(JOBS[1]), std::ref(got[1]));
    a.join();
    b.join();
    EXPECT_EQ(got[0], STARTED);
    EXPECT_EQ(got[1], STARTED);
    ExpectEndsAsItsJobSays(first, JOBS[0]);
    ExpectEndsAsItsJobSays(second, JOBS[1]);
}
