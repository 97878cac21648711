/*
 * Checks the two text traces of a plain HPGL import: the element dump, which depends on the
 * protocol log, and the numbered statement log, which depends on a parameter. Both tests run the
 * complete import and then read the files and the line numbers kept in the elements.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "JobTestSupport.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"

namespace {
QList<QByteArray> Lines(const std::string& path)
{
    // A final line feed leaves one empty piece after the split, which is removed; other blank
    // lines stay.
    QList<QByteArray> lines = ReadWholeFile(QString::fromStdString(path)).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

TEST_F(JobTest, ElementDumpAndStatementLogFollowTheImport)
{
    ProtocolStart(home.file("korvant.PRO"), "test");
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
    ParamTable[P_NCFENSTER].value = 1;
    ASSERT_EQ(ImportJobFile(WriteFile("t.plt", "SP1;PU10,10;pd20,10;PU;").c_str()), IMPORT_OK);
    ProtocolStart(QString(), QString());

    const auto dump = Lines(ProgramFilePath("DATA"));
    ASSERT_EQ(dump.size(), 2 + 4);
    EXPECT_EQ(dump[0], "Korvant Data");
    EXPECT_EQ(dump[1], "Typ Achsen Typ+Achsen Wkzg Oben X Y Z U Zeile");
    // The third column differs by 32768 between pen up and pen down, 49152 against 16384.
    EXPECT_EQ(dump[2], " 0 0 49152  1 1       10.000       10.000        0.000        0.000     2");
    EXPECT_EQ(dump[4], " 0 0 16384  1 0       20.000       10.000        0.000        0.000     3");

    const auto log = Lines(ProgramFilePath("NCF"));
    const QList<QByteArray> expected = {"00001  SP1;", "00002  PU10,10;", "00003  pd20,10;",
                                        "00004  PU;"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(JobList->sourceLine, 2);
}

TEST_F(JobTest, NoDumpWhileTheProtocolLogIsOff)
{
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
    QFile::remove(QString::fromStdString(ProgramFilePath("DATA")));
    // An unusual start value shows that the counter was left alone.
    CurrentImport().importLineNumber = 7;
    ASSERT_EQ(ImportJobFile(WriteFile("t.plt", "SP1;PD20,10;PU;").c_str()), IMPORT_OK);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ProgramFilePath("DATA"))));
    // Without the listing switch the counter keeps its value.
    EXPECT_EQ(JobList->sourceLine, 7);
}
