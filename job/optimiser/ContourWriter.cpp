// The optimised job as a file of the program's own data format, to be loaded
// as the next job. Coordinates are written in micrometres whatever the data
// unit, because the importer takes this format as micrometres.
#include <QFile>
#include <algorithm>
#include <cmath>

#include "ContourModel.h"
#include "core/ErrorReporter.h"
#include "core/SafeWrite.h"
#include "core/Startup.h"
#include "core/Texts.h"

namespace {

class DataWriter {
public:
    DataWriter(ContourModel& m) : m_model(m), m_unitsPerMm(m.options.unitsPerMm > 0 ? m.options.unitsPerMm : 1000) {}

    QByteArray out;

    void Line(const char* kind, double x, double y)
    {
        out += kind;
        out += ' ';
        out += QByteArray::number(static_cast<qlonglong>(Microns(x)));
        out += ' ';
        out += QByteArray::number(static_cast<qlonglong>(Microns(y)));
        out += "\r\n";
        // A large drawing takes a while: the window keeps running meanwhile,
        // and a cancel seen here is honoured once the text is complete.
        m_model.Step();
    }
    void Text(const QByteArray& text) { out += text + "\r\n"; }
    void Tool(int tool)
    {
        if (tool == m_tool)
            return;
        m_tool = tool;
        Text("T " + QByteArray::number(tool));
    }
    void ResetTool() { m_tool = 0; }

    // A segment from its integer points.
    void CutInt(int tool, const ContourSegment* s, bool dotWhenPoint)
    {
        Tool(tool);
        if (s->x1 != m_x || s->y1 != m_y)
            Line("M", s->x1, s->y1);
        Line(dotWhenPoint && s->x1 == s->x2 && s->y1 == s->y2 ? "D" : "L", s->x2, s->y2);
        m_x = s->x2;
        m_y = s->y2;
        m_xd = s->x2;
        m_yd = s->y2;
    }
    // A segment of a tool path from its doubles.
    void CutDouble(int tool, const ContourSegment* s)
    {
        Tool(tool);
        if (s->x1d != m_xd || s->y1d != m_yd)
            Line("M", s->x1d, s->y1d);
        Line("L", s->x2d, s->y2d);
        m_xd = s->x2d;
        m_yd = s->y2d;
        m_x = Truncated(s->x2d);
        m_y = Truncated(s->y2d);
    }
    void Hole(int tool, const ContourSegment* s)
    {
        Tool(tool);
        Line("D", s->x2, s->y2);
    }

    void Path(int t, const OpenPath* p)
    {
        const ContourSegment* a = p->first;
        const ContourSegment* b = a->next;
        if (a->x1 == 0 && a->y1 == 0 && a->x2 == 0 && a->y2 == 0 && b->x1 == 0 && b->y1 == 0 && b->x2 == 0 &&
            b->y2 == 0)
            return;
        const ContourSegment* s = a;
        do {
            CutInt(t, s, false);
            s = s->next;
        } while (s != a);
    }

    void Contour(int t, const ClosedContour* c)
    {
        const ContourSegment* first = c->first;
        const OptimiserOptions& o = m_model.options;
        if ((o.drawnOutlines && o.radius[t] != 0) || o.knifeOffset != 0) {
            ResetTool();
            const ContourSegment* s = first;
            do {
                CutInt(t + 100, s, false);
                s = s->next;
            } while (s != first);
            ResetTool();
        }
        if (first->chainNext == first)
            return;
        const ContourSegment* s = first;
        do {
            CutDouble(t, s);
            s = s->chainNext;
        } while (s != first);
    }

    void Counted()
    {
        if (++m_count % 17 == 0)
            m_model.progress.ShowCount(m_count);
    }

private:
    // An offset path may end beyond the integers; comparing its end with the
    // next segment's integer start then just finds them apart.
    static int32_t Truncated(double v)
    {
        if (!(v == v))
            return 0;
        return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
    }

    // Half away from zero, held to what the data-file importer takes back
    // (a value beyond ±2,147,483,647 µm, 2 km, would make the file unloadable).
    double Microns(double v) const
    {
        const double um = std::round(v / m_unitsPerMm * 1000);
        if (!(um == um))
            return 0;
        return std::clamp(um, -2147483647.0, 2147483647.0);
    }

    ContourModel& m_model;
    double m_unitsPerMm;
    int m_tool = 0;
    int32_t m_x = 0, m_y = 0;
    double m_xd = 0, m_yd = 0;
    int m_count = 0;
};

bool WorkOrderEmpty(const ContourModel& m, int t)
{
    return m.workOrder[t] == nullptr || m.workOrder[t]->next == m.workOrder[t];
}

void WriteDrillSlot(ContourModel& m, DataWriter& w, int t)
{
    if (!WorkOrderEmpty(m, t)) {
        for (WorkItem* i = m.workOrder[t]->next; i != m.workOrder[t]; i = i->next)
            if (i->segment) {
                w.Hole(t, i->segment);
                w.Counted();
            }
        return;
    }
    for (ContourSegment* s = m.segments[t]->next; s != m.segments[t]; s = s->next) {
        w.Hole(t, s);
        w.Counted();
    }
}

void WriteSlot(ContourModel& m, DataWriter& w, int t)
{
    if (!WorkOrderEmpty(m, t)) {
        for (WorkItem* i = m.workOrder[t]->next; i != m.workOrder[t] && !ContourModel::Aborted(); i = i->next) {
            if (i->path) {
                w.Path(t, i->path);
            } else if (i->contour) {
                w.Contour(t, i->contour);
            } else if (i->segment) {
                const ContourSegment* s = i->segment;
                if (!(s->x1 == 0 && s->y1 == 0 && s->x2 == 0 && s->y2 == 0))
                    w.CutInt(t, s, true);
            }
            w.Counted();
        }
        return;
    }
    for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next) {
        w.Contour(t, c);
        w.Counted();
    }
    for (OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next) {
        w.Path(t, p);
        w.Counted();
    }
    for (ContourSegment* s = m.segments[t]->next; s != m.segments[t]; s = s->next) {
        w.CutInt(t, s, false);
        w.Counted();
    }
}

} // namespace

QByteArray FormatOptimisedData(ContourModel& m, bool drillFormat, const QDateTime& now)
{
    m.progress.Show(6, 0);
    DataWriter w(m);
    w.Text("* KORVANT DATA");
    w.Text("* " + now.toString(QStringLiteral("dd.MM.yyyy   HH:mm:ss")).toLatin1());
    w.Text("* " + (drillFormat ? TheStartup().versionText : GetText(0, 2)).toLatin1());
    for (int rank = 1; rank <= OPT_SLOTS; ++rank)
        for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
            if (m.options.rank[t] != rank || !m.segments[t])
                continue;
            if (drillFormat)
                WriteDrillSlot(m, w, t);
            else
                WriteSlot(m, w, t);
        }
    w.Text("T 0");
    return w.out;
}

bool WriteOptimisedDataFile(ContourModel& m, const QString& path, bool drillFormat)
{
    const QByteArray content = FormatOptimisedData(m, drillFormat, QDateTime::currentDateTime());
    if (ContourModel::Aborted()) {
        // A cancelled run hands nothing over, not even an older result.
        QFile::remove(path);
        return false;
    }
    if (!WriteCompanionFile(path, content)) {
        // Not shown as done: the result line keeps its count.
        ShowErrorMessage(41);
        return false;
    }
    m.progress.ShowCount(-1);
    return true;
}
