/*
 * Exercises the mode stack behind Zustand(), where one function pushes, pops, replaces and queries
 * depending on its first argument. The current mode is kept apart from the stack, which holds only
 * the modes beneath it. Changes are checked through the return value, the protocol lines and the
 * fields of TheModes(), and stack errors through the recorded operator boxes.
 */
#include "CoreFixture.h"

namespace {

class ZustandTest : public CoreTest {};

TEST_F(ZustandTest, PushPopAndReplaceLogTheWholeStack)
{
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    EXPECT_EQ(Zustand(ZUSTAND_PUSH, MODE_JOB_RUN), MODE_JOB_RUN);
    EXPECT_EQ(Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION), MODE_MOVE_TO_POSITION);
    // Looks at the mode beneath without removing it: the POP after it returns the same mode.
    // Neither query leaves a protocol line.
    EXPECT_EQ(Zustand(ZUSTAND_REQLAST), MODE_JOB_RUN);
    EXPECT_EQ(Zustand(ZUSTAND_POP), MODE_JOB_RUN);
    EXPECT_EQ(Zustand(ZUSTAND_REQUEST), MODE_JOB_RUN);
    Zustand(99);
    const QStringList log = ProtocolTexts();
    EXPECT_EQ(log.mid(0, 5), (QStringList{"(Zustand, REPLACE, 1)", "(Zustand, PUSH, 1 7)",
                                          "(Zustand, PUSH, 1 7 6)", "(Zustand, POP, 1 7)",
                                          "(Zustand, UNKNOWN, 1 7)"}));
}

TEST_F(ZustandTest, ReqlastWithAnEmptyStackGivesTheCurrentMode)
{
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    EXPECT_EQ(Zustand(ZUSTAND_REQLAST), MODE_JOB_LOADED);
}

TEST_F(ZustandTest, PopOnEmptyStackReportsError2AndKeepsTheMode)
{
    EXPECT_EQ(Zustand(ZUSTAND_POP), MODE_IDLE);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 2);
    EXPECT_EQ(TheModes().stackDepth, 0);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_TRUE(ProtocolTexts().contains("(Zustand, POP, 0)"));
}

TEST_F(ZustandTest, The257thPushReportsError3OnceAndChangesNothing)
{
    // A push saves the previous mode, so slot k ends up holding k % 27, starting with idle in slot
    // 0.
    for (int i = 1; i <= MODE_STACK_SIZE; ++i)
        Zustand(ZUSTAND_PUSH, i % 27);
    EXPECT_TRUE(boxes.asked.empty());
    const int top = TheModes().currentMode;
    EXPECT_EQ(top, MODE_STACK_SIZE % 27);

    int modeWhileOpen = -1;
    boxes.onAsk = [&](OperatorRequest&) {
        modeWhileOpen = TheModes().currentMode;
        return OPERATOR_OK;
    };
    // A refused push returns the mode that stays current, not the requested one.
    EXPECT_EQ(Zustand(ZUSTAND_PUSH, MODE_JOB_RUN), top);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 3);
    EXPECT_EQ(modeWhileOpen, top);  // the box could not push its own mode
    EXPECT_EQ(TheModes().currentMode, top);
    EXPECT_EQ(TheModes().stackDepth, MODE_STACK_SIZE);
    EXPECT_EQ(TheModes().stack[MODE_STACK_SIZE - 1], (MODE_STACK_SIZE - 1) % 27);
}

} // namespace
