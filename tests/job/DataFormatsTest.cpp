/*
 * Checks the table of data formats, first as built in and then with one more format registered at
 * run time. The built-in tests go over the records for completeness, unique numbers and ranks, and
 * the traits asked for by number. The dummy tests take an added format through detection, loading
 * and selection. The table, the upper limit of P_SP and the selection hook are shared by all
 * tests, so the fixture registers its format before each test and takes it out again afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "JobTestSupport.h"
#include "PointsFormat.h"
#include "core/ParamTable.h"
#include "core/ProgramRoot.h"
#include "job/DataFormats.h"
#include "job/FormatDetect.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobReader.h"
#include "job/JobRecorder.h"

TEST(DataFormats, EveryFormatHasItsImporterDetectorAndDialogGroup)
{
    std::set<std::string> captions;
    std::set<int> ranks;
    // Starting at -1 lets format 0 pass the strict comparison. After the loop it holds the highest
    // number, which the limit of SP is compared with.
    int last = -1;
    for (const DataFormatRecord& f : DataFormats()) {
        SCOPED_TRACE(f.number);
        EXPECT_GT(f.number, last) << "numbers unique and rising";
        last = f.number;
        ASSERT_NE(f.caption, nullptr);
        EXPECT_TRUE(captions.insert(f.caption).second) << "caption named twice: " << f.caption;
        EXPECT_NE(f.importer.parse, nullptr);
        EXPECT_NE(f.importer.init, nullptr);
        EXPECT_NE(f.detect, nullptr);
        // Detectors are asked in order of rank, so two equal ranks would leave open which of them
        // takes a file first.
        EXPECT_TRUE(ranks.insert(f.detectRank).second) << "two detectors of one rank";
        ASSERT_NE(f.fileGroup.patterns, nullptr);
        ASSERT_NE(f.fileGroup.label, nullptr);
        EXPECT_NE(*f.fileGroup.patterns, 0);
        // The addresses are compared: the lookup must hand out the table's own record and not a
        // copy of it.
        EXPECT_EQ(FindDataFormat(f.number), &f);
        // Formats that share a dialog group share all of it.
        for (const DataFormatRecord& g : DataFormats())
            if (std::strcmp(f.fileGroup.patterns, g.fileGroup.patterns) == 0) {
                EXPECT_EQ(f.fileGroup.textId, g.fileGroup.textId) << g.number;
                EXPECT_STREQ(f.fileGroup.label, g.fileGroup.label) << g.number;
            }
    }
    EXPECT_GE(last, DATA_FORMAT_DATAFILE) << "the formats SP always named keep their numbers";
    EXPECT_EQ(ParamTable[P_SP].maxValue, last) << "SP holds every format";
    // The drill formats take what nothing else claims: they are asked last.
    const int drillRank = FindDataFormat(DATA_FORMAT_DRILL)->detectRank;
    for (const DataFormatRecord& f : DataFormats()) {
        if (f.number != DATA_FORMAT_DRILL) {
            EXPECT_LT(f.detectRank, drillRank) << f.number;
        }
    }
}

// The traits hold the formats the loader, the passes, the preview and the run
// always treated apart.
TEST(DataFormats, TraitsNameTheFormatsTheyAlwaysNamed)
{
    struct Case {
        uint32_t trait;
        std::set<int> formats;
    } cases[] = {
        {FORMAT_3D, {3, 6}},
        {FORMAT_Z_PATH, {4}},
        {FORMAT_Z_LIFTS, {4, 5}},
        {FORMAT_JOB_SPEEDS, {3, 4, 5, 6, 7}},
        {FORMAT_POWER_CURVE, {3, 6}},
        {FORMAT_ROTATABLE, {0, 3, 7, 8, 9}},
        {FORMAT_DROP_ORIGIN_MOVES, {0, 3, 4, 5, 8, 9}},
        {FORMAT_OPTIMISABLE, {0, 1, 2, 5, 7, 8, 9}},
        {FORMAT_HOLES, {1, 2}},
        {FORMAT_EXTENTS_AFTER_PARSE, {3}},
        {FORMAT_OWN_Z, {3}},
        {FORMAT_ORIGIN_XY, {7}},
    };
    // A format added after these names its own traits; a number without a
    // record has none.
    const int unused = DataFormats().back().number + 1;
    // True for the formats up to the data file and for numbers without a record, -1 included. A
    // format registered above them is passed over, so adding one does not break the lists above.
    auto alwaysNamed = [](int n) { return n <= DATA_FORMAT_DATAFILE || FindDataFormat(n) == nullptr; };
    // The range goes past both ends of the table: if the last number were 9, n would run from -1
    // to 12, and the numbers without a record must show no trait.
    for (const Case& c : cases)
        for (int n = -1; n <= unused + 2; ++n) {
            if (alwaysNamed(n)) {
                EXPECT_EQ(DataFormatHas(n, c.trait), c.formats.count(n) == 1)
                    << "trait " << c.trait << " format " << n;
            }
        }
    for (int n = 0; n <= unused + 2; ++n) {
        if (alwaysNamed(n)) {
            // This differs from the FORMAT_HOLES trait above: a number without a record lacks the
            // trait, yet it is drawn with holes.
            EXPECT_EQ(DataFormatDrawsHoles(n), n == 1 || n == 2 || FindDataFormat(n) == nullptr) << n;
        }
    }
    EXPECT_EQ(FindDataFormat(3)->dataUnit, 3);
    EXPECT_EQ(ImporterForFormat(unused).parse, InterpretHpgl) << "a format without a record is HP-GL";
    EXPECT_STREQ(DataFormatCaption(-1), "HPGL");
}

TEST(DataFormats, IncompleteRecordIsRefused)
{
    const int unused = DataFormats().back().number + 1;
    // A copy of a complete record under a free number with only the detector taken out, so the
    // missing detector is the one thing it can be refused for.
    DataFormatRecord r = *FindDataFormat(DATA_FORMAT_DXF);
    r.number = unused;
    r.detect = nullptr;
    EXPECT_FALSE(RegisterDataFormat(r));
    EXPECT_EQ(FindDataFormat(unused), nullptr);
}

TEST(DataFormats, AFreshRootsSpRangeHoldsEveryBuiltInFormat)
{
    // The program's root, and with it its settings, is made after the format
    // table has fitted SP's range: a root's range follows the table.
    DataFormats();
    ScopedProgramRoot fresh;
    EXPECT_EQ(ParamTable[P_SP].maxValue, DataFormats().back().number);
}

namespace {

// The number after the last built-in format, whichever that is.
const int kLastBuiltIn = DataFormats().back().number;
// Both constants are set before any test runs, in this order, so a dummy registered later does not
// shift them.
const int kDummyFormat = kLastBuiltIn + 1;


class DummyFormatTest : public JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        ASSERT_TRUE(RegisterDataFormat({kDummyFormat, "Dummy", {InterpretPointsFormat, InitPointsFormat}, DetectPointsFormat, 5,
                                        -1, {0, " (*.DMY)", "*.DMY"}, FORMAT_ROTATABLE}));
        ParamTable[P_AI].value = 1;
        // The lambda has no access to the fixture object, so the button asked for goes into a
        // static member. That member is not reset between tests; read it only after a call that
        // sets it.
        TheDataFormatSelection().selectButton = [](int f) { s_selected = f; };
    }
    void TearDown() override
    {
        // The hook and the format are undone before the base class cleans up. A dummy left in the
        // table would also keep SP's limit raised for the tests that follow.
        TheDataFormatSelection().selectButton = nullptr;
        UnregisterDataFormat(kDummyFormat);
        JobTest::TearDown();
    }
    static inline int s_selected = -1;
};

} // namespace

TEST_F(DummyFormatTest, RegisteredFormatIsDetectedAndReadThroughTheLoader)
{
    // Registering alone has raised the limit by one, from kLastBuiltIn to the dummy's number.
    EXPECT_EQ(ParamTable[P_SP].maxValue, kDummyFormat);
    const std::string path = WriteFile("part.dmy", "DUMMY JOB\n10 10\n20 10\n20 30\n");
    EXPECT_EQ(SuggestDataFormat(path.c_str()), kDummyFormat);
    // Set to another value first, so that the 3 expected below can only come from the detection.
    ParamTable[P_MA].value = 1;
    DetectDataFormat(path.c_str());
    EXPECT_EQ(Param(P_SP), kDummyFormat);
    EXPECT_EQ(s_selected, kDummyFormat) << "the format page is asked for the format itself";
    EXPECT_EQ(Param(P_MA), 3);

    ASSERT_EQ(ReadJobFile(path), JOB_READ_LOADED);
    // A set hides the repeats with the pen up and down, and points at the origin are left out. The
    // file's 10 10 arrives as 10000,10000, a factor of 1000.
    std::set<std::pair<double, double>> points;
    for (const ElementView& e : ListElements(JobList))
        if (e.x != 0 || e.y != 0)
            points.insert({e.x, e.y});
    const std::set<std::pair<double, double>> expected = {{10000, 10000}, {20000, 10000}, {20000, 30000}};
    EXPECT_EQ(points, expected);
    EXPECT_FALSE(JobExtentsEmpty());

    // Other files still go to their own formats.
    EXPECT_EQ(SuggestDataFormat(WriteFile("a.plt", "IN;SP1;PA1,1;PD2,2;").c_str()), DATA_FORMAT_HPGL);
}

TEST_F(DummyFormatTest, ResetOfTheTableKeepsSpOpenToEveryFormat)
{
    // A fresh table (the job information tool starts from one) must not
    // hold a later format back to the compiled-in limit.
    ResetParamTable();
    EXPECT_EQ(ParamTable[P_SP].maxValue, kDummyFormat);
    // Only the upper limit follows the format table; the lower one stays at the compiled-in
    // default.
    EXPECT_EQ(ParamTable[P_SP].minValue, ParamDefault(P_SP).minValue);
    // Nor a root made after the format came.
    ScopedProgramRoot fresh;
    EXPECT_EQ(ParamTable[P_SP].maxValue, kDummyFormat);
}

TEST_F(DummyFormatTest, SetDataFormatTakesEveryFormatWithARecord)
{
    ParamTable[P_SP].value = 0;
    SetDataFormat(kDummyFormat);
    EXPECT_EQ(Param(P_SP), kDummyFormat);
    // Two above the dummy there is no record. The three results then differ: the button falls back
    // to HP-GL, SP keeps the dummy, and active holds the number that was asked for.
    SetDataFormat(kDummyFormat + 2);
    EXPECT_EQ(s_selected, DATA_FORMAT_HPGL) << "no record: the HP-GL button";
    EXPECT_EQ(Param(P_SP), kDummyFormat) << "no record: SP stays";
    EXPECT_EQ(TheDataFormatSelection().active, kDummyFormat + 2);
    // Removed within the test to see the limit fall back to the last built-in number; TearDown
    // then calls this again for a number that is already gone.
    UnregisterDataFormat(kDummyFormat);
    EXPECT_EQ(ParamTable[P_SP].maxValue, kLastBuiltIn);
    EXPECT_EQ(FindDataFormat(kDummyFormat), nullptr);
}
