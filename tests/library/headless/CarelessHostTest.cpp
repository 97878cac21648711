// The engine library under a host that does not wait for it: a burst of
// immediate queries written at once, and open, close and writes from several
// threads at the same time (the latter is what the thread sanitizer build
// watches).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DralbexHost.h"
#include "TestHome.h"

namespace {

// The answer lines (without their CR) that arrive until `lines` are complete
// or the time is up; single-byte events are left out.
std::vector<std::string> AnswerLines(Library& lib, size_t lines, std::chrono::seconds limit)
{
    std::vector<std::string> got;
    std::string line;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (got.size() < lines && std::chrono::steady_clock::now() < until) {
        while (lib.avail() > 0) {
            const char c = lib.getc();
            if (c == '\r') {
                got.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return got;
}

} // namespace

TEST(CarelessHost, HundredImmediateQueriesAtOnceAreEachAnsweredOrRefusedWhole)
{
    TestHome home;
    Library lib;
    ASSERT_TRUE(lib.Ready()) << dlerror();
    ASSERT_TRUE(lib.open());
    std::string burst;
    for (int i = 0; i < 100; ++i)
        burst += "@M\r";
    lib.puts(burst.c_str());
    const std::vector<std::string> answers = AnswerLines(lib, 100, std::chrono::seconds(20));
    ASSERT_EQ(answers.size(), 100u) << "every query answered, none lost without a word";
    // Each line is answered whole or refused whole. The ring's room is taken by
    // whole lines, so at least as many as it holds are answered; on a busy
    // machine the engine's tick may empty part of the ring while the host is
    // still writing, and a line after a refusal then finds room again.
    int answered = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (answers[i] == "@M00")
            ++answered;
        else
            EXPECT_EQ(answers[i], "*022") << "answer " << i;
    }
    EXPECT_GE(answered, 85) << "the ring holds 85 such lines";
    // Nothing was joined into "@@" (which sets the machine referenced): path
    // mode stays refused until the machine is homed.
    EXPECT_EQ(lib.Ask("@M2\r"), "*041\r");
    EXPECT_EQ(lib.Ask("@+\r"), "@+p0o0s0g-\r");
    ASSERT_TRUE(lib.close());
}

TEST(CarelessHost, OpenCloseAndWritesFromSeveralThreads)
{
    // Restarts ("#X") hold the engine's tick long enough for the writers' timer
    // watchdog to take over the tick while other threads close and open.
    TestHome home;
    Library lib;
    ASSERT_TRUE(lib.Ready()) << dlerror();
    ASSERT_TRUE(lib.open());
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (const char* line : {"#X\r", "@X\r", "@M\r"}) {
        threads.emplace_back([&lib, &stop, line] {
            while (!stop.load()) {
                lib.puts(line);
                while (lib.avail() > 0)
                    lib.getc();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&lib, t] {
            for (int round = 0; round < 4; ++round) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150 + 70 * t));
                lib.close();
                lib.open();
            }
        });
    }
    for (size_t i = 3; i < threads.size(); ++i)
        threads[i].join();
    stop.store(true);
    for (size_t i = 0; i < 3; ++i)
        threads[i].join();
    // One open after all that: a working engine.
    lib.close();
    ASSERT_TRUE(lib.open());
    while (lib.avail() > 0)
        lib.getc();
    EXPECT_EQ(lib.Ask("@M\r"), "@M00\r");
    ASSERT_TRUE(lib.close());
}
