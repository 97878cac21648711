#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include <QDir>
#include <algorithm>
#include <cstring>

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
    EXPECT_EQ(CurrentImport().reader.includeDepth, 0);
}

TEST_F(JobTest, IncludeNestedElevenDeepIsRefused)
{
    for (int i = 1; i <= 11; ++i)
        WriteFile(QStringLiteral("i%1.nc").arg(i), "X\n");
    ASSERT_TRUE(OpenJobFile(WriteFile("main.nc", "M\n").c_str()));
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(OpenIncludeFile(QStringLiteral("i%1.nc").arg(i).toLatin1().constData()));
    EXPECT_EQ(CurrentImport().abort, 0);
    EXPECT_FALSE(OpenIncludeFile("i11.nc"));
    EXPECT_EQ(CurrentImport().abort, 1);
    EXPECT_EQ(CurrentImport().lastImportError, 65);
    EXPECT_EQ(CurrentImport().reader.includeDepth, 10);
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
    EXPECT_EQ(CurrentImport().abort, 1);
    EXPECT_EQ(CurrentImport().lastImportError, 64);
    EXPECT_EQ(CurrentImport().reader.includeDepth, 0);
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

namespace {
// A text of about 700 KB (several of the reader's read-ahead blocks) whose line
// ends fall on every kind of place, and what the reader must make of it: CR LF
// becomes LF, the last line gets its LF; with `loneCr` a CR alone ends a line
// too. Lines longer than the line buffer are cut without extra line ends.
struct BlockText {
    std::string text, expected;
};

BlockText MakeBlockText(bool loneCr)
{
    BlockText t;
    uint32_t seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    constexpr size_t kBlock = JobReadAhead::kBlock;  // a CR LF and a CR alone at block edges
    size_t edgesDone = 0;
    while (t.text.size() < 700000) {
        // Lines are never empty: an empty line after a CR alone would make a CR LF.
        size_t length = next() % 7 == 0 ? 1000 + next() % 1500 : 1 + next() % 120;
        // Near a block edge, short lines lead up to a line end that falls on it.
        const size_t rem = kBlock - 1 - t.text.size() % kBlock;
        const bool nearEdge = rem < 3000 && t.text.size() / kBlock == edgesDone;
        bool edge = false;
        if (nearEdge && rem > 800) {
            length = 500;
        } else if (nearEdge) {
            edge = rem > 0;
            length = rem > 0 ? rem : length;
            ++edgesDone;
        }
        std::string line;
        for (size_t i = 0; i < length; ++i)
            line.push_back(char('A' + next() % 26));
        t.text += line;
        t.expected += line;
        const int kind = edge ? (loneCr ? 2 : 1) : int(next() % (loneCr ? 3 : 2));
        // CR LF only after short lines: a buffer cut between CR and LF keeps the CR.
        if (kind == 1 && length < 900) {
            t.text += "\r\n";
        } else if (kind == 2) {
            t.text += "\r";
        } else {
            t.text += "\n";
        }
        t.expected += "\n";
    }
    t.text += "LAST";
    t.expected += "LAST\n";
    t.expected.push_back('\0');
    return t;
}
} // namespace

TEST_F(JobTest, LinesAcrossReadBlocksArriveWhole)
{
    for (const bool loneCr : {false, true}) {
        // Left undecided, the reader decides at the first CR, which lies far
        // into the text.
        for (const bool decided : {true, false}) {
            SCOPED_TRACE(loneCr ? "CR alone ends lines" : "LF ends lines");
            SCOPED_TRACE(decided ? "decided on opening" : "decided by the reader");
            const BlockText t = MakeBlockText(loneCr);
            ASSERT_TRUE(OpenJobFile(WriteFile("big.nc", QByteArray::fromStdString(t.text)).c_str()));
            ResetJobReader();
            CurrentImport().loneCrEndsLine = decided ? (loneCr ? 1 : 0) : -1;
            const std::string got = ReadAllChars(4 << 20);
            EXPECT_EQ(CurrentImport().loneCrEndsLine, loneCr ? 1 : 0);
            CurrentImport().loneCrEndsLine = 0;
            ASSERT_EQ(got.size(), t.expected.size());
            EXPECT_TRUE(got == t.expected) << "first difference at "
                                           << std::mismatch(got.begin(), got.end(), t.expected.begin()).first - got.begin();
            EXPECT_FALSE(CurrentImport().reader.jobReadIncomplete);
            CloseJobFile();
        }
    }
}

TEST_F(JobTest, CrAloneAtTheEndOfTheFileEndsTheLastLine)
{
    const struct {
        const char* text;
        std::string expected;
        bool firstCrAlone;  // the file itself asks for it: the reader may decide
    } cases[] = {
        {"A\rB\r", "A\nB\n\0"s, true},
        {"A\r\r\nB", "A\n\nB\n\0"s, true},
        {"A\r\n\rB\n", "A\n\nB\n\0"s, false},
    };
    for (const auto& c : cases) {
        for (const int32_t flag : {1, -1}) {
            if (flag < 0 && !c.firstCrAlone)
                continue;
            SCOPED_TRACE(c.text);
            SCOPED_TRACE(flag);
            ASSERT_TRUE(OpenJobFile(WriteFile("cr.plt", c.text).c_str()));
            ResetJobReader();
            CurrentImport().loneCrEndsLine = flag;
            EXPECT_EQ(ReadAllChars(), c.expected);
            EXPECT_EQ(CurrentImport().loneCrEndsLine, 1);
            CurrentImport().loneCrEndsLine = 0;
            CloseJobFile();
        }
    }
}

// A reader that takes lines whole takes none across a CR that the undecided
// file turns out to end its lines with.
TEST_F(JobTest, LineTakenWholeOnlyOnceTheLineEndsAreDecided)
{
    const struct {
        const char* text;
        bool taken;
        int32_t decided;
    } cases[] = {
        {"A\rB\n", false, 1},
        {"A\r\nB\n", true, 0},
        {"A\nB\n", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(OpenJobFile(WriteFile("take.drl", c.text).c_str()));
        ResetJobReader();
        CurrentImport().loneCrEndsLine = -1;
        std::string_view line;
        EXPECT_EQ(TakeJobLine(CurrentImport().reader, line, 100), c.taken);
        if (c.taken) {
            EXPECT_EQ(line, "A");
        }
        EXPECT_EQ(CurrentImport().loneCrEndsLine, c.decided);
        CurrentImport().loneCrEndsLine = 0;
        CloseJobFile();
    }
}

TEST_F(JobTest, ZeroByteEndsTheInputAsIncomplete)
{
    ASSERT_TRUE(OpenJobFile(WriteFile("z.plt", QByteArray("PU;\nP\0D;\n", 10)).c_str()));
    EXPECT_EQ(ReadAllChars(), "PU;\nP\0"s);
    EXPECT_TRUE(CurrentImport().reader.jobReadIncomplete);
}

namespace {
// The characters of the whole input and the reader's line after each line
// feed, read character by character, or (maxLength >= 0) as a line-reading
// importer does: whole lines where TakeJobLine gives them, else characters.
struct LinesRead {
    std::string text;
    std::vector<int32_t> lineAfterFeed;
    int32_t incomplete;
};
LinesRead ReadLines(const std::string& path, int maxLength)
{
    EXPECT_TRUE(OpenJobFile(path.c_str()));
    ResetJobReader();
    LinesRead r;
    for (;;) {
        std::string_view line;
        char c = '\n';
        if (maxLength >= 0 && TakeJobLine(line, size_t(maxLength))) {
            r.text.append(line);
            r.text.push_back('\n');
        } else {
            do {
                c = GetJobChar();
                r.text.push_back(c);
            } while (c != '\n' && c != 0);
        }
        if (c == 0)
            break;
        r.lineAfterFeed.push_back(CurrentImport().reader.jobReaderLine);
    }
    r.incomplete = CurrentImport().reader.jobReadIncomplete;
    CloseJobFile();
    return r;
}
} // namespace

TEST_F(JobTest, LinesTakenWholeReadAsTheirCharacters)
{
    const std::string blocks = MakeBlockText(false).text;
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", "0\nSECTION\n  2\nENTITIES\n"},
        {"CR LF and a CR inside", "10\r\n1.5\r\nA\rB\r\n\r\n"},
        {"last line without line feed", "0\nEOF"},
        {"zero byte", "0\nLINE\n10\n1\0002\n20\n3\n"s},
        {"line longer than the buffer", "1\n" + std::string(1500, 'x') + "\n2\n"},
        {"line that just fits", "1\n" + std::string(998, 'y') + "\n2\n"},
        {"across read blocks", blocks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile("lines.dxf", QByteArray::fromStdString(c.text));
        const LinesRead expected = ReadLines(path, -1);
        for (const int maxLength : {0, 3, 299, 100000}) {
            SCOPED_TRACE(maxLength);
            const LinesRead got = ReadLines(path, maxLength);
            EXPECT_TRUE(got.text == expected.text)
                << "first difference at "
                << std::mismatch(got.text.begin(), got.text.end(), expected.text.begin()).first - got.text.begin();
            EXPECT_EQ(got.lineAfterFeed, expected.lineAfterFeed);
            EXPECT_EQ(got.incomplete, expected.incomplete);
        }
    }
}

// Lines taken whole from the read-ahead leave the reader as if they had been
// read character by character: the next character, the line count, the supplied
// last line feed and the end.
TEST_F(JobTest, LinesTakenWholeFromTheReadAheadLeaveTheReaderAsRead)
{
    ASSERT_TRUE(OpenJobFile(WriteFile("t.nc", "G0\nG1 X1\nG2\nG3").c_str()));
    ResetJobReader();
    ReaderState& rd = CurrentImport().reader;
    const char* text = nullptr;
    EXPECT_EQ(PeekJobText(rd, text), 0u);  // no line begun: nothing read ahead yet
    EXPECT_EQ(GetJobChar(), 'G');
    EXPECT_EQ(PeekJobText(rd, text), 0u);  // within a line
    EXPECT_EQ(GetJobChar(), '0');
    EXPECT_EQ(GetJobChar(), '\n');
    ASSERT_EQ(PeekJobText(rd, text), std::strlen("G1 X1\nG2\nG3"));
    EXPECT_EQ(std::string(text, 6), "G1 X1\n");
    TakeJobText(rd, 6);
    EXPECT_EQ(rd.jobReaderLine, 2);
    UngetJobChar('#');
    EXPECT_EQ(PeekJobText(rd, text), 0u);  // a character pushed back comes first
    EXPECT_EQ(GetJobChar(), '#');
    ASSERT_EQ(PeekJobText(rd, text), std::strlen("G2\nG3"));
    TakeJobText(rd, 3);
    EXPECT_EQ(rd.jobReaderLine, 3);
    EXPECT_EQ(ReadAllChars(), "G3\n\0"s);
    const int32_t linesAtTheEnd = rd.jobReaderLine;
    EXPECT_FALSE(rd.jobReadIncomplete);
    CloseJobFile();

    // The same file read character by character ends on the same line.
    ASSERT_TRUE(OpenJobFile(WriteFile("t.nc", "G0\nG1 X1\nG2\nG3").c_str()));
    ResetJobReader();
    EXPECT_EQ(ReadAllChars(), "G0\nG1 X1\nG2\nG3\n\0"s);
    EXPECT_EQ(CurrentImport().reader.jobReaderLine, linesAtTheEnd);
    CloseJobFile();
}

// Several lines taken at once out of the read-ahead leave the reader as if they
// had been read one by one; the text offered stops before a zero byte, and
// there is none where a line-reading importer could not take a line.
TEST_F(JobTest, SeveralLinesTakenAtOnceLeaveTheReaderAsRead)
{
    const std::string text = "  0\nLINE\n 10\r\n1.5\r\n 20\n2\n\0" "3\n"s;
    ASSERT_TRUE(OpenJobFile(WriteFile("t.dxf", QByteArray::fromStdString(text)).c_str()));
    ResetJobReader();
    ReaderState& rd = CurrentImport().reader;
    const char* ahead = nullptr;
    ASSERT_EQ(PeekJobLines(rd, ahead), text.find('\0'));
    EXPECT_EQ(ahead[text.find('\0')], 0);
    TakeJobLines(rd, std::strlen("  0\nLINE\n 10\r\n1.5\r\n"), 4);
    EXPECT_EQ(rd.jobReaderLine, 4);
    UngetJobChar('#');
    EXPECT_EQ(PeekJobLines(rd, ahead), 0u);  // a character pushed back comes first
    EXPECT_EQ(GetJobChar(), '#');
    ASSERT_EQ(PeekJobLines(rd, ahead), std::strlen(" 20\n2\n"));
    TakeJobLines(rd, std::strlen(" 20\n"), 1);
    EXPECT_EQ(GetJobChar(), '2');
    EXPECT_EQ(PeekJobLines(rd, ahead), 0u);  // within a line
    EXPECT_EQ(GetJobChar(), '\n');
    EXPECT_EQ(rd.jobReaderLine, 6);
    EXPECT_EQ(PeekJobLines(rd, ahead), 0u);  // the zero byte is next
    EXPECT_EQ(ReadAllChars(), "\0"s);
    EXPECT_TRUE(rd.jobReadIncomplete);
    CloseJobFile();

    // Files whose lines end in CR alone are read line by line.
    ASSERT_TRUE(OpenJobFile(WriteFile("t.dxf", "0\nEOF\n").c_str()));
    ResetJobReader();
    CurrentImport().loneCrEndsLine = 1;
    EXPECT_EQ(PeekJobLines(rd, ahead), 0u);
    CurrentImport().loneCrEndsLine = 0;
    ASSERT_EQ(PeekJobLines(rd, ahead), 6u);
    CloseJobFile();
}
