/*
 * Checks how a loaded job is scaled, centred and tested against the workpiece and the machine's
 * travel. Each test writes the shared JobExtents and ParamTable, calls FitJobToTable or
 * CheckJobInWorkArea, then compares the return code and the parameters changed. Lengths are in
 * micrometres and scales in thousandths. No job is loaded; the extents are set by hand.
 */
#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/RunCursor.h"
#include "job/WorkArea.h"
#include "job/ZeroPoints.h"
#include "core/ZeroPoint.h"

namespace {
class WorkAreaTest : public JobTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the neutral scale, zero reference and empty extents set
        // below are what each test starts from.
        JobTest::SetUp();
        TheRunCursor().scaleX = TheRunCursor().scaleY = TheRunCursor().scaleZ = 1.0;
        TheJobZeroPoints().jobRefX = TheJobZeroPoints().jobRefY = 0;
        ParamTable[P_MA].value = 3;  // micrometres
        ResetJobExtents();
    }
    static void Extents(double x0, double y0, double x1, double y1)
    {
        JobExtents.minX = x0;
        JobExtents.minY = y0;
        JobExtents.maxX = x1;
        JobExtents.maxY = y1;
    }
    static void Workpiece(int nx, int ny, int mx, int my)
    {
        ParamTable[P_NX].value = nx;
        ParamTable[P_NY].value = ny;
        ParamTable[P_MX].value = mx;
        ParamTable[P_MY].value = my;
    }
};

TEST_F(WorkAreaTest, ScaleToNinetyPercentOfTheWorkpiece)
{
    Extents(0, 0, 200000, 50000);  // 200 mm wide
    Workpiece(0, 0, 100000, 100000);
    // 90 % of 100000 over a width of 200000 gives 0.45, so SX is 450. Y alone would allow 1.8, but
    // the tighter axis sets both scales. Mode 3 uses the full width: 500.
    EXPECT_EQ(FitJobToTable(2), 0);
    EXPECT_EQ(Param(P_SX), 450);
    EXPECT_EQ(Param(P_SY), 450);
    EXPECT_EQ(FitJobToTable(3), 0);
    EXPECT_EQ(Param(P_SX), 500);
}

TEST_F(WorkAreaTest, JobWithoutWidthOrWorkpieceIsRefused)
{
    Workpiece(0, 0, 100000, 100000);
    // A known scale beforehand shows that a refused fit leaves SX untouched.
    ParamTable[P_SX].value = 1000;
    Extents(5000, 0, 5000, 50000);  // no width
    EXPECT_EQ(FitJobToTable(2), 1);
    EXPECT_EQ(Param(P_SX), 1000);
    Extents(0, 0, 10000, 10000);
    Workpiece(0, 0, 0, 100000);
    EXPECT_EQ(FitJobToTable(2), 1);
    // Extents and workpiece are valid again, so only the unknown mode 7 can cause the refusal.
    Workpiece(0, 0, 100000, 100000);
    EXPECT_EQ(FitJobToTable(7), 1);
}

TEST_F(WorkAreaTest, CentringByOriginMode)
{
    Extents(10000, 0, 50000, 20000);
    Workpiece(0, 0, 100000, 60000);
    ParamTable[P_SX].value = ParamTable[P_SY].value = 1000;
    // The workpiece centre is (50000, 30000) and the job measures 40000 by 20000. Mode 2 puts the
    // zero on that centre, 0 on the job's lower left corner (50000 - 20000 = 30000), 3 on its
    // lower right (70000), and 1 keeps the file's own zero (50000 - 30000 = 20000).
    const std::vector<std::tuple<int, int, int>> cases = {
        {2, 50000, 30000}, {0, 30000, 20000}, {1, 20000, 20000}, {3, 70000, 20000}};
    for (const auto& [np, ux, uy] : cases) {
        ParamTable[P_NP].value = np;
        // Cleared in each round, so the pending flag must come from this call.
        ForgetZeroPointChange();
        EXPECT_EQ(FitJobToTable(1), 0);
        EXPECT_EQ(Param(P_UX), ux) << np;
        EXPECT_EQ(Param(P_UY), uy) << np;
        EXPECT_TRUE(ZeroPointChangePending());
    }
}

TEST_F(WorkAreaTest, FirstViolatedRuleDecides)
{
    Extents(0, 0, 10000, 10000);
    ParamTable[P_ABNX].value = ParamTable[P_ABNY].value = ParamTable[P_ABNZ].value = -100000;
    ParamTable[P_ABMX].value = ParamTable[P_ABMY].value = 500000;
    ParamTable[P_ABMZ].value = 100000;
    Workpiece(0, 0, 200000, 200000);
    ParamTable[P_NZ].value = -50000;
    ParamTable[P_MZ].value = 50000;
    ParamTable[P_UZ].value = 0;
    ParamTable[P_TLIFT].value = 10000;
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
    EXPECT_EQ(CheckJobInWorkArea(), 0);
    ParamTable[P_NZ].value = -5000;  // the lifted tool is below the workpiece bottom
    EXPECT_EQ(CheckJobInWorkArea(), 3);
    ParamTable[P_SP].value = DATA_FORMAT_NC;  // never for G-code
    EXPECT_NE(CheckJobInWorkArea(), 3);
    ParamTable[P_NZ].value = -50000;
    ParamTable[P_UX].value = 600000;
    EXPECT_EQ(CheckJobInWorkArea(), 2);
    // The job now ends at 195000 + 10000 = 205000: past the workpiece edge at 200000 but within
    // the travel limit of 500000.
    ParamTable[P_UX].value = 195000;
    EXPECT_EQ(CheckJobInWorkArea(), 1);
}
// The depth rules come after the X/Y rules: a rapid move below the table
// first, then the travel range in Z, then the workpiece in Z.
TEST_F(WorkAreaTest, DepthRulesInTheirOrder)
{
    Extents(0, 0, 10000, 10000);
    JobExtents.minZ = -2000;
    JobExtents.maxZ = 5000;
    ParamTable[P_ABNX].value = ParamTable[P_ABNY].value = -100000;
    ParamTable[P_ABMX].value = ParamTable[P_ABMY].value = 500000;
    ParamTable[P_ABNZ].value = -100000;
    ParamTable[P_ABMZ].value = 100000;
    Workpiece(0, 0, 200000, 200000);
    ParamTable[P_NZ].value = -50000;
    ParamTable[P_MZ].value = 50000;
    ParamTable[P_UZ].value = -1;  // below 0: the lift rule does not apply
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    EXPECT_EQ(CheckJobInWorkArea(), 0);
    ParamTable[P_MZ].value = 4000;  // the job rises above the workpiece
    EXPECT_EQ(CheckJobInWorkArea(), 4);
    // MZ stays at 4000, so both limits are broken and the travel range wins.
    ParamTable[P_ABMZ].value = 3000;  // and above the travel range
    EXPECT_EQ(CheckJobInWorkArea(), 5);
    JobExtents.minRapidZ = -60000;  // a rapid move below the workpiece
    EXPECT_EQ(CheckJobInWorkArea(), 6);
    ParamTable[P_UX].value = 600000;  // rapid before the X/Y rules
    EXPECT_EQ(CheckJobInWorkArea(), 6);
    ParamTable[P_UX].value = 0;
}

} // namespace
