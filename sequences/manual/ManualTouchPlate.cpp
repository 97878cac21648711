// States 700..759: the touch plate. The tool probes the plate's top, steps
// out beside the plate and down, probes its X edge, goes round to the Y edge
// and probes it (with the angle option twice more, the last far along the
// edge), then moves to the zero point at the configured offsets from the
// plate's corner and offers it for acceptance.
//   700 start ─▶ a single move (701, 710, 740..759) ─▶ 702..708 the probing
//   core (input check, move, polling, contact), or 712..739 a MoveTo move ─▶
//   709 the step dispatcher: records what the step's move found and starts
//   the next step's move.
// The step number lives in TheManual().probe.plateStep. A move that must end on a
// contact and does not, and a stop of the handwheel's stop key in any state,
// take the failure end: lift to 5 mm above the plate, question 24, nothing
// offered. A stop during that lift ends the run where it stopped.
#include <QString>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Manual.h"
#include "ManualInternal.h"
#include "ManualView.h"
#include "TouchPlateGeometry.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/Frage.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"
#include "core/WorkOffsets.h"
#include "core/ZeroPoint.h"
#include "job/JobLoader.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "core/MachineStatusView.h"

namespace manual {

namespace {



TouchPlateRun& Measured() { return TheManual().touchPlateRun; }

constexpr int32_t kFailStep = 226;

int32_t Radius() { return PlateRadius(Param(P_TASTABDIA)); }
bool WithAngle() { return Param(P_USEWTAST) != 0; }
bool SlowOnly() { return TheMachineStatus().guardHoodOpen && Param(P_HAUBESCHNELL) == 0; }

void Log(const QString& text) { ProtocolLog(text); }
QString Pair(const char* name, long double x, long double y)
{
    return QStringLiteral("Tastplatte,%1: %2 , %3").arg(QLatin1String(name)).arg(long(x)).arg(long(y));
}

// A move of the probing core: the input check first, then the line.
void CoreMove(const char* log, const char* line, int axis)
{
    Log(QString::fromUtf8(log));
    Format(TheManual().preMoveLine, "%s", line);
    TheManual().jogAxis = axis;
    AskProbeInput(702);
}

void Finish(bool offered)
{
    TheManual().probe.plateStep = PLATE_NO_STEP;
    TheManual().touchPlate.acceptEnabled = offered;
    TheManual().touchPlate.notAcceptedShown = offered;
    ShowMachineBusy(0);
    EnableJogButtons();
    TheManual().state = MAN_READY;
}

void AskQuestion24()
{
    TFrage box;
    box.Frage(24);
}

void Unsolvable(const char* log)
{
    AskQuestion24();
    Log(QString::fromUtf8(log));
    Finish(false);
}

void LogCorner(const PlateCorner& k)
{
    Log(Pair("HP0N", k.p0.x, k.p0.y));
    Log(Pair("HP1N", k.p1.x, k.p1.y));
    Log(Pair("HP2N", k.p2.x, k.p2.y));
    Log(QStringLiteral("Tastplatte,Hilfsv: %1").arg(double(k.t), 0, 'f', 7));
    Log(Pair("HP4", k.corner.x, k.corner.y));
}

void Angle()
{
    if (const auto a = PlateAngleFrom(Measured().hp1, Measured().hp2)) {
        Measured().angle = a->radians;
        TheManual().touchPlate.angleDegrees = a->degrees;
    }
}

// --- the moves MoveTo prepares (codes above 700) ---------------------------------------

void ClearLines() { TheManual().preMoveLine[0] = TheManual().mainMoveLine[0] = TheManual().postMoveLine[0] = 0; }

void ZLine(int32_t dz)
{
    const bool lifts = Param(P_ZAXDIS) ? dz > 0 : dz < 0;
    Format(lifts ? TheManual().preMoveLine : TheManual().postMoveLine, SlowOnly() ? "$E85,z%ld\r" : "$E82,z%ld\r", long(dz));
}

void AbsoluteXy(int32_t x, int32_t y)
{
    Format(TheManual().mainMoveLine, std::labs(x) > std::labs(y) ? "$E80,X%ld,Y%ld\r" : "$E81,X%ld,Y%ld\r", long(x), long(y));
}

// The zero point (code 720); false when the corner cannot be computed.
bool ZeroTarget(int32_t& x, int32_t& y)
{
    const int32_t r = Radius();
    if (WithAngle()) {
        Log(QStringLiteral("2.Rechung mit Winkel"));
        const auto k = PlateCornerFrom(Measured().hp0, Measured().hp1, Measured().hp2, Measured().angle, r);
        if (!k)
            return false;
        Measured().hp4 = k->corner;
        const long double c = std::cos(Measured().angle), s = std::sin(Measured().angle);
        const int32_t ox = Param(P_XABOFFS), oy = Param(P_YABOFFS);
        const int32_t dx = int32_t(ox * c - oy * s), dy = int32_t(oy * c + ox * s);
        x = int32_t(k->corner.x + dx);
        y = int32_t(k->corner.y + dy);
        Log(QStringLiteral("Tastplatte,Winkel: %1").arg(double(Measured().angle), 0, 'f', 7));
        LogCorner(*k);
        Log(QStringLiteral("Tastplatte,OffsetXY: %1 , %2").arg(ox).arg(oy));
        Log(QStringLiteral("Tastplatte,dXdY: %1 , %2").arg(dx).arg(dy));
        Log(QStringLiteral("Tastplatte,XY: %1 , %2").arg(x).arg(y));
    } else {
        x = TheManual().touchPlate.x + Param(P_XABOFFS) + r;
        y = TheManual().touchPlate.y + Param(P_YABOFFS) + r;
        Log(QStringLiteral("Tastplatte,OhneWinkelNeu0: %1 , %2, %3").arg(x).arg(y).arg(TheManual().touchPlate.z + Param(P_ZABOFFS)));
    }
    TheManual().touchPlate.x = x;
    TheManual().touchPlate.y = y;
    return true;
}

struct PlateMove {
    int32_t code;
    const char* log;
};
constexpr PlateMove kPlateMoves[] = {
    {714, "MoveToY-2*Offset"},   {716, "MoveToZ -5mm"},
    {717, "MoveToX -5mm"},       {718, "MoveToY -5mm"},
    {720, "MoveToXY Null"},      {721, "MoveToXY 1. Tastpunkt y -2*Offset"},
    {722, "MoveToZ NULLZ - 5mm"}, {723, "MoveToKantenlaenge"},
};

// --- the step dispatcher (state 709) -----------------------------------------------------

void FailureEnd(int32_t step)
{
    // The plate top is not known before the first step: a plain 5 mm lift.
    TheManual().probe.plateStep = PLATE_FAILURE;
    TheManual().state = step == PLATE_TOP ? 752 : 755;
}

PlatePoint At(int32_t x, int32_t y) { return {static_cast<long double>(x), static_cast<long double>(y)}; }

void Dispatch()
{
    const int32_t step = TheManual().probe.plateStep;
    const int32_t X = TheMachineState().machinePosX, Y = TheMachineState().machinePosY, Z = TheMachineState().machinePosZ;
    const bool mustTouch = step == 200 || step == 208 || step == 215 || step == 218 || step == 222;
    const bool stopped = Measured().stopped || Measured().probe.stopped;
    Measured().stopped = Measured().probe.stopped = false;
    if (stopped && (step == kFailStep || step == PLATE_NO_STEP)) {
        // Stopped on the failure end's own lift: no further move.
        TheManual().touchPlate.acceptEnabled = false;
        TheManual().touchPlate.notAcceptedShown = false;
        AskQuestion24();
        Finish(false);
        return;
    }
    if (stopped || (mustTouch && !Measured().probe.contact)) {
        FailureEnd(step);
        return;
    }
    auto next = [](int32_t s, int32_t state) {
        TheManual().probe.plateStep = PlateStep(s);
        TheManual().state = state;
    };
    switch (step) {
    case 200:
        TheManual().touchPlate.z = Z;
        Measured().firstX = X;
        Measured().firstY = Y;
        Log(QStringLiteral("Tastplatte,HPZ: %1 , %2, %3").arg(X).arg(Y).arg(Z));
        Log(QStringLiteral("Tastplatte,Tast_V: %1").arg(Param(P_GABX)));
        ShowAllAxes();
        Log(QStringLiteral("Gemessener Z - Nullpunkt %1").arg(TheManual().touchPlate.z));
        next(201, 752);
        break;
    case 201: next(203, 710); break;
    case 203: next(204, 740); break;
    case 204: next(205, 746); break;
    case 205: Z >= TheManual().touchPlate.z + 1999 ? next(207, 751) : next(201, 752); break;
    case 207:
        // Touched on the way down: the plate is not where the step out
        // beside it expected.
        if (Measured().probe.touchedMoving) {
            Measured().probe.touchedMoving = false;
            next(201, 752);
        } else {
            next(208, 742);
        }
        break;
    case 208:
        TheManual().touchPlate.x = X;
        Measured().hp0 = At(X, Y);
        Log(Pair("HP0", X, Y));
        next(209, 753);
        break;
    case 209: next(210, 755); break;
    case 210: next(212, 754); break;
    case 212: next(213, 740); break;
    case 213: next(2131, 746); break;
    case 2131: Z >= TheManual().touchPlate.z + 1999 ? next(214, 751) : next(2132, 752); break;
    case 2132: next(212, 759); break;
    case 214:
        // Touched on the way down: the plate is not where the step out
        // beside it expected.
        if (Measured().probe.touchedMoving) {
            Measured().probe.touchedMoving = false;
            next(2132, 752);
        } else {
            next(215, 743);
        }
        break;
    case 215:
        TheManual().touchPlate.y = Y;
        Measured().hp1 = At(X, Y);
        Log(Pair("HP1", X, Y));
        next(216, 749);
        break;
    case 216: WithAngle() ? next(217, 745) : next(224, 755); break;
    case 217: next(218, 743); break;
    case 218:
        Measured().hp2 = At(X, Y);
        Log(Pair("HP2", X, Y));
        Angle();
        Measured().steep = TheManual().touchPlate.angleDegrees < -20;
        next(220, 749);
        break;
    case 220: Measured().steep ? next(kFailStep, 755) : next(221, 758); break;
    case 221: next(222, 743); break;
    case 222:
        Measured().hp2 = At(X, Y);
        Log(Pair("HP2_Messung3", X, Y));
        Angle();
        next(223, 749);
        break;
    case 223: next(224, 755); break;
    case 224: next(225, 757); break;
    case 225: Finish(true); break;
    case kFailStep:
        TheManual().touchPlate.acceptEnabled = false;
        TheManual().touchPlate.notAcceptedShown = false;
        AskQuestion24();
        Finish(false);
        break;
    default: Finish(false); break;
    }
}

// The single moves; the probing core watches for the contact.
void SingleMove()
{
    char line[MAN_LINE_SIZE];
    const int slotX = SlowOnly() ? 84 : 80;
    const int slotZ = SlowOnly() ? 85 : 82;
    switch (TheManual().state) {
    case 701:
        TheManual().probe.plateStep = PLATE_TOP;
        CoreMove("Antastplatte z-Down tasten", "$E89,z999999\r", 2);
        break;
    case 710:
        Format(line, "$E%d,x%ld\r", slotX, -long(PlateSideStep(Param(P_XABOFFS))));
        CoreMove("Antastplatte x- -2*OffsetX schnell", line, 0);
        break;
    case 740:
        Format(line, "$E%d,z%ld\r", slotZ, 4500L);
        CoreMove("Antastplatte z-Down 4,5mm schnell", line, 2);
        break;
    case 742: CoreMove("Antastplatte x- tasten", "$E89,x999999\r", 0); break;
    case 743: CoreMove("Antastplatte y- tasten", "$E89,y999999\r", 1); break;
    case 745:
        Format(line, "$E%d,x%ld\r", slotX, 5000L);
        CoreMove("Antastplatte x- 5mm schnell", line, 0);
        break;
    case 746:
        Format(line, "$E89,Z%ld\r", long(TheManual().touchPlate.z) + 2000);
        CoreMove("Antastplatte z-Down NullZ + 2mm langsam", line, 2);
        break;
    case 751:
        Format(line, "$E%d,Z%ld\r", slotZ, long(TheManual().touchPlate.z) + PlateDescentDepth(Param(P_ZABOFFS)));
        CoreMove("Antastplatte z-Down NullZ + OffsetZ schnell", line, 2);
        break;
    case 749: Log(QStringLiteral("Antastplatte y -5mm schnell")); MoveTo(718); break;
    case 752: Log(QStringLiteral("Antastplatte z-Back 5mm schnell")); MoveTo(716); break;
    case 753:
        Log(QStringLiteral("Antastplatte x- -5mm schnell"));
        TheManual().jogAxis = 2;
        MoveTo(717);
        break;
    case 754: Log(QStringLiteral("Antastplatte x-1.Punktt und y mit 2* OffsetY schnell")); MoveTo(721); break;
    case 755: Log(QStringLiteral("Antastplatte z-Back Null Z -2*OffsetZ schnell")); MoveTo(722); break;
    case 757: Log(QStringLiteral("Antastplatte NULLX + NULLY schnell")); MoveTo(720); break;
    case 758: {
        Log(QString::fromUtf8("Antastplatte x - 90% Kantenlänge schnell"));
        const int32_t r = Radius();
        const int32_t L = PlateEdgeRun(Param(P_ATKANTENL));
        const auto k = PlateCornerFrom(Measured().hp0, Measured().hp1, Measured().hp2, Measured().angle, r);
        if (!k) {
            Unsolvable("Fehler mit unförmigen Taster, Exceptionbehandlung");
            break;
        }
        Measured().hp4 = k->corner;
        const long double c = std::cos(Measured().angle), s = std::sin(Measured().angle);
        Measured().hp5 = {k->corner.x + c * L - r, k->corner.y + s * L - 5000 - r};
        Log(QStringLiteral("Tastplatte,WinkelN: %1").arg(double(Measured().angle), 0, 'f', 7));
        Log(QStringLiteral("Tastplatte,KantenL: %1").arg(L));
        Log(QStringLiteral("Tastplatte,Radius: %1").arg(r));
        LogCorner(*k);
        Log(Pair("HP5", Measured().hp5.x, Measured().hp5.y));
        MoveTo(723);
        break;
    }
    case 759: Log(QStringLiteral("Antastplatte y -2*Offset schnell")); MoveTo(714); break;
    default: break;
    }
}

// 712..739 run what 40..66 run; 739 hands back to the dispatcher.
int32_t ToPositioning(int32_t s) { return s <= 716 ? s - 672 : s - 673; }
int32_t FromPositioning(int32_t s) { return s <= 44 ? s + 672 : s + 673; }

// The handwheel's stop key ends the run in every state. A MoveTo move that
// runs is stopped with "@B" and read to its end, and its later lines are not
// sent; the probing core's move is stopped by its own polling (704..706);
// elsewhere no move runs and the dispatcher ends the run at once.
void TakeHandwheelStop()
{
    const int32_t s = TheManual().state;
    if (!TheKeyState().handwheelPresent || !Handwheel().stopEvent || (s >= 704 && s <= 706))
        return;
    TakeHandwheelEvent(&HandwheelBlock::stopEvent);
    Measured().stopped = true;
    if (s == MAN_TOUCH_PLATE || s == 701) {
        Finish(false);  // nothing has moved yet
        return;
    }
    if (s >= MAN_TOUCH_PLATE_MOVE && s <= 739) {
        const int32_t p = ToPositioning(s);
        const bool moving = (p >= 41 && p <= 43) || (p >= 47 && p <= 51) || (p >= 57 && p <= 59) || p == 62 || p == 63;
        if (moving)
            Send("@B\r");
        ClearLines();
        return;
    }
    if (s == 702 || s == 703 || s == 707 || s == 708)
        return;  // the core reads the position without moving, then dispatches
    TheManual().state = 709;
}

void Runner()
{
    if (TheManual().state == 739) {
        TheManual().state = 709;
        return;
    }
    TheManual().state = ToPositioning(TheManual().state);
    PositioningGroup();
    if (TheManual().state >= MAN_MOVE && TheManual().state <= MAN_MOVE_END)
        TheManual().state = FromPositioning(TheManual().state);
}

} // namespace

bool StartTouchPlate()
{
    if (TheConnectionStatus().linkOffline)
        return false;
    // Every move of the measurement takes Z as growing towards the plate.
    if (Param(P_ZAXDIS)) {
        ShowErrorMessage(kProbeNeedsZTowardsWork, 0, 0);
        return false;
    }
    TheManual().state = MAN_TOUCH_PLATE;
    return true;
}

void StartPlateMove(int32_t code)
{
    const PlateMove* move = nullptr;
    for (const PlateMove& m : kPlateMoves)
        if (m.code == code)
            move = &m;
    if (!move)
        return;
    Log(QString::fromLatin1(move->log));
    ClearLines();
    const int32_t X = TheMachineState().machinePosX, Y = TheMachineState().machinePosY, Z = TheMachineState().machinePosZ;
    switch (code) {
    case 714: Format(TheManual().mainMoveLine, "$E81,y%ld\r", -long(PlateSideStep(Param(P_YABOFFS)))); break;
    case 716: ZLine(-5000); break;
    case 717: Format(TheManual().mainMoveLine, "$E80,x%ld\r", -5000L); break;
    case 718: Format(TheManual().mainMoveLine, "$E81,y%ld\r", -5000L); break;
    case 720: {
        int32_t x = 0, y = 0;
        if (!ZeroTarget(x, y)) {
            Unsolvable("Fehler mit unförmigen Taster, Exceptionbehandlung2");
            return;
        }
        AbsoluteXy(x, y);
        break;
    }
    case 721: AbsoluteXy(Measured().firstX, Measured().firstY - PlateSideStep(Param(P_YABOFFS))); break;
    case 722: ZLine(TheManual().touchPlate.z - 5000 - Z); break;
    case 723: AbsoluteXy(int32_t(Measured().hp5.x), int32_t(Measured().hp5.y)); break;
    default: break;
    }
    (void)X;
    (void)Y;
    TheManual().state = MAN_TOUCH_PLATE_MOVE;
}

void TouchPlateGroup()
{
    if (TheManual().state == MAN_TOUCH_PLATE)
        TakeHandwheelEvent(&HandwheelBlock::stopEvent);  // a stop pressed before the start is not this run's
    TakeHandwheelStop();
    const int32_t s = TheManual().state;
    if (s >= MAN_TOUCH_PLATE_MOVE && s <= 739) {
        Runner();
        return;
    }
    switch (s) {
    case MAN_TOUCH_PLATE:
        TheManual().touchPlate.acceptEnabled = false;
        TheManual().touchPlate.notAcceptedShown = false;
        TheManual().touchPlate.z = 0;
        Measured() = TouchPlateRun();
        TheManual().state = 701;
        break;
    case 702: case 703: case 704: case 705: case 706: case 707: case 708: {
        const int axis = TheManual().jogAxis >= 0 && TheManual().jogAxis <= 2 ? TheManual().jogAxis : 2;
        // Stopped before the move went out: it is not sent, the position is read.
        if (s == 703 && Measured().stopped) {
            TheManual().state = 707;
            break;
        }
        if (!ProbeMoveStep(702, axis, Measured().probe))
            TheManual().probe.plateStep = PLATE_NO_STEP;
        break;
    }
    case 709: Dispatch(); break;
    default: SingleMove(); break;
    }
}

} // namespace manual

using namespace manual;

const TouchPlateResult& TouchPlate() { return TheManual().touchPlate; }

bool AcceptTouchPlate()
{
    // Nothing to accept before a measurement succeeded.
    if (!TheManual().touchPlate.acceptEnabled)
        return false;
    const bool withAngle = WithAngle();
    const int32_t hundredths = PlateAngleHundredths(TheManual().touchPlate.angleDegrees);
    // WTAST holds at most 20 degrees either way; a wider angle is refused
    // rather than stored cut down.
    if (withAngle && std::abs(hundredths) > kPlateAngleLimit) {
        ShowErrorMessage(kPlateAngleOutOfRange, 0, 0);
        return false;
    }
    TheManual().touchPlate.notAcceptedShown = false;
    const int32_t old[3] = {Param(P_UX), Param(P_UY), Param(P_UZ)};
    auto set = [](int param, int32_t value) {
        ChangeSettings().Value(param, value);
        ChangeSettings().Send(param);
    };
    set(P_UZ, TheManual().touchPlate.z + Param(P_ZABOFFS));
    set(P_UX, TheManual().touchPlate.x);
    set(P_UY, TheManual().touchPlate.y);
    if (withAngle) {
        Log(QString::fromUtf8("Tastplatte, Übernahem mit Winkel"));
        ChangeSettings().Value(P_WTAST, hundredths);
    } else {
        Log(QString::fromUtf8("Tastplatte, Übernahem ohne Winkel"));
    }
    MarkZeroPointChanged();
    MarkJobModified();
    ManualView* v = View();
    if (v && v->workOffsetsShown) {
        ChangeSettings().Changed();
        StoreNullpunkt(TheWorkOffsets().selectedZeroPoint);
        ShowNullpunkteInManualPanel();
        TakeZeroFromParameters();
    }
    for (int axis = 0; axis < 3; ++axis)
        TheManual().shownMachinePos[axis] = kNotShown;
    ShowAllAxes();
    LogParameterChange(P_UZ, old[2], Param(P_UZ));
    LogParameterChange(P_UX, old[0], Param(P_UX));
    LogParameterChange(P_UY, old[1], Param(P_UY));
    ChangeSettings().Changed();
    return true;
}
