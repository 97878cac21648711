// A fresh engine in a temporary working folder, driven through its byte channel:
// send lines, wait for the reply bytes, set simulated input pins.
#pragma once

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore.h"
#include "EngineTimer.h"

// Which clock the engine runs on: the test's, cycle by cycle, or real time with
// its 10 ms thread (for the tests of that thread and of several host threads).
enum class EngineClockKind { Driven, RealTime };

// One cycle of the engine's time: on a driven clock the machine simulations set
// their inputs and the engine runs its next tick on this thread; on real time
// the caller waits a moment.
void StepEngine();
// Every reply byte of the engine within `ms` of its time.
std::string ReceiveFromEngine(int ms);
// Lets `ms` of the engine's time pass: cycle by cycle on a driven clock, asleep
// on real time.
void PassEngineTime(int ms);

// A simulated part of the machine (a switch that follows an axis position), run
// before every driven cycle; on real time on a thread of its own every 200 us.
class EngineSimulation {
public:
    explicit EngineSimulation(std::function<void()> step);
    ~EngineSimulation();
    EngineSimulation(const EngineSimulation&) = delete;
    EngineSimulation& operator=(const EngineSimulation&) = delete;

private:
    std::function<void()> m_step;
    std::thread m_thread;
    bool m_stop = false;
    std::mutex m_lock;
};

class EngineHarness {
public:
    // Writes DRALBEX.SYS with these lines (padded with comment lines to a valid
    // length) and opens the engine on the given clock.
    explicit EngineHarness(const std::vector<std::string>& parameterLines = {},
                           EngineClockKind clock = EngineClockKind::Driven);
    ~EngineHarness();

    std::string Dir() const;
    std::string File(const std::string& name) const;

    void Send(const std::string& bytes);
    // Waits until `count` reply bytes have arrived (or the timeout) and returns them.
    std::string Receive(size_t count, int timeoutMs = 2000);
    // Everything that arrives within `ms`.
    std::string ReceiveFor(int ms);
    void SetPin(int pin, bool on);

private:
    QTemporaryDir m_dir;
};

// One exchange of a conversation: the bytes sent and the reply bytes expected.
struct Exchange {
    std::string send;
    std::string expect;
};

// Runs the exchanges in order; after each, no further byte may follow within
// `quietMs`. Failures are reported as gtest failures naming the exchange.
void RunConversation(EngineHarness& engine, const std::vector<Exchange>& exchanges, int quietMs = 60);

// Every reply byte that arrives within `ms` through the given channel functions.
std::string CollectReplies(int ms, int (*avail)(), char (*getc)());

// Control bytes shown readably in failure messages.
std::string Printable(const std::string& bytes);

std::string ReadWholeFileText(const std::string& path);

// Tests `condition` under the engine's cycle lock after every cycle until it
// holds or `ms` of the engine's time pass.
template <typename F>
bool WaitForEngine(F condition, int ms)
{
    const auto check = [&] {
        std::lock_guard hold(EngineCycleLock());
        return static_cast<bool>(condition());
    };
    if (EngineClockDriven()) {
        for (int cycle = 0; cycle <= ms / ENGINE_TICK_MS; ++cycle) {
            if (check())
                return true;
            StepEngine();
        }
        return check();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (check())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
