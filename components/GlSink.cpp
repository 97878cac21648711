#include "GlSink.h"

void TGlRecorder::DeleteLists()
{
    if (!m_allocated)
        return;
    for (auto& l : m_lists)
        GlCmdList().swap(l);
    m_open = -1;
    m_allocated = false;
}

void TGlRecorder::GenLists()
{
    for (auto& l : m_lists)
        l.clear();
    m_open = -1;
    m_allocated = true;
    ++m_generation;
}

void TGlRecorder::NewList(int n)
{
    if (m_open >= 0)
        EndList(m_open);
    if (n < 0 || n >= JOB_LIST_COUNT)
        return;
    m_lists[n].clear();
    m_open = n;
}

void TGlRecorder::EndList(int)
{
    const int n = m_open;
    m_open = -1;
    if (n >= 0)
        ListCompleted(n);
}

void TGlRecorder::BeginLineStrip()
{
    if (m_open >= 0)
        m_lists[m_open].push_back({GLC_LINE_STRIP, float(m_lineWidth), 0, 0, 0});
}

void TGlRecorder::BeginPolygon()
{
    if (m_open >= 0)
        m_lists[m_open].push_back({GLC_POLYGON, 0, 0, 0, 0});
}

void TGlRecorder::EndPrimitive()
{
    if (m_open >= 0)
        m_lists[m_open].push_back({GLC_END, 0, 0, 0, 0});
}

void TGlRecorder::Vertex(float x, float y, float z)
{
    if (m_open >= 0)
        m_lists[m_open].push_back({GLC_VERTEX, x, y, z, 0});
}

void TGlRecorder::Color(float r, float g, float b, float a)
{
    if (m_open >= 0)
        m_lists[m_open].push_back({GLC_COLOR, r, g, b, a});
}

const GlCmdList& TGlRecorder::List(int n) const
{
    static const GlCmdList empty;
    return n >= 0 && n < JOB_LIST_COUNT ? m_lists[n] : empty;
}

size_t TGlRecorder::VertexCount(int n) const
{
    size_t c = 0;
    for (const GlCmd& cmd : List(n))
        c += cmd.op == GLC_VERTEX;
    return c;
}

uint64_t TGlRecorder::TotalCommands() const
{
    uint64_t c = 0;
    for (const auto& l : m_lists)
        c += l.size();
    return c;
}
