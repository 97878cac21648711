// The G-code interpreter: one block per call, turned into job elements in a fixed
// order: switches, tool and program structure first, then the block's move, then the
// switches that end something, then the per-block resets.
#include "GcodeImport.h"
#include "GcodeLinesAhead.h"
#include "ImportContext.h"
#include "GcodeState.h"
#include "ImportHost.h"
#include "JobImport.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "LoadedAlone.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Units.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Job status bits as the switch elements carry them.
constexpr int SWITCH_SPINDLE = 1;
constexpr int SWITCH_COOLANT = 2;
constexpr int SWITCH_M10 = 3;  // also the laser when UL is set
constexpr int SWITCH_COUNTER_CLOCKWISE = 8;
constexpr int SWITCH_FIRST_OUTPUT = 100;

// Flags that live for one block only; the others wait until they are used. M10, M11
// and M16 are among the first: kept, they would act again in every later block (a
// wait at each block, M10 switching the laser back on after an M11).
constexpr int kBlockGFlags[] = {4, 10, 17, 18, 19, 20, 21, 54, 55, 56, 57, 58, 59, 70, 71, 90, 91, 98};
constexpr int kBlockMFlags[] = {0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 16, 30};

inline bool LaserByMotion(const NcState& nc) { return nc.settings.laser && nc.settings.laserByMotion; }
inline bool LaserBySwitch(const NcState& nc) { return nc.settings.laser && !nc.settings.laserByMotion; }

// The four converted words of the block, in micrometres.
struct NcTarget {
    int32_t x, y, z, u;
};
static_assert(sizeof(NcTarget) == 16, "the four words are stored at once");

[[gnu::always_inline]] inline NcTarget ConvertedWords(const NcState& nc)
{
#if defined(__SSE2__)
    // Two words to an instruction: the same products, rounded half away from
    // zero (a half of the product's sign; zero rounds to zero either way) and
    // truncated as NcRoundToInt32 does. A product beyond the 32-bit range, or
    // NaN, converts to INT32_MIN, which leaves the block to the scalar
    // conversion (as does the rare product that truly rounds to INT32_MIN).
    const __m128d unit = _mm_set1_pd(nc.inch ? 25400.0 : 1000.0);
    // The line's reading has just stored the words one by one.
    const __m128d xy = _mm_mul_pd(_mm_set_pd(LoadedAlone(nc.y), LoadedAlone(nc.x)), unit);
    const __m128d zu = _mm_mul_pd(_mm_set_pd(LoadedAlone(nc.u), LoadedAlone(nc.z)), unit);
    const __m128d sign = _mm_set1_pd(-0.0), half = _mm_set1_pd(0.5);
    const __m128i xyWhole = _mm_cvttpd_epi32(_mm_add_pd(xy, _mm_or_pd(_mm_and_pd(xy, sign), half)));
    const __m128i zuWhole = _mm_cvttpd_epi32(_mm_add_pd(zu, _mm_or_pd(_mm_and_pd(zu, sign), half)));
    const __m128i whole = _mm_unpacklo_epi64(xyWhole, zuWhole);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(whole, _mm_set1_epi32(INT32_MIN))) == 0) {
        NcTarget t;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&t), whole);
        return t;
    }
#endif
    return {NcToMicrons(nc, nc.x), NcToMicrons(nc, nc.y), NcToMicrons(nc, nc.z), NcToMicrons(nc, nc.u)};
}

// Position after a move to (or by, in incremental mode) the converted words.
[[gnu::always_inline]] inline void AdvancePosition(RecorderState& rec, NcState& nc, const NcTarget& t)
{
    if (nc.absolute) {
        rec.importPosX = t.x;
        rec.importPosY = t.y;
        rec.importPosZ = t.z;
        rec.importPosU = t.u;
    } else {
        rec.importPosX += t.x;
        rec.importPosY += t.y;
        rec.importPosZ += t.z;
        rec.importPosU += t.u;
        nc.x = nc.y = nc.z = nc.u = 0.0;
    }
}

// PRELLO: the U, V, W words make single axes incremental; X, Y, Z words absolute.
void AdvancePositionPerAxis(NcState& nc, const NcTarget& t)
{
    RecorderState& rec = CurrentImport().record;
    struct Axis {
        uint32_t incremental;
        double* position;
        double* word;
        int32_t value;
    } axes[] = {{16, &rec.importPosX, &nc.x, t.x}, {32, &rec.importPosY, &nc.y, t.y},
                {64, &rec.importPosZ, &nc.z, t.z}};
    for (const Axis& a : axes) {
        if (nc.incrementalBits & a.incremental) {
            *a.position += a.value;
            *a.word = 0.0;
        } else {
            *a.position = a.value;
        }
    }
    rec.importPosU = t.u;
}

void CloseTraceOnce(ImportContext& ctx)
{
    if (ctx.importLog) {
        std::fclose(ctx.importLog);
        ctx.importLog = nullptr;
    }
}

void RecordStraightMove(const NcState& nc, const NcTarget& t)
{
    RecordWholeAxisMove(t.x, t.y, t.z, t.u, nc.axisMask);
}

// PRELLO G1 with M188 and P: the move is cut into steps of P millimetres, each
// followed by a short back-off of R millimetres (0.5 when R is 0) and a return.
// Returns false when the move has no usable step and is to be made as a plain G1.
bool RecordSteppedMove(NcState& nc, const NcTarget& t)
{
    RecorderState& rec = CurrentImport().record;
    const double step = std::fabs(nc.pReal) * 1000.0;
    const double backOff = nc.r == 0.0 ? 500.0 : std::fabs(nc.r) * 1000.0;
    const int32_t words[4] = {t.x, t.y, t.z, t.u};
    const double position[4] = {rec.importPosX, rec.importPosY, rec.importPosZ, rec.importPosU};
    double d[4], s[4], b[4];
    double m = 0.0;
    for (int a = 0; a < 4; ++a) {
        d[a] = nc.absolute ? NcTrunc(words[a] - position[a]) : double(words[a]);
        m = std::fmax(m, std::fabs(d[a] / step));
    }
    if (!(m > 0.0) || step <= 0.0) return false;
    double longestStep = 0.0;
    for (int a = 0; a < 4; ++a) {
        s[a] = std::trunc(d[a] / m);
        longestStep = std::fmax(longestStep, std::fabs(s[a]));
    }
    if (longestStep < 1.0) return false;
    const double n = std::trunc(m);
    if (n * 3 > nc.segmentLimit) {
        ImportMessage(58, nc.lineNumber);
        CurrentImport().abort = 1;
        return true;
    }
    double m2 = 0.0;
    for (int a = 0; a < 4; ++a) m2 = std::fmax(m2, std::fabs(s[a] / backOff));
    for (int a = 0; a < 4; ++a) b[a] = m2 > 0.0 ? std::trunc(s[a] / m2) : 0.0;

    const uint32_t mask = nc.axisMask;
    for (int i = 1; i <= int(n) && !CurrentImport().abort; ++i) {
        if (nc.absolute) {
            double p[4];
            for (int a = 0; a < 4; ++a) p[a] = position[a] + i * s[a];
            RecordAxisMove(p[0], p[1], p[2], p[3], mask);
            RecordAxisMove(p[0] - b[0], p[1] - b[1], p[2] - b[2], p[3] - b[3], mask);
        } else {
            RecordAxisMove(s[0], s[1], s[2], s[3], mask);
            RecordAxisMove(-b[0], -b[1], -b[2], -b[3], mask);
            RecordAxisMove(b[0], b[1], b[2], b[3], mask);
        }
    }
    if (nc.absolute)
        RecordAxisMove(t.x, t.y, t.z, t.u, mask);
    else
        RecordAxisMove(d[0] - n * s[0], d[1] - n * s[1], d[2] - n * s[2], d[3] - n * s[3], mask);
    nc.mFlags[188] = 0;
    nc.p = -1;
    nc.pReal = -1.0;
    nc.r = 0.0;
    return true;
}

[[gnu::always_inline]] inline void RecordLinearMove(ImportContext& ctx, NcState& nc, bool feed)
{
    const bool prello = nc.settings.prello != 0;
    if (!feed && prello && nc.prevGWord == 54 && (nc.axisMask & 3) != 3) {
        ImportMessage(67);
        ctx.abort = 1;
    }
    if (LaserByMotion(nc)) RecordSwitch(feed ? SWITCH_M10 : -SWITCH_M10);
    if (feed) {
        // Nearly every feed move follows another: with the pen down, a tool
        // chosen and the extents left to the walk after the parse, putting
        // the pen down again records and widens nothing.
        // The recorder's answer for the import's format holds the whole
        // import: nothing sets the format while a job is read.
        const RecorderState& rec = ctx.record;
        if (rec.penUp || rec.tool == 0 || rec.extentsFormat != ctx.importedFormat || !rec.extentsAfterParse)
            RecordPenDown();
    } else {
        RecordPenUp();
    }
    const NcTarget t = ConvertedWords(nc);
    if (prello) RecordCoordinateMode(int32_t(nc.incrementalBits));
    if (!(feed && prello && nc.mFlags[188] && nc.p > 0 && RecordSteppedMove(nc, t))) RecordStraightMove(nc, t);
    if (prello)
        AdvancePositionPerAxis(nc, t);
    else
        AdvancePosition(ctx.record, nc, t);
}

// G81, G82: rapid to X, Y and to the plane R, feed to Z, dwell, back to R.
void RecordDrillCycle(NcState& nc, int code)
{
    RecorderState& rec = CurrentImport().record;
    const NcTarget t = ConvertedWords(nc);
    double r = NcToMicrons(nc, nc.r);
    if (nc.settings.zInverted) r = -r;
    RecordPenUp();
    RecordAxisMove(t.x, t.y, t.z, t.u, 3);
    RecordAxisMove(t.x, t.y, r, t.u, 4);
    RecordPenDown();
    RecordAxisMove(t.x, t.y, t.z, t.u, 4);
    if (code == 81 && nc.p > 0) RecordDwell(double(nc.p) * 1000.0);
    if (code == 82 && nc.pReal > 0.0) RecordDwell(NcTrunc(nc.pReal) * 1000.0);
    RecordPenUp();
    RecordAxisMove(t.x, t.y, r, t.u, 4);
    if (nc.absolute) {
        rec.importPosX = t.x;
        rec.importPosY = t.y;
        rec.importPosZ = r;
        rec.importPosU = t.u;
    } else {
        rec.importPosX += t.x;
        rec.importPosY += t.y;
        rec.importPosZ += r;
        rec.importPosU += t.u;
        nc.x = nc.y = nc.u = 0.0;
    }
}

// G28: each named axis group goes to the block's intermediate point and then to the
// machine zero, which in job coordinates lies at minus the zero point.
void RecordReturnToMachineZero(NcState& nc)
{
    RecorderState& rec = CurrentImport().record;
    const uint32_t mask = nc.axisMask;
    if ((mask & 15) == 0) return;
    const NcTarget t = ConvertedWords(nc);
    const double zeroX = -double(nc.settings.zeroX), zeroY = -double(nc.settings.zeroY);
    const double zeroZ = -double(nc.settings.zeroZ), zeroU = -double(nc.settings.zeroU);
    RecordPenUp();
    if (mask & 4) {
        if (nc.absolute) {
            RecordAxisMove(rec.importPosX, rec.importPosY, t.z, rec.importPosU, 7);
            RecordAxisMove(rec.importPosX, rec.importPosY, zeroZ, rec.importPosU, 4);
        } else {
            RecordAxisMove(0, 0, t.z, 0, 4);
            rec.importPosZ += t.z;
            RecordAxisMove(0, 0, zeroZ - rec.importPosZ, 0, 4);
        }
        rec.importPosZ = zeroZ;
    }
    if (mask & 3) {
        const uint32_t xy = mask & 3;
        if (nc.absolute) {
            double x = (xy & 1) ? t.x : rec.importPosX, y = (xy & 2) ? t.y : rec.importPosY;
            RecordAxisMove(x, y, rec.importPosZ, rec.importPosU, xy);
            RecordAxisMove((xy & 1) ? zeroX : x, (xy & 2) ? zeroY : y, rec.importPosZ, rec.importPosU, xy);
        } else {
            double x = (xy & 1) ? t.x : 0.0, y = (xy & 2) ? t.y : 0.0;
            RecordAxisMove(x, y, 0, 0, xy);
            rec.importPosX += x;
            rec.importPosY += y;
            RecordAxisMove((xy & 1) ? zeroX - rec.importPosX : 0.0, (xy & 2) ? zeroY - rec.importPosY : 0.0,
                           0, 0, xy);
        }
        if (xy & 1) rec.importPosX = zeroX;
        if (xy & 2) rec.importPosY = zeroY;
    }
    if (mask & 8) {
        if (nc.absolute) {
            RecordAxisMove(rec.importPosX, rec.importPosY, rec.importPosZ, t.u, 8);
            RecordAxisMove(rec.importPosX, rec.importPosY, rec.importPosZ, zeroU, 8);
        } else {
            RecordAxisMove(0, 0, 0, t.u, 8);
            rec.importPosU += t.u;
            RecordAxisMove(0, 0, 0, zeroU - rec.importPosU, 8);
        }
        rec.importPosU = zeroU;
    }
    nc.x = nc.y = nc.z = nc.u = 0.0;
}

// The move of the block, by its motion code.
void RecordBlockMove(ImportContext& ctx, NcState& nc)
{
    if (nc.machineCoordinates) {
        // Machine coordinates mean the controller's own positions, which the job
        // does not know: the move is not taken, and its words are not the job's
        // position for the blocks after it. Many posts retract this way, so the
        // log says so once, where the first such move lies.
        if ((nc.axisMask & 15) && !nc.machineMoveLogged) {
            ImportLogF("G-code: G53 moves (machine coordinates) are not taken, the first in line %d", nc.lineNumber);
            nc.machineMoveLogged = true;
        }
        nc.x = nc.wordsBefore[0];
        nc.y = nc.wordsBefore[1];
        nc.z = nc.wordsBefore[2];
        nc.u = nc.wordsBefore[3];
        return;
    }
    // The words and the last end were each stored on their own.
    nc.prevEndXY[0] = LoadedAlone(nc.endXY[0]);
    nc.prevEndXY[1] = LoadedAlone(nc.endXY[1]);
    if (nc.absolute) {
        nc.endXY[0] = LoadedAlone(nc.x);
        nc.endXY[1] = LoadedAlone(nc.y);
    } else {
        nc.endXY[0] += LoadedAlone(nc.x);
        nc.endXY[1] += LoadedAlone(nc.y);
    }
    switch (nc.motionCode) {
    case 0: RecordLinearMove(ctx, nc, false); break;
    case 1: RecordLinearMove(ctx, nc, true); break;
    case 2:
    case 3: InterpretNcArc(nc); break;
    case 28: RecordReturnToMachineZero(nc); break;
    case 80:
        nc.z = nc.r;
        RecordLinearMove(ctx, nc, false);
        break;
    case 81:
    case 82: RecordDrillCycle(nc, nc.motionCode); break;
    case 92:
        if (nc.settings.printing3D && (nc.axisMask & 8)) nc.extruderOffset = ctx.record.importPosU * 0.001;
        break;
    default: break;  // codes without an action record nothing
    }
}

// Switches and structure codes that act before the move.
void RecordLeadingCodes(NcState& nc)
{
    if (nc.blockMWords > 0) {
        for (int m : {7, 8}) {
            if (nc.mFlags[m] && nc.settings.oem != 6) {
                RecordSwitch(SWITCH_COOLANT);
                if (LaserBySwitch(nc)) RecordSwitch(SWITCH_M10);
            }
        }
        for (int m : {3, 4}) {
            if (!nc.mFlags[m]) continue;
            RecordSwitch(m == 3 ? -SWITCH_COUNTER_CLOCKWISE : SWITCH_COUNTER_CLOCKWISE);
            RecordSwitch(SWITCH_SPINDLE);
            if (LaserBySwitch(nc)) RecordSwitch(SWITCH_M10);
        }
        for (int bank : {70, 80}) {
            const int output = SWITCH_FIRST_OUTPUT + (bank == 70 ? 0 : 8);
            for (int k = 0; k < 8; ++k)
                if (nc.mFlags[bank + k] == NC_M_FLAG_SET) RecordSwitch(output + k);
            for (int k = 0; k < 8; ++k)
                if (nc.mFlags[bank + k] == NC_M_FLAG_OFF_FORM) RecordSwitch(-(output + k));
            std::memset(nc.mFlags + bank, 0, 8);
        }
        for (int k = 0; k < 10; ++k) {
            if (nc.mFlags[90 + k]) {
                RecordMacroCall(k + 1);
                nc.mFlags[90 + k] = 0;
            }
        }
    }
    if (nc.blockGFlagWords == 0) return;
    // G20 and G21 are the units most programs carry; they mean what G70 and G71 mean.
    if (nc.gFlags[70] || nc.gFlags[20]) nc.inch = true;
    if (nc.gFlags[71] || nc.gFlags[21]) nc.inch = false;
    if (nc.gFlags[17]) nc.plane = PLANE_XY;
    if (nc.gFlags[18]) nc.plane = PLANE_XZ;
    if (nc.gFlags[19]) nc.plane = PLANE_YZ;
    if (nc.gFlags[98] && nc.l > 0) {
        RecorderState& rec = CurrentImport().record;
        rec.importPosX = rec.importPosY = rec.importPosZ = rec.importPosU = 0.0;
        BeginSubprogram(nc.l);
        nc.l = 0;
    }
    for (int g = 54; g <= 59; ++g) {
        if (nc.gFlags[g]) {
            RecordSync();
            RecordZeroPointSelect(0, 0, 0, 0, g - 53, 0);
            break;
        }
    }
    if (nc.gFlags[10]) {
        nc.l = 0;
        if (nc.p >= 1 && nc.p <= 6 && (nc.axisMask & 15) && nc.motionCode == -1) {
            // Zero-point data belongs to the controller set-up, not to the job.
            nc.x = nc.y = nc.z = nc.u = 0.0;
            nc.motionPending = false;
        } else {
            ImportMessage(45);
        }
    }
}

void RecordSwitchesAndPower(NcState& nc)
{
    if (nc.l > 0) {
        RecordSubprogramCall(nc.l);
        nc.l = 0;
    }
    if (nc.feed != 0.0 && !nc.gFlags[4] && !nc.mFlags[16]) RecordFeed(nc.feed, nc.feed, nc.feed);
    if (nc.s >= 0) RecordPower(nc.s);
    if (nc.blockMWords > 0) {
        if (nc.mFlags[10]) {
            RecordSwitch(SWITCH_M10);
            if (nc.q >= 0) {
                nc.s = int32_t(int64_t(nc.q) * nc.settings.spindleScale / 255);
                RecordPower(nc.s);
                nc.q = -1;
            }
        }
        if (nc.mFlags[11]) {
            RecordSwitch(-SWITCH_M10);
            RecordPower(0);
        }
    }
    if (nc.settings.printing3D) {
        if (nc.mFlags[106]) RecordSwitch(SWITCH_FIRST_OUTPUT);
        if (nc.mFlags[107]) RecordSwitch(-SWITCH_FIRST_OUTPUT);
        if (nc.mFlags[106] && nc.p >= 0) RecordPower(nc.p);
        nc.mFlags[104] = nc.mFlags[106] = nc.mFlags[107] = 0;
        nc.p = -1;
    }
    if (nc.gFlags[4] && (nc.axisMask & 1) && nc.x > 0.0 && !CurrentImport().abort) {
        // G4 X: whole seconds.
        RecordDwell(NcTrunc(nc.x) * 1000.0);
        nc.motionPending = false;
        nc.gFlags[4] = 0;
    }
}

// After the move: switches that end something, the dwell by F, the program end and halt.
void RecordTrailingCodes(const ImportContext& ctx, NcState& nc)
{
    if (!ctx.abort) {
        if (nc.mFlags[9] && nc.settings.oem != 6) {
            RecordSwitch(-SWITCH_COOLANT);
            if (nc.settings.laser) RecordSwitch(-SWITCH_M10);
        }
        if (nc.mFlags[5]) {
            RecordSwitch(-SWITCH_SPINDLE);
            if (nc.settings.laser) RecordSwitch(-SWITCH_M10);
        }
        if (nc.gFlags[4]) RecordDwell(nc.feedInt);
    }
    if (nc.mFlags[2] || (nc.mFlags[30] && !ctx.abort)) {
        RecordSwitch(-SWITCH_COOLANT);
        RecordSwitch(-SWITCH_SPINDLE);
        RecordSwitch(-SWITCH_COUNTER_CLOCKWISE);
        RecordPenUp();
    }
    if (nc.mFlags[0] && !ctx.abort) RecordHalt();
}

[[gnu::always_inline]] inline void EndBlock(ImportContext& ctx, NcState& nc)
{
    // Only the block's own G and M words set flags, and every block ends with
    // its block flags cleared: a block without such words has none to clear.
    if (nc.blockGFlagWords > 0)
        for (int g : kBlockGFlags) nc.gFlags[g] = 0;
    if (nc.blockMWords > 0)
        for (int m : kBlockMFlags) nc.mFlags[m] = 0;
    nc.feedInt = 0;
    nc.feed = 0.0;
    nc.s = -1;
    nc.p = -1;
    nc.pReal = -1.0;
    nc.i = nc.j = nc.k = 0.0;
    nc.axisMask = 0;
    nc.motionPending = false;
    nc.machineCoordinates = false;
    nc.modalMotionCode = nc.motionCode;
    nc.motionCode = -1;
    if (ctx.abort) CloseTraceOnce(ctx);
}

// The settings that stay as they are for the whole import.
NcSettings ReadNcSettings(const ImportFacts& facts)
{
    NcSettings s;
    s.fourthAxis = facts.fourthAxis;
    s.printing3D = facts.printing3D;
    s.prello = Param(P_PRELLO) != 0;
    s.sinumerik = Param(P_SINUMERIK) != 0;
    s.zInverted = Param(P_ZINV) != 0;
    s.radiusInverted = Param(P_INVDINR) != 0;
    s.laser = Param(P_UL) != 0;
    s.laserByMotion = Param(P_AUTOLASGX) != 0;
    s.trace = Param(P_NCFENSTER) != 0;
    s.oem = Param(P_OEM);
    s.spindleScale = Param(P_DREH);
    s.fourthAxisLetter = Param(P_X4PROG);
    s.zeroX = Param(P_UX);
    s.zeroY = Param(P_UY);
    s.zeroZ = Param(P_UZ);
    s.zeroU = Param(P_X4U);
    return s;
}

// The lines of a long job file read ahead on a second thread, where the
// importer would take them in one pass (ReadNcBlock): not with the trace,
// which writes every line as the block assembly sees it, nor in the PRELLO
// dialect, nor where a CR alone ends a line (the thread reads the lines by
// their line feeds). Where that is not decided yet, the thread reads: it
// takes no line that holds a CR, and a line without one ends at its line
// feed either way. The reader must not have begun the file.
void StartNcLinesAhead(ImportContext& ctx)
{
    NcState& nc = ctx.nc;
    ReaderState& rd = ctx.reader;
    if (nc.settings.prello || (nc.settings.trace && ctx.importLog) || ctx.loneCrEndsLine > 0 || !rd.jobFile ||
        rd.includeDepth != 0 || std::thread::hardware_concurrency() < 2)
        return;
    JobReadAhead& in = rd.CurrentInput();
    if (in.len != 0 || in.ended || in.start != 0)
        return;
    const int fd = fileno(rd.jobFile);
    const long from = std::ftell(rd.jobFile);
    struct stat st;
    if (fd < 0 || from < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size - from < nc.linesAheadFromBytes)
        return;
    std::unique_ptr<NcLinesAhead> ahead = NcLinesAhead::Start(fd, uint64_t(from), nc.linesAheadWait);
    if (!ahead)
        return;
    in.start = uint64_t(from);
    nc.linesAhead = ahead.get();
    rd.linesAhead = std::move(ahead);
}

}  // namespace

void InitNcImport(ImportContext& ctx)
{
    RecorderState& rec = ctx.record;
    NcState& nc = ctx.nc;
    nc.settings = ReadNcSettings(ctx.facts);
    std::memset(nc.mFlags, 0, sizeof nc.mFlags);
    std::memset(nc.gFlags, 0, sizeof nc.gFlags);
    nc.modalMotionCode = 0;
    nc.motionCode = -1;
    nc.motionPending = false;
    nc.machineCoordinates = false;
    nc.t = nc.lastT = 0;
    nc.l = 0;
    nc.absolute = true;
    ctx.ncProgramEnded = false;
    nc.lineNumber = 0;
    nc.inch = false;
    nc.plane = PLANE_XY;
    nc.feed = 0.0;
    nc.feedInt = 0;

    rec.importPosX = rec.importPosY = rec.importPosZ = rec.importPosU = 0.0;
    nc.x = nc.y = nc.z = nc.u = 0.0;
    nc.i = nc.j = nc.k = nc.r = 0.0;
    nc.axisMask = 0;
    nc.endXY[0] = nc.endXY[1] = nc.prevEndXY[0] = nc.prevEndXY[1] = 0.0;

    SetImportParam(P_MA, 3, Param(P_MA) != 3);
    rec.arcChordLength = Param(P_KR) * g_DataUnitsPerMm[3] * 0.001;
    // A program is mostly short lines of a move each: about one element for
    // every sixteen bytes of the file, a guess the storage warms ahead for
    // from the first element on.
    ExpectJobElementsOfFile(*ctx.job, ctx.reader.jobFile, 16);

    InitImportCommon();  // transform flag and the trace file
    RecordCoordinateMode(1);

    nc.s = nc.p = nc.q = -1;
    nc.pReal = -1.0;
    for (double& v : nc.vars) v = 0.0;
    ResetIncludeStack(ctx.reader);
    ctx.reader.includeEndSeen = 0;
    nc.prevGWord = nc.lastGWord = -1;
    nc.incrementalBits = 0;
    nc.extruderOffset = 0.0;
    nc.machineMoveLogged = false;
    ctx.reader.linesAhead.reset();
    nc.linesAhead = nullptr;
    StartNcLinesAhead(ctx);
}

int32_t InterpretNcProgram(ImportContext& ctx)
{
    RecorderState& rec = ctx.record;
    NcState& nc = ctx.nc;
    if (ctx.ncProgramEnded) {
        const int32_t passed = PassOverNcLineAfterEnd(nc);
        if (passed == 1) return 1;
        ctx.ncProgramEnded = false;
        if (passed == 0) {
            ComputeJobExtents();
            return FinishImport();
        }
    }
    // Blocks of coordinates alone come in long runs: a run of them is read in
    // one call, as long as it records few elements, so that the import's
    // progress and cancel are looked at as often as before.
    constexpr int kPlainRun = 64;
    constexpr int32_t kPlainRunElements = 1024;
    const int32_t elementsBefore = ctx.job->elementCount;
    for (int run = 1;; ++run) {
        if (ReadNcBlock(nc, ctx) == 0) {
            ComputeJobExtents();
            return FinishImport();
        }
        // A block of coordinates alone, as nearly every block of a real program
        // is: with no G or M word of its own it has no flag set (only the
        // block's words set them, and every block clears its own), so there is
        // no tool, switch, power or structure code to record around its move.
        // A block read in one pass over its line holds no G flag, M, T, L or S
        // word, so of all that only its feed can ask for a record (the tool,
        // call and power words of earlier blocks were recorded with those).
        const bool plain = nc.lineBlock ? nc.feed == 0.0
                                        : nc.blockMWords == 0 && nc.blockGFlagWords == 0 && nc.t == nc.lastT &&
                                              nc.l <= 0 && nc.feed == 0.0 && nc.s < 0;
        if (ctx.abort || !plain || nc.settings.printing3D)
            break;
        if (nc.motionPending) RecordBlockMove(ctx, nc);
        EndBlock(ctx, nc);
        if (run >= kPlainRun || ctx.abort || ctx.job->elementCount - elementsBefore >= kPlainRunElements) return 1;
    }
    if (!ctx.abort) {
        if (nc.blockMWords > 0 && nc.mFlags[16]) {
            // M16 waits for an input; its F names the input, not a feed.
            if (nc.feedInt <= 255) RecordWaitInput(nc.feedInt);
            nc.feed = 0.0;
        }
        if (nc.t != nc.lastT) {
            RecordToolSelect(nc.t);
            if (nc.absolute)
                RecordAxisMove(rec.importPosX, rec.importPosY, rec.importPosZ, rec.importPosU, 0);
            else
                RecordAxisMove(0, 0, 0, 0, 0);
            nc.lastT = nc.t;
            nc.mFlags[6] = nc.mFlags[66] = 0;
        }
        RecordLeadingCodes(nc);
        RecordSwitchesAndPower(nc);
        if (nc.motionPending && !ctx.abort) RecordBlockMove(ctx, nc);
        RecordTrailingCodes(ctx, nc);
        if ((nc.mFlags[2] || nc.mFlags[30]) && ctx.job->recordingSubprogram == 0 && !ctx.abort)
            ctx.ncProgramEnded = true;
    }
    EndBlock(ctx, nc);
    return 1;
}
