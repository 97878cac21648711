#include <gtest/gtest.h>

#include <QDir>

#include "JobTestSupport.h"
#include "job/JobImport.h"
#include "job/JobReader.h"

using namespace std::string_literals;

TEST_F(JobTest, LastLineWithoutLineFeedYieldsLineThenLineFeedThenZero)
{
    ASSERT_TRUE(OpenJobFile(WriteFile("a.plt", "PU;\nPD1,2").c_str()));
    EXPECT_EQ(ReadAllChars(), "PU;\nPD1,2\n\0"s);
}

TEST_F(JobTest, EmptyFileYieldsZeroAtOnce)
{
    ASSERT_TRUE(OpenJobFile(WriteFile("e.plt", "").c_str()));
    EXPECT_EQ(ReadAllChars(), "\0"s);
}

TEST_F(JobTest, CrLfArrivesAsLineFeed)
{
    ASSERT_TRUE(OpenJobFile(WriteFile("c.nc", "G0\r\nG1\r\n").c_str()));
    EXPECT_EQ(ReadAllChars(), "G0\nG1\n\0"s);
}

TEST_F(JobTest, LongLineComesInPiecesWithoutExtraLineEnds)
{
    const std::string line(2500, 'A');
    ASSERT_TRUE(OpenJobFile(WriteFile("l.plt", QByteArray::fromStdString(line + "\n")).c_str()));
    EXPECT_EQ(ReadAllChars(), line + "\n\0"s);
}

TEST_F(JobTest, PushBackReturnsTheCharacterOnce)
{
    ASSERT_TRUE(OpenJobFile(WriteFile("p.plt", "AB").c_str()));
    EXPECT_EQ(GetJobChar(), 'A');
    UngetJobChar('A');
    EXPECT_EQ(ReadAllChars(), "AB\n\0"s);
}

TEST_F(JobTest, IncludeContinuesAfterTheIncludingLine)
{
    WriteFile("inc.nc", "B1\nB2");
    ASSERT_TRUE(OpenJobFile(WriteFile("main.nc", "A1\nA2\nA3\n").c_str()));
    EXPECT_EQ(GetJobChar(), 'A');
    ASSERT_TRUE(OpenIncludeFile("inc.nc"));
    // The rest of the including line, the include, then the lines after it.
    EXPECT_EQ(ReadAllChars(), "1\nB1\nB2\nA2\nA3\n\0"s);
    EXPECT_EQ(g_IncludeDepth, 0);
}

TEST_F(JobTest, IncludeNestedElevenDeepIsRefused)
{
    for (int i = 1; i <= 11; ++i)
        WriteFile(QStringLiteral("i%1.nc").arg(i), "X\n");
    ASSERT_TRUE(OpenJobFile(WriteFile("main.nc", "M\n").c_str()));
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(OpenIncludeFile(QStringLiteral("i%1.nc").arg(i).toLatin1().constData()));
    EXPECT_EQ(g_ImportAbort, 0);
    EXPECT_FALSE(OpenIncludeFile("i11.nc"));
    EXPECT_EQ(g_ImportAbort, 1);
    EXPECT_EQ(g_LastImportError, 65);
    EXPECT_EQ(g_IncludeDepth, 10);
}

TEST_F(JobTest, IncludeNamesResolveAgainstTheIncludingFile)
{
    QDir(home.path()).mkpath("sub");
    WriteFile("sub/inner.nc", "I\n");
    WriteFile("sub/outer.nc", "O\n");
    WriteFile("inner.nc", "WRONG\n");
    ASSERT_TRUE(OpenJobFile(WriteFile("main.nc", "M\n").c_str()));
    ASSERT_TRUE(OpenIncludeFile("sub/outer.nc"));
    ASSERT_TRUE(OpenIncludeFile("inner.nc"));
    EXPECT_EQ(ReadAllChars(), "I\nO\nM\n\0"s);
}

TEST_F(JobTest, IncludeThatIsNotARegularFileIsRefused)
{
    ASSERT_TRUE(OpenJobFile(WriteFile("main.nc", "M\n").c_str()));
    EXPECT_FALSE(OpenIncludeFile("."));
    EXPECT_EQ(g_ImportAbort, 1);
    EXPECT_EQ(g_LastImportError, 64);
    EXPECT_EQ(g_IncludeDepth, 0);
}

TEST(IncludeName, LongNamesAreShortenedForDisplay)
{
    char out[64];
    const std::string n30(30, 'a');
    ShortenIncludeName(n30.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), n30);
    const std::string n40 = "ABCDEFGH" + std::string(8, 'x') + "012345678901234567890123";
    ShortenIncludeName(n40.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), "ABCDEFGH...012345678901234567890123");
}
