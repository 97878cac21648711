/*
 * Drives the homing sequence against a scripted controller and checks the lines it sends, the
 * errors it reports and the machine state it leaves. A test sets entries of ParamTable and the
 * controller's behaviour, starts the homing with RunHoming() or by pushing MODE_HOMING and
 * ticking, then reads controller->lines, Errors() and TheMachineState(). Single replies are
 * changed through controller->answer, which hands the other lines to DefaultAnswer. The key tests
 * skip the run: they set the homing state by hand and call ReferenzKeys() directly. Parameters,
 * modes and link flags are reached through global accessors, so several tests put back what they
 * changed, and the line list is cleared where a later run is judged on its own.
 */
#include <QLabel>
#include <map>
#include <vector>
#include <QPushButton>

#include "MotionFixture.h"
#include "core/ModeRegistry.h"
#include "core/Texts.h"
#include "core/ZeroPoint.h"
#include "core/MachineStatusView.h"
#include "link/MachineStatus.h"
#include "files/KeyFiles.h"
#include "core/Settings.h"

namespace {

class HomingTest : public MotionTest {};

TEST_F(HomingTest, HomingLineFollowsTheConfiguredOrder)
{
    // Orders 0 to 5 cover the six sequences of three axes, 6 and 7 leave Z out. Values outside
    // that range, here 8 and -1, fall back to the line of order 0.
    const struct {
        int order;
        const char* line;
    } cases[] = {{0, "$HZXY\r"}, {1, "$HZYX\r"}, {2, "$HXYZ\r"}, {3, "$HXZY\r"}, {4, "$HYXZ\r"},
                 {5, "$HYZX\r"}, {6, "$HXY\r"},  {7, "$HYX\r"},  {8, "$HZXY\r"}, {-1, "$HZXY\r"}};
    for (const auto& c : cases)
        EXPECT_STREQ(HomingLineFor(c.order), c.line) << c.order;
}

TEST_F(HomingTest, OrderSixHomesXAndYAndEndsReferencedAtZero)
{
    ParamTable[P_RR].value = 6;
    // A position other than zero, so that the zero expected below can only come from the homing.
    TheMachineState().machinePosX = 12345;
    ASSERT_TRUE(RunHoming());
    EXPECT_EQ(controller->Count("$H"), 1);
    EXPECT_GE(controller->IndexOf("$HXY"), 0);
    EXPECT_TRUE(TheMachineState().machineReferenced);
    EXPECT_TRUE(TheMachineState().homingCompleted);
    EXPECT_TRUE(ZeroPointChangePending());
    EXPECT_EQ(TheMachineState().machinePosX, 0);
    EXPECT_EQ(controller->Count("&C17"), 1);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(TheMessageWindows().fahrMeldung, nullptr);
}

TEST_F(HomingTest, FirstHomingSendsTheSetupAndASecondOneWithUnchangedParametersDoesNot)
{
    // The set-up lines go out only on request. The run uses the request up, which is why
    // ResendPending is 0 afterwards.
    ChangeSettings().Resend(Resend::HomingParams);
    // Reverses X alone: the first number after the axis in the "#D" lines becomes 1 for X and
    // stays 0 for Y and Z.
    ParamTable[P_RRX].value = 1;
    ASSERT_TRUE(RunHoming());
    const QList<QByteArray> first = controller->lines;
    EXPECT_EQ(first.value(0), "@M0");
    EXPECT_TRUE(first.contains("#DX,1,90,94,90"));
    EXPECT_TRUE(first.contains("#DY,0,91,95,91"));
    EXPECT_TRUE(first.contains("#DZ,0,92,96,92"));
    EXPECT_TRUE(first.contains("#W"));
    EXPECT_TRUE(first.contains("$A00"));
    EXPECT_EQ(ResendPending(Resend::HomingParams), 0);

    // The parameter readers ask for the set-up again, but nothing changed.
    controller->lines.clear();
    // A request alone does not repeat the lines: directions, speeds and offsets are compared with
    // what was sent before, and equal ones are left out.
    ChangeSettings().Resend(Resend::HomingParams);
    ASSERT_TRUE(RunHoming());
    EXPECT_EQ(controller->Count("#D"), 0);
    EXPECT_EQ(controller->Count("#G"), 0);
    EXPECT_EQ(controller->Count("#O"), 0);

    // Without a set-up request the homing goes straight to point mode.
    controller->lines.clear();
    ASSERT_TRUE(RunHoming());
    // A run with a set-up request opens with "@M0" (see the first run above); without one the
    // first line is already "@M1".
    EXPECT_EQ(controller->lines.value(0), "@M1");
    EXPECT_EQ(controller->lines.value(1), "@D08");
}

TEST_F(HomingTest, ChangedSpeedsAndOffsetsGoAgainAndFamilyOneResendsEverything)
{
    ChangeSettings().Resend(Resend::HomingParams);
    ASSERT_TRUE(RunHoming());
    // One speed and one offset change, so just their own lines are due: "#G91,4321" for Y's speed
    // and "#OZ,-50" for Z's offset. The directions are as before and stay out.
    ParamTable[P_GR1Y].value = 4321;
    ParamTable[P_OFFSETZ].value = -50;
    controller->lines.clear();
    ChangeSettings().Resend(Resend::HomingParams);
    ASSERT_TRUE(RunHoming());
    EXPECT_TRUE(controller->lines.contains("#G91,4321"));
    EXPECT_TRUE(controller->lines.contains("#OZ,-50"));
    EXPECT_EQ(controller->Count("#D"), 0);

    TheMachineState().controllerFamily = 1;
    // Two passes, because the second starts from what the first has sent; neither may bring a "#D"
    // or "#W" line, although each has a set-up request.
    for (int i = 0; i < 2; ++i) {
        controller->lines.clear();
        ChangeSettings().Resend(Resend::HomingParams);
        ASSERT_TRUE(RunHoming());
        EXPECT_EQ(controller->Count("#D"), 0) << "directions were sent before family 1";
        EXPECT_EQ(controller->Count("#W"), 0);
    }
}

TEST_F(HomingTest, ForcedSetupSendsTheZPositionLine)
{
    ParamTable[P_OEM].value = 8;
    // Order 7 homes Y, then X, and leaves Z out of the homing line. Z's position is expected in a
    // line of its own, "#PZ,0".
    ParamTable[P_RR].value = 7;
    ASSERT_TRUE(RunHoming());
    EXPECT_TRUE(controller->lines.contains("#PZ,0"));
    EXPECT_TRUE(controller->lines.contains("$HYX"));
}

TEST_F(HomingTest, ControllerStatus33SendsStopReportsError233AndLeavesTheMachineUnreferenced)
{
    int jobTicks = 0;
    RegisterModeHandler(MODE_JOB_RUN, [&] { ++jobTicks; });
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    // Only the homing line is answered with status 33; the lines before it get their normal
    // replies, so the run does reach the homing move.
    controller->answer = [this](const QByteArray& line) {
        if (line.startsWith("$H"))
            return QByteArray("*33\r");
        return controller->DefaultAnswer(line);
    };
    Zustand(ZUSTAND_PUSH, MODE_HOMING);
    // Idle is reached only if the job run pushed beneath the homing has left the stack too.
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    EXPECT_GE(controller->IndexOf("@S"), 0);
    // A controller status is reported as 200 plus its number: 33 gives 233, and 5 in the next test
    // gives 205.
    EXPECT_EQ(Errors(), std::vector<int>{233});
    EXPECT_FALSE(TheMachineState().machineReferenced);
    EXPECT_FALSE(TheMachineState().homingCompleted);
    EXPECT_EQ(jobTicks, 0) << "the job the homing served was taken off the stack";
    EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
}

TEST_F(HomingTest, OtherControllerStatusIsReportedAndTheHomingGoesOn)
{
    // Limits the bad status to one reply. Later "@D08" lines are answered normally, so the run can
    // show that it carries on.
    bool once = true;
    controller->answer = [&](const QByteArray& line) {
        if (line == "@D08" && once) {
            once = false;
            return QByteArray("*5\r");
        }
        return controller->DefaultAnswer(line);
    };
    ASSERT_TRUE(RunHoming());
    EXPECT_EQ(Errors(), std::vector<int>{205});
    EXPECT_TRUE(TheMachineState().machineReferenced);
}

TEST_F(HomingTest, WithTheLinkDownTheHomingEndsAfterASecondUnreferencedWithoutMoving)
{
    TheConnectionStatus().linkOffline = true;
    LinkMachineStatus().configWarning = 1;  // keeps the link supervision quiet
    TheMachineState().machinePosX = 700;
    // Asks for the move to zero after the homing. The empty line list below therefore shows that
    // this move is left out as well.
    ParamTable[P_SEP].value = 1;
    Zustand(ZUSTAND_PUSH, MODE_HOMING);
    const int ms = MsUntilIdle();
    LinkMachineStatus().configWarning = 0;
    // The homing holds its state for one second before it gives up; the upper limit leaves 300 ms
    // for the steps around that wait.
    EXPECT_GE(ms, 1000);
    EXPECT_LT(ms, 1300);
    EXPECT_FALSE(TheMachineState().machineReferenced);
    EXPECT_FALSE(TheMachineState().homingCompleted);
    EXPECT_EQ(TheMachineState().machinePosX, 700);
    EXPECT_TRUE(controller->lines.isEmpty());
    EXPECT_EQ(TheMessageWindows().fahrMeldung, nullptr);
}

TEST_F(HomingTest, StopWhileOfflineEndsAtOnceUnreferenced)
{
    TheConnectionStatus().linkOffline = true;
    LinkMachineStatus().configWarning = 1;
    Zustand(ZUSTAND_PUSH, MODE_HOMING);
    // Two ticks bring the homing into its offline wait. After the stop a single tick must be
    // enough to end it, instead of the full second.
    Tick();
    Tick();
    StopReferenzfahrt();
    Tick();
    LinkMachineStatus().configWarning = 0;
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_EQ(TheHoming().state, 0);
    EXPECT_FALSE(TheMachineState().machineReferenced);
}

TEST_F(HomingTest, StopOfAnIdleHomingIsNotKeptForTheNextOne)
{
    TheConnectionStatus().linkOffline = true;
    // No homing is running here. If this stop were remembered, the run below would break off and
    // end unreferenced.
    StopReferenzfahrt();
    TheConnectionStatus().linkOffline = false;
    ASSERT_TRUE(RunHoming());
    EXPECT_TRUE(TheMachineState().machineReferenced);
}

TEST_F(HomingTest, OldFirmwareEndsWithoutDifferencesOrAfterHomingMacro)
{
    LinkMachineStatus().controllerFirmwareVersion = 11999;
    // A stored macro makes the count of 0 below meaningful: it is skipped because of the firmware,
    // not because there is nothing to run.
    AppendMacroCommand(MAKRO_AFTER_HOMING, 1);
    int macros = 0;
    RegisterModeHandler(MODE_MACRO, [&] {
        ++macros;
        Zustand(ZUSTAND_POP);
    });
    ASSERT_TRUE(RunHoming());
    EXPECT_TRUE(TheMachineState().machineReferenced);
    EXPECT_EQ(controller->Count("&C17"), 0);
    EXPECT_EQ(macros, 0);
}

TEST_F(HomingTest, MacrosBeforeAndAfterHomingRunInTheirPlaces)
{
    AppendMacroCommand(MAKRO_BEFORE_HOMING, 1);
    AppendMacroCommand(MAKRO_AFTER_HOMING, 1);
    std::vector<std::pair<int32_t, int>> seen;  // request, lines sent by then
    // Notes how many homing lines had gone out when each macro was called: 0 for the one before
    // the homing, 1 for the one after it. The handler has to pop its mode, or the homing beneath
    // it would not get its turn again.
    RegisterModeHandler(MODE_MACRO, [&] {
        seen.push_back({TheMacroRequest().program, controller->Count("$H")});
        Zustand(ZUSTAND_POP);
    });
    ASSERT_TRUE(RunHoming());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(int32_t(MAKRO_BEFORE_HOMING), 0));
    EXPECT_EQ(seen[1], std::make_pair(int32_t(MAKRO_AFTER_HOMING), 1));
}

TEST_F(HomingTest, DifferencesAreShownForConfirmationOnRehoming)
{
    ParamTable[P_REFPOSX].value = 1000;  // 1000 steps at the default resolution
    ParamTable[P_LOG].value = 1;
    controller->differences = "&C17,100,200,300,4";
    TheHoming().rehomingCheck = 1;
    ASSERT_TRUE(RunHoming());
    // The difference is the controller's value less the reference position: 100 - 1000 = -900 for
    // X, while Y has no reference position set and keeps 200. The fourth value is stored too, but
    // the message text shows only X, Y and Z.
    EXPECT_EQ(TheHoming().difference[0], -900);
    EXPECT_EQ(TheHoming().difference[1], 200);
    EXPECT_EQ(TheHoming().difference[3], 4);
    // The check holds for one homing; the run clears the request.
    EXPECT_EQ(TheHoming().rehomingCheck, 0);
    bool shown = false;
    for (const OperatorRequest& r : seam.asked)
        shown |= r.text == "X=-900  Y=200  Z=300";
    EXPECT_TRUE(shown);
    EXPECT_EQ(TheMessageWindows().refFahrMeldung, nullptr);
    // The reference position goes to the controller and becomes the machine position.
    EXPECT_TRUE(controller->lines.contains("#PX,1000"));
    EXPECT_EQ(TheMachineState().machinePosX, 1000);
    EXPECT_EQ(TheMachineState().machinePosY, 0);
}

TEST_F(HomingTest, DifferencesOfMinusOneShowNothing)
{
    controller->differences = "&C17,-1,-1,-1,-1";
    // The check is switched on as in the test above, so it is the values of -1 that keep the
    // message away.
    TheHoming().rehomingCheck = 1;
    ASSERT_TRUE(RunHoming());
    for (const OperatorRequest& r : seam.asked)
        EXPECT_FALSE(r.text.startsWith("X=")) << r.text.toStdString();
    EXPECT_EQ(TheHoming().difference[0], -1);
}

TEST_F(HomingTest, PressedSwitchWithoutDriveOffDistanceFailsWithError103)
{
    ParamTable[P_REFFREI].value = 1;
    controller->referenceBits = 1;
    // RunHoming() returns true once the homing has ended, even if it failed. Success has to be
    // read from machineReferenced.
    ASSERT_TRUE(RunHoming());
    EXPECT_EQ(Errors(), std::vector<int>{103});
    EXPECT_FALSE(TheMachineState().machineReferenced);
    EXPECT_EQ(controller->Count("$H"), 0);
}

TEST_F(HomingTest, PressedSwitchIsDrivenOffThenHomed)
{
    ParamTable[P_RFREIFAHR].value = 500;
    // X homes in the reverse direction, so its drive-off is reversed as well: x-500 beside y500.
    ParamTable[P_RRX].value = 1;
    // A drive-off of both axes takes the speed entry of the slower one. X's entry is 94, the
    // number its "#DX" line carries, hence "$E94".
    ParamTable[P_GR2X].value = 800;  // slower than Y: X's entry
    controller->referenceBits = 1;
    int asked = 0;
    controller->answer = [&](const QByteArray& line) {
        // The switch frees on the third look.
        if (line == "@Y" && ++asked == 3)
            controller->referenceBits = 0;
        return controller->DefaultAnswer(line);
    };
    // Long enough for the drive-off to be still under way when the switch frees, so it has to be
    // broken off with "@B".
    controller->motionTicks = 1000;
    ASSERT_TRUE(RunHoming());
    EXPECT_GE(controller->IndexOf("$E94,x-500,y500"), 0);
    // Also proves that "@B" was sent: if it were missing its index would be -1, and the comparison
    // would fail.
    EXPECT_LT(controller->IndexOf("$E94,x-500,y500"), controller->IndexOf("@B"));
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(TheMachineState().machineReferenced);
}

TEST_F(HomingTest, DriveOffThatEndsWithTheSwitchStillPressedTriesZThenFails)
{
    ParamTable[P_RFREIFAHR].value = 300;
    controller->referenceBits = 4;
    // The moves end quickly while the switch stays pressed. X and Y are tried first, then Z with
    // its own speed entry 96, and only then does the homing give up with error 103.
    controller->motionTicks = 3;
    ASSERT_TRUE(RunHoming());
    EXPECT_GE(controller->IndexOf("$E94,x300,y300"), 0);
    EXPECT_GE(controller->IndexOf("$E96,z300"), 0);
    EXPECT_EQ(Errors(), std::vector<int>{103});
    EXPECT_FALSE(TheMachineState().machineReferenced);
}

// A stop during the homing leaves the machine unreferenced: the modes on top
// of the stack whose records wait on a homing go with it, the first one that
// does not stays.
TEST_F(HomingTest, StopDuringHomingBreaksOffAndTakesTheModesWaitingOnItOffTheStack)
{
    struct Served {
        int mode;
        bool waits;
    };
    struct Case {
        const char* name;
        std::vector<Served> stack;  // bottom first, pushed before the homing
        int remains;                // the mode on top once the homing has ended
    };
    const Case cases[] = {
        {"the job run it served", {{MODE_JOB_RUN, true}}, MODE_IDLE},
        {"a mode that does not wait", {{MODE_JOB_RUN, false}}, MODE_JOB_RUN},
        {"two waiting modes", {{MODE_JOB_RUN, true}, {MODE_MOVE_TO_POSITION, true}}, MODE_IDLE},
        {"a waiting mode over one that does not wait", {{MODE_JOB_RUN, false}, {MODE_MOVE_TO_POSITION, true}},
         MODE_JOB_RUN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ticks counted per mode. A waiting mode must not run even once between the stop and its
        // removal.
        std::map<int, int> ticks;
        for (const Served& served : c.stack) {
            ModeFlags flags;
            flags.waitsOnHoming = served.waits;
            const int mode = served.mode;
            RegisterMode(ModeRecord(mode, "served", flags, ModeHandler([&ticks, mode] { ++ticks[mode]; }),
                                    [](StopCause) {}));
            Zustand(ZUSTAND_PUSH, mode);
        }
        // Keeps the homing move going far beyond the loops below, so the stop arrives in the
        // middle of it.
        controller->homingTicks = 100000;
        Zustand(ZUSTAND_PUSH, MODE_HOMING);
        // State 22 is reached with the homing move under way. The tick limit turns a homing that
        // hangs into a failed check instead of an endless loop.
        for (int i = 0; i < 200 && TheHoming().state != 22; ++i)
            Tick();
        ASSERT_EQ(TheHoming().state, 22);
        StopReferenzfahrt();
        for (int i = 0; i < 3000 && TheHoming().state != 0; ++i)
            Tick();
        ASSERT_EQ(TheHoming().state, 0);
        EXPECT_EQ(TheModes().currentMode, c.remains);
        // The last "@B" is looked up, because one sent before the homing line would say nothing
        // about the stop.
        EXPECT_GT(controller->lines.lastIndexOf("@B"), controller->IndexOf("$HZXY"));
        EXPECT_FALSE(TheMachineState().machineReferenced);
        // Modes that do not wait are left out of this check: they come to the top once the homing
        // is gone and may tick.
        for (const Served& served : c.stack)
            if (served.waits) {
                EXPECT_EQ(ticks[served.mode], 0) << "mode " << served.mode;
            }
        while (TheModes().stackDepth > 0)
            Zustand(ZUSTAND_POP);
        // The handlers hold a reference to ticks, which ends with this pass, so they must be gone
        // before the next one.
        for (const Served& served : c.stack)
            UnregisterMode(served.mode);
        InstallPosfahr();
        controller->lines.clear();
    }
}

TEST_F(HomingTest, HandwheelStopIsIgnoredWhileDifferencesAreReadButTheStopKeyIsNot)
{
    ParamTable[P_HANDRAD].value = 1;
    TheKeyState().handwheelPresent = true;
    for (int state : {33, 34}) {
        TheHoming().state = state;
        TheKeyState().handwheelInput.stopEvent = true;
        ReferenzKeys();
        EXPECT_EQ(TheHoming().state, state);
        // The event is ignored but not used up; it stays set for the check after the loop.
        EXPECT_TRUE(TheKeyState().handwheelInput.stopEvent);

        AppendMessage(TheKeyAssignments().actionTable[3]);
        ReferenzKeys();
        EXPECT_EQ(TheHoming().state, 80);
    }
    // The stop event still set from the loop now takes effect: outside the states that read
    // differences it stops the homing and is cleared.
    TheHoming().state = 22;
    ReferenzKeys();
    EXPECT_EQ(TheHoming().state, 80);
    EXPECT_FALSE(TheKeyState().handwheelInput.stopEvent);
}

TEST_F(HomingTest, KeysCountWithTheirModifiers)
{
    TheHoming().state = 22;
    const int alt = TheKeyAssignments().actionTable[0], esc = TheKeyAssignments().actionTable[37];
    AppendMessage(alt);
    ReferenzKeys();
    EXPECT_TRUE(TheKeyState().altHeld);
    AppendMessage(esc);  // alt + esc is another key
    ReferenzKeys();
    EXPECT_EQ(TheHoming().state, 22);
    // A key's release arrives as its code plus 128. Until then alt counts as held and changes the
    // meaning of each key that follows.
    AppendMessage(alt + 128);
    ReferenzKeys();
    EXPECT_FALSE(TheKeyState().altHeld);
    AppendMessage(esc);
    ReferenzKeys();
    EXPECT_EQ(TheHoming().state, 80);
}

TEST_F(HomingTest, MoveToZeroFollowsWhenSepAsksForIt)
{
    ParamTable[P_SEP].value = 1;
    ParamTable[P_UX].value = 5000;
    ASSERT_TRUE(RunHoming());
    EXPECT_GE(controller->IndexOf("$E1,x5000"), controller->IndexOf("$HZXY"));
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_QUERY_POS_XYZ});

    // P_SEP is still 1 here, so P_RRM alone suppresses the move to zero.
    ParamTable[P_RRM].value = 1;
    controller->lines.clear();
    ASSERT_TRUE(RunHoming());
    EXPECT_EQ(controller->Count("$E"), 0);
}

TEST_F(HomingTest, JobStartedOnAnUnreferencedMachineHomesFirstThenRuns)
{
    // The job start pushes the job run and the homing on top of it.
    int jobTicksWhileUnreferenced = 0, jobTicks = 0;
    // Adds 1 for each tick that finds the machine unreferenced. The handler never leaves its mode,
    // so the loop below ends on the tick count and not on idle.
    RegisterModeHandler(MODE_JOB_RUN, [&] {
        ++jobTicks;
        jobTicksWhileUnreferenced += !TheMachineState().machineReferenced;
    });
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    Zustand(ZUSTAND_PUSH, MODE_HOMING);
    for (int i = 0; i < 2000 && jobTicks < 5; ++i)
        Tick();
    EXPECT_EQ(jobTicks, 5);
    EXPECT_EQ(jobTicksWhileUnreferenced, 0);
    EXPECT_EQ(controller->Count("$H"), 1);
}

TEST_F(HomingTest, MissingReplyReportsError100AndPollsUntilHomed)
{
    controller->answer = [this](const QByteArray& line) {
        if (line == "@D08")
            return QByteArray();  // never answered
        return controller->DefaultAnswer(line);
    };
    Zustand(ZUSTAND_PUSH, MODE_HOMING);
    // Ends at the first error instead of waiting for idle, so that the state the homing goes on in
    // can be checked.
    for (int i = 0; i < 200 && Errors().empty(); ++i)
        Tick();
    EXPECT_EQ(Errors(), std::vector<int>{100});
    EXPECT_EQ(TheHoming().state, 22);
}

TEST_F(HomingTest, WindowShowsTheHomingTextAndTheInputIndicators)
{
    TheTexts().table[TEXT_MESSAGES][0][0] = "Referenzfahrt";
    TheTexts().table[TEXT_MESSAGES][51][0] = "Nachreferenzieren";
    SetLanguageIndex(0);
    for (int rehoming : {0, 1}) {
        TheHoming().rehomingCheck = rehoming;
        Zustand(ZUSTAND_PUSH, MODE_HOMING);
        Tick();
        ASSERT_NE(TheMessageWindows().fahrMeldung, nullptr);
        EXPECT_EQ(TheMessageWindows().fahrMeldung->Label1.text(), rehoming ? "Nachreferenzieren" : "Referenzfahrt");
        EXPECT_FALSE(TheMessageWindows().fahrMeldung->Led(10)->isHidden());
        EXPECT_TRUE(TheHoming().messagePending);
        // Each pass runs to its end, so the next one opens its window anew and with its own text.
        ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    }
    // The text table is shared with other tests, so the entries are emptied again.
    TheTexts().table[TEXT_MESSAGES][0][0].clear();
    TheTexts().table[TEXT_MESSAGES][51][0].clear();
}

TEST_F(HomingTest, FourthAxisWithItsOwnReferenceIsHomedBeforeOrAfter)
{
    TheMachineState().has4thAxis = TheMachineState().has4thAxisReference = true;
    for (int when : {0, 1}) {
        ParamTable[P_X4RF].value = when;
        controller->lines.clear();
        // A value other than zero, so that each pass shows its own reset of U.
        TheMachineState().machinePosU = 99;
        ASSERT_TRUE(RunHoming());
        const int u = controller->IndexOf("$HU"), xyz = controller->IndexOf("$HZXY");
        // Must come before the comparison: a missing "$HU" gives -1, which would pass for "before
        // X, Y and Z".
        ASSERT_GE(u, 0);
        EXPECT_EQ(u < xyz, when == 0);
        EXPECT_TRUE(TheHoming().fourthAxisReferenced);
        EXPECT_EQ(TheMachineState().machinePosU, 0);
    }
    // With 2 the fourth axis is not homed at all. The flag was left true by the passes above, so
    // the run itself has to clear it.
    ParamTable[P_X4RF].value = 2;
    controller->lines.clear();
    ASSERT_TRUE(RunHoming());
    EXPECT_EQ(controller->IndexOf("$HU"), -1);
    EXPECT_FALSE(TheHoming().fourthAxisReferenced);
}

} // namespace
