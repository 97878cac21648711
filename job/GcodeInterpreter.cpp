// The G-code interpreter: one block per call, turned into job elements in a fixed
// order: switches, tool and program structure first, then the block's move, then the
// switches that end something, then the per-block resets.
#include "GcodeImport.h"
#include "ImportContext.h"
#include "GcodeState.h"
#include "JobImport.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Units.h"

#include <cmath>
#include <cstdio>
#include <cstring>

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

inline bool LaserByMotion() { return Param(P_UL) && Param(P_AUTOLASGX); }
inline bool LaserBySwitch() { return Param(P_UL) && !Param(P_AUTOLASGX); }

// The four converted words of the block, in micrometres.
struct NcTarget {
    int32_t x, y, z, u;
};

NcTarget ConvertedWords()
{
    return {NcToMicrons(g_NcX), NcToMicrons(g_NcY), NcToMicrons(g_NcZ), NcToMicrons(g_NcU)};
}

// Position after a move to (or by, in incremental mode) the converted words.
void AdvancePosition(const NcTarget& t)
{
    if (g_NcAbsolute) {
        g_ImportPosX = t.x;
        g_ImportPosY = t.y;
        g_ImportPosZ = t.z;
        g_ImportPosU = t.u;
    } else {
        g_ImportPosX += t.x;
        g_ImportPosY += t.y;
        g_ImportPosZ += t.z;
        g_ImportPosU += t.u;
        g_NcX = g_NcY = g_NcZ = g_NcU = 0.0;
    }
}

// PRELLO: the U, V, W words make single axes incremental; X, Y, Z words absolute.
void AdvancePositionPerAxis(const NcTarget& t)
{
    struct Axis {
        uint32_t incremental;
        double* position;
        double* word;
        int32_t value;
    } axes[] = {{16, &g_ImportPosX, &g_NcX, t.x}, {32, &g_ImportPosY, &g_NcY, t.y},
                {64, &g_ImportPosZ, &g_NcZ, t.z}};
    for (const Axis& a : axes) {
        if (g_NcIncrementalBits & a.incremental) {
            *a.position += a.value;
            *a.word = 0.0;
        } else {
            *a.position = a.value;
        }
    }
    g_ImportPosU = t.u;
}

void CloseTraceOnce()
{
    if (g_ImportLog) {
        std::fclose(g_ImportLog);
        g_ImportLog = nullptr;
    }
}

void RecordStraightMove(const NcTarget& t)
{
    RecordAxisMove(t.x, t.y, t.z, t.u, g_NcAxisMask);
}

// PRELLO G1 with M188 and P: the move is cut into steps of P millimetres, each
// followed by a short back-off of R millimetres (0.5 when R is 0) and a return.
// Returns false when the move has no usable step and is to be made as a plain G1.
bool RecordSteppedMove(const NcTarget& t)
{
    const double step = std::fabs(g_NcPReal) * 1000.0;
    const double backOff = g_NcR == 0.0 ? 500.0 : std::fabs(g_NcR) * 1000.0;
    const int32_t words[4] = {t.x, t.y, t.z, t.u};
    const double position[4] = {g_ImportPosX, g_ImportPosY, g_ImportPosZ, g_ImportPosU};
    double d[4], s[4], b[4];
    double m = 0.0;
    for (int a = 0; a < 4; ++a) {
        d[a] = g_NcAbsolute ? NcTrunc(words[a] - position[a]) : double(words[a]);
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
    if (n * 3 > g_NcSegmentLimit) {
        ImportMessage(58, g_NcLineNumber);
        CurrentImport().abort = 1;
        return true;
    }
    double m2 = 0.0;
    for (int a = 0; a < 4; ++a) m2 = std::fmax(m2, std::fabs(s[a] / backOff));
    for (int a = 0; a < 4; ++a) b[a] = m2 > 0.0 ? std::trunc(s[a] / m2) : 0.0;

    const uint32_t mask = g_NcAxisMask;
    for (int i = 1; i <= int(n) && !CurrentImport().abort; ++i) {
        if (g_NcAbsolute) {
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
    if (g_NcAbsolute)
        RecordAxisMove(t.x, t.y, t.z, t.u, mask);
    else
        RecordAxisMove(d[0] - n * s[0], d[1] - n * s[1], d[2] - n * s[2], d[3] - n * s[3], mask);
    g_NcMFlags[188] = 0;
    g_NcP = -1;
    g_NcPReal = -1.0;
    g_NcR = 0.0;
    return true;
}

void RecordLinearMove(bool feed)
{
    const bool prello = Param(P_PRELLO) != 0;
    if (!feed && prello && g_NcPrevGWord == 54 && (g_NcAxisMask & 3) != 3) {
        ImportMessage(67);
        CurrentImport().abort = 1;
    }
    if (LaserByMotion()) RecordSwitch(feed ? SWITCH_M10 : -SWITCH_M10);
    if (feed)
        RecordPenDown();
    else
        RecordPenUp();
    const NcTarget t = ConvertedWords();
    if (prello) RecordCoordinateMode(int32_t(g_NcIncrementalBits));
    if (!(feed && prello && g_NcMFlags[188] && g_NcP > 0 && RecordSteppedMove(t))) RecordStraightMove(t);
    if (prello)
        AdvancePositionPerAxis(t);
    else
        AdvancePosition(t);
}

// G81, G82: rapid to X, Y and to the plane R, feed to Z, dwell, back to R.
void RecordDrillCycle(int code)
{
    const NcTarget t = ConvertedWords();
    double r = NcToMicrons(g_NcR);
    if (Param(P_ZINV)) r = -r;
    RecordPenUp();
    RecordAxisMove(t.x, t.y, t.z, t.u, 3);
    RecordAxisMove(t.x, t.y, r, t.u, 4);
    RecordPenDown();
    RecordAxisMove(t.x, t.y, t.z, t.u, 4);
    if (code == 81 && g_NcP > 0) RecordDwell(double(g_NcP) * 1000.0);
    if (code == 82 && g_NcPReal > 0.0) RecordDwell(NcTrunc(g_NcPReal) * 1000.0);
    RecordPenUp();
    RecordAxisMove(t.x, t.y, r, t.u, 4);
    if (g_NcAbsolute) {
        g_ImportPosX = t.x;
        g_ImportPosY = t.y;
        g_ImportPosZ = r;
        g_ImportPosU = t.u;
    } else {
        g_ImportPosX += t.x;
        g_ImportPosY += t.y;
        g_ImportPosZ += r;
        g_ImportPosU += t.u;
        g_NcX = g_NcY = g_NcU = 0.0;
    }
}

// G28: each named axis group goes to the block's intermediate point and then to the
// machine zero, which in job coordinates lies at minus the zero point.
void RecordReturnToMachineZero()
{
    const uint32_t mask = g_NcAxisMask;
    if ((mask & 15) == 0) return;
    const NcTarget t = ConvertedWords();
    const double zeroX = -double(Param(P_UX)), zeroY = -double(Param(P_UY));
    const double zeroZ = -double(Param(P_UZ)), zeroU = -double(Param(P_X4U));
    RecordPenUp();
    if (mask & 4) {
        if (g_NcAbsolute) {
            RecordAxisMove(g_ImportPosX, g_ImportPosY, t.z, g_ImportPosU, 7);
            RecordAxisMove(g_ImportPosX, g_ImportPosY, zeroZ, g_ImportPosU, 4);
        } else {
            RecordAxisMove(0, 0, t.z, 0, 4);
            g_ImportPosZ += t.z;
            RecordAxisMove(0, 0, zeroZ - g_ImportPosZ, 0, 4);
        }
        g_ImportPosZ = zeroZ;
    }
    if (mask & 3) {
        const uint32_t xy = mask & 3;
        if (g_NcAbsolute) {
            double x = (xy & 1) ? t.x : g_ImportPosX, y = (xy & 2) ? t.y : g_ImportPosY;
            RecordAxisMove(x, y, g_ImportPosZ, g_ImportPosU, xy);
            RecordAxisMove((xy & 1) ? zeroX : x, (xy & 2) ? zeroY : y, g_ImportPosZ, g_ImportPosU, xy);
        } else {
            double x = (xy & 1) ? t.x : 0.0, y = (xy & 2) ? t.y : 0.0;
            RecordAxisMove(x, y, 0, 0, xy);
            g_ImportPosX += x;
            g_ImportPosY += y;
            RecordAxisMove((xy & 1) ? zeroX - g_ImportPosX : 0.0, (xy & 2) ? zeroY - g_ImportPosY : 0.0,
                           0, 0, xy);
        }
        if (xy & 1) g_ImportPosX = zeroX;
        if (xy & 2) g_ImportPosY = zeroY;
    }
    if (mask & 8) {
        if (g_NcAbsolute) {
            RecordAxisMove(g_ImportPosX, g_ImportPosY, g_ImportPosZ, t.u, 8);
            RecordAxisMove(g_ImportPosX, g_ImportPosY, g_ImportPosZ, zeroU, 8);
        } else {
            RecordAxisMove(0, 0, 0, t.u, 8);
            g_ImportPosU += t.u;
            RecordAxisMove(0, 0, 0, zeroU - g_ImportPosU, 8);
        }
        g_ImportPosU = zeroU;
    }
    g_NcX = g_NcY = g_NcZ = g_NcU = 0.0;
}

// The move of the block, by its motion code.
void RecordBlockMove()
{
    g_NcPrevEndXY[0] = g_NcEndXY[0];
    g_NcPrevEndXY[1] = g_NcEndXY[1];
    if (g_NcAbsolute) {
        g_NcEndXY[0] = g_NcX;
        g_NcEndXY[1] = g_NcY;
    } else {
        g_NcEndXY[0] += g_NcX;
        g_NcEndXY[1] += g_NcY;
    }
    switch (g_NcMotionCode) {
    case 0: RecordLinearMove(false); break;
    case 1: RecordLinearMove(true); break;
    case 2:
    case 3: InterpretNcArc(); break;
    case 28: RecordReturnToMachineZero(); break;
    case 80:
        g_NcZ = g_NcR;
        RecordLinearMove(false);
        break;
    case 81:
    case 82: RecordDrillCycle(g_NcMotionCode); break;
    case 92:
        if (g_3DPrintMode && (g_NcAxisMask & 8)) g_NcExtruderOffset = g_ImportPosU * 0.001;
        break;
    default: break;  // codes without an action record nothing
    }
}

// Switches and structure codes that act before the move.
void RecordLeadingCodes()
{
    if (g_NcBlockMWords > 0) {
        for (int m : {7, 8}) {
            if (g_NcMFlags[m] && Param(P_OEM) != 6) {
                RecordSwitch(SWITCH_COOLANT);
                if (LaserBySwitch()) RecordSwitch(SWITCH_M10);
            }
        }
        for (int m : {3, 4}) {
            if (!g_NcMFlags[m]) continue;
            RecordSwitch(m == 3 ? -SWITCH_COUNTER_CLOCKWISE : SWITCH_COUNTER_CLOCKWISE);
            RecordSwitch(SWITCH_SPINDLE);
            if (LaserBySwitch()) RecordSwitch(SWITCH_M10);
        }
        for (int bank : {70, 80}) {
            const int output = SWITCH_FIRST_OUTPUT + (bank == 70 ? 0 : 8);
            for (int k = 0; k < 8; ++k)
                if (g_NcMFlags[bank + k] == NC_M_FLAG_SET) RecordSwitch(output + k);
            for (int k = 0; k < 8; ++k)
                if (g_NcMFlags[bank + k] == NC_M_FLAG_OFF_FORM) RecordSwitch(-(output + k));
            std::memset(g_NcMFlags + bank, 0, 8);
        }
        for (int k = 0; k < 10; ++k) {
            if (g_NcMFlags[90 + k]) {
                RecordMacroCall(k + 1);
                g_NcMFlags[90 + k] = 0;
            }
        }
    }
    if (g_NcBlockGFlagWords == 0) return;
    // G20 and G21 are the units most programs carry; they mean what G70 and G71 mean.
    if (g_NcGFlags[70] || g_NcGFlags[20]) g_NcInch = true;
    if (g_NcGFlags[71] || g_NcGFlags[21]) g_NcInch = false;
    if (g_NcGFlags[17]) g_NcPlane = PLANE_XY;
    if (g_NcGFlags[18]) g_NcPlane = PLANE_XZ;
    if (g_NcGFlags[19]) g_NcPlane = PLANE_YZ;
    if (g_NcGFlags[98] && g_NcL > 0) {
        g_ImportPosX = g_ImportPosY = g_ImportPosZ = g_ImportPosU = 0.0;
        BeginSubprogram(g_NcL);
        g_NcL = 0;
    }
    for (int g = 54; g <= 59; ++g) {
        if (g_NcGFlags[g]) {
            RecordSync();
            RecordZeroPointSelect(0, 0, 0, 0, g - 53, 0);
            break;
        }
    }
    if (g_NcGFlags[10]) {
        g_NcL = 0;
        if (g_NcP >= 1 && g_NcP <= 6 && (g_NcAxisMask & 15) && g_NcMotionCode == -1) {
            // Zero-point data belongs to the controller set-up, not to the job.
            g_NcX = g_NcY = g_NcZ = g_NcU = 0.0;
            g_NcMotionPending = false;
        } else {
            ImportMessage(45);
        }
    }
}

void RecordSwitchesAndPower()
{
    if (g_NcL > 0) {
        RecordSubprogramCall(g_NcL);
        g_NcL = 0;
    }
    if (g_NcFeed != 0.0 && !g_NcGFlags[4] && !g_NcMFlags[16]) RecordFeed(g_NcFeed, g_NcFeed, g_NcFeed);
    if (g_NcS >= 0) RecordPower(g_NcS);
    if (g_NcBlockMWords > 0) {
        if (g_NcMFlags[10]) {
            RecordSwitch(SWITCH_M10);
            if (g_NcQ >= 0) {
                g_NcS = int32_t(int64_t(g_NcQ) * Param(P_DREH) / 255);
                RecordPower(g_NcS);
                g_NcQ = -1;
            }
        }
        if (g_NcMFlags[11]) {
            RecordSwitch(-SWITCH_M10);
            RecordPower(0);
        }
    }
    if (g_3DPrintMode) {
        if (g_NcMFlags[106]) RecordSwitch(SWITCH_FIRST_OUTPUT);
        if (g_NcMFlags[107]) RecordSwitch(-SWITCH_FIRST_OUTPUT);
        if (g_NcMFlags[106] && g_NcP >= 0) RecordPower(g_NcP);
        g_NcMFlags[104] = g_NcMFlags[106] = g_NcMFlags[107] = 0;
        g_NcP = -1;
    }
    if (g_NcGFlags[4] && (g_NcAxisMask & 1) && g_NcX > 0.0 && !CurrentImport().abort) {
        // G4 X: whole seconds.
        RecordDwell(NcTrunc(g_NcX) * 1000.0);
        g_NcMotionPending = false;
        g_NcGFlags[4] = 0;
    }
}

// After the move: switches that end something, the dwell by F, the program end and halt.
void RecordTrailingCodes()
{
    if (!CurrentImport().abort) {
        if (g_NcMFlags[9] && Param(P_OEM) != 6) {
            RecordSwitch(-SWITCH_COOLANT);
            if (Param(P_UL)) RecordSwitch(-SWITCH_M10);
        }
        if (g_NcMFlags[5]) {
            RecordSwitch(-SWITCH_SPINDLE);
            if (Param(P_UL)) RecordSwitch(-SWITCH_M10);
        }
        if (g_NcGFlags[4]) RecordDwell(g_NcFeedInt);
    }
    if (g_NcMFlags[2] || (g_NcMFlags[30] && !CurrentImport().abort)) {
        RecordSwitch(-SWITCH_COOLANT);
        RecordSwitch(-SWITCH_SPINDLE);
        RecordSwitch(-SWITCH_COUNTER_CLOCKWISE);
        RecordPenUp();
    }
    if (g_NcMFlags[0] && !CurrentImport().abort) RecordHalt();
}

void EndBlock()
{
    // Only the block's own G and M words set flags, and every block ends with
    // its block flags cleared: a block without such words has none to clear.
    if (g_NcBlockGFlagWords > 0)
        for (int g : kBlockGFlags) g_NcGFlags[g] = 0;
    if (g_NcBlockMWords > 0)
        for (int m : kBlockMFlags) g_NcMFlags[m] = 0;
    g_NcFeedInt = 0;
    g_NcFeed = 0.0;
    g_NcS = -1;
    g_NcP = -1;
    g_NcPReal = -1.0;
    g_NcI = g_NcJ = g_NcK = 0.0;
    g_NcAxisMask = 0;
    g_NcMotionPending = false;
    g_NcModalMotionCode = g_NcMotionCode;
    g_NcMotionCode = -1;
    if (CurrentImport().abort) CloseTraceOnce();
}

}  // namespace

void InitNcImport()
{
    std::memset(g_NcMFlags, 0, sizeof g_NcMFlags);
    std::memset(g_NcGFlags, 0, sizeof g_NcGFlags);
    g_NcModalMotionCode = 0;
    g_NcMotionCode = -1;
    g_NcMotionPending = false;
    g_NcT = g_NcLastT = 0;
    g_NcL = 0;
    g_NcAbsolute = true;
    CurrentImport().ncProgramEnded = false;
    g_NcLineNumber = 0;
    g_NcInch = false;
    g_NcPlane = PLANE_XY;
    g_NcFeed = 0.0;
    g_NcFeedInt = 0;

    g_ImportPosX = g_ImportPosY = g_ImportPosZ = g_ImportPosU = 0.0;
    g_NcX = g_NcY = g_NcZ = g_NcU = 0.0;
    g_NcI = g_NcJ = g_NcK = g_NcR = 0.0;
    g_NcAxisMask = 0;
    g_NcEndXY[0] = g_NcEndXY[1] = g_NcPrevEndXY[0] = g_NcPrevEndXY[1] = 0.0;

    SetImportParam(P_MA, 3, Param(P_MA) != 3);
    g_ArcChordLength = Param(P_KR) * g_DataUnitsPerMm[3] * 0.001;

    InitImportCommon();  // transform flag and the trace file
    RecordCoordinateMode(1);

    g_NcS = g_NcP = g_NcQ = -1;
    g_NcPReal = -1.0;
    for (double& v : g_NcVars) v = 0.0;
    ResetIncludeStack();
    g_IncludeEndSeen = 0;
    g_NcPrevGWord = g_NcLastGWord = -1;
    g_NcIncrementalBits = 0;
    g_NcExtruderOffset = 0.0;
}

int32_t InterpretNcProgram()
{
    if (CurrentImport().ncProgramEnded) {
        const int32_t passed = PassOverNcLineAfterEnd();
        if (passed == 1) return 1;
        CurrentImport().ncProgramEnded = false;
        if (passed == 0) {
            ComputeJobExtents();
            return FinishImport();
        }
    }
    if (ReadNcBlock() == 0) {
        ComputeJobExtents();
        return FinishImport();
    }
    if (!CurrentImport().abort) {
        if (g_NcBlockMWords > 0 && g_NcMFlags[16]) {
            // M16 waits for an input; its F names the input, not a feed.
            if (g_NcFeedInt <= 255) RecordWaitInput(g_NcFeedInt);
            g_NcFeed = 0.0;
        }
        if (g_NcT != g_NcLastT) {
            RecordToolSelect(g_NcT);
            if (g_NcAbsolute)
                RecordAxisMove(g_ImportPosX, g_ImportPosY, g_ImportPosZ, g_ImportPosU, 0);
            else
                RecordAxisMove(0, 0, 0, 0, 0);
            g_NcLastT = g_NcT;
            g_NcMFlags[6] = g_NcMFlags[66] = 0;
        }
        RecordLeadingCodes();
        RecordSwitchesAndPower();
        if (g_NcMotionPending && !CurrentImport().abort) RecordBlockMove();
        RecordTrailingCodes();
        if ((g_NcMFlags[2] || g_NcMFlags[30]) && g_RecordingSubprogram == 0 && !CurrentImport().abort)
            CurrentImport().ncProgramEnded = true;
    }
    EndBlock();
    return 1;
}
