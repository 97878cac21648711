// The lines of the three teach-in formats. Coordinates are relative to the
// program's zero point: HP-GL in plotter units of 25 µm (remainder dropped),
// drill data in whole µm, DIN/ISO in millimetres with three decimals.
#include <cmath>
#include <cstdlib>

#include "Teachin.h"
#include "core/Units.h"

// Turns positions handed in as arguments into the text of program lines and keeps those lines in
// order. The builders hold no state: each picks its form by the format and returns text, which the
// caller has to put into a TeachinProgram. TeachinProgram knows nothing of the formats; it handles
// the lines, the selected index and the marker that Start puts at the end.
const QString TeachinProgram::kMarker = QStringLiteral("   ");

namespace {

constexpr int32_t kPlotterUnit = 25;

// The subtraction is done in 64 bits, so two far apart positions of opposite sign do not overflow
// in it.
long Rel(int32_t value, int32_t origin) { return long(int64_t(value) - int64_t(origin)); }
// Division drops towards zero: 60 µm gives 2 units and -60 µm gives -2. Each point is divided from
// the zero point, not from the point before, so the dropped remainders do not add up.
long Plotter(int32_t value, int32_t origin) { return Rel(value, origin) / kPlotterUnit; }

QString HpglPoint(const char* command, const TeachinLineContext& c, const TeachinPoint& p)
{
    return QStringLiteral("%1%2,%3;")
        .arg(QLatin1String(command))
        .arg(Plotter(p.x(), c.origin.x()))
        .arg(Plotter(p.y(), c.origin.y()));
}

const char* HpglLineCommand(const TeachinLineContext& c)
{
    // With FIRNALO the point command says nothing about the pen; the separate "PD;" and "PU;"
    // lines from TeachinChooseLowered do.
    if (c.firnalo)
        return "PA";
    return c.lowered ? "PD" : "PU";
}

QString DrillPoint(const TeachinLineContext& c, const TeachinPoint& p)
{
    return QStringLiteral("X%1Y%2").arg(Rel(p.x(), c.origin.x())).arg(Rel(p.y(), c.origin.y()));
}

QString DinMove(const TeachinLineContext& c) { return c.lowered ? QStringLiteral("G01 ") : QStringLiteral("G00 "); }

// The words of the axes that moved from `last` to `p`.
QString DinChangedAxes(const TeachinLineContext& c, const TeachinPoint& p, const TeachinPoint& last)
{
    QString words;
    const char letters[3] = {'X', 'Y', 'Z'};
    // `last` only decides whether an axis gets a word; the value is still counted from the zero
    // point. With zero point X 1000, a move from X 0 to X 5000 gives "X4.000 ", and an unmoved Y
    // gives nothing.
    for (int axis = 0; axis < 3; ++axis)
        if (p.v[axis] != last.v[axis])
            words += FormatTeachinWord(letters[axis], p.v[axis], c.origin.v[axis]);
    if (c.has4thAxis && p.v[3] != last.v[3])
        words += FormatTeachinWord(TeachinFourthAxisLetter(c.x4prog), p.v[3], c.origin.v[3]);
    return words;
}

} // namespace

QString FormatTeachinWord(char letter, int32_t value, int32_t origin)
{
    const int64_t d = int64_t(value) - int64_t(origin);
    // The sign is written apart from the digits because -2 / 1000 is 0 and would lose it: d = -2
    // gives "-", "0" and "002". The blank at the end lets words be joined as they are.
    const int64_t a = d < 0 ? -d : d;
    return QStringLiteral("%1%2%3.%4 ")
        .arg(QLatin1Char(letter))
        .arg(d < 0 ? QStringLiteral("-") : QString())
        .arg(a / 1000)
        .arg(a % 1000, 3, 10, QLatin1Char('0'));
}

char TeachinFourthAxisLetter(int32_t x4prog)
{
    switch (x4prog) {
    case 1: return 'V';
    case 2: return 'W';
    case 3: return 'A';
    case 4: return 'B';
    case 5: return 'C';
    case 6: return 'E';
    // Any other parameter value, 0 included, gives U, so the word never lacks a letter.
    default: return 'U';
    }
}

QStringList TeachinStartLines(TeachinFormat format)
{
    switch (format) {
    case TeachinFormat::Hpgl: return {QStringLiteral("IN;PA;PU;"), QStringLiteral("SP1;")};
    case TeachinFormat::Drill: return {QStringLiteral("%drill"), QStringLiteral("T1")};
    case TeachinFormat::DinIso:
        return {QStringLiteral("%prog"), QStringLiteral("G90 G71 G17"), QStringLiteral("T1 M6")};
    }
    return {};
}

QStringList TeachinToolLines(TeachinFormat format, int tool)
{
    switch (format) {
    case TeachinFormat::Hpgl: return {QStringLiteral("SP%1;").arg(tool)};
    case TeachinFormat::Drill: return {QStringLiteral("T%1").arg(tool)};
    case TeachinFormat::DinIso: return {QStringLiteral("T%1 M6").arg(tool)};
    }
    return {};
}

QStringList TeachinEndLines(TeachinFormat format)
{
    if (format == TeachinFormat::Hpgl)
        return {QStringLiteral("PU;"), QStringLiteral("SP;")};
    // Drill and DIN/ISO share this end.
    return {QStringLiteral("M30")};
}

QString TeachinFeedLine(double feed)
{
    // Rounded to hundredths first, so that the test for a whole number is exact: 799.999 becomes
    // 80000 and "F800", 12.5 becomes 1250 and "F12.50".
    const long hundredths = std::lround(feed * 100.0);
    if (hundredths % 100 == 0)
        return QStringLiteral("F%1").arg(hundredths / 100);
    return QStringLiteral("F%1.%2").arg(hundredths / 100).arg(std::labs(hundredths % 100), 2, 10, QLatin1Char('0'));
}

QString TeachinFileName(TeachinFormat format)
{
    switch (format) {
    case TeachinFormat::Hpgl: return QStringLiteral("TEACHIN.PLT");
    case TeachinFormat::Drill: return QStringLiteral("TEACHIN.DRL");
    case TeachinFormat::DinIso: return QStringLiteral("TEACHIN.CNC");
    }
    return {};
}

QString TeachinLinePoint(const TeachinLineContext& c, const TeachinPoint& p, const TeachinPoint& last)
{
    switch (c.format) {
    case TeachinFormat::Hpgl: return HpglPoint(HpglLineCommand(c), c, p);
    case TeachinFormat::Drill: return DrillPoint(c, p);
    case TeachinFormat::DinIso: return DinMove(c) + DinChangedAxes(c, p, last);
    }
    return {};
}

QString TeachinPresentPosition(const TeachinLineContext& c, const TeachinPoint& p)
{
    // These two formats write X and Y in full whatever `last` is, so p can stand in for it. In
    // DIN/ISO the same call would find no changed axis, hence the full words below.
    if (c.format != TeachinFormat::DinIso)
        return TeachinLinePoint(c, p, p);
    QString line = DinMove(c) + FormatTeachinWord('X', p.x(), c.origin.x()) +
                   FormatTeachinWord('Y', p.y(), c.origin.y()) + FormatTeachinWord('Z', p.z(), c.origin.z());
    if (c.has4thAxis)
        line += FormatTeachinWord(TeachinFourthAxisLetter(c.x4prog), p.v[3], c.origin.v[3]);
    return line;
}

QString TeachinArcLine(const TeachinLineContext& c, const TeachinPoint& start, const TeachinPoint& middle,
                       const TeachinPoint& end, const TeachinPoint& last)
{
    // An arc whose end returns to its start draws nothing as an arc either:
    // it is written as the straight line the jog made.
    const bool degenerate = start.SameXY(middle) || middle.SameXY(end) || start.SameXY(end);
    switch (c.format) {
    case TeachinFormat::Hpgl: {
        // True when the middle point lies exactly halfway between start and end, as (5000, 0) does
        // between (0, 0) and (10000, 0): a straight line.
        const bool continues = end.x() - middle.x() == middle.x() - start.x() &&
                               end.y() - middle.y() == middle.y() - start.y();
        if (degenerate || continues)
            return HpglPoint(c.firnalo ? "PA" : "PD", c, end);
        // AT takes the pen's present position as the start, so only the middle and the end are
        // written.
        return QStringLiteral("AT%1,%2,%3,%4;")
            .arg(Plotter(middle.x(), c.origin.x()))
            .arg(Plotter(middle.y(), c.origin.y()))
            .arg(Plotter(end.x(), c.origin.x()))
            .arg(Plotter(end.y(), c.origin.y()));
    }
    case TeachinFormat::Drill:
        // The drill format has no arc: its end point is a hole.
        return DrillPoint(c, end);
    case TeachinFormat::DinIso: {
        double cx = 0, cy = 0, sweep = 0;
        // Without a usable circle the end point becomes a G01 move even when `lowered` is off; the
        // copied context leaves the caller's choice alone.
        if (degenerate || !CircleFrom3Points(start.x(), start.y(), middle.x(), middle.y(), end.x(), end.y(), cx,
                                             cy, sweep)) {
            TeachinLineContext feed = c;
            feed.lowered = true;
            return DinMove(feed) + DinChangedAxes(c, end, last);
        }
        QString line = sweep > 0 ? QStringLiteral("G03 ") : QStringLiteral("G02 ");
        line += FormatTeachinWord('X', end.x(), c.origin.x()) + FormatTeachinWord('Y', end.y(), c.origin.y());
        line += FormatTeachinWord('I', int32_t(cx), start.x()) + FormatTeachinWord('J', int32_t(cy), start.y());
        // The middle point's Z has no effect on the line.
        if (end.z() != last.z())
            line += FormatTeachinWord('Z', end.z(), c.origin.z());
        return line;
    }
    }
    return {};
}

// --- the program -----------------------------------------------------------------

void TeachinProgram::Start()
{
    m_lines = QStringList{kMarker};
    m_selected = 0;
}

void TeachinProgram::Clear()
{
    m_lines.clear();
    m_selected = -1;
}

void TeachinProgram::Add(const QString& line)
{
    if (m_selected < 0 || m_selected >= m_lines.size()) {
        m_lines.append(line);
        return;
    }
    // Moving the index along keeps a run of lines in order: from the marker alone, adding A and
    // then B gives A, B, marker with index 2. Left at 0, the index would put B before A.
    m_lines.insert(m_selected, line);
    ++m_selected;
}

bool TeachinProgram::DeleteSelected()
{
    if (m_selected < 0 || m_selected >= m_lines.size() - 1)
        return false;  // nothing selected, or the marker (always the last line)
    // The index now stands on the line that followed, at the latest the marker, so it stays valid.
    m_lines.removeAt(m_selected);
    return true;
}

void TeachinProgram::Select(int index)
{
    // An index out of range, such as -1, keeps the old selection; only Clear takes it away.
    if (index >= 0 && index < m_lines.size())
        m_selected = index;
}

QByteArray TeachinProgram::FileContent() const
{
    QByteArray out;
    for (const QString& line : m_lines)
        out += line.toLatin1() + "\r\n";
    return out;
}
