#include <gtest/gtest.h>

#include <string>

#include "components/GlSink.h"

namespace {

// Every command of list n from its line strip on: vertex i at (i, -i, 0.5).
void ExpectRecordedStrip(const TGlRecorder& rec, int n, size_t vertices)
{
    const GlCmdList& l = rec.List(n);
    ASSERT_EQ(l.size(), vertices + 2);
    EXPECT_EQ(l.front().op, GLC_LINE_STRIP);
    EXPECT_EQ(l.back().op, GLC_END);
    size_t wrong = 0;
    for (size_t i = 0; i < vertices; ++i) {
        const GlCmd& c = l[i + 1];
        wrong += c.op != GLC_VERTEX || c.a != float(i) || c.b != -float(i) || c.c != 0.5f;
    }
    EXPECT_EQ(wrong, 0u);
}

// A large list has its storage's pages brought in while it is recorded; it
// keeps every command whether it stays inside the storage reserved for it or
// outgrows it, and whether it is closed, replaced or handed to another
// recorder meanwhile.
TEST(GlRecorder, LargeListsKeepEveryCommandWhileTheirStorageComesIn)
{
    enum class End { Closed, NewList, Adopted, Deleted };
    struct Case {
        size_t reserved, recorded;
        End end;
    };
    const Case cases[] = {
        {1500000, 1200000, End::Closed},
        {1000000, 1300000, End::Closed},  // outgrows its reservation
        {1000000, 1000000 - 2, End::Closed},  // fills it exactly
        {2000000, 300000, End::NewList},
        {1500000, 700000, End::Adopted},
        {2000000, 10, End::Deleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reserved) + " reserved, " + std::to_string(c.recorded) + " recorded");
        TGlRecorder rec;
        rec.GenLists();
        rec.NewList(3);
        rec.ReserveList(c.reserved);
        rec.BeginLineStrip();
        for (size_t i = 0; i < c.recorded; ++i)
            rec.Vertex(float(i), -float(i), 0.5f);
        rec.EndPrimitive();
        switch (c.end) {
        case End::Closed:
            rec.EndList(3);
            ExpectRecordedStrip(rec, 3, c.recorded);
            break;
        case End::NewList:
            rec.NewList(4);
            rec.EndList(4);
            ExpectRecordedStrip(rec, 3, c.recorded);
            break;
        case End::Adopted: {
            TGlRecorder shown;
            shown.GenLists();
            shown.AdoptLists(rec);
            ExpectRecordedStrip(shown, 3, c.recorded);
            break;
        }
        case End::Deleted:
            rec.DeleteLists();
            EXPECT_TRUE(rec.List(3).empty());
            break;
        }
    }
}

} // namespace
