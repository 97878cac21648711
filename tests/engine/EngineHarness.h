// A fresh engine in a temporary working folder, driven through its byte channel:
// send lines, wait for the reply bytes, set simulated input pins.
#pragma once

#include <QTemporaryDir>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore.h"

class EngineHarness {
public:
    // Writes DRALBEX.SYS with these lines (padded with comment lines to a valid
    // length) and opens the engine.
    explicit EngineHarness(const std::vector<std::string>& parameterLines = {});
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

// Polls `condition` under the engine's cycle lock until it holds or `ms` pass.
template <typename F>
bool WaitForEngine(F condition, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard hold(EngineCycleLock());
            if (condition())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
