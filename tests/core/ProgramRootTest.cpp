// The root that owns the program's parts: one part of each kind per root, made
// on first use, gone with its root in the reverse order of making, and a root
// of a test's own that leaves the one before it as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRoot.h"


namespace {

struct Counter {
    int value = 0;
};

std::vector<std::string>* g_Gone = nullptr;

struct First {
    ~First()
    {
        if (g_Gone)
            g_Gone->push_back("first");
    }
};
struct Second {
    // A part may use another while it is made and while it goes.
    Second() { ProgramRoot::Current().Part<First>(); }
    ~Second()
    {
        if (g_Gone)
            g_Gone->push_back("second");
    }
};

// Notes which root was the current one while it went.
ProgramRoot* g_CurrentWhileGoing = nullptr;
struct Teller {
    ~Teller() { g_CurrentWhileGoing = &ProgramRoot::Current(); }
};

struct Slow {
    Slow()
    {
        ++made;
        std::this_thread::yield();
    }
    static inline std::atomic<int> made{0};
};

TEST(ProgramRoot, EachRootHoldsItsOwnPartOfEachKind)
{
    ProgramRoot& outer = ProgramRoot::Current();
    outer.Part<Counter>().value = 7;
    EXPECT_EQ(&outer.Part<Counter>(), &ProgramRoot::Current().Part<Counter>());
    {
        ScopedProgramRoot fresh;
        EXPECT_EQ(&ProgramRoot::Current(), &fresh.Root());
        EXPECT_EQ(ProgramRoot::Current().Part<Counter>().value, 0) << "a fresh root starts from the defaults";
        ProgramRoot::Current().Part<Counter>().value = 3;
    }
    EXPECT_EQ(&ProgramRoot::Current(), &outer);
    EXPECT_EQ(ProgramRoot::Current().Part<Counter>().value, 7) << "the test's root left the program's alone";
}

TEST(ProgramRoot, PartsGoInTheReverseOrderOfTheirMaking)
{
    std::vector<std::string> gone;
    g_Gone = &gone;
    {
        ScopedProgramRoot scoped;
        ProgramRoot& root = scoped.Root();
        root.Part<Second>();  // makes First first, from Second's constructor
        EXPECT_EQ(&ProgramRoot::Current().Part<First>(), &root.Part<First>());
    }
    g_Gone = nullptr;
    EXPECT_EQ(gone, (std::vector<std::string>{"second", "first"}));
}

TEST(ProgramRoot, APartGoesWhileItsOwnRootIsTheCurrentOne)
{
    ProgramRoot* scopedRoot = nullptr;
    {
        ScopedProgramRoot scoped;
        scopedRoot = &scoped.Root();
        ProgramRoot::Current().Part<Teller>();
    }
    EXPECT_EQ(g_CurrentWhileGoing, scopedRoot) << "a part that asks for another while it goes reached another root";
    EXPECT_NE(&ProgramRoot::Current(), scopedRoot);
}

TEST(ProgramRoot, ThreadsAskingAtOnceGetOnePart)
{
    ScopedProgramRoot root;
    Slow::made = 0;
    std::vector<std::thread> threads;
    std::vector<Slow*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = &ProgramRoot::Current().Part<Slow>(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(Slow::made, 1);
    for (Slow* s : seen)
        EXPECT_EQ(s, seen[0]);
}

}  // namespace
