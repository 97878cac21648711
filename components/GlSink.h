// What the preview builders draw into: 62 job display lists of line strips,
// polygons, vertices and colours. The OpenGL wrapper is one such sink; the
// recorder keeps the primitives as data, so the builders run and are checked
// without any rendering context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int JOB_LIST_COUNT = 62;

enum GlCmdOp : uint8_t {
    GLC_LINE_STRIP,  // a = line width
    GLC_POLYGON,
    GLC_END,
    GLC_VERTEX,      // a, b, c = x, y, z
    GLC_COLOR,       // a, b, c, d = red, green, blue, alpha
};

struct GlCmd {
    GlCmdOp op;
    float a, b, c, d;
};

// Storage of the recorded lists. Large lists take whole 2 MB pages where the
// system gives them: a list of a million vertices otherwise takes thousands of
// page faults as it is first written, which cost more than recording it.
void* AllocateGlListStorage(size_t bytes);
void FreeGlListStorage(void* p, size_t bytes);

template <class T>
struct GlListAllocator {
    using value_type = T;
    GlListAllocator() = default;
    template <class U>
    GlListAllocator(const GlListAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateGlListStorage(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { FreeGlListStorage(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const GlListAllocator<U>&) const { return true; }
};

using GlCmdList = std::vector<GlCmd, GlListAllocator<GlCmd>>;

class TGlSink {
public:
    virtual ~TGlSink() = default;
    virtual void DeleteLists() = 0;
    virtual void GenLists() = 0;
    virtual void NewList(int n) = 0;
    virtual void EndList(int n) = 0;
    virtual void BeginLineStrip() = 0;
    virtual void BeginPolygon() = 0;
    virtual void EndPrimitive() = 0;
    virtual void Vertex(float x, float y, float z) = 0;
    virtual void Color(float r, float g, float b, float a) = 0;
    // The open list will receive about `commands` primitives, vertices and
    // colours: a sink that keeps them can size its storage once.
    virtual void ReserveList(size_t commands) {}
};

class GlListPrefault;

// Keeps every list as a sequence of commands. A list that was never started
// stays empty; NewList on an open list closes it first.
class TGlRecorder : public TGlSink {
public:
    TGlRecorder();
    ~TGlRecorder() override;
    TGlRecorder(const TGlRecorder&) = delete;
    TGlRecorder& operator=(const TGlRecorder&) = delete;
    void DeleteLists() override;
    void GenLists() override;
    void NewList(int n) override;
    void EndList(int n) override;
    void BeginLineStrip() override;
    void BeginPolygon() override;
    void EndPrimitive() override;
    void Vertex(float x, float y, float z) override;
    void Color(float r, float g, float b, float a) override;
    // Sized once from the job, so a large list never grows by copying itself.
    // The pages of a large list's storage are brought into memory by threads
    // of their own a little ahead of the recording, while the list is open.
    void ReserveList(size_t commands) override;

    // Takes every list of `from` (recorded elsewhere, a worker's build) in
    // place of this one's, as if they had been recorded here; `from` is left
    // with this one's old lists.
    void AdoptLists(TGlRecorder& from);

    void SetLineWidth(int w) { m_lineWidth = w; }
    int LineWidth() const { return m_lineWidth; }
    bool ListsAllocated() const { return m_allocated; }
    const GlCmdList& List(int n) const;
    // Vertices of list n (all primitives, in order).
    size_t VertexCount(int n) const;
    uint64_t TotalCommands() const;
    // Counts every change of the recordings: a view that draws only when
    // something changed compares it with the count its last frame saw.
    uint64_t Changes() const { return m_changes; }

protected:
    // Called when list n has been completed (EndList).
    virtual void ListCompleted(int n) {}
    // Called before any list's recording is cleared, replaced or begun again,
    // so that a reader of the recordings elsewhere can let go of them first.
    virtual void BeforeListsChange() {}
    GlCmdList m_lists[JOB_LIST_COUNT];
    int m_open = -1;

private:
    void Push(const GlCmd& c);
    void PrefaultReached(const GlCmdList& l);
    void StopPrefault();
    std::unique_ptr<GlListPrefault> m_prefault;  // the open list's, while it is filled
    size_t m_prefaultNext = 0;                   // commands at which it hears next how far the list came

protected:
    int m_lineWidth = 1;
    bool m_allocated = false;
    uint32_t m_generation = 0;  // counts GenLists, so a holder of compiled lists sees a rebuild
    uint64_t m_changes = 0;
};
