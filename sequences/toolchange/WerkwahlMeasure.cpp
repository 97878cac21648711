// The tool-length measurement (variants S and M) and the tool-release check
// (variants J and R): the opening steps they share, the measuring moves, the
// stored length and the tool-length file.
#include "core/SafeWrite.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ParamChangeLog.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/Units.h"
#include "core/WorkOffsets.h"
#include "core/Registry.h"
#include "files/MacroFiles.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "sequences/AxisDisplay.h"
#include "sequences/Makro.h"
#include "core/SequenceDisplay.h"
#include "sequences/SequenceSupport.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/toolchange/WerkwahlSteps.h"

namespace werkwahl {

// --- tool-length measurement ---------------------------------------------------------
// Variant S (states 50..76) serves a select request from the dialog, variant M
// (80..106) the job run; both run the same steps at their own base.


void CreateInfo(int section, int id)
{
    CloseSequenceWindow(Ww().window, Ww().infoPending);
    Ww().window = new TFahrMeldung;
    Ww().window->Label1.setText(GetText(section, id));
    Ww().infoPending = true;
}

void CloseInfo()
{
    CloseSequenceWindow(Ww().window, Ww().infoPending);
    Ww().infoModal = false;
}

// "V2" when the Y way is the longer one or both are equal, else "V1"; the
// move runs at the rapid speed of the axis with the longer way.
void SendTravel(const char* pathPrefix, int32_t x, int32_t y)
{
    const long dx = std::labs(long(x) - TheMachineState().machinePosX), dy = std::labs(long(y) - TheMachineState().machinePosY);
    char line[kLineSize];
    std::snprintf(line, sizeof line, "%s%d,X%ld,Y%ld\r", pathPrefix, dx <= dy ? 2 : 1, long(x), long(y));
    Controller().Tell(line);
}

// "@I221" answered with the sensor free.
bool SensorFree()
{
    const char* answer = GetReplyLine();
    return std::strstr(answer, "@I221,") && std::strlen(answer) > 6 && answer[6] == '0';
}

void ClearMoveFlags()
{
    Controller().ForgetEvent(CONTROL_MOTION_DONE);
    Controller().ForgetEvent(CONTROL_SENSOR_ON);
    Controller().ForgetEvent(CONTROL_SENSOR_OFF);
    Controller().Forget();
    Controller().ForgetPosition();
}

// While a probing move runs: "@X" every 150 ms (not armed), replies dropped.
void KeepPolling()
{
    if (SequenceElapsed(Ww().tick, kPollMs)) {
        Controller().Ask("@X\r");
        Ww().tick = SequenceNow();
    }
    Controller().Forget();
}

// A sensor edge during a probing move: "@B" stops the move. Says whether
// the edge came.
bool StopAtSensor(int event)
{
    if (!Controller().Event(event))
        return false;
    Controller().ForgetEvent(event);
    Controller().Ask("@B\r");
    return true;
}

// The reply to a move line; the move's own time starts with it.
void AwaitMoveReply(int32_t next)
{
    if (!ReplyArrived())
        return;
    Controller().Forget();
    Ww().tick = SequenceNow();
    Enter(next);
}

// The probing move towards the sensor in three states from `first`: the move
// line, its reply, then the move polled until it ends, stopped at the
// contact. True once the move has ended; Ww().contact says whether the
// sensor touched.
bool ProbeStep(int32_t first, const char* line)
{
    switch (Ww().state - first) {
    case 0:
        Arm();
        ClearMoveFlags();
        Ww().contact = false;
        Controller().Tell(line);
        Enter(first + 1);
        break;
    case 1: AwaitMoveReply(first + 2); break;
    case 2:
        // The contact first: a sensor that stops the move itself reports it
        // in the same tick as the end of the move.
        if (StopAtSensor(CONTROL_SENSOR_ON))
            Ww().contact = true;
        if (Controller().Event(CONTROL_MOTION_DONE))
            return true;
        KeepPolling();
        break;
    default: break;
    }
    return false;
}

// Back up to the travel height (WLENZ with ATCZN0, else machine Z 0) once a
// measuring move has ended.
void LiftAfterMeasuring(int32_t next)
{
    Controller().ForgetEvent(CONTROL_MOTION_DONE);
    Controller().Forget();
    if (Param(P_ATCZN0))
        SendF("$E3,Z%ld\r", Param(P_WLENZ));
    else
        Controller().Tell("$E3,Z0\r");
    Ww().tick = SequenceNow();
    Enter(next);
}

// The probe mode ("@M1"), then, once it is answered, the sensor's state.
void SendProbeMode(int32_t next)
{
    Controller().Ask("@M1\r");
    Enter(next);
}

void AskSensor(int32_t next)
{
    if (!ReplyArrivedUnlimited())
        return;
    SendArmed("@I221\r");
    Enter(next);
}

// The opening steps 1 to 6 the measurement and the release check share: up
// to the travel height, over the sensor and down to its height, "@X" until
// idle, the before-check macro, "@M1" and "@I221" (answered in step 7).
void SensorApproachStep(int32_t base, int32_t k, bool waitAfterLift, bool waitAtSensor)
{
    auto go = [base](int32_t step) { Enter(base + step); };
    switch (k) {
    case 1:
        if (Param(P_ATCZN0))
            SendF("V3,Z%ld\r", Param(P_WLENZ));
        else
            Controller().Tell("V3,Z0\r");
        if (waitAfterLift)
            Controller().Tell("W10\r");
        SendTravel("V", Param(P_WLENX), Param(P_WLENY));
        SendF("V3,Z%ld\r", Param(P_WLENZ));
        if (waitAtSensor)
            Controller().Tell("W10\r");
        Ww().tick = SequenceNow();
        go(2);
        break;
    case 2:
        if (SequenceElapsed(Ww().tick, kPollMs)) {
            SendArmed("@X\r");
            go(3);
        }
        break;
    case 3:
        if (!ReplyArrived())
            break;
        if (TheConnectionStatus().machineBusy) {
            Ww().tick = SequenceNow();
            go(2);
        } else {
            go(4);
            RunMacro(MAKRO_BEFORE_TOOL_LENGTH_CHECK);
        }
        break;
    case 4: go(5); break;
    case 5: SendProbeMode(base + 6); break;
    case 6: AskSensor(base + 7); break;
    default: break;
    }
}

} // namespace werkwahl

namespace {

using namespace werkwahl;

// Rewritten through a temporary file; lines end with CR LF, as the
// supervising program reads them.
bool WriteLenFile(int32_t tool, int32_t z)
{
    if (TheStartup().lenPath.isEmpty())
        return false;
    const QByteArray text = QByteArray::number(tool) + "\r\n" + QByteArray::number(z) + "\r\n" +
                            QByteArray::number(Param(P_UZ)) + "\r\n" + QByteArray::number(Param(P_SURBL)) + "\r\n";
    return WriteCompanionFile(TheStartup().lenPath, text);
}

void StoreLength(bool variantS)
{
    const int32_t t = Ww().tool;
    const int32_t z = TheMachineState().machinePosZ;
    // Without a tool there is no record to store the length in.
    if (t < 1 || t > 30)
        return;
    RegistryWrite(REG_LAST_Z_POS, z);
    const int index = P_WLEN1 + t - 1;
    const int32_t old = Param(index);
    AdjustResumeZForToolLength(old, z, t);
    ChangeSettings().Value(index, z);
    ChangeSettings().Send(index);
    RegistryWrite(REG_LAST_TOOL_MEASURED, t);
    RegistryWrite(REG_LAST_TOOL_LENGTH, 0, z);  // kept from the second value
    if (variantS)
        UpdateReferenceToolLength();
    LogParameterChange(index, old, z);
    ChangeSettings().Changed();
    if (Param(P_OEM) == 6 && !WriteLenFile(t, z))
        ShowErrorMessage(41);
    ChangeSettings().Value(P_WLDONE, 1);
    SetZeroZFromToolLength(3, t);
    ProtocolLog(QStringLiteral("Tool meas. done"));
}

} // namespace

namespace werkwahl {

void MeasureStep(int32_t base)
{
    const bool s = base == WW_MEASURE_DIALOG;
    const int32_t k = Ww().state - base;
    auto go = [base](int32_t step) { Enter(base + step); };
    switch (k) {
    case 0:
        ProtocolLog(QStringLiteral("Measuring tool"));
        CreateInfo(TEXT_MESSAGES, 67);
        if (!s) {
            Ww().startX = TheMachineState().machinePosX;
            Ww().startY = TheMachineState().machinePosY;
        }
        go(1);
        break;
    case 1:
        if (s)
            Ww().changeRunning = true;
        SensorApproachStep(base, k, !s, true);
        break;
    case 2: case 3: case 4: case 5: case 6: SensorApproachStep(base, k, !s, true); break;
    case 7:
        if (!ReplyArrived())
            break;
        // A sensor already pressed: the present height is the length.
        go(!SensorFree() ? 11 : Param(P_LSCHNELL) ? 20 : 8);
        break;
    case 8: case 9: case 10: {
        char line[kLineSize];
        if (Param(P_OEM) == 6)
            std::snprintf(line, sizeof line, "$E86,Z%ld\r", long(Param(P_WLENMAXZ)));
        else
            std::snprintf(line, sizeof line, "%s", TheMachineStatus().controllerUsb ? "$I86,z999999\r" : "$E86,z999999\r");
        if (!ProbeStep(base + 8, line))
            break;
        if (Ww().contact) {
            go(11);
        } else {
            ShowErrorMessage(105);
            SelectTool(0);
            if (!s)
                Ww().tool = 0;
            go(13);
        }
        break;
    }
    case 11:
        Arm();
        Controller().ForgetPosition();
        Controller().Ask("@PZ\r");
        Ww().tick = SequenceNow();
        go(12);
        break;
    case 12:
        if (Controller().PositionAnswered() && SequenceElapsed(Ww().tick, 50)) {
            StoreLength(s);
            go(13);
        } else if (Ww().watchdog.Expired(Ww().state, Param(P_TOP))) {
            ShowErrorMessage(100);
            AbandonRequest();
        }
        break;
    case 13:
        LiftAfterMeasuring(base + 14);
        break;
    case 14:
        if (ReplyArrivedUnlimited())
            go(15);
        break;
    case 15:
        if (!Controller().Event(CONTROL_MOTION_DONE))
            break;
        if (s) {
            Controller().Ask("@M2\r");
        } else if (!Param(P_NOMB)) {
            Controller().ForgetEvent(CONTROL_MOTION_DONE);
            SendTravel("$E", Ww().startX, Ww().startY);
        }
        go(16);
        break;
    case 16:
        if (s) {
            if (!ReplyArrivedUnlimited())
                break;
            go(17);
            RunMacro(MAKRO_AFTER_TOOL_LENGTH_CHECK);
        } else if (Controller().Event(CONTROL_MOTION_DONE)) {
            Controller().Ask("@M2\r");
            go(17);
        }
        break;
    case 17:
        if (s) {
            ProtocolLog(QStringLiteral("Measuring tool end"));
            CloseInfo();
            Enter(WW_END);
        } else if (ReplyArrivedUnlimited()) {
            go(18);
            RunMacro(MAKRO_AFTER_TOOL_LENGTH_CHECK);
        }
        break;
    case 18: go(19); break;
    case 19:
        ProtocolLog(QStringLiteral("Measuring tool end"));
        CloseInfo();
        if (Ww().tool == 0) {
            ProtocolLog(QStringLiteral("Vermessen Tool=0 Error"));
            CancelJob();
        }
        Enter(WW_END);
        break;
    // The fast pass: onto the sensor (20..22), back off it (23..25), then
    // the slow measuring move.
    case 20:
    case 23:
        Arm();
        ClearMoveFlags();
        Controller().Tell(k == 20 ? "$E92,z999999\r" : "$E92,z-999999\r");
        go(k + 1);
        break;
    case 21:
    case 24: AwaitMoveReply(base + k + 1); break;
    case 22:
        if (Controller().Event(CONTROL_MOTION_DONE)) {
            go(23);
            break;
        }
        StopAtSensor(CONTROL_SENSOR_ON);
        KeepPolling();
        break;
    case 25:
        if (Controller().Event(CONTROL_MOTION_DONE)) {
            go(26);
            break;
        }
        StopAtSensor(CONTROL_SENSOR_OFF);
        break;
    case 26: go(8); break;
    default: break;
    }
}

// --- tool-release check -----------------------------------------------------------------
// Proves the spindle empty after a release: from ATCRC short of the height at
// which the last measured tool touched, the spindle moves ATCRC + 100 µm
// towards the sensor; a contact means a tool is still there. Variant J (180+k)
// serves the job run and ends the request, variant R (220+k) follows a
// release and goes on at the dispatch.

void CheckStep(int32_t base)
{
    const bool j = base == WW_RELEASE_CHECK_JOB;
    const int32_t k = Ww().state - base;
    auto go = [base](int32_t step) { Enter(base + step); };
    switch (k) {
    case 0:
        Ww().checkFailed = true;
        ProtocolLog(QStringLiteral("Measuring tool check"));
        CreateInfo(TEXT_MESSAGES, 67);
        Ww().startX = TheMachineState().machinePosX;
        Ww().startY = TheMachineState().machinePosY;
        go(1);
        break;
    // Both variants ask the sensor (step 6): without the question the answer
    // read next would be the one to "@M1", and every check after a release
    // would fail.
    case 1: case 2: case 3: case 4: case 5: case 6: SensorApproachStep(base, k, j, j); break;
    case 7:
        if (!ReplyArrived())
            break;
        Controller().Forget();
        if (SensorFree()) {
            go(8);
        } else if (j) {
            Controller().Tell("@M2\r");
            go(20);
        } else {
            go(11);
        }
        break;
    case 8: {
        Ww().checkFailed = false;
        Arm();
        ClearMoveFlags();
        int32_t last = 0;
        if (!RegistryRead(REG_LAST_TOOL_LENGTH, nullptr, &last))
            last = 0;
        if (last != 0) {
            SendF("$E3,Z%ld\r", long(last) - Param(P_ATCRC));
            go(9);
        } else {
            // No length to start from: the check cannot prove anything.
            Ww().checkFailed = true;
            go(11);
        }
        break;
    }
    case 9:
        if (!Controller().Event(CONTROL_MOTION_DONE))
            break;
        Controller().ForgetEvent(CONTROL_MOTION_DONE);
        Arm();
        Controller().Forget();
        SendF("$E86,z%ld\r", long(Param(P_ATCRC)) + 100);
        go(10);
        break;
    case 10: AwaitMoveReply(base + 12); break;
    case 12:
        // The contact first, as in the measuring move.
        if (StopAtSensor(CONTROL_SENSOR_ON))
            Ww().checkFailed = true;
        if (Controller().Event(CONTROL_MOTION_DONE)) {
            go(11);
            break;
        }
        KeepPolling();
        break;
    case 11:
        ChangeSettings().Changed();
        ProtocolLog(QStringLiteral("Tool meas. check done"));
        LiftAfterMeasuring(base + 13);
        break;
    case 13:
        if (ReplyArrivedUnlimited())
            go(14);
        break;
    case 14:
        if (!Controller().Event(CONTROL_MOTION_DONE))
            break;
        if (!Param(P_NOMB)) {
            Controller().ForgetEvent(CONTROL_MOTION_DONE);
            SendTravel("$E", Ww().startX, Ww().startY);
        }
        go(15);
        break;
    case 15:
        if (!Controller().Event(CONTROL_MOTION_DONE))
            break;
        Controller().Ask("@M2\r");
        go(16);
        break;
    case 16:
        if (!ReplyArrivedUnlimited())
            break;
        go(17);
        RunMacro(MAKRO_AFTER_TOOL_LENGTH_CHECK);
        break;
    case 17: go(20); break;
    case 20:
        CloseInfo();
        if (Ww().checkFailed) {
            if (j)
                ProtocolLog(QStringLiteral("ATC Check Error"));
            ShowErrorMessage(104);
            if (j)
                CancelJob();
        }
        Enter(j ? WW_END : WW_DISPATCH);
        break;
    default: break;
    }
}

} // namespace werkwahl
