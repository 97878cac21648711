/*
 * Runs an engine for the tests and talks to it through the dx_comm byte channel. The harness
 * writes a parameter file into a temporary folder, sets folder and clock, then opens the engine.
 * On a driven clock, time passes in PassEngineTime on the calling thread, which runs the
 * registered simulations and then advances the clock, so waiting for a reply is what makes the
 * engine work. On real time the same functions sleep and poll. Clock, folder and simulation list
 * belong to the whole process, so harnesses must not overlap.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineParams.h"
#include "EngineTimer.h"
#include "StepRing.h"

namespace {

void WriteParameterFile(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    // The engine refuses parameter files shorter than 1,799 bytes.
    while (text.size() < 1900)
        text += "* padding of a short test parameter file ------------------------------\n";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

} // namespace

namespace {

// Held while the simulation steps run, and std::mutex is not recursive, so a step must not create
// or destroy an EngineSimulation.
std::mutex g_SimulationsLock;
// Points at the m_step members of living simulations and owns nothing. The addresses hold because
// the class cannot be copied and its destructor takes the entry out.
std::vector<std::function<void()>*> g_SimulationSteps;

} // namespace

// The clock in force now decides how the simulation runs for its whole life, so the harness must
// be created first. On a driven clock the first step runs at once, which sets the inputs before
// the next cycle.
EngineSimulation::EngineSimulation(std::function<void()> step) : m_step(std::move(step))
{
    if (EngineClockDriven()) {
        std::lock_guard lock(g_SimulationsLock);
        g_SimulationSteps.push_back(&m_step);
        m_step();
        return;
    }
    // Started in the body because m_stop and m_lock are declared after m_thread and would not be
    // constructed yet in the initializer list.
    m_thread = std::thread([this] {
        for (;;) {
            {
                // Guards the stop flag only. The step runs outside this lock and must do its own
                // locking against the engine.
                std::lock_guard lock(m_lock);
                if (m_stop)
                    return;
            }
            m_step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
}

EngineSimulation::~EngineSimulation()
{
    if (m_thread.joinable()) {
        {
            // Released before the join; otherwise the thread would wait for this lock while the
            // destructor waits for the thread.
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_thread.join();
        return;
    }
    std::lock_guard lock(g_SimulationsLock);
    std::erase(g_SimulationSteps, &m_step);
}

void StepEngine()
{
    if (!EngineClockDriven()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    PassEngineTime(ENGINE_TICK_MS);
}

void PassEngineTime(int ms)
{
    if (!EngineClockDriven()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // The machine is simulated at least once a cycle, before the cycle reads it.
    while (ms > 0) {
        // With a 10 ms tick, 25 ms pass as 10, 10 and 5. Zero or a negative time does nothing.
        const int step = std::min(ms, ENGINE_TICK_MS);
        {
            std::lock_guard lock(g_SimulationsLock);
            for (auto* simulation : g_SimulationSteps)
                (*simulation)();
        }
        AdvanceEngineClock(step);
        ms -= step;
    }
}

EngineHarness::EngineHarness(const std::vector<std::string>& parameterLines, EngineClockKind clock)
{
    // EXPECT, because an ASSERT macro returns from its function and cannot be used in a
    // constructor.
    EXPECT_TRUE(m_dir.isValid());
    WriteParameterFile(File("DRALBEX.SYS"), parameterLines);
    // Parameters live on between tests, so they go back to their defaults before the engine is
    // opened with the new file.
    RestoreEngineParamDefaults();
    EngineSetHostClosing(false);
    SetEngineWorkDir(Dir());
    const bool driven = clock == EngineClockKind::Driven;
    if (EngineClockDriven() != driven) {
        dx_comm_close();   // the clock is changed on a closed engine
        SetEngineClockDriven(driven);
    }
    dx_comm_open();
}

EngineHarness::~EngineHarness()
{
    // Closed while its folder is still set and still exists; m_dir is removed after this body has
    // run.
    dx_comm_close();
    SetEngineClockDriven(false);
    SetEngineWorkDir("");
}

std::string EngineHarness::Dir() const { return m_dir.path().toStdString(); }
std::string EngineHarness::File(const std::string& name) const { return Dir() + "/" + name; }

void EngineHarness::Send(const std::string& bytes)
{
    // Sent byte by byte, so a zero byte in the string does not end it.
    for (char c : bytes)
        dx_comm_putc(c);
}

// Returns at most `count` bytes and leaves later ones in the channel; a count of 0 returns at once
// without running a cycle.
std::string EngineHarness::Receive(size_t count, int timeoutMs)
{
    std::string got;
    if (EngineClockDriven()) {
        for (int cycle = 0;; ++cycle) {
            while (got.size() < count && dx_comm_avail())
                got += dx_comm_getc();
            // Tested after the channel has been read, so bytes from the last cycle still count.
            // 2000 ms at a 10 ms tick allow 200 cycles.
            if (got.size() >= count || cycle >= timeoutMs / ENGINE_TICK_MS)
                return got;
            StepEngine();
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        if (dx_comm_avail())
            got += dx_comm_getc();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

std::string CollectReplies(int ms, int (*avail)(), char (*getc)())
{
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (avail())
            got += getc();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Picks up what arrived during the last sleep.
    while (avail())
        got += getc();
    return got;
}

std::string EngineHarness::ReceiveFor(int ms) { return ReceiveFromEngine(ms); }

std::string ReceiveFromEngine(int ms)
{
    if (!EngineClockDriven())
        return CollectReplies(ms, dx_comm_avail, dx_comm_getc);
    std::string got;
    for (int passed = 0; passed < ms; passed += ENGINE_TICK_MS) {
        while (dx_comm_avail())
            got += dx_comm_getc();
        PassEngineTime(std::min(ENGINE_TICK_MS, ms - passed));
    }
    while (dx_comm_avail())
        got += dx_comm_getc();
    return got;
}

void EngineHarness::SetPin(int pin, bool on) { SetSimInputPin(pin, on ? 1 : 0); }

std::string Printable(const std::string& bytes)
{
    // Unsigned, so that a byte above 127 prints as <200> and not as a negative number; byte 6
    // prints as <6>.
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 13)
            out += "<CR>";
        else if (c < 32 || c > 126)
            out += "<" + std::to_string(c) + ">";
        else
            out += static_cast<char>(c);
    }
    return out;
}

void RunConversation(EngineHarness& engine, const std::vector<Exchange>& exchanges, int quietMs)
{
    for (size_t i = 0; i < exchanges.size(); ++i) {
        const Exchange& e = exchanges[i];
        engine.Send(e.send);
        // Takes as many bytes as expected, then the quiet time collects any surplus. If CR is
        // expected and *012 CR comes, this call gets the star, the next one the rest, and the
        // failure shows the whole reply.
        std::string got = engine.Receive(e.expect.size());
        got += engine.ReceiveFor(quietMs);
        EXPECT_EQ(Printable(got), Printable(e.expect))
            << "exchange " << i << ", sent " << Printable(e.send);
    }
}

// A missing file gives an empty string, just as an empty file does.
std::string ReadWholeFileText(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}
