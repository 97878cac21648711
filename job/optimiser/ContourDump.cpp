// The model as readable text after a stage, appended to the dump file, for
// finding out what a stage did to a drawing.
#include <QFile>
#include <cstdio>

#include "ContourModel.h"
#include "core/MachineSettings.h"
#include "core/SafeWrite.h"
#include "core/Startup.h"

namespace {

// Indexed by stage number and used as a format for the slot number. The umlauts are single-byte
// escapes, and one word is split into several literals because a hex escape takes in every hex
// digit that follows: without the gap, the b after \xdc would become part of the character code.
const char* const kHeadings[13] = {
    nullptr,
    "%d --- nach Einlesen",
    "%d --- nach Doppell\xf6schen",
    "%d --- nach Konturensuchen",
    "%d --- nach Orientierung und Nesting",
    "%d --- nach Vereinfachen",
    "%d --- nach \xc4quidistenten",
    "%d --- nach Zusammenf\xfcgen",
    "%d --- nach Hinterschnitten",
    "%d --- nach \xdc" "berpr\xfc" "fung",
    "%d --- nach Leerwegen",
    "%d --- vor Skalierung",
    "%d --- nach Skalierung",
};

class DumpText {
public:
    QByteArray out;

    template <typename... A> void Line(const char* format, A... args)
    {
        // snprintf cuts a longer line to 255 characters and still ends it with a zero, so the
        // append below always finds a complete string.
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, format, args...);
        out += buffer;
        out += "\r\n";
    }

    // '+' when `s` starts where the element before it in its list ends.
    static char Joined(const ContourSegment* s, bool first)
    {
        // The first element is always '-', even in a closed contour, where its predecessor is the
        // last element and the ends normally match. The comparison is exact, so a gap of one unit
        // shows as '-'.
        return !first && s->prev && s->x1 == s->prev->x2 && s->y1 == s->prev->y2 ? '+' : '-';
    }

    void Contour(const ClosedContour* c, bool brief)
    {
        Line("Kontur  %d", c->id);
        const ContourSegment* first = c->first;
        if (!first)
            return;
        double sum = 0;
        // Starting from the predecessor's angle counts the closing corner too. A counterclockwise
        // square makes four turns of 1.5708, so its last line shows a sum of 6.2832; clockwise it
        // shows -6.2832.
        double before = first->prev ? first->prev->angle : first->angle;
        const ContourSegment* s = first;
        do {
            // A 0 in this column marks an element without a successor.
            const int next = s->next ? s->next->seqNo : 0;
            if (brief) {
                Line("% 6d  K  % 6d %c % 6d  % 6d  % 6d  % 6d  %2.4f", s->seqNo, next, Joined(s, s == first), s->x1,
                     s->y1, s->x2, s->y2, s->angle);
            } else {
                sum += AngleDifference(before, s->angle);
                Line("% 6d  K  % 6d %c % 6d  % 6d  % 6d  % 6d  % 6d  % 6d  %2.4f  %2.4f", s->seqNo, next,
                     Joined(s, s == first), s->x1, s->y1, s->x2, s->y2, s->x2 - s->x1, s->y2 - s->y1, s->angle, sum);
            }
            before = s->angle;
            s = s->next;
        } while (s && s != first);
    }

    void Path(const OpenPath* p)
    {
        Line("Linie  %d", p->id);
        const ContourSegment* first = p->first;
        const ContourSegment* s = first;
        while (s) {
            Line("% 6d  L  % 6d %c % 6d  % 6d  % 6d  % 6d", s->seqNo, s->next ? s->next->seqNo : 0,
                 Joined(s, s == first), s->x1, s->y1, s->x2, s->y2);
            s = s->next;
            // A path may end in a null link or run back to its first element; both end the
            // listing. A path without elements prints only its title line.
            if (s == first)
                break;
        }
    }

    void Loose(const ContourSegment* s, char sign)
    {
        Line("% 6d  V  % 6d %c % 6d  % 6d  % 6d  % 6d", s->seqNo, 0, sign, s->x1, s->y1, s->x2, s->y2);
    }
};

bool SlotHoldsAnything(const ContourModel& m, int t)
{
    // An empty list is a head linked to itself. The head may also be null, when building the model
    // stopped early.
    const auto filled = [](const auto* head) { return head && head->next != head; };
    return filled(m.contours[t]) || filled(m.paths[t]) || filled(m.segments[t]) || filled(m.workOrder[t]);
}

} // namespace

QByteArray FormatContourDump(const ContourModel& m, int stage)
{
    DumpText d;
    d.out += "\r\n";
    // A stage outside 1 to 12 gets the bare slot number as its heading.
    const char* heading = stage >= 1 && stage <= 12 ? kHeadings[stage] : "%d";
    for (int t = 1; t <= OPT_SLOTS; ++t) {
        if (!SlotHoldsAnything(m, t))
            continue;
        d.Line(heading, t);
        const WorkItem* order = m.workOrder[t];
        // Once a work order exists it is printed in place of the lists. Its items point to the
        // same elements, which can still hang in their lists, so printing both would show them
        // twice.
        if (order && order->next != order) {
            for (const WorkItem* i = order->next; i != order; i = i->next) {
                if (i->path)
                    d.Path(i->path);
                else if (i->contour)
                    d.Contour(i->contour, true);
                else if (i->segment)
                    d.Loose(i->segment, '-');
            }
            continue;
        }
        for (const ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next)
            d.Contour(c, false);
        for (const OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next)
            d.Path(p);
        const ContourSegment* head = m.segments[t];
        for (const ContourSegment* s = head->next; s != head; s = s->next)
            // The first loose segment follows the list head, which ends nowhere.
            d.Loose(s, s->prev != head && s->x1 == s->prev->x2 && s->y1 == s->prev->y2 ? '+' : '-');
    }
    return d.out;
}

bool ContourDumpWanted()
{
    return !TheStartup().konPath.isEmpty() && TheMachineSettings().Shown(Setting::SystemPage);
}

void DumpContourModel(const ContourModel& m, bool newFile, int stage)
{
    if (!m.options.dump || TheStartup().konPath.isEmpty())
        return;
    QByteArray content;
    // The text is handed over for writing in one piece, so the earlier stages have to be read back
    // in first. If the old file cannot be opened, the content starts with this stage.
    if (!newFile) {
        QFile old(TheStartup().konPath);
        if (OpenCompanionFile(old))
            content = old.readAll();
    }
    content += FormatContourDump(m, stage);
    WriteCompanionFile(TheStartup().konPath, content);
}
