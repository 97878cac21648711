// The language files as the text editor writes them: their exact lines, which
// language goes into which file, the texts a file could not give back, and
// that the loader reads what was written back to the same table.
#include <QDir>

#include "CoreFixture.h"
#include "TestHome.h"
#include "LanguageFiles.h"

namespace {

// Works on the global text table and on files in the test's home folder. MakeLanguages fills the
// table, SaveLanguageFiles writes both files, and the tests then compare the raw lines or load the
// files again.
class LanguageFileWriterTest : public CoreTest {
protected:
    void TearDown() override
    {
        LoadLanguageFilesFrom(QString());
        CoreTest::TearDown();
    }

    // Languages named in index order; those with `utf16` set are the UTF-16
    // file's. Every language gets the texts of `texts` with its name after them.
    static void MakeLanguages(const std::vector<std::pair<QString, bool>>& languages)
    {
        LoadLanguageFilesFrom(QString());
        // -1 means no language yet; each pass of the loop counts up first, so the first language
        // lands at index 0.
        TheTexts().lastLanguageIndex = -1;
        TheTexts().lastUtf16LanguageIndex = -1;
        for (const auto& [name, utf16] : languages) {
            ++TheTexts().lastLanguageIndex;
            // The 8-bit name list covers every language, UTF-16 ones included, so both kinds share
            // one index; the UTF-16 list below has its own, shorter count.
            TheTexts().languageNames[TheTexts().lastLanguageIndex] = ToCodePage(name);
            if (utf16)
                TheTexts().utf16LanguageNames[++TheTexts().lastUtf16LanguageIndex] = name;
            TheTexts().table[1][0][TheTexts().lastLanguageIndex] = "Datei " + name;
            TheTexts().table[6][142][TheTexts().lastLanguageIndex] = "Settings " + name;
        }
        // Text 1 of section 1 lies within the section but is never filled, which gives each
        // language one empty text to write.
        TheTexts().lastTextId[1] = 1;
        TheTexts().lastTextId[6] = 142;
    }

    QStringList Lines8() const
    {
        // Because the last line also ends with CR LF, the split leaves an empty string at the end.
        return FromCodePage(ReadWholeFile(home.file("korvant.lng"))).split(QStringLiteral("\r\n"));
    }
    QStringList Lines16() const
    {
        const QByteArray raw = ReadWholeFile(home.file("korvant.lng2"));
        EXPECT_TRUE(raw.startsWith("\xFF\xFE"));
        // The length is given because the zero byte would otherwise end the pattern after the
        // carriage return.
        EXPECT_FALSE(raw.contains(QByteArray("\r\0", 2)));
        return Utf16Le(raw.mid(2)).split(u'\n');
    }
};

TEST_F(LanguageFileWriterTest, LinesOfBothFiles)
{
    // The gaps are a fixed six spaces, not padding to a column: 142 and 7 are followed by the same
    // gap. The UTF-16 line has no gap between the id and the quote.
    EXPECT_EQ(Lng8TextLine(6, 142, QStringLiteral("Settings")), QByteArray("6      142      \"Settings\""));
    EXPECT_EQ(Lng16TextLine(6, 142, QStringLiteral("Settings")), QStringLiteral("6      142\"Settings\""));
    EXPECT_EQ(Lng8TextLine(3, 0, QString()), QByteArray("3      0      \"\""));
    // The literal is split after \xDF because the e would otherwise be read as another hex digit.
    EXPECT_EQ(Lng8TextLine(4, 7, QString::fromUtf8("Größe")), QByteArray("4      7      \"Gr\xF6\xDF" "e\""));
}

TEST_F(LanguageFileWriterTest, EachFileTakesOnlyItsKindInIndexOrder)
{
    // The kinds alternate, so Polski is index 1 and Cesky index 3 in the table but first and
    // second in their file. A writer that mixed up the two counts would show here.
    MakeLanguages({{"Deutsch", false}, {"Polski", true}, {"English", false}, {"Cesky", true}});
    ASSERT_TRUE(SaveLanguageFiles(false));

    const QStringList lines8 = Lines8();
    EXPECT_EQ(lines8.filter(QStringLiteral("/[")), (QStringList{"/[Deutsch]/", "/[English]/"}));
    EXPECT_EQ(lines8.first(), QStringLiteral("/[Deutsch]/"));
    EXPECT_TRUE(lines8.contains(QStringLiteral("6      142      \"Settings English\"")));
    EXPECT_TRUE(lines8.contains(QStringLiteral("1      1      \"\"")));
    EXPECT_EQ(lines8.last(), QString()) << "every line ends with CR LF";

    const QStringList lines16 = Lines16();
    EXPECT_EQ(lines16.first(), QStringLiteral("[Polski]"));
    QStringList headers;
    for (const QString& l : lines16)
        if (l.startsWith(u'['))
            headers << l;
    EXPECT_EQ(headers, (QStringList{"[Polski]", "[Cesky]"}));
    EXPECT_TRUE(lines16.contains(QStringLiteral("6      142\"Settings Cesky\"")));
    // An empty text is written as "No Text" in the UTF-16 file but as empty quotes in the 8-bit
    // one, and saving changes the table to match.
    EXPECT_TRUE(lines16.contains(QStringLiteral("1      1\"No Text\"")));
    EXPECT_EQ(TheTexts().table[1][1][3], QStringLiteral("No Text")) << "the table holds what the file says";
    EXPECT_EQ(TheTexts().table[1][1][2], QString()) << "8-bit texts stay empty";

    // Without UTF-16 languages the second file is the byte-order mark alone.
    MakeLanguages({{"Deutsch", false}});
    ASSERT_TRUE(SaveLanguageFiles(false));
    EXPECT_EQ(ReadWholeFile(home.file("korvant.lng2")), QByteArray("\xFF\xFE"));
}

TEST_F(LanguageFileWriterTest, ShippedTextsReadBackToTheSameTable)
{
    LoadLanguageFilesFrom(TestHome::sourceDir() + "/data");
    ASSERT_GE(GetLanguageCount(), 2);
    ASSERT_TRUE(SaveLanguageFiles(false));  // also turns empty UTF-16 texts into "No Text"
    // The same row list serves before and after the reload, so a text the file lost shows up as a
    // difference instead of dropping out of both lists.
    const std::vector<LanguageTextRow> rows = LanguageTextRows();
    const int count = GetLanguageCount();
    std::vector<QStringList> before(static_cast<size_t>(count));
    for (int language = 0; language < count; ++language)
        for (const LanguageTextRow& row : rows)
            before[size_t(language)] << TheTexts().table[row.section][row.id][language];
    const QByteArray name0 = TheTexts().languageNames[0];

    // Reads from the home folder, where the save above put the files, and no longer from the
    // shipped data.
    LoadLanguageFiles();
    ASSERT_EQ(GetLanguageCount(), count);
    EXPECT_EQ(TheTexts().languageNames[0], name0);
    for (int language = 0; language < count; ++language) {
        QStringList after;
        for (const LanguageTextRow& row : rows)
            after << TheTexts().table[row.section][row.id][language];
        EXPECT_EQ(after, before[size_t(language)]) << "language " << language;
    }
    // The last section of the file is written whole, not just its id 0.
    const QStringList lines8 = Lines8();
    EXPECT_TRUE(lines8.contains(QStringLiteral("7      62      \"%1\"").arg(TheTexts().table[7][62][0])));
}

TEST_F(LanguageFileWriterTest, TextsThatWouldNotReadBackAreNamed)
{
    using P = LanguageTextProblem;
    // Longest texts whose lines the readers still take whole.
    const int room8 = 189 - int(Lng8TextLine(4, 123, QString()).size());
    // The room depends on the digits of section and id. For 4 and 123 the empty 8-bit line has 18
    // characters, which leaves 171 of 189; the UTF-16 line has 12, which leaves 487 of 499.
    const int room16 = 499 - int(Lng16TextLine(4, 123, QString()).size());
    struct Case {
        bool utf16;
        QString text;
        P problem;
    };
    // Several problems belong to one format only. A quote is refused just for UTF-16, "/[" just
    // for the 8-bit file, where it starts a language header, and letters outside the code page
    // cannot occur in UTF-16. A backslash followed by n is ordinary text, unlike a real line
    // break.
    const Case cases[] = {
        {false, QStringLiteral("Sichern \"jetzt\""), P::None},
        {true, QStringLiteral("Zapisz \"teraz\""), P::QuoteInUtf16Text},
        {false, QStringLiteral("zwei\nZeilen"), P::LineBreak},
        {true, QStringLiteral("dwie\rlinie"), P::LineBreak},
        {false, QStringLiteral("zwei\\nZeilen"), P::None},
        {false, QString::fromUtf8("Zażółć"), P::NotInCodePage},
        {true, QString::fromUtf8("Zażółć"), P::None},
        {false, QString::fromUtf8("Größe €"), P::None},
        {false, QStringLiteral("a/[b"), P::HeaderMarker},
        {true, QStringLiteral("a/[b"), P::None},
        {false, QString(room8, u'x'), P::None},
        {false, QString(room8 + 1, u'x'), P::LineTooLong},
        {true, QString(room16, u'x'), P::None},
        {true, QString(room16 + 1, u'x'), P::LineTooLong},
        {false, QString(), P::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckLanguageText(c.utf16, 4, 123, c.text), c.problem) << c.utf16 << " " << c.text.left(20).toStdString();

    // The longest accepted texts do read back whole.
    MakeLanguages({{"Deutsch", false}, {"Polski", true}});
    TheTexts().table[4][123][0] = QString(room8, u'x');
    TheTexts().table[4][123][1] = QString(room16, u'y');
    // MakeLanguages sets the highest id for sections 1 and 6 only, so section 4 must be extended
    // to reach text 123.
    TheTexts().lastTextId[4] = 123;
    ASSERT_TRUE(SaveLanguageFiles(false));
    LoadLanguageFiles();
    EXPECT_EQ(TheTexts().table[4][123][0], QString(room8, u'x'));
    EXPECT_EQ(TheTexts().table[4][123][1], QString(room16, u'y'));
}

TEST_F(LanguageFileWriterTest, NewLanguageGoesOnlyIntoTheUtf16File)
{
    LoadLanguageFilesFrom(TestHome::sourceDir() + "/data");
    // This first save puts an 8-bit file into the home folder as the state to compare with later.
    ASSERT_TRUE(SaveLanguageFiles(false));
    const QByteArray lng = ReadWholeFile(home.file("korvant.lng"));
    const int count = GetLanguageCount();
    // An empty name is refused. A valid one is appended, so the index returned equals the old
    // count and the existing languages keep theirs.
    EXPECT_EQ(AddUtf16Language(QString()), -1);
    const int polski = AddUtf16Language(QStringLiteral("Polski"));
    ASSERT_EQ(polski, count);
    TheTexts().table[6][142][polski] = QStringLiteral("Ustawienia");
    // With true the 8-bit file is left as it was, which the comparison with the bytes read earlier
    // confirms.
    ASSERT_TRUE(SaveLanguageFiles(true));
    EXPECT_EQ(ReadWholeFile(home.file("korvant.lng")), lng);
    EXPECT_TRUE(Lines16().contains(QStringLiteral("6      142\"Ustawienia\"")));
    LoadLanguageFiles();
    EXPECT_EQ(GetLanguageCount(), count + 1);
    EXPECT_EQ(TheTexts().languageNames[polski], "Polski");
    EXPECT_EQ(TheTexts().table[6][142][polski], QStringLiteral("Ustawienia"));

    // Fills the remaining places one by one, so that the refusal below comes from the full table.
    for (int i = GetLanguageCount(); i < TEXT_LANGUAGE_COUNT; ++i)
        EXPECT_EQ(AddUtf16Language(QStringLiteral("L%1").arg(i)), i);
    EXPECT_EQ(AddUtf16Language(QStringLiteral("Overflow")), -1) << "no more than 25 languages";
}

TEST_F(LanguageFileWriterTest, FileThatCannotBeWrittenReportsError41AndTheOtherIsStillWritten)
{
    MakeLanguages({{"Deutsch", false}, {"Polski", true}});
    // A folder where the 8-bit file belongs: the rename over it fails.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("korvant.lng/blocked")));
    // Emptied so that the first entry below is a box raised by the save.
    boxes.asked.clear();
    EXPECT_FALSE(SaveLanguageFiles(false));
    ASSERT_FALSE(boxes.asked.empty());
    EXPECT_EQ(boxes.asked[0].number, 41);
    // A failure on the first file must not stop the second, even though the call as a whole
    // returns false.
    EXPECT_TRUE(Lines16().contains(QStringLiteral("6      142\"Settings Polski\"")));
    EXPECT_EQ(TheTexts().table[6][142][0], QStringLiteral("Settings Deutsch")) << "the table keeps the texts";
}

TEST_F(LanguageFileWriterTest, FileIsRewrittenUnderTheSpellingTheReaderFinds)
{
    MakeLanguages({{"Deutsch", false}});
    // Needs a file system that tells upper from lower case; otherwise the check for korvant.lng
    // below would find this very file.
    WriteWholeFile(home.file("KORVANT.LNG"), "/[Alt]/\r\n");
    ASSERT_TRUE(SaveLanguageFiles(false));
    EXPECT_FALSE(QFileInfo::exists(home.file("korvant.lng")));
    EXPECT_TRUE(ReadWholeFile(home.file("KORVANT.LNG")).startsWith("/[Deutsch]/\r\n"));
}

} // namespace
