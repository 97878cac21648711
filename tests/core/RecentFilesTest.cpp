/*
 * Checks the list of recently opened files and the operating counters, both kept in shared program
 * state that the fixture resets around each test. The list goes through a small text file, written
 * directly or by a background writer. Counters gather milliseconds in accumulators through
 * CountOperatingTime, and CarryOperatingTime moves whole seconds into the totals.
 * LoadOperatingCounters has to run before anything is carried or saved.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "ConnectionStatus.h"
#include "CoreFixture.h"
#include "ProgramRoot.h"
#include "RecentFiles.h"
#include "link/MachineStatus.h"

class RecentAndCounters : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ResetOperatingCounters();
    }
    void TearDown() override
    {
        ResetOperatingCounters();
        // Only the count is reset; the path entries keep their old text.
        TheRecentFiles().count = 0;
        CoreTest::TearDown();
    }
    void WriteList(const QByteArray& content)
    {
        QFile f(home.file("Korvant.001"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

// The file holds the count, then one path per line ended by a semicolon, with CRLF line ends.
// Blanks inside a path are kept.
TEST_F(RecentAndCounters, ListFileRoundTrip)
{
    TheRecentFiles().count = 2;
    TheRecentFiles().files[0] = QStringLiteral("/jobs/a.nc");
    TheRecentFiles().files[1] = QStringLiteral("/jobs/b c.plt");
    SaveRecentFiles(home.file("Korvant.001"));
    EXPECT_EQ(ReadWholeFile(home.file("Korvant.001")), QByteArray("2\r\n/jobs/a.nc;\r\n/jobs/b c.plt;\r\n"));
    TheRecentFiles().count = 0;
    LoadRecentFiles(home.file("Korvant.001"));
    EXPECT_EQ(TheRecentFiles().count, 2);
    EXPECT_EQ(TheRecentFiles().files[0], QStringLiteral("/jobs/a.nc"));
    EXPECT_EQ(TheRecentFiles().files[1], QStringLiteral("/jobs/b c.plt"));
}

// File > Open hands the list to a thread of its own: whatever the order of
// the saves, the file ends with the newest list, and a list handed over is
// written by the time the program ends.
TEST_F(RecentAndCounters, ListHandedToTheWriterIsWrittenInTheOrderOfTheSaves)
{
    const QString list = home.file("Korvant.001");
    for (int n = 1; n <= 5; ++n) {
        NoteRecentFile(QStringLiteral("/jobs/%1.nc").arg(n));
        SaveRecentFilesInBackground(list);
    }
    ForgetRecentFile(QStringLiteral("/jobs/5.nc"));
    // This direct save must end up after the five handed to the writer, or an older list still
    // waiting could overwrite it. The newest file comes first, so without 5 the list reads 4, 3,
    // 2, 1.
    SaveRecentFiles(list);
    EXPECT_EQ(ReadWholeFile(list), QByteArray("4\r\n/jobs/4.nc;\r\n/jobs/3.nc;\r\n/jobs/2.nc;\r\n/jobs/1.nc;\r\n"));

    const QString other = home.file("other.001");
    {
        // The new root starts with an empty list, so the file gets one entry. Leaving the scope
        // destroys the root, which must not finish before its pending save is on disk.
        ScopedProgramRoot program;
        NoteRecentFile(QStringLiteral("/jobs/last.nc"));
        SaveRecentFilesInBackground(other);
    }
    EXPECT_EQ(ReadWholeFile(other), QByteArray("1\r\n/jobs/last.nc;\r\n"));
}

// A count above the ten places is cut to 10; text, a negative number or an empty file gives 0.
TEST_F(RecentAndCounters, BadCountsStayInsideTheList)
{
    struct Case { QByteArray content; int count; } cases[] = {
        {"25\r\n/a;\r\n/b;\r\n", 10},
        {"x\r\n/a;\r\n", 0},
        {"-3\r\n/a;\r\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        WriteList(c.content);
        LoadRecentFiles(home.file("Korvant.001"));
        EXPECT_EQ(TheRecentFiles().count, c.count) << c.content.constData();
    }
    // The count of 10 stands although only two paths follow, so the other entries must be empty.
    WriteList("25\r\n/a;\r\n/b;\r\n");
    LoadRecentFiles(home.file("Korvant.001"));
    EXPECT_EQ(TheRecentFiles().files[1], QStringLiteral("/b"));
    EXPECT_TRUE(TheRecentFiles().files[2].isEmpty());
    // A missing file empties the entries too, so "/a" from the load before must be gone.
    LoadRecentFiles(home.file("missing.001"));
    EXPECT_TRUE(TheRecentFiles().files[0].isEmpty());
}

TEST_F(RecentAndCounters, SpindleTimeAndSwitchOns)
{
    LoadOperatingCounters();
    LinkMachineStatus().statusBit1 = 1;  // "@X": spindle on
    for (int t = 0; t < 2450; t += 100)
        CountOperatingTime(100);
    // Of the 2500 ms, two whole seconds go to both 902 and 1902, and 500 ms stay in the
    // accumulator.
    CarryOperatingTime();
    EXPECT_EQ(GetOperatingCounter(902), 2u);
    EXPECT_EQ(GetOperatingCounter(1902), 2u);
    EXPECT_EQ(OperatingAccumulator(0), 500u);  // 2500 ms counted in 25 steps
    // 905 counts changes from off to on, not steps: 25 calls with the spindle running make one.
    EXPECT_EQ(GetOperatingCounter(905), 1u);
    LinkMachineStatus().statusBit1 = 0;
    // A call has to see the spindle off, or the next one would find no new switch-on.
    CountOperatingTime(100);
    LinkMachineStatus().statusBit1 = 1;
    CountOperatingTime(100);
    EXPECT_EQ(GetOperatingCounter(905), 2u);
    EXPECT_EQ(GetOperatingCounter(1905), 2u);
}

// Time counted before the load is kept but not carried, and saving leaves the stored total alone.
// After the load the 1234 ms add one second to the stored 10, giving 11 with 234 ms left over.
TEST_F(RecentAndCounters, NothingCarriedOrSavedBeforeLoad)
{
    TheConnectionStatus().machineBusy = true;
    CountOperatingTime(1234);
    CarryOperatingTime();
    SaveOperatingCounters();
    EXPECT_EQ(GetOperatingCounter(901), 0u);
    EXPECT_EQ(OperatingAccumulator(3), 1234u);
    EXPECT_EQ(StoredInt("TMaTime"), -12345);
    RegistryWrite(REG_T_MA_TIME, 0, 10);
    LoadOperatingCounters();
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(BDZ 901 : 10)")));
    CarryOperatingTime();
    SaveOperatingCounters();
    EXPECT_EQ(GetOperatingCounter(901), 11u);
    EXPECT_EQ(OperatingAccumulator(3), 234u);
    EXPECT_EQ(StoredInt("TMaTime"), 11);
    TheConnectionStatus().machineBusy = false;
}

TEST_F(RecentAndCounters, JobRunsAndCounterNumbers)
{
    TheOperatingCounters().jobCounterResetFlag = true;
    CountOperatingTime(100);
    EXPECT_EQ(GetOperatingCounter(908), 0u);
    // The counter is unsigned, so the -1 it holds after a job reset shows only through the cast.
    EXPECT_EQ(static_cast<int32_t>(GetOperatingCounter(909)), -1);
    TheOperatingCounters().jobFinishedFlag = true;
    // When a job finishes, 908 goes up by one and 909 takes over the stopwatch seconds.
    TheOperatingCounters().jobStopwatchSeconds = 42;
    CountOperatingTime(100);
    EXPECT_EQ(GetOperatingCounter(908), 1u);
    EXPECT_EQ(GetOperatingCounter(909), 42u);
    // Setting 908 has no effect, so it stays at 1, whereas 903 below accepts the new value.
    SetOperatingCounter(908, 5);
    EXPECT_EQ(GetOperatingCounter(908), 1u);
    EXPECT_EQ(GetOperatingCounter(1908), 0u);
    SetOperatingCounter(903, 77);
    EXPECT_EQ(GetOperatingCounter(903), 77u);
}
