// How far the machine has come through the job. The run counts the elements it
// reads from the run cursor (the counting walk counts the whole job the same
// way), and notes at every block mark it sends how many it had read by
// then; the controller's count of executed block marks then names the share of
// the job done. Blocks and elements differ (an arc's chord lines travel inside
// one block), so the block count alone is no measure of the job.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

class RunProgress {
public:
    // A run starts with `elementsDone` elements behind it, its block counter at
    // `blocksSent` (0 and 0 for a fresh start).
    void Start(int32_t elementsDone, int32_t blocksSent);
    // One element read from the run cursor. The move lines of an arc that the
    // controller draws as an arc count with it, unless `arcLinesCount` (the
    // knife and the rotary axis send them one by one).
    void ElementRead(int32_t type, bool arcLinesCount);
    // Block mark number `block` sent.
    void BlockSent(int32_t block);
    // Elements done once the controller has executed `blocksExecuted` block
    // marks; never less than an earlier answer of the same run.
    int32_t ElementsDone(int32_t blocksExecuted);

    int32_t ElementsRead() const { return m_read; }

private:
    std::deque<std::pair<int32_t, int32_t>> m_marks;  // block, elements read when sent
    int32_t m_read = 0;
    int32_t m_done = 0;
    bool m_inArc = false;
};
