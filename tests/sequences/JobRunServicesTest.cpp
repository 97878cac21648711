// The operations around the job run: progress text, the job output byte,
// laser power, knife passes, speed ratios, tools and the element scan.
#include <gtest/gtest.h>

#include "JobRunFixture.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobPanel.h"
#include "core/SpindleTool.h"

namespace {

// A large total gives hundredths and a small one whole percent; both are cut, not rounded: 12345
// of 20000 is 61.725 %, shown as 61.72% and stored as 61. A total of 0 gives 0 instead of a
// division.
TEST_F(JobRunTest, ProgressShowsHundredthsForLargeJobs)
{
    // The text is read back from the panel's label, so a panel has to exist before the first call.
    TheJobRun().panel = new JobPanel;
    const struct {
        int32_t done, total;
        const char* text;
        int32_t percent;
    } cases[] = {
        {5000, 10000, "50.00%", 50},
        {100, 200, "50%     ", 50},
        {200, 200, "99%     ", 99},  // never 100 before the end
        {0, 0, "0%     ", 0},
        {12345, 20000, "61.72%", 61},
    };
    for (const auto& c : cases) {
        ShowJobProgress(c.done, c.total);
        EXPECT_EQ(TheJobRun().panel->Label2.toStdString(), c.text) << c.done << "/" << c.total;
        EXPECT_EQ(TheJobRun().jobProgressPercent, c.percent) << c.done << "/" << c.total;
    }
}

// Bit n counts from 1, so 5 stands for 0x10; a negative number clears that bit. The second
// argument decides whether the byte goes out now or is only remembered.
TEST_F(JobRunTest, JobOutputByteSendsOnlyChanges)
{
    EXPECT_EQ(SetJobOutputBit(1, true), 0x01);
    EXPECT_EQ(SetJobOutputBit(1, true), 0x01);
    // Bit 5 is stored without sending, so no "A11" appears; the next sending call carries it, as
    // 0x10 once bit 1 is cleared.
    EXPECT_EQ(SetJobOutputBit(5, false), 0x11);
    EXPECT_EQ(SetJobOutputBit(-1, true), 0x10);
    EXPECT_EQ(SetJobOutputBit(999, true), 0x10);
    EXPECT_EQ(controller->lines, (std::vector<std::string>{"A01", "A10"}));
    ParamTable[P_SZDZ].value = 1;  // inverted spindle output
    // With the inversion on, clearing bit 7 sets 0x40 (0x10 becomes 0x50) and setting it takes
    // 0x40 away again.
    SetJobOutputBit(-7, false);
    EXPECT_EQ(JobOutputByte(), 0x50);
    EXPECT_EQ(SetJobOutputBit(7, true), 0x10);
    EXPECT_EQ(controller->lines.back(), "A10");
    // 1000 empties the whole byte, even with the inversion on.
    EXPECT_EQ(SetJobOutputBit(1000, true), 0x00);
    ParamTable[P_IGSIG].value = 1;
    EXPECT_EQ(SetJobOutputBit(3, true), 0x00) << "frozen";
}

// The result is on a scale of 255 with the fraction dropped: 50 % is 127.5 and gives 127, the 10 %
// minimum gives 25, the 90 % maximum 229.
TEST_F(JobRunTest, LaserPowerFromPercent)
{
    EXPECT_EQ(LaserPowerFromPercent(0), 0);
    ParamTable[P_LASERMINPWM].value = 10;
    ParamTable[P_LASERMAXPWM].value = 90;
    EXPECT_EQ(LaserPowerFromPercent(50), 127);
    EXPECT_EQ(LaserPowerFromPercent(5), 25) << "raised to the minimum";
    EXPECT_EQ(LaserPowerFromPercent(100), 229) << "cut to the maximum";
    ParamTable[P_LASERUGRAY].value = 1;
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    ParamTable[P_LASERB0].value = 0;
    ParamTable[P_LASERB50].value = 50;
    ParamTable[P_LASERB100].value = 100;
    // The three curve points form a straight line, so 75 % stays 75 % (191.25, cut to 191) and
    // lies within the limits set above.
    EXPECT_EQ(LaserPowerFromPercent(75), 191);
}

TEST_F(JobRunTest, KnifePassesBySchnena2)
{
    EXPECT_FALSE(IsCutPassSelected(3)) << "no knife technology";
    TheMachineState().techTangentialOn = true;
    ParamTable[P_UT].value = 1;
    ParamTable[P_SCHNENA2].value = 2;
    EXPECT_FALSE(IsCutPassSelected(3));
    EXPECT_TRUE(IsCutPassSelected(4));
    ParamTable[P_SCHNENA2].value = 1;
    EXPECT_TRUE(IsCutPassSelected(3));
    // The flag sits in shared machine state; failed EXPECTs don't leave the test, so this reset is
    // still reached.
    TheMachineState().techTangentialOn = false;
}

// The result is the speed of the axis with the longest way; the others move in proportion. In the
// last row X at 800 would drive Z at 400, so X drops to 50 * 400 / 200 = 100.
TEST_F(JobRunTest, SpeedRatioKeepsEveryAxisWithinItsLimit)
{
    const struct {
        int32_t dx, dy, dz, maxX, maxY, maxZ, vX, vY, vZ, want;
    } cases[] = {
        {100, 0, 0, 1000, 1000, 1000, 500, 500, 500, 500},
        {100, 100, 0, 1000, 200, 1000, 500, 500, 500, 200},   // Y limits the diagonal
        {100, 50, 400, 1000, 1000, 100, 900, 900, 300, 300},  // Z dominant, X and Y fine
        {400, 0, 200, 1000, 1000, 50, 800, 800, 800, 100},    // Z allows only 50 of X's 400
    };
    for (const auto& c : cases)
        EXPECT_EQ(LimitAxisSpeedRatio(c.dx, c.dy, c.dz, c.maxX, c.maxY, c.maxZ, c.vX, c.vY, c.vZ), c.want)
            << c.dx << "," << c.dy << "," << c.dz;
}

TEST_F(JobRunTest, SelectToolFoldsIntoTheToolRange)
{
    SelectTool(12);  // ten tools: 12 modulo 11
    EXPECT_EQ(TheSpindleTool().currentTool, 1);
    EXPECT_EQ(GetJobTool(), 1);
    // The quiet form changes the job's tool only; the current tool stays 1.
    SelectToolQuiet(5);
    EXPECT_EQ(GetJobTool(), 5);
    EXPECT_EQ(GetCurrentTool(), 1);
}

TEST_F(JobRunTest, ScanCountsEveryCopyAndRepeatsTheLines)
{
    ParamTable[P_NCFENSTER].value = 1;  // elements carry their source lines
    ParamTable[P_NUANZX].value = 2;
    LoadDataJob("* KORVANT DATA\nT 1\nM 0 0\nL 1000 0\nL 1000 1000\n");
    const int32_t count = ScanJobElements(-2, 0, false);
    EXPECT_EQ(count, 2 * (count / 2));
    EXPECT_EQ(GetJobElementCount(), count);
    const int32_t perCopy = count / 2;
    // Elements count from 1, so element j of the second copy is j + perCopy.
    for (int32_t j = 1; j <= perCopy; ++j)
        EXPECT_EQ(GetJobElementLine(j + perCopy), GetJobElementLine(j)) << j;
    EXPECT_EQ(GetJobElementLine(500000), 1);
}

TEST_F(JobRunTest, CancelOutsideARunChangesNothing)
{
    CancelJob();
    EXPECT_EQ(JobRunStateNumber(), 0);
    RequestOverride(1);
    EXPECT_EQ(GetOverrideRequest(), 1);
    // Cleared first, so that the 0 below shows that 7 was refused and is not left over.
    SetOverrideRequest(0);
    RequestOverride(7);
    EXPECT_EQ(GetOverrideRequest(), 0);
}

} // namespace
