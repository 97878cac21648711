// With the built-in engine the main tick comes every 2 ms while anything is
// under way; a window at rest (no mode but the idle one or a loaded job's,
// nothing moving, loading or waiting) thins it to 10 ms, so that an idle
// window costs next to nothing, and is back at 2 ms at the first tick that
// finds something under way.
#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "ThreadedTimer.h"

namespace {

class RestTick : public MainWindowTest {};

TEST_F(RestTick, TheMainTickThinsOutAtRestAndIsBackWhileSomethingRuns)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ASSERT_NE(form->MainTimer, nullptr);
    ASSERT_TRUE(RunUntil([&] { return g_CurrentMode == MODE_IDLE && form->MainTimer->Interval() == 10; }))
        << "interval " << form->MainTimer->Interval() << " in mode " << g_CurrentMode;

    // A move under way (the controller reports the machine busy).
    g_MachineBusy = true;
    EXPECT_TRUE(RunUntil([&] { return form->MainTimer->Interval() == 2; }, 2000));
    g_MachineBusy = false;
    EXPECT_TRUE(RunUntil([&] { return form->MainTimer->Interval() == 10; }, 2000));

    // A loaded job shown at rest counts as rest too.
    ParamTable[P_AI].value = 1;
    OpenJobFile(form, Sample("hpgl/hp2xx_acad.hp"));
    ASSERT_TRUE(RunUntil([] { return g_CurrentMode == MODE_JOB_LOADED && !g_JobReloadPending; }));
    EXPECT_TRUE(RunUntil([&] { return form->MainTimer->Interval() == 10; }, 5000));
}

} // namespace
