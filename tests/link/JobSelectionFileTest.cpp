/*
 * Checks how ReadJobSelectionFile turns lines of the form "number,path" into the entries of
 * LinkSession().jobFileList. The fixture puts the program path into the test's home folder,
 * switches P_EXTPROG on and fills the entries with "earlier", so that an emptied entry can be told
 * from an untouched one. Each test writes the list, or leaves it out, before the read and then
 * compares the entries.
 */
#include "TestHome.h"
#include "core/ParamTable.h"
#include "core/Startup.h"
#include "files/FileLines.h"
#include "link/ControllerIdentity.h"
#include "link/JobSelectionFile.h"

namespace {

class JobSelectionFileTest : public HomeTest {
protected:
    void SetUp() override
    {
        // Another test may have left the program path at a folder of its own.
        savedProgramPath = TheStartup().programPath;
        TheStartup().programPath = home.file(QStringLiteral("korvant"));
        savedExtprog = ParamTable[P_EXTPROG].value;
        ParamTable[P_EXTPROG].value = 1;
        for (QString& entry : LinkSession().jobFileList)
            entry = QStringLiteral("earlier");
    }
    void TearDown() override
    {
        // The parameter table, program path and entries outlive the fixture, so a later test would
        // otherwise start from these values.
        ParamTable[P_EXTPROG].value = savedExtprog;
        TheStartup().programPath = savedProgramPath;
        for (QString& entry : LinkSession().jobFileList)
            entry.clear();
    }
    static void WriteList(const QByteArray& text) { WriteWholeFile(ProgramFilePath(QStringLiteral("EPR")), text); }

    int32_t savedExtprog = 0;
    QString savedProgramPath;
};

TEST_F(JobSelectionFileTest, LinesFillTheEntriesOfTheirNumbers)
{
    // Three of the eight lines fill nothing: one has no comma, and 300 and -1 lie outside the
    // entries. The second 12 replaces the first, and " 9x" counts as 9.
    WriteList("7,/jobs/seven.nc\r\n"
              "no comma here\n"
              "300,/jobs/too-big.nc\n"
              "-1,/jobs/negative.nc\n"
              "12,/jobs/first twelve.nc\n"
              "12,/jobs/second twelve.nc\n"
              " 9x,/jobs/nine.nc\n"
              "255,/jobs/last-without-line-end.nc");
    ReadJobSelectionFile();

    struct Case {
        int number;
        const char* entry;
    };
    const Case cases[] = {{7, "/jobs/seven.nc"},
                          {12, "/jobs/second twelve.nc"},
                          {9, "/jobs/nine.nc"},
                          {255, "/jobs/last-without-line-end.nc"},
                          {0, ""},
                          {1, ""},
                          {254, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(LinkSession().jobFileList[c.number], QString::fromLatin1(c.entry));
    }
    // Counting catches a line stored under a number not in the table: 7, 9, 12 and 255 make four.
    int filled = 0;
    for (const QString& entry : LinkSession().jobFileList)
        filled += entry.isEmpty() ? 0 : 1;
    EXPECT_EQ(filled, 4);
}

TEST_F(JobSelectionFileTest, AMissingFileEmptiesEveryEntry)
{
    // No list was written. The entries held "earlier", so only a read that clears them can pass.
    ReadJobSelectionFile();
    for (const QString& entry : LinkSession().jobFileList)
        ASSERT_TRUE(entry.isEmpty());
}

TEST_F(JobSelectionFileTest, WithoutExtprogTheEntriesKeepTheirContents)
{
    ParamTable[P_EXTPROG].value = 0;
    WriteList("7,/jobs/seven.nc\n");
    ReadJobSelectionFile();
    EXPECT_EQ(LinkSession().jobFileList[7], QStringLiteral("earlier"));
    // The list has no line for 0, so this entry also shows that nothing was cleared.
    EXPECT_EQ(LinkSession().jobFileList[0], QStringLiteral("earlier"));
}

} // namespace
