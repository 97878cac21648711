/*
 * Checks how protocol lines are numbered, formatted, cut and buffered, and which characters a
 * reply line may hold. The fixture starts the log in a test home, the tests set the shared clock
 * or line number, and the file is then read back. Lines stay in memory until fifty have gathered
 * or ProtocolFlush is called, so a test that looks at fewer lines has to flush first.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "ProtocolLog.h"
#include "TestHome.h"

namespace {
class ProtocolLogTest : public HomeTest {
protected:
    void SetUp() override
    {
        path = home.file("KORVANT.PRO");
        ASSERT_TRUE(ProtocolStart(path, "1.0"));
        // The clock is shared state, so a value left by an earlier test would show up in the
        // lines.
        TheProtocolLog().msClock = 0;
    }
    // Empty names switch logging off, so later tests do not write to this test's file.
    void TearDown() override { ProtocolStart(QString(), QString()); }
    QStringList lines() const
    {
        return QString::fromUtf8(ReadWholeFile(path)).split('\n', Qt::SkipEmptyParts);
    }
    QString path;
};
} // namespace

// The line number is padded to five columns and the clock to seven. ProtocolLog puts its text in
// parentheses, ProtocolLogPlain does not, and ProtocolLogCode writes # and two digits.
TEST_F(ProtocolLogTest, LineForms)
{
    TheProtocolLog().msClock = 1234;
    ProtocolLog("Zustand push 3");
    TheProtocolLog().msClock = 123456789;
    ProtocolLogPlain("#013");
    ProtocolLogCode(6);
    ProtocolFlush();
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 5);
    EXPECT_EQ(l[0], "--- xxxxxxx --- 1.0 ---");
    EXPECT_EQ(l[1], "    0 :     1234 :   (Zustand push 3)");
    EXPECT_EQ(l[2], "    1 :  123456789 :   #013");
    EXPECT_EQ(l[3], "    2 :  123456789 :   #06");
    EXPECT_EQ(l[4], "    3 :  123456789 :   (Clear Protocol Buffer)");
}

TEST_F(ProtocolLogTest, FieldsWidenForLargeNumbers)
{
    TheProtocolLog().seq = 123456;
    TheProtocolLog().msClock = 1234567890;
    ProtocolLog("x");
    ProtocolFlush();
    EXPECT_EQ(lines()[1], "123456 :  1234567890 :   (x)");
}

TEST_F(ProtocolLogTest, FlushWritesTheBufferWithItsOwnLineLast)
{
    for (int i = 0; i < 7; ++i)
        ProtocolLog(QString("line %1").arg(i));
    EXPECT_EQ(lines().size(), 1); // header only: still buffered
    EXPECT_EQ(ProtocolBufferedLines(), 7);
    ProtocolFlush();
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 1 + 8);
    EXPECT_TRUE(l.last().endsWith("(Clear Protocol Buffer)"));
    EXPECT_EQ(ProtocolBufferedLines(), 0);
}

TEST_F(ProtocolLogTest, BlocksOfFiftyAreNumberedThrough)
{
    for (int i = 0; i < 49; ++i)
        ProtocolLog("a");
    EXPECT_EQ(lines().size(), 1);
    // A block written because the buffer is full gets no "(Clear Protocol Buffer)" line: the file
    // holds the header and 50 lines, 51 in all.
    ProtocolLogPlain("b"); // the 50th line writes the block
    EXPECT_EQ(lines().size(), 51);
    for (int i = 0; i < 50; ++i)
        ProtocolLog("c");
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 101);
    for (int i = 1; i < l.size(); ++i)
        EXPECT_EQ(l[i].left(5).trimmed().toInt(), i - 1);
}

// Number, clock and separators take 21 of the 98 bytes, which leaves 77: a parenthesis, 75 x and
// the closing parenthesis. In the second text 27 bytes remain after the 50 y, room for 13 two-byte
// characters; half of a fourteenth would read back as a replacement character.
TEST_F(ProtocolLogTest, LongTextsAreCutButKeepTheirLineEnd)
{
    ProtocolLog(QString(200, 'x'));
    ProtocolLogPlain(QString(50, 'y') + QString(60, QChar(0xE4))); // "ä" takes two bytes
    ProtocolFlush();
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[1].toUtf8().size(), 98);
    EXPECT_TRUE(l[1].endsWith("xx)"));
    EXPECT_LE(l[2].toUtf8().size(), 98);
    EXPECT_FALSE(l[2].contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(l[2].endsWith(QChar(0xE4)));
}

TEST(ProtocolLog, OffWritesNothingAndKeepsTheNumber)
{
    ProtocolStart(QString(), QString());
    const int32_t seq = TheProtocolLog().seq;
    ProtocolLog("nothing");
    ProtocolLogPlain("nothing");
    ProtocolFlush();
    EXPECT_EQ(TheProtocolLog().seq, seq);
    EXPECT_EQ(ProtocolBufferedLines(), 0);
}

TEST(ProtocolLog, ReplyLineCharacters)
{
    const QByteArray accepted = "azAZ09@,./&- :*";
    for (char c : accepted)
        EXPECT_TRUE(IsLineChar(c)) << c;
    // Twelve characters are written out; the length 13 takes in the literal's terminating zero as
    // well.
    for (char c : QByteArray("\r\n\t#!_=+;()\x7f", 13))
        EXPECT_FALSE(IsLineChar(c)) << int(c);
    EXPECT_FALSE(IsLineChar('\0'));
    EXPECT_FALSE(IsLineChar(char(0xE4)));
}
