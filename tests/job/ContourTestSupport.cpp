/*
 * Turns tables of segments into the linked rings of a ContourModel and turns such rings back into
 * short strings that a test can compare. LoadSlots appends to the ring of each segment's slot,
 * which has a head node of its own, while LoadUndistributed grows the one ring behind allSegments,
 * which has none. Nest runs the passes in a fixed order on the loaded slots, after which Describe,
 * CountContours and ContourAt read the contour lists. RecordingSink stands in for the display and
 * keeps what the progress calls hand it.
 */
#include "ContourTestSupport.h"

#include <cmath>
#include <cstdio>

namespace {
ContourSegment* Make(ContourModel& m, const SegIn& in, int32_t seq)
{
    ContourSegment* s = m.NewSegment();
    s->x1 = in.x1;
    s->y1 = in.y1;
    s->x2 = in.x2;
    s->y2 = in.y2;
    s->tool = in.tool;
    // Both numbers start as the 1-based row in the table, counted across all slots, so a segment
    // can be traced back to its row.
    s->seqNo = s->chainSeqNo = seq;
    return s;
}

std::string Pt(int32_t x, int32_t y)
{
    return std::to_string(x) + "," + std::to_string(y);
}

std::string Num(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    // Stripping stops at the point, so 100.000 becomes "100." and then "100" with its own zeros
    // kept, and 1.250 becomes "1.25".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // A tiny negative such as -0.0001 is printed as "-0.000" and stripped to "-0"; it must compare
    // equal to zero.
    if (s == "-0")
        s = "0";
    return s;
}
} // namespace

void Nest(ContourModel& m, const std::vector<SegIn>& in)
{
    LoadSlots(m, in);
    SearchContours(m);
    StartContoursAtLongest(m);
    NumberContoursAndPaths(m);
    DetectNesting(m);
}

std::vector<SegIn> Join(std::initializer_list<std::vector<SegIn>> parts)
{
    std::vector<SegIn> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

void LoadSlots(ContourModel& m, const std::vector<SegIn>& segs)
{
    int32_t n = 0;
    for (const SegIn& in : segs) {
        ContourSegment* s = Make(m, in, ++n);
        // The head node closes the ring, so head->prev is the last segment, or the head itself in
        // an empty slot, and the same four links serve both cases. in.tool is used as an index
        // unchecked and must be a slot of the model.
        ContourSegment* head = m.segments[in.tool];
        s->prev = head->prev;
        s->next = head;
        head->prev->next = s;
        head->prev = s;
    }
}

void LoadUndistributed(ContourModel& m, const std::vector<SegIn>& segs)
{
    int32_t n = 0;
    for (const SegIn& in : segs) {
        ContourSegment* s = Make(m, in, ++n);
        // With no head node the first segment has to point to itself; later ones go in just before
        // it, which is the end of the ring.
        if (!m.allSegments) {
            s->next = s->prev = s;
            m.allSegments = s;
        } else {
            ContourSegment* last = m.allSegments->prev;
            s->prev = last;
            s->next = m.allSegments;
            last->next = s;
            m.allSegments->prev = s;
        }
    }
}

std::string DescribeRing(const ContourSegment* first)
{
    std::string out;
    const ContourSegment* s = first;
    // The ring has no head to stop at, so the test comes after the step: a single segment is
    // printed once, and first must not be null.
    do {
        if (!out.empty())
            out += ' ';
        out += Pt(s->x1, s->y1) + ">" + Pt(s->x2, s->y2);
        s = s->next;
    } while (s != first);
    return out;
}

std::string DescribePath(const ContourSegment* first)
{
    std::string out;
    const ContourSegment* s = first;
    do {
        if (!out.empty())
            out += ' ';
        out += Num(s->x1d) + "," + Num(s->y1d) + ">" + Num(s->x2d) + "," + Num(s->y2d);
        s = s->chainNext;
    } while (s != first);
    return out;
}

std::string Describe(const ContourModel& m)
{
    std::string out;
    for (int t = 1; t <= OPT_SLOTS; ++t) {
        std::string line;
        for (const ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next) {
            if (!line.empty())
                line += " | ";
            line += "C" + std::to_string(c->id) + " L" + std::to_string(c->level) + " P" +
                    std::to_string(c->parentId) + ": " + DescribeRing(c->first);
        }
        for (const OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next) {
            if (!line.empty())
                line += " | ";
            line += "P" + std::to_string(p->id) + ": " + DescribeRing(p->first);
        }
        if (!m.SlotEmpty(t)) {
            if (!line.empty())
                line += " | ";
            line += "S:";
            for (const ContourSegment* s = m.segments[t]->next; s != m.segments[t]; s = s->next)
                line += " " + Pt(s->x1, s->y1) + ">" + Pt(s->x2, s->y2);
        }
        if (!line.empty()) {
            if (!out.empty())
                out += '\n';
            out += "t" + std::to_string(t) + " " + line;
        }
    }
    return out;
}

int CountContours(const ContourModel& m, int slot)
{
    int n = 0;
    for (const ClosedContour* c = m.contours[slot]->next; c != m.contours[slot]; c = c->next)
        ++n;
    return n;
}

ClosedContour* ContourAt(const ContourModel& m, int slot, int index)
{
    ClosedContour* c = m.contours[slot]->next;
    // The walk stops at the head node: with two contours, index 2 arrives there and gives nullptr
    // instead of wrapping round to the first.
    for (int i = 0; i < index && c != m.contours[slot]; ++i)
        c = c->next;
    return c == m.contours[slot] ? nullptr : c;
}

void RecordingSink::ResetLines(const QString&)
{
    ++resets;
    linesShown.clear();
    // Ten entries let line numbers 1 to 9 index directly; at() in ShowValue throws for a line
    // beyond them.
    values.assign(10, std::string());
}

void RecordingSink::ShowLine(int line, const QString&)
{
    linesShown.push_back(line);
}

void RecordingSink::ShowValue(int line, const QString& value)
{
    values.at(line) = value.toStdString();
}

std::vector<SegIn> Square(int32_t x0, int32_t y0, int32_t w, int32_t slot)
{
    return {{x0, y0, x0 + w, y0, slot},
            {x0 + w, y0, x0 + w, y0 + w, slot},
            {x0 + w, y0 + w, x0, y0 + w, slot},
            {x0, y0 + w, x0, y0, slot}};
}
