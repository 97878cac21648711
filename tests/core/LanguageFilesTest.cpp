/*
 * Writes small language files into the home folder, loads them and checks the text table, the
 * language names and the lookups. Load encodes the given lines, an 8-bit file and a UTF-16 file,
 * and then calls the loader. Languages of the 8-bit file take the first table slots and those of
 * the UTF-16 file follow. Entry shows a table cell as stored, while GetText answers for the
 * language chosen with SetLanguageIndex. The table outlives a test, so TearDown empties it. The
 * last tests read the delivered files instead.
 */
#include <QDir>

#include "CoreFixture.h"
#include "Startup.h"

namespace {

// An 8-bit language file: lines in Windows-1252, CR LF line ends.
QByteArray Lng(const QStringList& lines) { return ToCodePage(lines.join("\r\n") + "\r\n"); }

// A UTF-16 file: byte-order mark, LF line ends, little-endian.
QByteArray Lng2(const QStringList& lines)
{
    // The mark goes through the same loop as the text, so U+FEFF comes out as the bytes FF FE.
    const QString text = QChar(0xFEFF) + lines.join('\n') + '\n';
    QByteArray bytes;
    for (QChar c : text) {
        // Low byte first gives little-endian on any host: U+20AC becomes AC 20.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

class LanguageFilesTest : public CoreTest {
protected:
    void Load(const QStringList& lng, const QStringList& lng2 = {})
    {
        // An empty list writes no file, so a test that passes one list runs without the UTF-16
        // file. Both files must be on disk before the loader is called.
        if (!lng.isEmpty())
            WriteWholeFile(home.file("korvant.lng"), Lng(lng));
        if (!lng2.isEmpty())
            WriteWholeFile(home.file("korvant.lng2"), Lng2(lng2));
        LoadLanguageFiles();
    }
    // Bypasses the chosen language, the escape handling and the range checks of GetText, so the
    // three indices must lie inside the table.
    static QString Entry(int section, int id, int language) { return TheTexts().table[section][id][language]; }
    void TearDown() override
    {
        LoadLanguageFilesFrom(QString());  // leaves an empty table for the next test
        CoreTest::TearDown();
    }
};

TEST_F(LanguageFilesTest, ThreePlusTwoLanguagesGiveFive)
{
    // The 8-bit file writes a name as /[name]/, the UTF-16 file as [name]. Three names take the
    // indices 0 to 2, the other two 3 and 4.
    Load({"/[Deutsch]/", "/[English]/", "/[Français]/"}, {"[Polski]", "[Cesky]"});
    EXPECT_EQ(GetLanguageCount(), 5);
    // A zero-based index among the UTF-16 languages alone: two names give 1.
    EXPECT_EQ(TheTexts().lastUtf16LanguageIndex, 1);
    // The name is held in the code page, so it must be decoded before the ç can match.
    EXPECT_EQ(FromCodePage(TheTexts().languageNames[2]), QString::fromUtf8("Français"));
    EXPECT_EQ(TheTexts().languageNames[3], "Polski");
    EXPECT_EQ(TheTexts().languageNames[4], "Cesky");
    EXPECT_EQ(TheTexts().utf16LanguageNames[0], "Polski");
    EXPECT_EQ(TheTexts().utf16LanguageNames[1], "Cesky");
}

TEST_F(LanguageFilesTest, GetTextTurnsBackslashRIntoCrAndLeavesOtherEscapes)
{
    Load({"/[Deutsch]/", R"(6   12   "eins\rzwei\ndrei")"});
    SetLanguageIndex(0);
    EXPECT_EQ(GetText(6, 12), QStringLiteral("eins\rzwei\\ndrei"));
    EXPECT_EQ(Entry(6, 12, 0), QStringLiteral("eins\\rzwei\\ndrei"));  // stored as typed
}

TEST_F(LanguageFilesTest, OutOfRangeRequestsGiveEmptyText)
{
    Load({"/[Deutsch]/", R"(9   599   "last")"});
    // 9 and 599 are the highest section and id. This text being found shows that the empty answers
    // below come from the range check and not from a failed load.
    EXPECT_EQ(GetText(9, 599), "last");
    for (auto [section, id] : {std::pair{-1, 0}, {10, 0}, {0, -1}, {0, 600}, {9, 600}})
        EXPECT_TRUE(GetText(section, id).isEmpty()) << section << "," << id;
    // The table has the languages 0 to 24, so 25 is the first index outside. Choosing such an
    // index is allowed; the lookup then gives empty text.
    for (int language : {-1, 25, 1000}) {
        SetLanguageIndex(language);
        EXPECT_TRUE(GetText(9, 599).isEmpty()) << language;
    }
}

TEST_F(LanguageFilesTest, TheTwoFormatsDifferAsDocumented)
{
    // Similar lines go through both readers. Language 0 comes from the 8-bit file and language 1
    // from the UTF-16 file, so a pair of Entry calls shows the difference.
    Load({"/[Deutsch]/", R"(1   5   "alt")", R"(1   5   "")", R"(3   7   "ein "Wort" hier")",
          R"(   4   9   "eingerückt")", R"(2 4 kein Anführungszeichen)", R"(2 4 "nur eins)",
          R"(x 4 "keine Zahl")"},
         {"[English]", R"(1      5"alt")", R"(1      5"")", R"(3      7"ein "Wort" hier")",
          R"( 4      9"blank first")", R"(0      3"section zero")", R"(0      0"build")"});
    EXPECT_EQ(Entry(1, 5, 0), QString::fromUtf8("alt"));  // "" is skipped in the 8-bit file
    EXPECT_EQ(Entry(1, 5, 1), QString());                   // and stored empty in UTF-16
    // The 8-bit reader keeps inner quotes and ends at the last one; the UTF-16 reader ends at the
    // second quote.
    EXPECT_EQ(Entry(3, 7, 0), QString::fromUtf8("ein \"Wort\" hier"));
    EXPECT_EQ(Entry(3, 7, 1), QString::fromUtf8("ein "));
    // Leading blanks do not matter in the 8-bit file, but a single one loses the line in the
    // UTF-16 file.
    EXPECT_EQ(Entry(4, 9, 0), QString::fromUtf8("eingerückt"));
    EXPECT_EQ(Entry(4, 9, 1), QString());
    // Neither line for (2,4) counts: one has no quote, the other has no closing quote.
    EXPECT_EQ(Entry(2, 4, 0), QString());
    EXPECT_EQ(Entry(0, 3, 1), QString());
    EXPECT_EQ(Entry(0, 0, 1), QString::fromLatin1(g_BuildNumber));
}

TEST_F(LanguageFilesTest, FixedTextsWinOverTheFiles)
{
    Load({"/[Deutsch]/", R"(0   0   "mein Build")", R"(0   3   "voll")", R"(4   81   "Meter")"});
    // Language 0 is named in the file and 24 is not, yet both hold the fixed texts. (0,3) stays
    // empty although the file gives it a text.
    for (int language : {0, 24}) {
        EXPECT_EQ(Entry(0, 0, language), "3306001");
        EXPECT_EQ(Entry(0, 1, language), "18.03.2020");
        EXPECT_EQ(Entry(0, 2, language), TheStartup().versionText);
        EXPECT_EQ(Entry(0, 3, language), QString());
        EXPECT_EQ(Entry(4, 81, language), "mm");
        EXPECT_EQ(Entry(4, 296, language), QString::fromUtf8("°/s"));
    }
}

TEST_F(LanguageFilesTest, A26thLanguageEndsTheEightBitFile)
{
    QStringList lines;
    // Produces L0 to L25, each name followed by one text for (1,1). L24 fills the last slot, so
    // there is no room for L25 or for [Extra].
    for (int i = 0; i < 26; ++i)
        lines << QStringLiteral("/[L%1]/").arg(i) << QStringLiteral(R"(1   1   "text %1")").arg(i);
    Load(lines, {"[Extra]", R"(1      1"extra")"});
    EXPECT_EQ(GetLanguageCount(), 25);
    // Neither "text 25" nor "extra" may land in the last slot once the table is full.
    EXPECT_EQ(Entry(1, 1, 24), "text 24");
    EXPECT_EQ(TheTexts().languageNames[24], "L24");
}

TEST_F(LanguageFilesTest, WindowsCodePageAndFileNameCase)
{
    // The bytes 80 and 96 are the euro sign and the dash in Windows-1252 but control codes in
    // Latin-1, so they tell the two apart. The upper-case file name must be found as well.
    WriteWholeFile(home.file("KORVANT.LNG"), QByteArray("/[Deutsch]/\r\n1 2 \"\x80 \xe4\xf6\xfc\xdf \x96\"\r\n"));
    LoadLanguageFiles();
    EXPECT_EQ(Entry(1, 2, 0), QString::fromUtf8("€ äöüß –"));
}

TEST_F(LanguageFilesTest, LongLinesAreReadInPieces)
{
    const QString longText(300, 'a');
    Load({"/[Deutsch]/", QStringLiteral("1 2 \"%1\"").arg(longText), R"(1 3 "kurz")"},
         {"[English]", QStringLiteral("1      2\"%1\"").arg(QString(600, 'b'))});
    EXPECT_EQ(Entry(1, 2, 0), QString());  // the first piece has only one quote
    // The rest of the long line does not disturb the line after it.
    EXPECT_EQ(Entry(1, 3, 0), "kurz");
    EXPECT_EQ(Entry(1, 2, 1), QString());
}

TEST_F(LanguageFilesTest, LastTextIdRecordsTheRunsOfTheEightBitFile)
{
    // A run is recorded when the section changes: 7 when section 2 begins, 9 when section 1
    // returns. Recording the last run too would turn lastTextId[1] into 2.
    Load({"/[Deutsch]/", R"(1 0 "a")", R"(1 7 "b")", R"(2 3 "c")", R"(2 9 "d")", R"(1 2 "e")"});
    EXPECT_EQ(TheTexts().lastTextId[1], 7);
    EXPECT_EQ(TheTexts().lastTextId[2], 9);  // the open run of section 1 at the end is not recorded
}

TEST_F(LanguageFilesTest, WithoutFilesOnlyTheFixedTextsExist)
{
    LoadLanguageFiles();
    EXPECT_EQ(GetLanguageCount(), 0);
    EXPECT_EQ(GetText(0, 0), "3306001");
    EXPECT_TRUE(GetText(2, 0).isEmpty());
}

TEST_F(LanguageFilesTest, TextHelpersCountFromOne)
{
    // Start 2 and count 3 take the characters 2 to 4. A start of 0 acts like 1, a count past the
    // end is cut, and a start behind the seventh character gives empty text.
    EXPECT_EQ(SubText("Korvant", 2, 3), "orv");
    EXPECT_EQ(SubText("Korvant", 0, 2), "Ko");
    EXPECT_EQ(SubText("Korvant", 6, 10), "nt");
    EXPECT_EQ(SubText("Korvant", 8, 1), "");
    EXPECT_EQ(SubText("Korvant", 1, 0), "");
    QString s = "Korvant";
    EXPECT_EQ(DeleteText(s, 2, 3), "Kant");
    QByteArray b = "abc";
    EXPECT_EQ(SetTextLength(b, 1), "a");
    EXPECT_EQ(SetTextLength(b, 3).size(), 3);
    EXPECT_EQ(CharToText('\xe4'), QString::fromUtf8("ä"));
}

// The files delivered with the program.
class ShippedLanguageFilesTest : public LanguageFilesTest {
protected:
    void SetUp() override
    {
        // The base class must set up first; its home folder is then passed over in favour of the
        // delivered data folder.
        LanguageFilesTest::SetUp();
        LoadLanguageFilesFrom(TestHome::sourceDir() + "/data");
    }
};

TEST_F(ShippedLanguageFilesTest, GermanAndEnglishHoldTheSameTexts)
{
    // Must stop the test on failure, because the loop below compares the languages 0 and 1.
    ASSERT_EQ(GetLanguageCount(), 2);
    EXPECT_EQ(TheTexts().languageNames[0], "Deutsch");
    EXPECT_EQ(TheTexts().languageNames[1], "English");
    // Compares whether a text exists, not its wording. Section 0 is left out; the loader puts
    // fixed texts there.
    for (int section = 1; section < TEXT_SECTION_COUNT; ++section)
        for (int id = 0; id < TEXT_ID_COUNT; ++id)
            EXPECT_EQ(Entry(section, id, 0).isEmpty(), Entry(section, id, 1).isEmpty())
                << "text (" << section << "," << id << ") only in one language";
}

TEST_F(ShippedLanguageFilesTest, EveryErrorHasItsTextInBothLanguages)
{
    for (int language : {0, 1}) {
        // The error texts follow the chosen language, so it has to be set before the codes are
        // walked through.
        SetLanguageIndex(language);
        for (int code = -1; code <= 420; ++code) {
            const ErrorTexts t = ErrorTextsFor(code, 0, QStringLiteral("x"));
            EXPECT_FALSE(t.heading.isEmpty()) << code;
            EXPECT_FALSE(t.box.isEmpty()) << "code " << code << " language " << language;
        }
    }
}

TEST_F(ShippedLanguageFilesTest, Error9SaysThatTheSimulatedControllerIsInUse)
{
    SetLanguageIndex(0);
    EXPECT_TRUE(GetText(2, 23).contains(QString::fromUtf8("simulierte Steuerung")));
    EXPECT_TRUE(GetText(2, 23).contains(QString::fromUtf8("keine Maschine")));
    SetLanguageIndex(1);
    EXPECT_TRUE(GetText(2, 23).contains("simulated controller"));
    EXPECT_TRUE(GetText(2, 23).contains("no machine moves"));
}

} // namespace
