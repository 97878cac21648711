// Builds optimiser models from tables of segments and prints them compactly,
// so that cases read as segments in and contours, paths and points out.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "job/optimiser/ContourModel.h"

struct SegIn {
    int32_t x1, y1, x2, y2;
    int32_t tool = 1;  // the slot (LoadSlots) or the job tool (LoadUndistributed)
};

// The segments, in order, into the lists of their slots, numbered 1..n.
void LoadSlots(ContourModel& m, const std::vector<SegIn>& segs);
// The segments, in order, into the ring before distribution.
void LoadUndistributed(ContourModel& m, const std::vector<SegIn>& segs);

// The segments searched, started at their longest, numbered and nested.
void Nest(ContourModel& m, const std::vector<SegIn>& in);
// The tables one after the other.
std::vector<SegIn> Join(std::initializer_list<std::vector<SegIn>> parts);

// One line per slot that holds anything:
//   "t1 C1 L0 P0: 0,0>10,0 10,0>10,10 | P1: 0,0>5,5 | S: 1,1>2,2"
// contours with id, level and parent and their integer points along next,
// paths with id, loose segments last.
std::string Describe(const ContourModel& m);
// Integer points of a ring along next: "0,0>10,0 10,0>10,10".
std::string DescribeRing(const ContourSegment* first);
// The offset path of a contour: its doubles along chainNext, rounded to 3
// decimals ("-2,-2>-2,22 ...").
std::string DescribePath(const ContourSegment* first);
int CountContours(const ContourModel& m, int slot);
ClosedContour* ContourAt(const ContourModel& m, int slot, int index);  // 0-based, list order

// Records what the result page would show.
class RecordingSink : public OptimiserProgressSink {
public:
    void ResetLines(const QString& title) override;
    void ShowLine(int line, const QString& text) override;
    void ShowValue(int line, const QString& value) override;
    int resets = 0;
    std::vector<int> linesShown;         // line numbers, in order
    std::vector<std::string> values{10};  // last value per line 1..9
};

// A square's sides (x0,y0) .. (x0+w, y0+w), counter-clockwise from the origin corner.
std::vector<SegIn> Square(int32_t x0, int32_t y0, int32_t w, int32_t slot = 1);
