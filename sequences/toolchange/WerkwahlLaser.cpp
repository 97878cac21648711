// Laser Z measuring: the probe on the laser head touches the work surface and
// the work zero point Z is set at the focus height above it.

#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ParamChangeLog.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "core/WorkOffsets.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "sequences/AxisDisplay.h"
#include "sequences/SequenceSupport.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/toolchange/WerkwahlSteps.h"
#include "core/MachineStatusView.h"

namespace werkwahl {

// --- laser Z measuring ------------------------------------------------------------------
// The probe on the laser head touches the work surface; the head goes back
// 10 mm and forward by the focus height plus 10 mm, and that machine Z becomes
// the work zero point Z.

bool AsksBeforeLaserMeasuring() { return Param(P_MCL) && Param(P_UL) && Param(P_KLABFRAGE); }

// Asks a question as mode 14, so that the main tick running inside the box
// does not step this sequence again.
int AskLaserQuestion(int n)
{
    Zustand(ZUSTAND_PUSH, MODE_QUESTION);
    TFrage box;
    TFrage* const outer = UseQuestionBox(&box);
    const int answer = box.Frage(n);
    UseQuestionBox(outer);
    Zustand(ZUSTAND_POP);
    return answer;
}

void LaserStep()
{
    switch (Ww().state) {
    case 299:
        ProtocolLog(QStringLiteral("Laser measuring"));
        TheJobRun().laserMeasureCancelled = false;
        Enter(AsksBeforeLaserMeasuring() ? 300 : 301);
        break;
    case 300: {
        const int answer = AskLaserQuestion(18);
        if (answer != 1 && answer != 7)
            TheJobRun().laserMeasureCancelled = true;
        Enter(answer == 1 ? 301 : WW_END);
        break;
    }
    case 301:
        CreateInfo(TEXT_PARAMETERS, 407);
        Enter(302);
        break;
    case 302:
        if (!Ww().infoPending)
            SendProbeMode(303);
        break;
    case 303: AskSensor(304); break;
    case 304:
        if (!ReplyArrived())
            break;
        Enter(SensorFree() ? 305 : 320);
        break;
    case 305: case 306: case 307:
        if (ProbeStep(305, TheMachineStatus().controllerUsb ? "$I86,z999999\r" : "$E86,z999999\r"))
            Enter(308);
        break;
    case 308:
        Arm();
        Controller().ForgetEvent(CONTROL_MOTION_DONE);
        Controller().Ask("$E82,z-10000\r");
        Ww().tick = SequenceNow();
        Enter(309);
        break;
    case 309:
        if (ReplyArrivedUnlimited())
            Enter(310);
        break;
    case 310:
        if (!Controller().Event(CONTROL_MOTION_DONE))
            break;
        CloseInfo();
        Enter(AsksBeforeLaserMeasuring() ? 311 : 312);
        break;
    case 311:
        Enter(AskLaserQuestion(19) == 1 ? 312 : WW_END);
        break;
    case 312:
        Arm();
        Controller().ForgetEvent(CONTROL_MOTION_DONE);
        Controller().Forget();
        SendF("$E82,z%ld\r", long(Param(P_KLFOCUSZH)) + 10000);
        Ww().tick = SequenceNow();
        Enter(313);
        break;
    case 313:
        if (ReplyArrivedUnlimited())
            Enter(314);
        break;
    case 314:
        if (!Controller().Event(CONTROL_MOTION_DONE))
            break;
        Controller().ForgetPosition();
        Controller().Tell("@PZ\r");
        Enter(315);
        break;
    case 315:
        if (!Controller().PositionAnswered()) {
            if (TheConnectionStatus().linkOffline)
                AbandonRequest();
            break;
        }
        // Without a contact the head stopped wherever its move ended: the
        // zero point stays as it was.
        if (Ww().contact) {
            const int32_t old = Param(P_UZ);
            ChangeSettings().Value(P_UZ, TheMachineState().machinePosZ);
            LogParameterChange(P_UZ, old, TheMachineState().machinePosZ);
            if (Param(P_USEMULTIPLE0)) {
                StoreNullpunkt(TheWorkOffsets().selectedZeroPoint);
                SetCurrentZero(Param(P_UX), Param(P_UY), Param(P_UZ));
            }
            for (int axis = 0; axis < 4; ++axis)
                ShowAxisPosition(axis);
        } else {
            ShowErrorMessage(105);
        }
        Controller().Ask("@M2\r");
        Enter(316);
        break;
    case 316:
        if (!ReplyArrivedUnlimited())
            break;
        ProtocolLog(QStringLiteral("Laser measuring end"));
        CloseInfo();
        Enter(317);
        break;
    case 317: Enter(WW_END); break;
    case 320:
        if (Ww().window)
            Ww().window->Label1.setText(GetText(TEXT_PARAMETERS, 406));
        Enter(321);
        break;
    case 321:
        // The operator closes the window; the display freed it.
        if (!Ww().window && !Ww().infoPending)
            Enter(WW_END);
        break;
    default: break;
    }
}

} // namespace werkwahl
