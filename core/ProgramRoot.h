// The program's parts, built at one root.
//
// Each owner of what used to be program-wide state is a part of a root: the
// program's start (app/main.cpp), korvant-jobinfo and each test main build one
// and install it, and every accessor (`TheJobRun()`, `LinkSession()`, …) asks the
// installed root for its part. A part is made on first use, from its default
// constructor, and lives as long as its root; the parts of a root go in the
// reverse order of their making. A test that needs fresh state builds a fresh
// root (ScopedProgramRoot) instead of resetting owners one by one, and two roots
// in one process hold two separate sets of parts.
//
// Asking is cheap and safe from any thread: a part's slot is read with one
// atomic load; only its first use takes the root's lock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

class ProgramRoot {
public:
    ProgramRoot();
    ~ProgramRoot();
    // Destroys the parts, the last made first, while this root may still be the
    // current one: a part that asks for another while it goes gets its own
    // root's (made anew if it went already), not another root's.
    void DestroyParts();
    ProgramRoot(const ProgramRoot&) = delete;
    ProgramRoot& operator=(const ProgramRoot&) = delete;

    template <class T>
    T& Part()
    {
        const std::size_t slot = SlotOf<T>();
        if (void* made = m_slots[slot].load(std::memory_order_acquire))
            return *static_cast<T*>(made);
        return *static_cast<T*>(Make(slot, [] { return static_cast<void*>(new T()); },
                                     [](void* part) { delete static_cast<T*>(part); }));
    }

    // The root the accessors ask. Without one installed, a root of the process
    // that lives until exit: tools and benchmarks that build none still work.
    static ProgramRoot& Current();
    // Makes `root` the current one (nullptr: back to the process's own) and
    // gives the one it replaces.
    static ProgramRoot* Install(ProgramRoot* root);

    static constexpr std::size_t kMaxParts = 512;

private:
    using Maker = void* (*)();
    using Deleter = void (*)(void*);
    void* Make(std::size_t slot, Maker make, Deleter destroy);
    static std::size_t NextSlot();

    template <class T>
    static std::size_t SlotOf()
    {
        static const std::size_t slot = NextSlot();
        return slot;
    }

    std::array<std::atomic<void*>, kMaxParts> m_slots{};
    struct Made {
        void* part = nullptr;
        Deleter destroy = nullptr;
        std::size_t slot = 0;
    };
    std::recursive_mutex m_lock;  // a part's constructor may ask for another part
    std::vector<Made> m_made;
};

// Builds a root and makes it the current one for its lifetime; the one it
// replaced is current again afterwards.
class ScopedProgramRoot {
public:
    ScopedProgramRoot() : m_previous(ProgramRoot::Install(&m_root)) {}
    ~ScopedProgramRoot()
    {
        m_root.DestroyParts();
        ProgramRoot::Install(m_previous);
    }
    ScopedProgramRoot(const ScopedProgramRoot&) = delete;
    ScopedProgramRoot& operator=(const ScopedProgramRoot&) = delete;
    ProgramRoot& Root() { return m_root; }

private:
    ProgramRoot m_root;
    ProgramRoot* m_previous;
};
