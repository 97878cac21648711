// korvant-jobinfo reads the parameter file, the language texts and the error
// texts through the plain readers the program shares; the program's strings
// and the tool's UTF-8 must still say the same. Each table runs through both
// front-ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include "TestHome.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ErrorTextLines.h"
#include "core/LanguageFileRead.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "files/ParamFiles.h"
#include "files/ParamRecords.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "jobinfo/JobInfo.h"

namespace {

std::string Bytes(const QByteArray& b) { return std::string(b.constData(), size_t(b.size())); }

// Every text of every language, as UTF-8, through the plain reader alone.
class AllTexts : public LanguageFileReader {
public:
    std::string texts[TEXT_SECTION_COUNT][TEXT_ID_COUNT][4];

protected:
    void Language8(int, const std::string&) override {}
    void Language16(int, int, const std::u16string&) override {}
    void Text8(int section, int id, int language, const std::string& text) override
    {
        if (language < 4)
            texts[section][id][language] = CodePageToUtf8(text);
    }
    void Text16(int section, int id, int language, const std::u16string& text) override
    {
        if (language < 4)
            texts[section][id][language] = Utf16ToUtf8(text);
    }
    void LastTextId(int, int) override {}
};

} // namespace

// The code page and UTF-16 as the program's strings convert them: every byte
// of the code page, and UTF-16 with pairs, lone halves and a pair cut short.
TEST(PlainReadersTest, CodePageAndUtf16ReadAsTheProgramReadsThem)
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        EXPECT_EQ(CodePageToUtf8(Bytes(byte)), FromCodePage(byte).toStdString()) << "byte " << b;
    }
    const std::u16string cases[] = {
        u"Stra\u00dfe", u"\U0001F600 and more", std::u16string(1, char16_t(0xD83D)) + u"x",
        u"x" + std::u16string(1, char16_t(0xDE00)), u"end" + std::u16string(1, char16_t(0xD83D)),
        std::u16string(2, char16_t(0xDE00)), u"\u20ac\u00e4\u4e2d",
    };
    for (const std::u16string& s : cases)
        EXPECT_EQ(Utf16ToUtf8(s), QString::fromUtf16(s.data(), qsizetype(s.size())).toStdString());
}

// The shipped language files and one with the 8-bit file's traps: the table
// the program fills and the plain reader's hold the same texts.
TEST(PlainReadersTest, LanguageFilesGiveTheSameTextsToBoth)
{
    TestHome home(true);
    QByteArray lng;
    lng += "/[First]/\r\n1      5      \"caf\xe9 \x80 \x81\"\r\n  2\t7 \"quoted \"inner\" end\"  \r\n";
    lng += "2      8      \"" + QByteArray(200, 'y') + "\"\r\n";
    lng += "x 9 \"no section\"\r\n2 010 \"leading zero\"\r\n3 599 \"last id\"\r\n3 600 \"beyond\"\r\n";
    lng += "/[Second]/\r\n2 1 \"zweite\\rZeile\"\r\n";
    for (const char* folder : {"shipped", "traps"}) {
        SCOPED_TRACE(folder);
        const QString dir = std::string(folder) == "shipped" ? home.path() : home.file("traps");
        if (dir != home.path()) {
            QDir().mkpath(dir);
            WriteWholeFile(dir + "/KORVANT.LNG", lng);
            QFile::copy(home.file("korvant.lng2"), dir + "/korvant.lng2");
        }
        LoadLanguageFilesFrom(dir);
        AllTexts plain;
        plain.Read8(Bytes(ReadWholeFile(QFile::exists(dir + "/KORVANT.LNG") ? dir + "/KORVANT.LNG"
                                                                             : dir + "/korvant.lng")));
        plain.Read16(Bytes(ReadWholeFile(dir + "/korvant.lng2")));
        EXPECT_EQ(plain.LastLanguage(), TheTexts().lastLanguageIndex);
        EXPECT_EQ(plain.LastUtf16Language(), TheTexts().lastUtf16LanguageIndex);
        int compared = 0;
        for (int section = 1; section < TEXT_SECTION_COUNT; ++section)
            for (int id = 0; id < TEXT_ID_COUNT; ++id)
                for (int language = 0; language < 4 && language <= TheTexts().lastLanguageIndex; ++language) {
                    if (section == TEXT_PARAMETERS && !TheTexts().table[section][id][language].isEmpty() &&
                        plain.texts[section][id][language].empty())
                        continue;  // the program's fixed unit texts
                    EXPECT_EQ(plain.texts[section][id][language],
                              TheTexts().table[section][id][language].toStdString())
                        << section << " " << id << " " << language;
                    ++compared;
                }
        EXPECT_GT(compared, 0);
    }
    LoadLanguageFilesFrom(QString());
}

// An import error's box as korvant-jobinfo reports it and as the program
// shows it, for tokens in and out of UTF-8.
TEST(PlainReadersTest, ImportErrorsReadAsTheProgramsBoxes)
{
    TestHome home(true);
    TheMachineState().toolCount = 10;
    LoadLanguageFilesFrom(home.path());
    struct Case {
        const char* name;
        QByteArray content;
        int code, a;
        QByteArray token;  // the text the import names, as in the file
    } cases[] = {
        {"latin.nc", "G21 G90\nG0 X0 Y0\nG1 Z-1\nG1 X\xe4\xb6" "A Y5\n", 58, 4, "X\xe4\xb6" "A"},
        {"utf8.nc", "G21 G90\nG0 X0 Y0\nG1 Z-1\nG1 X\xc3\xa4 Y5\n", 58, 4, "X\xc3\xa4"},
        {"overlong.nc", "G21 G90\nG0 X0 Y0\nG1 Z-1\nG1 X\xc0\xaf Y5\n", 58, 4, "X\xc0\xaf"},
        {"surrogate.nc", "G21 G90\nG0 X0 Y0\nG1 Z-1\nG1 X\xed\xa0\x80 Y5\n", 58, 4, "X\xed\xa0\x80"},
        {"cut.nc", "G21 G90\nG0 X0 Y0\nG1 Z-1\nG1 X\xf0\x9f\x98 Y5\n", 58, 4, "X\xf0\x9f\x98"},
        {"incl.nc", "G21 G90\nG0 X0 Y0\n#INCL n\xe4" "chste\xff.nc\nG1 X5\n", 64, 0, "n\xe4" "chste\xff.nc"},
        {"empty.drl", "M48\n%\n", 10, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadHomeParameters();
        WriteWholeFile(home.file(c.name), c.content);
        const JobInfo info = ReadJobInfo(home.file(c.name).toStdString());
        ClearJobLists();
        ASSERT_EQ(info.errors.size(), 1u) << JobInfoJson(info);
        EXPECT_EQ(info.errors[0].number, c.code);
        const ErrorTexts shown = ErrorTextsFor(c.code, c.a, QString::fromLocal8Bit(c.token));
        EXPECT_EQ(info.errors[0].heading, shown.heading.toStdString());
        EXPECT_EQ(info.errors[0].text, shown.box.toStdString());
    }
    LoadLanguageFilesFrom(QString());
}

// One parameter file with the family's traps, read by the program's reader and
// by korvant-jobinfo's: the same table.
TEST(PlainReadersTest, ParameterFileGivesTheSameTableToBoth)
{
    TestHome home(true);
    ScriptedOperatorSeam boxes;
    boxes.fallback = OPERATOR_OK;
    ScopedOperatorSeam seam(&boxes);
    QByteArray kvi = ReadWholeFile(home.file("korvant.KTI"));
    kvi += "\r\n* a remark\r\n  sp\t=\t2 trailing words\r\nZINV=0\nMA=\nKR=abc\nKR=99999999999\n";
    kvi += "TX = -7\nWLEN1=1234\nWLSICHERN=1\nWLEN2=4321\nWB1=Fraeser 3 mm\nunknown=5\nAI";
    WriteWholeFile(home.file("korvant.KVI"), kvi);
    std::vector<int32_t> program, tool;
    ResetParamTable();
    QFile file(home.file("korvant.KVI"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ReadParameterFile(file);
    QFile tools(home.file("korvant.KTW"));
    ASSERT_TRUE(tools.open(QIODevice::ReadOnly));
    ReadParameterFile(tools);
    for (int i = 0; ParamTable[i].key; ++i)
        program.push_back(ParamTable[i].value);
    LoadHomeParameters();
    for (int i = 0; ParamTable[i].key; ++i)
        tool.push_back(ParamTable[i].value);
    ASSERT_EQ(program.size(), tool.size());
    for (size_t i = 0; i < program.size(); ++i)
        EXPECT_EQ(program[i], tool[i]) << ParamTable[i].key;
    EXPECT_EQ(Param(P_SP), 2);
    ResetParamTable();
}
