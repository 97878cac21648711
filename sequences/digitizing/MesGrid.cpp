/*
 * Turns a grid of measured heights into a measurement file or a tracing program, reads the former
 * back, and inverts or mirror-extends the heights. Both formatters refuse a grid that is not
 * complete or whose counts disagree with its extents. They answer with an empty text, which the
 * file writers take as failure. Reading and duplicating build a separate grid and move it into the
 * caller's at the very end, so a refusal leaves the old one standing.
 */
#include "MesGrid.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <limits>

#include "core/Registry.h"
#include "core/SafeWrite.h"

namespace {

void AppendLine(QByteArray& out, const QByteArray& line)
{
    out += line;
    out += "\r\n";
}

// Three decimals hold a whole micrometre exactly: 1250 gives 1.250 and -5 gives -0.005.
QByteArray Mm(double microns) { return QByteArray::number(microns * 0.001, 'f', 3); }

bool FitsInt32(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Reads the next integer after blanks; false when there is none or it leaves the
// 32-bit range.
bool NextInt(const char*& p, const char* end, int32_t& value)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    // from_chars skips no blanks itself, hence the loop above. A number beyond 32 bits sets ec
    // too, and p then stays in front of it.
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc())
        return false;
    p = next;
    return true;
}

bool Expect(const char*& p, const char* end, const char* word)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    for (; *word; ++word, ++p)
        if (p >= end || *p != *word)
            return false;
    return true;
}

// The text's lines without their CR, blank lines left out (the reader of old
// skipped any white space between the values).
std::vector<std::pair<const char*, const char*>> Lines(const QByteArray& text)
{
    // The pairs point into the text's own buffer, so the text must stay alive and unchanged as
    // long as they are used.
    std::vector<std::pair<const char*, const char*>> lines;
    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p < end) {
        const char* eol = std::find(p, end, '\n');
        const char* last = eol;
        while (last > p && (last[-1] == '\r' || last[-1] == ' ' || last[-1] == '\t'))
            --last;
        const char* first = p;
        while (first < last && (*first == ' ' || *first == '\t'))
            ++first;
        if (first < last)
            lines.emplace_back(first, last);
        p = eol < end ? eol + 1 : end;
    }
    return lines;
}

// The X pass (or, with `alongY`, the Y pass) of the program, after its first point.
void TracePass(const MessGrid& g, bool forwardBackward, bool alongY, QByteArray& out)
{
    // X and Y count from the first column and row, Z from the start height: column 3 at a step of
    // 500 gives X1.500, and a height of 2300 with zInit 2000 gives Z0.300.
    auto point = [&](int c, int r) {
        AppendLine(out, "G1 X" + Mm(double(c) * g.xDiff) + " Y" + Mm(double(r) * g.yDiff) + " Z" +
                            Mm(double(g.At(c, r)) - g.zInit));
    };
    // `along` runs inside a line of the grid, `across` from line to line.
    const int alongCount = alongY ? g.rows : g.columns;
    const int acrossCount = alongY ? g.columns : g.rows;
    // The caller has already written point (0, 0), so a point is shown after a step has been
    // taken.
    int along = 0, across = 0;
    auto show = [&] { alongY ? point(across, along) : point(along, across); };
    for (;;) {
        if (forwardBackward) {
            // Even lines run up and odd ones down. At a line's end `along` stays and `across`
            // alone advances: 3 columns and 2 rows give (1,0), (2,0), (2,1), (1,1), (0,1).
            const int dir = across % 2 == 1 ? -1 : 1;
            if (along + dir >= 0 && along + dir < alongCount) {
                along += dir;
                show();
                continue;
            }
            if (++across >= acrossCount)
                return;
            show();
        } else {
            if (along + 1 < alongCount) {
                ++along;
                show();
                continue;
            }
            along = 0;
            if (++across >= acrossCount)
                return;
            // Z returns to the start height first, so that the way to the next line's beginning
            // does not run at the last point's depth.
            AppendLine(out, "G0 Z0.000");
            if (alongY)
                AppendLine(out, "G1 X" + Mm(double(across) * g.xDiff) + " Y0.000");
            else
                AppendLine(out, "G1 X0.000 Y" + Mm(double(across) * g.yDiff));
            show();
        }
    }
}

} // namespace

int64_t MessLineCount(int32_t min, int32_t max, int32_t step)
{
    if (step <= 0 || max < min)
        return 0;
    // The span can exceed 32 bits, hence the wider subtraction. Division rounds down: 0 to 1000 in
    // steps of 300 gives 4 lines, the last at 900, so the maximum need not lie on a line.
    return (int64_t(max) - min) / step + 1;
}

bool MessGridConsistent(const MessGrid& g)
{
    return g.columns >= 2 && g.rows >= 2 && g.xDiff > 0 && g.yDiff > 0 &&
           MessLineCount(g.xMin, g.xMax, g.xDiff) == g.columns &&
           MessLineCount(g.yMin, g.yMax, g.yDiff) == g.rows &&
           int64_t(g.columns) * g.rows <= MESS_MAX_POINTS &&
           g.z.size() == size_t(g.columns) * size_t(g.rows);
}

QByteArray FormatMesFile(const MessGrid& g)
{
    if (!g.Complete() || !MessGridConsistent(g))
        return {};
    QByteArray out;
    QByteArray header;
    // ParseMesFile reads the nine numbers in this same order, so the two lists change together.
    for (int32_t v : {g.columns, g.rows, g.xMin, g.xMax, g.yMin, g.yMax, g.xDiff, g.yDiff, g.zInit}) {
        if (!header.isEmpty())
            header += ' ';
        header += QByteArray::number(v);
    }
    AppendLine(out, header);
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            AppendLine(out, "X:" + QByteArray::number(int64_t(g.xMin) + int64_t(c) * g.xDiff) +
                                " Y:" + QByteArray::number(int64_t(g.yMin) + int64_t(r) * g.yDiff) +
                                " Z:" + QByteArray::number(g.At(c, r)));
    return out;
}

bool WriteMesFile(const MessGrid& grid, const QString& path)
{
    const QByteArray text = FormatMesFile(grid);
    return !text.isEmpty() && WriteFileAtomically(path, text);
}

MesReadResult ParseMesFile(const QByteArray& text, MessGrid& grid)
{
    // A run stores its heights by column and row; replacing the grid midway would change its size
    // under those writes.
    if (grid.state == MESS_GRID_MEASURING)
        return MES_READ_BUSY;
    const auto lines = Lines(text);
    if (lines.empty())
        return MES_READ_BAD_HEADER;
    MessGrid g;
    {
        const char* p = lines[0].first;
        const char* const end = lines[0].second;
        // The numbers go into a local grid, so an early return leaves the caller's untouched. Text
        // after the ninth number is ignored.
        int32_t* fields[] = {&g.columns, &g.rows, &g.xMin, &g.xMax, &g.yMin, &g.yMax, &g.xDiff, &g.yDiff, &g.zInit};
        for (int32_t* f : fields)
            if (!NextInt(p, end, *f))
                return MES_READ_BAD_HEADER;
    }
    g.z.clear();
    // Checked before the heights are allocated, so that a header with huge counts costs no memory.
    if (g.columns < 2 || g.rows < 2 || g.xDiff <= 0 || g.yDiff <= 0 ||
        MessLineCount(g.xMin, g.xMax, g.xDiff) != g.columns || MessLineCount(g.yMin, g.yMax, g.yDiff) != g.rows ||
        int64_t(g.columns) * g.rows > MESS_MAX_POINTS)
        return MES_READ_BAD_HEADER;
    const size_t points = size_t(g.columns) * size_t(g.rows);
    if (lines.size() - 1 < points)
        return MES_READ_SHORT;
    g.z.resize(points);
    for (size_t i = 0; i < points; ++i) {
        const char* p = lines[i + 1].first;
        const char* const end = lines[i + 1].second;
        // X and Y must be readable but are not compared with the grid: a height's place follows
        // from the order of the lines.
        int32_t x = 0, y = 0;
        if (!Expect(p, end, "X:") || !NextInt(p, end, x) || !Expect(p, end, "Y:") || !NextInt(p, end, y) ||
            !Expect(p, end, "Z:") || !NextInt(p, end, g.z[i]))
            return MES_READ_SHORT;
    }
    g.state = MESS_GRID_COMPLETE;
    grid = std::move(g);
    return MES_READ_OK;
}

MesReadResult ReadMesFile(const QString& path, MessGrid& grid)
{
    // Asked before the file is touched, so a running measurement gives BUSY even for a path that
    // does not exist.
    if (grid.state == MESS_GRID_MEASURING)
        return MES_READ_BUSY;
    QFile file(path);
    // A measurement file of the largest grid is some 30 MB; anything far beyond is
    // not one, and is not read into memory whole.
    constexpr qint64 LARGEST = MESS_MAX_POINTS * 64 + 4096;
    if (!file.open(QIODevice::ReadOnly))
        return MES_READ_NO_FILE;
    if (file.size() > LARGEST)
        return MES_READ_BAD_HEADER;
    return ParseMesFile(file.readAll(), grid);
}

QByteArray FormatMesProgram(const MessGrid& g, bool forwardBackward, bool crosswise)
{
    if (!g.Complete() || !MessGridConsistent(g))
        return {};
    QByteArray out;
    const QByteArray first = "G1 X0.000 Y0.000 Z" + Mm(double(g.At(0, 0)) - g.zInit);
    for (const char* line : {"%noname", "G90 T1 M6", "M3 M7", "G0 Z0.000", "G0 X0.000 Y0.000"})
        AppendLine(out, line);
    AppendLine(out, first);
    TracePass(g, forwardBackward, false, out);
    if (crosswise) {
        // The X pass ends in the last row, so the program first returns to the corner at the start
        // height.
        AppendLine(out, "G0 Z0.000");
        AppendLine(out, "G0 X0.000 Y0.000");
        AppendLine(out, first);
        TracePass(g, forwardBackward, true, out);
    }
    for (const char* line : {"G0 Z0", "M5 M9", "M30"})
        AppendLine(out, line);
    return out;
}

bool WriteMesProgram(const MessGrid& grid, const QString& path, bool forwardBackward, bool crosswise)
{
    const QByteArray text = FormatMesProgram(grid, forwardBackward, crosswise);
    if (text.isEmpty() || !WriteFileAtomically(path, text))
        return false;
    // Reached once the file is written, so a failed export leaves the kept choices as they were.
    RegistryWrite(REG_MESS_S_RICHT, forwardBackward ? 1 : 0);
    RegistryWrite(REG_MESS_K_RICHT, crosswise ? 1 : 0);
    return true;
}

bool TransformMesData(MessGrid& g, int kind)
{
    if (g.columns < 2 || g.rows < 2 || g.z.size() != size_t(g.columns) * size_t(g.rows))
        return false;
    const int n = g.columns, m = g.rows;
    if (kind == MESS_INVERT) {
        const auto [lo, hi] = std::minmax_element(g.z.begin(), g.z.end());
        // Mirrors each height about the middle of the range: with heights from 100 to 400, 150
        // becomes 350. Results stay between the old extremes and fit 32 bits, while the sum itself
        // may not.
        const int64_t sum = int64_t(*lo) + *hi;
        for (int32_t& v : g.z)
            v = int32_t(sum - v);
        return true;
    }
    const bool sideways = kind == MESS_DUPLICATE_RIGHT || kind == MESS_DUPLICATE_LEFT;
    if (!sideways && kind != MESS_DUPLICATE_TOP && kind != MESS_DUPLICATE_BOTTOM)
        return false;
    // The edge line is shared and not doubled, so 5 columns become 9, not 10.
    const int newColumns = sideways ? 2 * n - 1 : n;
    const int newRows = sideways ? m : 2 * m - 1;
    if (int64_t(newColumns) * newRows > MESS_MAX_POINTS)
        return false;
    MessGrid t = g;
    t.columns = newColumns;
    t.rows = newRows;
    t.z.assign(size_t(newColumns) * size_t(newRows), 0);
    int64_t extent = 0;
    switch (kind) {
    case MESS_DUPLICATE_RIGHT:
        // With 3 columns the sources run 0 1 2 1 0. The new maximum lies exactly on the last line:
        // minimum 0, step 300 and maximum 1000 hold 4 columns, and the 7 new ones end at 1800.
        extent = int64_t(g.xMin) + int64_t(2 * n - 2) * g.xDiff;
        for (int r = 0; r < m; ++r)
            for (int c = 0; c < newColumns; ++c)
                t.At(c, r) = g.At(c < n ? c : 2 * n - 2 - c, r);
        t.xMax = int32_t(extent);
        break;
    case MESS_DUPLICATE_LEFT:
        // The mirrored half comes first, sources 2 1 0 1 2 for 3 columns, and the minimum moves
        // down by n - 1 steps while the maximum stays.
        extent = int64_t(g.xMin) - int64_t(n - 1) * g.xDiff;
        for (int r = 0; r < m; ++r)
            for (int c = 0; c < newColumns; ++c)
                t.At(c, r) = g.At(c < n - 1 ? n - 1 - c : c - (n - 1), r);
        t.xMin = int32_t(extent);
        break;
    case MESS_DUPLICATE_TOP:
        extent = int64_t(g.yMin) + int64_t(2 * m - 2) * g.yDiff;
        for (int r = 0; r < newRows; ++r)
            for (int c = 0; c < n; ++c)
                t.At(c, r) = g.At(c, r < m ? r : 2 * m - 2 - r);
        t.yMax = int32_t(extent);
        break;
    default:  // MESS_DUPLICATE_BOTTOM
        extent = int64_t(g.yMin) - int64_t(m - 1) * g.yDiff;
        for (int r = 0; r < newRows; ++r)
            for (int c = 0; c < n; ++c)
                t.At(c, r) = g.At(c, r < m - 1 ? m - 1 - r : r - (m - 1));
        t.yMin = int32_t(extent);
        break;
    }
    // The casts above may have cut the value off; such a copy is dropped here before it reaches
    // the caller.
    if (!FitsInt32(extent))
        return false;
    g = std::move(t);
    return true;
}
