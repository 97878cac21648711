#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/OpenGl.h"

namespace {

// A recording with what cuts a list into buffers awkwardly: long strips,
// polygons longer than a buffer, colour changes, strips of one vertex,
// vertices outside any primitive and a list that ends inside a strip.
GlCmdList AwkwardRecording()
{
    GlCmdList l;
    float k = 0;
    auto vertex = [&] { l.push_back({GLC_VERTEX, k, -k, k * 0.5f, 0}), k += 1; };
    l.push_back({GLC_COLOR, 1, 0, 0, 1});
    vertex();  // outside any primitive
    l.push_back({GLC_LINE_STRIP, 2, 0, 0, 0});
    for (int i = 0; i < 40; ++i) {
        vertex();
        if (i % 9 == 0)
            l.push_back({GLC_COLOR, 0, float(i) / 40, 1, 0.5f});
    }
    l.push_back({GLC_END, 0, 0, 0, 0});
    l.push_back({GLC_POLYGON, 0, 0, 0, 0});
    for (int i = 0; i < 25; ++i)
        vertex();
    l.push_back({GLC_END, 0, 0, 0, 0});
    for (int s = 0; s < 6; ++s) {
        l.push_back({GLC_LINE_STRIP, 1, 0, 0, 0});
        for (int i = 0; i <= s; ++i)
            vertex();
        l.push_back({GLC_END, 0, 0, 0, 0});
    }
    l.push_back({GLC_LINE_STRIP, 1, 0, 0, 0});
    for (int i = 0; i < 30; ++i)
        vertex();
    return l;
}

struct ReadChunk {
    std::vector<GlBufferVertex> vertices;
    std::vector<GlBufferRun> runs;
};

bool SameChunk(const ReadChunk& a, const ReadChunk& b)
{
    if (a.vertices.size() != b.vertices.size() || a.runs.size() != b.runs.size())
        return false;
    if (!a.vertices.empty() &&
        std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(GlBufferVertex)) != 0)
        return false;
    for (size_t i = 0; i < a.runs.size(); ++i) {
        const GlBufferRun &x = a.runs[i], &y = b.runs[i];
        if (x.first != y.first || x.count != y.count || x.width != y.width || x.polygon != y.polygon)
            return false;
    }
    return true;
}

// The list read as the uploader reads it into its own storage: each buffer's
// vertices from where the one before ended, moved on to the next `align`.
std::vector<ReadChunk> ReadIntoOneStore(const GlCmdList& l, size_t piece, size_t align, bool& overflowed)
{
    std::vector<GlBufferVertex> store(GlListReader::MostVertices(l, piece, align));
    std::vector<ReadChunk> out;
    GlListReader reader;
    size_t at = 0;
    overflowed = false;
    for (bool end = false; !end;) {
        GlBufferChunk chunk;
        if (at > store.size()) {
            overflowed = true;
            break;
        }
        GlVertexSpan span(store.data() + at, store.size() - at);
        end = reader.Next(l, piece, span, chunk);
        overflowed = overflowed || span.Overflowed();
        if (span.empty() || overflowed)
            continue;
        out.push_back({{span.data(), span.data() + span.size()}, chunk.runs});
        at = (at + span.size() + align - 1) / align * align;
    }
    return out;
}

std::vector<ReadChunk> ReadIntoStaging(const GlCmdList& l, size_t piece)
{
    std::vector<ReadChunk> out;
    std::vector<GlBufferVertex> staged;
    GlListReader reader;
    for (bool end = false; !end;) {
        GlBufferChunk chunk;
        end = reader.Next(l, piece, staged, chunk);
        if (!staged.empty())
            out.push_back({staged, chunk.runs});
    }
    return out;
}

// Read straight into the storage the buffers keep, a list gives the buffers
// what staging and copying gave them, and the storage sized for the list
// beforehand always has room, whatever the buffer size and the gap between
// buffers.
TEST(GlListReader, AListReadIntoItsStoreFitsAndGivesWhatStagingGave)
{
    const GlCmdList awkward = AwkwardRecording();
    GlCmdList longStrip;
    longStrip.push_back({GLC_LINE_STRIP, 1, 0, 0, 0});
    for (int i = 0; i < 5000; ++i)
        longStrip.push_back({GLC_VERTEX, float(i), 0, 0, 0});
    longStrip.push_back({GLC_END, 0, 0, 0, 0});
    const GlCmdList empty;
    const struct {
        const char* name;
        const GlCmdList& list;
    } lists[] = {{"awkward", awkward}, {"long strip", longStrip}, {"empty", empty}};
    for (const auto& c : lists)
        for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), size_t(16384)})
            for (size_t align : {size_t(1), size_t(256)}) {
                SCOPED_TRACE(std::string(c.name) + ", piece " + std::to_string(piece) + ", align " +
                             std::to_string(align));
                bool overflowed = false;
                const std::vector<ReadChunk> stored = ReadIntoOneStore(c.list, piece, align, overflowed);
                EXPECT_FALSE(overflowed);
                const std::vector<ReadChunk> staged = ReadIntoStaging(c.list, piece);
                ASSERT_EQ(stored.size(), staged.size());
                for (size_t i = 0; i < stored.size(); ++i)
                    EXPECT_TRUE(SameChunk(stored[i], staged[i])) << "buffer " << i;
            }
}

} // namespace
