// Random segment lists through the whole contour optimiser, from the segments
// to the written file: options from the first bytes, then moves of 9 bytes
// each (pen flag and tool, x and y as 32-bit numbers scaled into
// ±999,999,999 or kept small so that points coincide). No stage may crash,
// hang, or leave a path coordinate that is not a number, and the file it
// writes must load through the data-file importer without an error.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QDateTime>
#include <QFile>

#include "FuzzSupport.h"
#include "core/ParamIndex.h"
#include "core/ParamTable.h"
#include "job/ImportContext.h"
#include "job/DataFormats.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "job/optimiser/ContourModel.h"

namespace {
int32_t Coord(const uint8_t* p, bool small)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    if (small)
        return v % 64;
    return static_cast<int32_t>(static_cast<int64_t>(v) % 1000000000);
}

void CheckPaths(const ContourModel& m)
{
    for (int t = 1; t <= OPT_SLOTS; ++t)
        for (const ClosedContour* k = m.contours[t]->next; k != m.contours[t]; k = k->next) {
            const ContourSegment* s = k->first;
            size_t guard = 0;
            do {
                if (!std::isfinite(s->x1d) || !std::isfinite(s->y1d) || !std::isfinite(s->x2d) ||
                    !std::isfinite(s->y2d))
                    __builtin_trap();
                s = s->chainNext;
                if (++guard > 10000000)
                    __builtin_trap();
            } while (s != k->first);
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    if (size < 8)
        return 0;
    ClearAbortRequest();
    ContourModel m;
    OptimiserOptions& o = m.options;
    o.clean = data[0] & 1;
    o.search = 1;
    o.nesting = (data[0] >> 1) & 1;
    // Radius correction, or the drag knife in its place.
    o.radii = (data[0] & 32) ? 0 : 1;
    o.knife = 1 - o.radii;
    o.knifeOffset = data[4] * 40;
    o.approach = (data[0] & 64) ? data[3] * 200 : 0;
    o.idlePaths = 1;
    o.partsOneByOne = (data[0] >> 7) & 1;
    o.scale = (data[0] >> 2) & 1;
    o.scaleX = 1 + data[1] * 400;
    o.scaleY = 1 + data[2] * 400;
    o.oem = (data[0] & 8) ? 5 : 0;
    o.snap = data[3] * 400;
    // Micrometres: whatever the stages make of the coordinates stays within
    // what the importer accepts.
    o.unitsPerMm = 1000;
    o.stageLimit = data[4] % 10;
    const bool small = (data[0] & 16) != 0;
    for (int t = 1; t <= OPT_SLOTS; ++t) {
        o.radius[t] = data[5] * (small ? 10 : 400);
        o.inside[t] = (data[6] >> (t % 8)) & 1;
        o.climb[t] = (data[7] >> (t % 8)) & 1;
        o.werk[t] = 1 + (data[5] + t) % 10;
    }
    JobElementBlock job;
    for (size_t i = 8; i + 9 <= size; i += 9) {
        JobElement& e = job.Add();
        e.kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE | ((data[i] & 0x80) ? ELEM_FLAG_PEN_UP : 0);
        e.tool = data[i] & 0x1F;
        e.x = Coord(data + i + 1, small);
        e.y = Coord(data + i + 5, small);
    }
    for (size_t i = 0; i + 1 < job.size(); ++i)
        job[i].next = &job[i + 1];
    RunContourStages(m, job.data(), false);
    CheckPaths(m);

    const QByteArray text = FormatOptimisedData(m, false, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    const QString path = FuzzHome() + QStringLiteral("/fuzz_contours.OPT");
    if (!WriteFuzzFile(path, reinterpret_cast<const uint8_t*>(text.constData()), static_cast<size_t>(text.size())))
        return 0;
    const bool cuts = text.contains("\r\nL ") || text.contains("\r\nD ");
    ResetParamTable();
    ParamTable[P_SP].value = DATA_FORMAT_DATAFILE;
    ParamTable[P_MA].value = 3;
    const ImportResult result = ImportJobFile(path.toLocal8Bit().constData(), false);
    if (result != IMPORT_OK && !(result == IMPORT_EMPTY && !cuts)) {
        std::fprintf(stderr, "the written file did not load (%d, error %d):\n%s\n", static_cast<int>(result), CurrentImport().lastImportError,
                     text.left(2000).constData());
        __builtin_trap();
    }
    ClearJobLists();
    QFile::remove(path);
    return 0;
}
