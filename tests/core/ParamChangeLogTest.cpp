/*
 * Checks how parameter changes reach the protocol and how the operating log is written. The
 * fixture starts a protocol in the home folder and names a log file there; tests then log or
 * commit changes and read the files back. The parameter table, both logs and the change flags are
 * shared by the program, so they are reset around the tests.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "ParamChangeLog.h"
#include "ParamTable.h"
#include "ProtocolLog.h"
#include "FakeViews.h"
#include "TestHome.h"
#include "Settings.h"

namespace {
class ParamChangeLogTest : public HomeTest {
protected:
    void SetUp() override
    {
        // The defaults have P_LOG at 0, so the operating log is off until a test turns it on.
        ResetParamTable();
        ProtocolStart(home.file("KORVANT.PRO"), "1.0");
        TheProtocolLog().msClock = 0;
        TheOperatingLog().fileName = home.file("machine.LOG");
    }
    void TearDown() override
    {
        // An empty file name ends the protocol, so later tests do not write into this home folder.
        ProtocolStart(QString(), QString());
        TheOperatingLog().fileName.clear();
        ResetParamTable();
    }
    // Text of the protocol lines after the header, without number and time.
    QStringList protocolTexts()
    {
        // Lines may still be waiting in memory, so they must be flushed before the file is read.
        ProtocolFlush();
        QStringList out;
        const QStringList lines =
            QString::fromUtf8(ReadWholeFile(home.file("KORVANT.PRO"))).split('\n', Qt::SkipEmptyParts);
        // Skips the header line, then cuts number and time off up to the opening bracket and drops
        // the line's last character.
        for (const QString& l : lines.mid(1))
            out << l.mid(l.indexOf(":   (") + 5).chopped(1);
        return out;
    }
};
} // namespace

TEST_F(ParamChangeLogTest, LinesAsTheProtocolShowsThem)
{
    // The arguments are number, old value and new value; the line shows the new value with the old
    // one in brackets.
    LogParameterChange(325, 0, 1);
    LogParameterChange(7, 3, 0);
    LogParameterChange(990, 0, 12);
    LogParameterChange(311, 6, 7);
    LogParameterChange(1200, 1, 2);
    LogParameterChange(95 + 9, 1000, -5);
    const QStringList t = protocolTexts();
    ASSERT_GE(t.size(), 6);
    EXPECT_EQ(t[0], "Param 325 Geschw.Einheit" + QString(10, ' ') + " 1 (0)");
    EXPECT_EQ(t[1], "Param   7 NC-Datenformat           0 (3)");
    EXPECT_EQ(t[2], "Param 990 neuer Parameter          12 (0)");
    EXPECT_EQ(t[3], "Param 311" + QString(26, ' ') + "7 (6)");
    // The number is padded to three places, so a fourth digit moves the rest of the line by one.
    // The value starts 25 characters after the start of the description.
    EXPECT_EQ(t[4], "Param 1200 neuer Parameter          2 (1)");
    EXPECT_EQ(t[5], "Param 104 Wkzg E-Geschw. 10        -5 (1000)");
}

TEST_F(ParamChangeLogTest, DescriptionsPadByCharacters)
{
    LogParameterChange(P_AZX, 1000, 2000); // "Auflösung ZX" has an umlaut
    const QStringList t = protocolTexts();
    ASSERT_FALSE(t.isEmpty());
    // The description has 12 characters but 13 bytes in UTF-8. Padding by bytes would put the
    // value one column too far left.
    EXPECT_EQ(t[0], "Param  21 Auflösung ZX             2000 (1000)");
}

TEST_F(ParamChangeLogTest, NothingWithoutTheProtocol)
{
    ProtocolStart(QString(), QString());
    // There is no file to read here, so an unchanged sequence number stands for "no line was
    // added".
    const int32_t seq = TheProtocolLog().seq;
    LogParameterChange(325, 0, 1);
    EXPECT_EQ(TheProtocolLog().seq, seq);
}

TEST_F(ParamChangeLogTest, OperatingLogOnlyWithParameterLog)
{
    // With the parameter log off, a call returns 0 and creates no file.
    EXPECT_EQ(WriteLogLine("Start session"), 0);
    EXPECT_FALSE(QFile::exists(TheOperatingLog().fileName));
    EXPECT_EQ(WriteLogLine(), 0);

    ParamTable[P_LOG].value = 1;
    // Without a text the call reports the size of the file, or -1 while there is none.
    EXPECT_EQ(WriteLogLine(), -1); // not there yet
    EXPECT_EQ(WriteLogLine("Start session"), 0);
    EXPECT_EQ(WriteLogLine("End session"), 0);
    const QStringList lines =
        QString::fromUtf8(ReadWholeFile(TheOperatingLog().fileName)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("   Start session"));
    EXPECT_TRUE(lines[1].endsWith("   End session"));
    // Stamped with the local time of the machine.
    const QDateTime stamp = QDateTime::fromString(lines[1].left(19), "dd.MM.yyyy HH:mm:ss");
    ASSERT_TRUE(stamp.isValid());
    // A few seconds are allowed between writing the line and this comparison.
    EXPECT_LE(qAbs(stamp.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(WriteLogLine(), ReadWholeFile(TheOperatingLog().fileName).size());
}

TEST_F(ParamChangeLogTest, OperatingLogLineFormat)
{
    const QDateTime t(QDate(2024, 1, 1), QTime(1, 30, 0));
    EXPECT_EQ(FormatOperatingLogLine(t, "Start job"), "01.01.2024 01:30:00   Start job\n");
    const QDateTime u(QDate(2023, 12, 31), QTime(23, 5, 9));
    EXPECT_EQ(FormatOperatingLogLine(u, "*** ERROR *** x"), "31.12.2023 23:05:09   *** ERROR *** x\n");
}

TEST_F(ParamChangeLogTest, OperatingLogDefaultsToTheHomeFolder)
{
    TheOperatingLog().fileName.clear();
    EXPECT_EQ(OperatingLogPath(), home.file("KORVANT.LOG"));
}

TEST_F(ParamChangeLogTest, CommitTakesTheWorkingCopyOnlyWhenItDiffers)
{
    ChangeSettings().Changed(false);
    ChangeSettings().SetupChanged(false);
    int resets = 0;
    // The counter below refers to a local variable, so the saved callback must be put back before
    // the test ends. The checks are EXPECT, not ASSERT, so that this happens after a failed check
    // too.
    const auto saved = TestViews().on.ResetJobPosition;
    TestViews().on.ResetJobPosition = [&] { ++resets; };
    const int i = P_AZX;
    uint8_t group = 0;

    // Working copy and value are equal, so the commit must leave the flags, the group and the job
    // position alone.
    ParamTable[i].working = ParamTable[i].value;
    ParamTable[i].sendFlag = 0;
    CommitParam(i, &group, true);
    EXPECT_EQ(group, 0);
    EXPECT_EQ(ParamsChanged(), 0);
    EXPECT_EQ(ParamTable[i].sendFlag, 0);
    EXPECT_EQ(resets, 0);

    const int32_t old = ParamTable[i].value;
    // A difference of 7 makes the commit take the value, mark it for sending, set the group and
    // reset the job position once. The setup flag adds SetupChanged.
    ParamTable[i].working = old + 7;
    ParamTable[i].setupFlag = 1;
    CommitParam(i, &group, true);
    EXPECT_EQ(ParamTable[i].value, old + 7);
    EXPECT_EQ(ParamTable[i].sendFlag, 1);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(ParamsChanged(), 1);
    EXPECT_EQ(SetupChanged(), 1);
    EXPECT_EQ(resets, 1);
    const QStringList t = protocolTexts();
    // The new value followed by the old one in brackets must appear in exactly one protocol line.
    EXPECT_EQ(t.filter(QString("%1 (%2)").arg(old + 7).arg(old)).size(), 1) << t.join('\n').toStdString();

    TestViews().on.ResetJobPosition = saved;
    ChangeSettings().Changed(false);
    ChangeSettings().SetupChanged(false);
}
