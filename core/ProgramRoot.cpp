#include "ProgramRoot.h"

#include <cstdio>
#include <cstdlib>

namespace {
// The installed root: set by the program's start or a test before the parts are
// used, read from every thread that asks for a part.
std::atomic<ProgramRoot*> s_current{nullptr};
std::atomic<std::size_t> s_slots{0};
}  // namespace

ProgramRoot::ProgramRoot() = default;

ProgramRoot::~ProgramRoot() { DestroyParts(); }

void ProgramRoot::DestroyParts()
{
    // Later parts may use earlier ones while they go, as function-local objects
    // did; one made while another goes goes too.
    for (;;) {
        Made last;
        {
            std::lock_guard guard(m_lock);
            if (m_made.empty())
                return;
            last = m_made.back();
            m_made.pop_back();
            m_slots[last.slot].store(nullptr, std::memory_order_release);
        }
        last.destroy(last.part);
    }
}

std::size_t ProgramRoot::NextSlot()
{
    const std::size_t slot = s_slots.fetch_add(1);
    if (slot >= kMaxParts) {
        std::fprintf(stderr, "korvant: more than %zu program parts\n", kMaxParts);
        std::abort();
    }
    return slot;
}

void* ProgramRoot::Make(std::size_t slot, Maker make, Deleter destroy)
{
    std::lock_guard guard(m_lock);
    if (void* made = m_slots[slot].load(std::memory_order_acquire))
        return made;
    void* part = make();
    m_made.push_back({part, destroy, slot});
    m_slots[slot].store(part, std::memory_order_release);
    return part;
}

ProgramRoot& ProgramRoot::Current()
{
    if (ProgramRoot* root = s_current.load(std::memory_order_acquire))
        return *root;
    // Goes at exit (or when a library that holds it is unloaded), as the
    // function-local owners of a tool without a root of its own did.
    static ProgramRoot process;
    return process;
}

ProgramRoot* ProgramRoot::Install(ProgramRoot* root)
{
    return s_current.exchange(root, std::memory_order_acq_rel);
}
