/*
 * Plays position moves against the scripted controller and compares the exact lines it receives. A
 * test puts targets into ParamTable or ThePositionMove and the start position into
 * TheMachineState. It then runs the whole sequence with RunMove, looks at moveLines after
 * BuildPosfahrMove without sending anything, or aims and pushes the mode itself so that
 * StopPosfahr can come at a chosen tick. Lower-case axis letters carry distances, target minus
 * position. The fixture only records the closing position query and answers it with no new values,
 * so the start position still holds for a second run in the same test.
 */
#include "MotionFixture.h"
#include "core/CommandRequest.h"
#include "core/PositionMove.h"

namespace {

class MoveToPositionTest : public MotionTest {
protected:
    // The move lines that were sent, in order.
    QList<QByteArray> Moves() const
    {
        QList<QByteArray> moves;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith("$E"))
                moves << l;
        return moves;
    }
};

TEST_F(MoveToPositionTest, ZTowardsTheWorkGoesLastAndAwayFromItFirst)
{
    // Z has to go from -20000 to -5000, a distance of +15000. With P_ZAXDIS as the reset left it,
    // a positive distance is sent after the XY line.
    ParamTable[P_UX].value = 1000;
    ParamTable[P_UY].value = 2000;
    ParamTable[P_UZ].value = -5000;
    TheMachineState().machinePosZ = -20000;
    ASSERT_TRUE(RunMove(POSFAHR_BY_SEP));
    EXPECT_TRUE(Moves().isEmpty()) << "SEP 0 builds no move";

    ParamTable[P_SEP].value = 1;
    ASSERT_TRUE(RunMove(POSFAHR_BY_SEP));
    EXPECT_EQ(Moves(), (QList<QByteArray>{"$E2,x1000,y2000", "$E3,z15000"}));

    controller->lines.clear();
    // The reverse way: -20000 minus -5000 is -15000, so Z now leaves before XY. X and Y keep their
    // full distances because the first run did not change machinePosX or machinePosY.
    ParamTable[P_UZ].value = -20000;
    TheMachineState().machinePosZ = -5000;
    ASSERT_TRUE(RunMove(POSFAHR_BY_SEP));
    EXPECT_EQ(Moves(), (QList<QByteArray>{"$E3,z-15000", "$E2,x1000,y2000"}));

    // With the other Z direction the roles change.
    controller->lines.clear();
    // Parameters and positions stay as in the run before, so both lines are the same and only
    // their order flips.
    ParamTable[P_ZAXDIS].value = 1;
    ASSERT_TRUE(RunMove(POSFAHR_BY_SEP));
    EXPECT_EQ(Moves(), (QList<QByteArray>{"$E2,x1000,y2000", "$E3,z-15000"}));
}

TEST_F(MoveToPositionTest, ParkMoveLogsItsTargetAndAsksForThePositions)
{
    // The log has to be open before the move, or its start and end entries would not reach the
    // file that Log() flushes and reads.
    StartLog();
    ParamTable[P_PX].value = 300;
    ParamTable[P_PY].value = 400;
    ParamTable[P_PZ].value = -100;
    ASSERT_TRUE(RunMove(POSFAHR_PARK));
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("(Position move Park)"));
    EXPECT_TRUE(log.contains("(Position move end)"));
    EXPECT_EQ(Moves(), (QList<QByteArray>{"$E3,z-100", "$E2,x300,y400"}));
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_QUERY_POS_XYZ});
    EXPECT_EQ(ThePosfahr().meldung, nullptr);
}

TEST_F(MoveToPositionTest, XYLineTakesTheSpeedOfTheLongerAxis)
{
    // The lengths are compared without their sign, and a tie goes to $E2: 100 against -100 gives
    // $E2, 101 against -100 gives $E1. An axis with distance 0 is left out of the line.
    const struct {
        int32_t x, y;
        const char* line;
    } cases[] = {{100, -100, "$E2,x100,y-100"}, {101, -100, "$E1,x101,y-100"}, {5, 0, "$E1,x5"},
                 {0, -7, "$E2,y-7"}, {-3, 9, "$E2,x-3,y9"}};
    for (const auto& c : cases) {
        ParamTable[P_UX].value = c.x;
        ParamTable[P_UY].value = c.y;
        BuildPosfahrMove(POSFAHR_ZERO_XY);
        EXPECT_STREQ(ThePosfahr().moveLines[MOVE_XY], QByteArray(c.line).append('\r').constData()) << c.line;
    }
    // The table's last case left X at -3 and Y at 9. A single-axis target ignores the other axis,
    // so X alone takes $E1 although Y is longer.
    BuildPosfahrMove(POSFAHR_ZERO_X);
    EXPECT_STREQ(ThePosfahr().moveLines[MOVE_XY], "$E1,x-3\r");
    BuildPosfahrMove(POSFAHR_ZERO_Y);
    EXPECT_STREQ(ThePosfahr().moveLines[MOVE_XY], "$E2,y9\r");
}

TEST_F(MoveToPositionTest, NoDistanceSendsOnlyPointModeAndEndsThroughThePositionQuery)
{
    // Targets and positions are all 0 here, so no $E line is built. The sequence must still end
    // with the position query instead of waiting for an event 1 that no move would bring.
    ASSERT_TRUE(RunMove(POSFAHR_ZERO_XY));
    EXPECT_EQ(controller->lines, (QList<QByteArray>{"@M1"}));
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_QUERY_POS_XYZ});
}

TEST_F(MoveToPositionTest, RapidSpeedsGoFirstWhenDueAndOnlyWhenChanged)
{
    ChangeSettings().Resend(Resend::RapidSpeeds);
    // A value equal to its lastSent counts as known to the controller, so no #E1 line is expected
    // while #E2 and #E3 still go out. The pending mark must be gone afterwards, or the speeds
    // would be sent again before the next move.
    ParamTable[P_GEX].lastSent = ParamTable[P_GEX].value;
    ASSERT_TRUE(RunMove(POSFAHR_ZERO_XY));
    EXPECT_EQ(controller->lines, (QList<QByteArray>{"@M0", "#E2,15000,30", "#E3,15000,30", "@M1"}));
    EXPECT_EQ(ResendPending(Resend::RapidSpeeds), 0);
}

TEST_F(MoveToPositionTest, ToolLiftTargetNeverGoesPastMachineZeroAndMovesTheFourthAxis)
{
    TheMachineState().has4thAxis = true;
    // The lift of 5000 is larger than the target of 3000, so the target stops at 0. From position
    // 1000 that leaves z-1000.
    ParamTable[P_UZ].value = 3000;
    ParamTable[P_TLIFT].value = 5000;
    ParamTable[P_X4U].value = 90000;
    ParamTable[P_X4NULLREIHE].value = 1;
    TheMachineState().machinePosZ = 1000;
    ASSERT_TRUE(RunMove(POSFAHR_ZERO_TOOL_LIFT));
    EXPECT_EQ(Moves(), (QList<QByteArray>{"$E3,z-1000", "$E7,u90000"}));

    controller->lines.clear();
    // P_X4NULLREIHE sets the place of the fourth axis: with 1 it follows Z, with 0 it is sent
    // first, and with 2 its line stays empty.
    ParamTable[P_X4NULLREIHE].value = 0;
    TheMachineState().machinePosZ = 1000;
    ASSERT_TRUE(RunMove(POSFAHR_ZERO_TOOL_LIFT));
    EXPECT_EQ(Moves().value(0), "$E7,u90000");

    ParamTable[P_X4NULLREIHE].value = 2;
    BuildPosfahrMove(POSFAHR_ZERO_TOOL_LIFT);
    EXPECT_STREQ(ThePosfahr().moveLines[MOVE_FOURTH], "");
}

TEST_F(MoveToPositionTest, SelpingTargetLiftsToMachineZeroFirstAndComesDownLast)
{
    ParamTable[P_SELPING].value = 1;
    ParamTable[P_UX].value = 10;
    ParamTable[P_UZ].value = -4000;
    // The first line names the absolute target Z0 with a capital letter. The last Z distance
    // therefore counts from 0 and is -4000, not the -3000 that would remain from the start
    // position.
    TheMachineState().machinePosZ = -1000;
    ASSERT_TRUE(RunMove(POSFAHR_ZERO_SELPING));
    EXPECT_EQ(Moves(), (QList<QByteArray>{"$E3,Z0", "$E1,x10", "$E3,z-4000"}));
}

TEST_F(MoveToPositionTest, PickedPointAndTargetsAreClampedToTheMachineTable)
{
    ThePositionMove().pointX = 50000;
    ThePositionMove().pointY = -20;
    // The X limit of 40000 cuts the picked 50000 only while the machine is referenced. The second
    // build changes nothing but machineReferenced and gets the full 50000 again.
    ParamTable[P_MBC].value = 1;
    ParamTable[P_ABMX].value = 40000;
    TheMachineState().machineReferenced = 1;
    TheMachineState().homingCompleted = true;
    BuildPosfahrMove(POSFAHR_PICKED_POINT);
    EXPECT_STREQ(ThePosfahr().moveLines[MOVE_XY], "$E1,x40000,y-20\r");
    TheMachineState().machineReferenced = 0;
    BuildPosfahrMove(POSFAHR_PICKED_POINT);
    EXPECT_STREQ(ThePosfahr().moveLines[MOVE_XY], "$E1,x50000,y-20\r");
}

TEST_F(MoveToPositionTest, StopDuringTheXYMoveWaitsForTheMotionAndSkipsTheRest)
{
    ParamTable[P_UX].value = 1000;
    ParamTable[P_UZ].value = -5000;
    ParamTable[P_SEP].value = 1;
    TheMachineState().machinePosZ = -20000;
    // Event 1 would come far beyond the tick limit of RunUntilMode, so the sequence can only end
    // if it sends @B, which makes the controller deliver the event two ticks later.
    controller->motionTicks = 100000;
    AimPositionMove(POSFAHR_BY_SEP);
    Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION);
    for (int i = 0; i < 300 && controller->Count("$E1") == 0; ++i)
        Tick();
    ASSERT_EQ(controller->Count("$E1"), 1);
    Tick();
    StopPosfahr();
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    // The Z line, z15000, was due after XY and must not follow the stop.
    EXPECT_EQ(Moves(), (QList<QByteArray>{"$E1,x1000"}));
    EXPECT_GE(controller->IndexOf("@B"), 0);
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_QUERY_POS_XYZ});
}

TEST_F(MoveToPositionTest, StopBeforeTheMoveStartedEndsWithoutWaiting)
{
    ParamTable[P_UX].value = 1000;
    AimPositionMove(POSFAHR_ZERO_XY);
    Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION);
    // No tick has run since the push, so the mode handler has not started yet. The stop must end
    // the move without a single line sent and clear the target.
    StopPosfahr();
    ASSERT_TRUE(RunUntilMode(MODE_IDLE, 50));
    EXPECT_TRUE(controller->lines.isEmpty());
    EXPECT_EQ(ThePositionMove().target, 0);
}

TEST_F(MoveToPositionTest, StopBeforeAnyMotionEndsOnTheIdleAnswer)
{
    ParamTable[P_UX].value = 1000;
    AimPositionMove(POSFAHR_ZERO_XY);
    Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION);
    Tick();  // started, "@M1" on its way
    // No $E line has gone out, so the controller is not busy and answers @B without scheduling an
    // event. Waiting for event 1 would never end; the answer to @X, which reports no motion, has
    // to finish the stop.
    StopPosfahr();
    ASSERT_TRUE(RunUntilMode(MODE_IDLE, 200));
    EXPECT_TRUE(Moves().isEmpty());
}

TEST_F(MoveToPositionTest, StopKeyAndHandwheelStopTheMove)
{
    ParamTable[P_HANDRAD].value = 2;
    TheKeyState().handwheelPresent = true;
    for (int how = 0; how < 2; ++how) {
        // The state is set by hand and PosfahrKeys is called directly, without ticks. Both the
        // handwheel's stop event and the key action in slot 37 must lead from 17 to 45.
        ThePosfahr().state = 17;
        if (how == 0)
            TheKeyState().handwheelInput.stopEvent = true;
        else
            AppendMessage(TheKeyAssignments().actionTable[37]);
        PosfahrKeys();
        EXPECT_EQ(ThePosfahr().state, 45) << how;
    }
    ThePosfahr().state = 0;
}

TEST_F(MoveToPositionTest, OnADeadLinkTheMoveWaitsAndLeavesThePositionAlone)
{
    TheConnectionStatus().linkOffline = true;
    LinkMachineStatus().configWarning = 1;
    ParamTable[P_SEP].value = 2;
    // 777 differs from the position 5, so a target wrongly taken over as the position would show.
    ParamTable[P_PX].value = 777;
    TheMachineState().machinePosX = 5;
    AimPositionMove(POSFAHR_BY_SEP);
    Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION);
    const int ms = MsUntilIdle();
    // SetUp does not reset this field, so the test puts it back itself.
    LinkMachineStatus().configWarning = 0;
    EXPECT_GE(ms, 2000);
    // MsUntilIdle gives up after 500 ticks and then returns 5000, so the upper bound also catches
    // a move that never ends.
    EXPECT_LT(ms, 2300);
    EXPECT_EQ(TheMachineState().machinePosX, 5);
    EXPECT_TRUE(controller->lines.isEmpty());
    EXPECT_TRUE(requests.empty());
}

TEST_F(MoveToPositionTest, LimitSwitchStopsReportsAndEndsThroughThePositionQuery)
{
    ParamTable[P_UX].value = 1000;
    TheMachineState().machineReferenced = 1;
    // The move line is answered with status 35 and does not reach DefaultAnswer, so the controller
    // never becomes busy and sends no event. Status 35 is reported as error 235.
    controller->answer = [this](const QByteArray& line) {
        if (line.startsWith("$E1"))
            return QByteArray("*35\r");
        return controller->DefaultAnswer(line);
    };
    ASSERT_TRUE(RunMove(POSFAHR_ZERO_XY));
    EXPECT_GE(controller->IndexOf("@S"), 0);
    EXPECT_EQ(Errors(), std::vector<int>{235});
    EXPECT_FALSE(TheMachineState().machineReferenced);
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_QUERY_POS_XYZ});
}

TEST_F(MoveToPositionTest, OtherStatusStopsTheMoveAndReportsIt)
{
    ParamTable[P_UX].value = 1000;
    controller->motionTicks = 100000;
    controller->answer = [this](const QByteArray& line) {
        if (line.startsWith("$E1")) {
            // Called for its effect only: it marks the controller busy and schedules the far
            // event, so the motion is running when status 7 arrives. The later @B can then bring
            // the event forward.
            controller->DefaultAnswer(line);
            return QByteArray("*7\r");
        }
        return controller->DefaultAnswer(line);
    };
    ASSERT_TRUE(RunMove(POSFAHR_ZERO_XY));
    EXPECT_EQ(Errors(), std::vector<int>{207});
    EXPECT_GE(controller->Count("@B"), 1);
}

TEST_F(MoveToPositionTest, MissingReplyReportsError100AndEnds)
{
    // Every line stays unanswered. The move must end with error 100 alone and without asking for
    // the positions.
    controller->answer = [](const QByteArray&) { return QByteArray(); };
    ASSERT_TRUE(RunMove(POSFAHR_ZERO_XY));
    EXPECT_EQ(Errors(), std::vector<int>{100});
    EXPECT_TRUE(requests.empty());
}

} // namespace
