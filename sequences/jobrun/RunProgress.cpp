/*
 * Queues, with each block mark sent, how many job elements had been read by then, and takes
 * entries off the front as the executed count reaches them.
 */
#include "sequences/jobrun/RunProgress.h"

#include <algorithm>

#include "job/JobModel.h"

void RunProgress::Start(int32_t elementsDone, int32_t blocksSent)
{
    m_marks.clear();
    m_read = m_done = std::max(elementsDone, 0);
    m_inArc = false;
    if (blocksSent > 0)
        m_marks.emplace_back(blocksSent, m_read);
}

void RunProgress::ElementRead(int32_t type, bool arcLinesCount)
{
    const bool move = type == ELEM_MOVE_XY || type == ELEM_MOVE_AXES;
    if (type == ELEM_ARC)
        m_inArc = true;
    const bool arcLine = m_inArc && move && !arcLinesCount;
    // The arc's start and end elements are no moves and still count: an arc with 8 chord moves
    // adds 2, or 10 with arcLinesCount.
    if (type == ELEM_ARC_END)
        m_inArc = false;
    if (!arcLine)
        ++m_read;
}

void RunProgress::BlockSent(int32_t block) { m_marks.emplace_back(block, m_read); }

int32_t RunProgress::ElementsDone(int32_t blocksExecuted)
{
    // Marks already passed are no longer needed: the controller's count only rises.
    while (!m_marks.empty() && m_marks.front().first <= blocksExecuted) {
        m_done = std::max(m_done, m_marks.front().second);
        m_marks.pop_front();
    }
    return m_done;
}
