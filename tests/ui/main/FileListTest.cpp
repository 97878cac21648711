/*
 * Tests the window that lists a job's source lines, from the arithmetic that brings a marked line
 * into view, through the reading of a listing file in chunks, to the window as the job loader and
 * the main window drive it. Most window tests write a listing to the import log path and set
 * importLineNumber to its line count before OpenFileList, because the load works from both.
 * Opening only starts the load: the lines arrive on later timer ticks, so a test waits on
 * TheFileListState() before it looks at the rows. That state, the forms, the parameters and the
 * run's line table are shared by the whole process, so what one test sets has to be put back for
 * the next.
 */
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "core/JobFile.h"
#include "FahrMeldung.h"
#include "ThreadedTimer.h"
#include "FileList.h"
#include "MainWindowFixture.h"
#include "Texts.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "ui/preview/JobView.h"
#include "job/JobModel.h"
#include "FakeViews.h"
#include "sequences/jobrun/JobRunState.h"

namespace {

// Writes a listing file of `count` lines as the importers do: "%05d  %s".
void WriteListing(const QString& path, int count, const std::string& text = "G1 X1 Y2")
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(f, nullptr);
    for (int i = 1; i <= count; ++i)
        std::fprintf(f, "%05d  %s\n", i, text.c_str());
    std::fclose(f);
}

// Writes a G-code job of `count` short moves.
void WriteJob(const QString& path, int count)
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(f, nullptr);
    // X runs from 0 to 499 and Y goes up by one every 500 lines, wrapping at 300: i = 1234 gives
    // X234 Y2. The first line is X0 Y0, which the loader test looks for in the listing.
    for (int i = 0; i < count; ++i)
        std::fprintf(f, "G1 X%d Y%d F1200\n", i % 500, (i / 500) % 300);
    std::fclose(f);
}

// The line counts from 1, as in the source file; topItem, wantTop and wantSelected are list items
// counting from 0.
struct MarkCase {
    int line, topItem, visibleRows, itemCount;
    int wantTop, wantSelected;
    bool wantScrolled;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case, so it
// has to stay in the namespace of MarkCase.
void PrintTo(const MarkCase& c, std::ostream* os)
{
    *os << "line " << c.line << ", top " << c.topItem << ", rows " << c.visibleRows << ", items "
        << c.itemCount;
}

class MarkFileListLineTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkFileListLineTest, PutsTheMarkedLineInView)
{
    const MarkCase& c = GetParam();
    const FileListMark mark = MarkFileListLine(c.line, c.topItem, c.visibleRows, c.itemCount);
    EXPECT_EQ(mark.selected, c.wantSelected);
    EXPECT_EQ(mark.topItem, c.wantTop);
    EXPECT_EQ(mark.scrolled, c.wantScrolled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkFileListLineTest,
    ::testing::Values(
        // line 2 while the top item is 0: selected without scrolling
        MarkCase{2, 0, 20, 100, 0, 1, false},
        // the last visible row stays; one below scrolls to the third row
        MarkCase{20, 0, 20, 100, 0, 19, false},
        MarkCase{21, 0, 20, 100, 18, 20, true},
        MarkCase{60, 0, 20, 100, 57, 59, true},
        // above the visible rows; near the start the list goes to its top
        MarkCase{30, 50, 20, 100, 27, 29, true},
        MarkCase{3, 50, 20, 100, 0, 2, true},
        // line 0 (or below) marks the first item
        MarkCase{0, 0, 20, 100, 0, 0, false},
        // past the end of a shorter listing: the last item
        MarkCase{500, 0, 20, 100, 97, 99, true}));

class FileListTest : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        SetWorkingPaths(home.file("korvant"));
        ProtocolStart(home.file("korvant.PRO"), QStringLiteral("test"));
        // Set after ResetParamTable, which would otherwise undo it. With this parameter at 0,
        // OpenFileList creates no window.
        ParamTable[P_NCFENSTER].value = 1;
        // The loader and the reply parser reach the listing as the program's views carry them.
        TestViews().on.ShowJobListing = [](bool show) {
            if (show)
                OpenFileList();
            else
                CloseFileList();
        };
        TestViews().on.ShowFileListLine = [](int32_t line) { ShowFileListLine(line); };
    }
    // The view handlers live in a shared object, so they are cleared here or they would still
    // answer calls made by the next test.
    void TearDown() override
    {
        RemoveFileListHooks();
        TestViews().Clear();
        ProtocolStart(QString(), QString());
    }
    // Gives -1 while there is no window, so a wait can poll it at once and a missing window is not
    // mistaken for an empty list. Row() has no such check and needs an existing window.
    static int Rows() { return TheForms().FileList ? TheForms().FileList->Model->rowCount() : -1; }
    static QString Row(int i) { return TheForms().FileList->Model->index(i).data().toString(); }
    QStringList Log()
    {
        // The log is flushed first, so that entries not yet written are in the file when it is
        // read back.
        ProtocolFlush();
        return ProtocolLogTexts(home.file("korvant.PRO"));
    }
};

TEST_F(FileListTest, FiveThousandLinesLoadInThreeReadTicksWithProgressAfterTheFirstTwo)
{
    const QString path = home.file("listing.NCF");
    WriteListing(path, 5000);
    FileListListing listing;
    listing.BeginLoad(path, 5000);
    using Step = FileListListing::Step;
    struct Expect {
        Step step;
        int linesRead;
        QString progress;
    };
    // Each row is one call of Tick(), and the order matters because every call continues from the
    // one before. Reads take 2000 lines at most: 2000, 4000, then the remaining 1000. The progress
    // text is set in a tick of its own after a read, so it lags the line count by one step; the
    // last read is followed by Finished instead.
    const std::vector<Expect> ticks = {
        {Step::None, 0, ""},           {Step::Added, 2000, ""},
        {Step::Progress, 2000, "5000 / 2000"}, {Step::Added, 4000, "5000 / 2000"},
        {Step::Progress, 4000, "5000 / 4000"}, {Step::Added, 5000, "5000 / 4000"},
        {Step::Finished, 5000, "5000 / 4000"}, {Step::None, 5000, "5000 / 4000"},
    };
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listing.Tick(), ticks[i].step);
        EXPECT_EQ(listing.LinesRead, ticks[i].linesRead);
        EXPECT_EQ(listing.ProgressText, ticks[i].progress);
    }
    // Percent stays at the last progress step, 4000 of 5000 lines, since the final read reports
    // none.
    EXPECT_DOUBLE_EQ(listing.Percent, 80.0);
    EXPECT_TRUE(listing.Opened);
    EXPECT_EQ(TheFileListState().file, nullptr);
    EXPECT_EQ(listing.Lines.Count(), 5000);
    EXPECT_EQ(listing.Lines.Text(4999), "05000  G1 X1 Y2");
    const QStringList log = Log();
    EXPECT_TRUE(log.contains("(Open FileList - Start)"));
    EXPECT_TRUE(log.contains("(Open FileList - Ende)"));
}

TEST_F(FileListTest, ALongLineStaysOneItemSoItemsFollowTheSourceLines)
{
    const QString path = home.file("listing.NCF");
    {
        FILE* f = std::fopen(path.toLocal8Bit().constData(), "w");
        // Three awkward lines in one file: one of 7 + 400 = 407 characters with a CR LF ending,
        // one with a single-byte Latin-1 "ä", and a last one without a line end. Splitting the
        // long line would shift every later item away from its source line.
        std::fprintf(f, "00001  %s\r\n00002  (\xe4)\n00003  G0 X0", std::string(400, 'X').c_str());
        std::fclose(f);
    }
    FileListListing listing;
    listing.BeginLoad(path, 3);
    // Ticks are called directly here, with no window or timer, until the listing reports its end.
    while (listing.Tick() != FileListListing::Step::Finished) {
    }
    ASSERT_EQ(listing.Lines.Count(), 3);
    EXPECT_EQ(listing.Lines.Text(0).size(), 407);
    EXPECT_EQ(listing.Lines.Text(1), QString::fromUtf8("00002  (ä)"));
    EXPECT_EQ(listing.Lines.Text(2), "00003  G0 X0");
    listing.Selected = 1;
    // Only the number and the two spaces after it are returned, seven characters, not the text of
    // the line.
    EXPECT_EQ(listing.MarkedText(), "00002  ");
}

TEST_F(FileListTest, WithoutTheListingWindowSwitchedOnOpeningOnlyLogs)
{
    ParamTable[P_NCFENSTER].value = 0;
    WriteListing(TheStartup().importLogPath, 10);
    CurrentImport().importLineNumber = 10;
    OpenFileList();
    // No window object is created at all, as opposed to one that exists but is hidden.
    EXPECT_EQ(TheForms().FileList, nullptr);
    EXPECT_TRUE(Log().contains("(Open FileList)"));
}

TEST_F(FileListTest, AMissingListingShowsNothingAndEndsTheLoad)
{
    QFile::remove(TheStartup().importLogPath);
    CurrentImport().importLineNumber = 10;
    OpenFileList();
    ASSERT_NE(TheForms().FileList, nullptr);
    EXPECT_TRUE(TheFileListState().loading);
    // Waits for the end of loading and not for `loaded`, which stays false when there is no file
    // to read. The missing file is noticed in a tick, so the load counts as running right after
    // opening.
    ASSERT_TRUE(WaitUntil([] { return !TheForms().FileList->Listing.Loading(); }));
    EXPECT_FALSE(TheFileListState().loaded);
    // The collet buttons and the wait box must not stay in their loading ways.
    EXPECT_FALSE(TheFileListState().loading);
    EXPECT_FALSE(TheForms().FileList->isVisible());
    EXPECT_EQ(TheForms().FileList->ProgressBox, nullptr);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(FileListTest, ShowsTheLinesMarksAndCloses)
{
    // Just over two full reads of 2000 lines, so the load needs a third, short one.
    WriteListing(TheStartup().importLogPath, 4005);
    CurrentImport().importLineNumber = 4005;
    ShippedTexts texts;
    OpenFileList();
    ASSERT_NE(TheForms().FileList, nullptr);
    EXPECT_FALSE(TheForms().FileList->isVisible());  // the first load shows the window at its end
    EXPECT_NE(TheForms().FileList->ProgressBox, nullptr);
    ASSERT_TRUE(WaitUntil([] { return TheFileListState().loaded; }));
    EXPECT_FALSE(TheFileListState().loading);
    EXPECT_TRUE(TheForms().FileList->isVisible());
    EXPECT_EQ(TheForms().FileList->ProgressBox, nullptr);
    // Without this check the title comparison below would also pass if both texts were empty.
    EXPECT_FALSE(GetText(5, 20).isEmpty());
    EXPECT_EQ(TheForms().FileList->windowTitle(), GetText(5, 20));
    EXPECT_EQ(TheForms().FileList->findChild<QTableView*>("LBNCFile"), TheForms().FileList->LBNCFile);
    ASSERT_EQ(Rows(), 4005);
    EXPECT_EQ(Row(0), "00001  G1 X1 Y2");
    EXPECT_EQ(GetFileListMarkedLine(), 0);

    // The job run reports element 7, which came from source line 3000.
    RunWork().lineTableValid = true;
    // The table leads from a run element to a source line counting from 1, so element 7 marks item
    // 3000 - 1 = 2999.
    RunWork().lineTable[7] = 3000;
    ShowFileListLine(7);
    EXPECT_EQ(GetFileListMarkedLine(), 2999);
    EXPECT_EQ(TheForms().FileList->LBNCFile->currentIndex().row(), 2999);
    // The operator picks another line in the list.
    TheForms().FileList->LBNCFile->setCurrentIndex(TheForms().FileList->Model->index(41));
    // The marked line is whatever is selected in the list, so the operator's choice replaces the
    // mark of the run.
    EXPECT_EQ(GetFileListMarkedLine(), 41);
    ShowFileListLine(0);
    EXPECT_EQ(GetFileListMarkedLine(), 0);
    EXPECT_EQ(TheForms().FileList->TopItem(), 0);

    CloseFileList();
    EXPECT_FALSE(TheForms().FileList->isVisible());
    EXPECT_FALSE(TheFileListState().loaded);
    ShowFileListLine(7);  // a closed listing follows no run
    EXPECT_EQ(GetFileListMarkedLine(), 0);
    // The run state outlives this test, so the table is marked invalid again.
    RunWork().lineTableValid = false;
}

TEST_F(FileListTest, ClosingDuringALoadStopsIt)
{
    WriteListing(TheStartup().importLogPath, 20000);
    CurrentImport().importLineNumber = 20000;
    OpenFileList();
    // Waiting for the first rows makes sure the close falls in the middle of the load: 20000 lines
    // take ten reads.
    ASSERT_TRUE(WaitUntil([] { return Rows() > 0; }));
    CloseFileList();
    EXPECT_FALSE(TheFileListState().loading);
    EXPECT_EQ(TheFileListState().file, nullptr);
    EXPECT_EQ(TheForms().FileList->ProgressBox, nullptr);
    const int rows = Rows();
    // The condition never holds, so this just keeps events running for 50 ms. A load timer still
    // active after the close would add rows in that time.
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(Rows(), rows);
    EXPECT_FALSE(TheFileListState().loaded);
    // A later load shows the window at once and fills it again.
    OpenFileList();
    EXPECT_TRUE(TheForms().FileList->isVisible());
    // The rows left by the stopped load are gone as soon as the new one begins, so the final count
    // is 20000 and not a sum of both.
    EXPECT_EQ(Rows(), 0);
    ASSERT_TRUE(WaitUntil([] { return TheFileListState().loaded; }));
    EXPECT_EQ(Rows(), 20000);
}

TEST_F(FileListTest, TheWindowKeepsItsPlaceInTheSettings)
{
    WriteListing(TheStartup().importLogPath, 10);
    CurrentImport().importLineNumber = 10;
    // Stored before the window is created, because it takes its size from the settings then.
    RegistryWrite(REG_FILE_LIST_WIDTH, 250);
    RegistryWrite(REG_FILE_LIST_HEIGHT, 333);
    OpenFileList();
    ASSERT_TRUE(WaitUntil([] { return TheFileListState().loaded; }));
    EXPECT_EQ(TheForms().FileList->width(), 250);
    EXPECT_EQ(TheForms().FileList->height(), 333);
    TheForms().FileList->resize(260, 340);
    // Destroying the window stores its size and clears the shared pointer. The new size differs
    // from the stored one in both directions, so the values read back can only come from this
    // step.
    delete TheForms().FileList;
    EXPECT_EQ(TheForms().FileList, nullptr);
    EXPECT_FALSE(TheFileListState().loaded);
    int32_t v = 0;
    ASSERT_TRUE(RegistryRead(REG_FILE_LIST_WIDTH, &v));
    EXPECT_EQ(v, 260);
    ASSERT_TRUE(RegistryRead(REG_FILE_LIST_HEIGHT, &v));
    EXPECT_EQ(v, 340);
}

// A listing of a million lines fills in bounded chunks with other events
// handled between them, so it never holds the main tick.
TEST_F(FileListTest, AMillionLinesFillInChunksBetweenOtherEvents)
{
    constexpr int kLines = 1000000;
    WriteListing(TheStartup().importLogPath, kLines);
    CurrentImport().importLineNumber = kLines;
    int otherEvents = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++otherEvents; });
    // An interval of 0 fires whenever the event loop comes round, which makes the counter a
    // measure of whether other events got their turn.
    other.start(0);
    int chunks = 0, largestChunk = 0, chunksWithoutOthers = 0, othersAtLastChunk = -1;
    bool loadingWhileFilling = true;
    OpenFileList();
    // The model exists only once the window is open. Connecting afterwards misses no chunk, as
    // lines are added in later ticks.
    QObject::connect(TheForms().FileList->Model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) {
                         ++chunks;
                         largestChunk = std::max(largestChunk, last - first + 1);
                         // An unchanged counter means two chunks came with no other event between
                         // them. The start value of -1 keeps the first chunk from being counted.
                         if (otherEvents == othersAtLastChunk)
                             ++chunksWithoutOthers;
                         othersAtLastChunk = otherEvents;
                         // The chunk that completes the list is left out, since loading may end
                         // together with it.
                         if (last + 1 < kLines)
                             loadingWhileFilling &= TheFileListState().loading;
                     });
    ASSERT_TRUE(WaitUntil([] { return TheFileListState().loaded; }, 120000));
    other.stop();
    EXPECT_EQ(Rows(), kLines);
    EXPECT_EQ(Row(kLines - 1), "1000000  G1 X1 Y2");
    EXPECT_LE(largestChunk, FileListListing::kLinesPerTick);
    // At 2000 lines a tick, a million lines need at least 500 chunks.
    EXPECT_GE(chunks, kLines / FileListListing::kLinesPerTick);
    EXPECT_EQ(chunksWithoutOthers, 0);
    EXPECT_TRUE(loadingWhileFilling);
}

// The job loader offers the listing for a traced job and withholds it for a
// job of a million lines, which loads without the listing taking any ticks.
TEST_F(FileListTest, TheLoaderShowsTheListingOfATracedJobOnly)
{
    const QString small = home.file("small.nc");
    WriteJob(small, 3000);
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    InstallJobLoader();
    InstallJobPreview();
    int mainTicks = 0;
    // The handler captures nothing and reaches the local counter through this static pointer. It
    // is removed at the end of the test, because the counter is gone after that.
    static int* ticks;
    ticks = &mainTicks;
    TestViews().on.JobMainTick = [] { ++*ticks; };
    SetJobFilePath(small);
    TheJobLoader().stage = 0;
    LoadJobFile();
    EXPECT_EQ(TheJobLoader().stage, 1);
    ASSERT_NE(TheForms().FileList, nullptr);
    ASSERT_TRUE(WaitUntil([] { return TheFileListState().loaded; }));
    EXPECT_EQ(Rows(), CurrentImport().importLineNumber);
    EXPECT_EQ(Row(0).left(7), "00001  ");
    EXPECT_TRUE(Row(0).contains("G1 X0 Y0"));

    const QString big = home.file("big.nc");
    WriteJob(big, 1000000);
    mainTicks = 0;
    SetJobFilePath(big);
    // Set back to 0 so that the 1 expected after the load comes from this load and not from the
    // small job.
    TheJobLoader().stage = 0;
    LoadJobFile();
    EXPECT_EQ(TheJobLoader().stage, 1);
    EXPECT_EQ(CurrentImport().importLineNumber, 1000000);
    // LoadJobFile returns with the load done, so these ticks were run from inside it: a long
    // import keeps the main tick going.
    EXPECT_GT(mainTicks, 100);
    // The window of the small job still exists. It has to be hidden and its timer stopped, or it
    // would go on showing the lines of the previous job.
    EXPECT_FALSE(TheForms().FileList->isVisible());
    EXPECT_FALSE(TheFileListState().loading);
    EXPECT_FALSE(TheFileListState().loaded);
    EXPECT_FALSE(TheForms().FileList->LoadTimer->Enabled());
    TestViews().on.JobMainTick = nullptr;
    ClearJobLists();
}

// The main window puts the listing in place: a job opened with the listing
// switched on shows its lines, and the block numbers of a run mark them.
TEST_F(MainWindowTest, AnOpenedJobShowsItsListingAndTheRunMarksItsLines)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ParamTable[P_NCFENSTER].value = 1;
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    OpenJobFile(form, Sample("gcode/lcnc_random_lines_0.001in.ngc"));
    ASSERT_TRUE(RunUntil([] { return TheFileListState().loaded; }));
    ASSERT_NE(TheForms().FileList, nullptr);
    EXPECT_TRUE(TheForms().FileList->isVisible());
    EXPECT_EQ(TheForms().FileList->Model->rowCount(), CurrentImport().importLineNumber);
    // More than two reads of 2000 lines, so the listing is filled over several ticks in the
    // running program too.
    EXPECT_GT(CurrentImport().importLineNumber, 4000);
    EXPECT_TRUE(form->StatusText(6).isEmpty() || form->StatusText(6).contains(" / "));

    RunWork().lineTableValid = true;
    RunWork().lineTable[12] = 120;
    TheViews().ShowFileListLine(12);  // as the reply parser does for "@N12"
    // The form keeps the source line counting from 1 and the first seven characters of its text,
    // while the list reports the same line as item 119.
    EXPECT_EQ(form->FileListLine, 120);
    EXPECT_EQ(form->FileListLineText, "00120  ");
    EXPECT_EQ(GetFileListMarkedLine(), 119);
    RunWork().lineTableValid = false;
}

} // namespace
