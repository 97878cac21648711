// The language-text editor on the shipped texts: a new language, saving, go-to,
// the reference column, the texts it refuses, and where the files land.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "TestHome.h"
#include "core/LanguageFiles.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "ui/texteditor/TextEditForm.h"

namespace {

// Exercises the text editor form on a private copy of the shipped language files, mostly by
// calling its click handlers without showing it. SetUp fills the home folder, loads the texts and
// makes language 0 the working one before a form is built, because the form takes its edit column
// from that parameter. Edits live in the form's model until the save handler carries them into the
// shared text table and the files. The scripted operator seam records the boxes in boxes.asked, so
// refusals can be counted.
class TextEditFormTest : public HomeTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};

    void SetUp() override
    {
        ResetParamTable();
        // The home holds the shipped files, as a started program's home does.
        for (const char* name : {"korvant.lng", "korvant.lng2"})
            QFile::copy(TestHome::sourceDir() + "/data/" + name, home.file(name));
        LoadLanguageFiles();
        ParamTable[P_TX].working = 0;
    }
    void TearDown() override { LoadLanguageFilesFrom(QString()); }

    // Finds the row by section and id together, since ids start over in each section. -1 means
    // that the text isn't in the grid, which tests also use to check where a section ends.
    static int RowOf(const TFTextEdit& e, int section, int id)
    {
        const auto& rows = e.Texts->Rows();
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].section == section && rows[r].id == id)
                return int(r);
        return -1;
    }
    static QModelIndex EditCell(const TFTextEdit& e, int section, int id)
    {
        return e.Texts->index(RowOf(e, section, id), TTextGridModel::EditColumn);
    }
    static QString Cell(const TFTextEdit& e, int row, int column)
    {
        return e.Texts->data(e.Texts->index(row, column)).toString();
    }
    // Skips the two bytes of the byte order mark, then decodes and splits at line feeds, so that
    // whole lines can be compared.
    QStringList Lng2Lines() const { return Utf16Le(ReadWholeFile(home.file("korvant.lng2")).mid(2)).split(u'\n'); }
};

TEST_F(TextEditFormTest, OpensOnTheWorkingLanguageWithReferenceOne)
{
    ParamTable[P_TX].working = 1;
    TFTextEdit e;
    EXPECT_EQ(e.ReferenceLanguage, 1);
    EXPECT_EQ(e.cbReferenzSprache->count(), GetLanguageCount());
    EXPECT_EQ(e.cbReferenzSprache->currentIndex(), 1);
    EXPECT_EQ(e.Texts->headerData(TTextGridModel::IndexColumn, Qt::Horizontal).toString(), "IND");
    EXPECT_EQ(e.Texts->headerData(TTextGridModel::SubIndexColumn, Qt::Horizontal).toString(), "SUBI");
    EXPECT_EQ(e.Texts->headerData(TTextGridModel::EditColumn, Qt::Horizontal).toString(),
              FromCodePage(TheTexts().languageNames[1]));
    // Sections 1 to 9 from id 0; the file's last section down to its last text.
    EXPECT_GE(RowOf(e, 7, 62), 0);
    EXPECT_EQ(RowOf(e, 7, 63), -1);
    EXPECT_EQ(RowOf(e, 9, 117), e.Texts->rowCount() - 1) << "the signal names end the shipped texts";
    EXPECT_EQ(Cell(e, 0, 0), "1");
    EXPECT_EQ(Cell(e, 0, 1), "0");
    const int row = RowOf(e, 6, 142);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(e, row, TTextGridModel::EditColumn), TheTexts().table[6][142][1]);
    // isHidden tells whether a widget was hidden explicitly; isVisible would be false for every
    // widget here, as the form is not shown in this test.
    EXPECT_FALSE(e.bNeueSprache->isHidden());
    EXPECT_TRUE(e.vNeueSprache->isHidden());
    EXPECT_TRUE(e.bGoToOK->isHidden());

    // F1 without a help page or the manual asks question 17.
    TheStartup().helpDir = home.file("pdf/");
    TheStartup().programDir = home.path() + '/';
    boxes.asked.clear();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&e, &f1);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 17);
}

TEST_F(TextEditFormTest, NewLanguageCopiedFromTheReferenceGoesIntoTheUtf16File)
{
    const QByteArray lngBefore = ReadWholeFile(home.file("korvant.lng"));
    const int count = GetLanguageCount();
    TFTextEdit e;
    e.bNeueSpracheClick();
    EXPECT_FALSE(e.vNeueSprache->isHidden());
    EXPECT_TRUE(e.bGoTo->isHidden());
    e.vNeueSprache->setText(QStringLiteral("Polski"));
    e.bSpracheOKClick();
    EXPECT_TRUE(e.NewLanguagePending);
    EXPECT_FALSE(e.bGoTo->isHidden());
    EXPECT_EQ(e.Texts->headerData(TTextGridModel::EditColumn, Qt::Horizontal).toString(), "Polski");
    e.bSichernClick();

    EXPECT_FALSE(e.NewLanguagePending);
    EXPECT_EQ(GetLanguageCount(), count + 1);
    // Languages count from 0, so the old count is the index of the new one.
    EXPECT_EQ(ParamTable[P_TX].working, count);
    EXPECT_EQ(ReadWholeFile(home.file("korvant.lng")), lngBefore);
    const QStringList lines = Lng2Lines();
    const int header = int(lines.indexOf(QStringLiteral("[Polski]")));
    ASSERT_GE(header, 0);
    const auto& rows = e.Texts->Rows();
    ASSERT_LT(header + int(rows.size()), int(lines.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const QString reference = TheTexts().table[rows[r].section][rows[r].id][1];
        // The new language is copied from reference language 1; a text that is empty there is
        // written as No Text.
        const QString expected = reference.isEmpty() ? QStringLiteral("No Text") : reference;
        ASSERT_EQ(lines[header + 1 + int(r)], Lng16TextLine(rows[r].section, rows[r].id, expected)) << r;
    }
    // The loader reads the new language back.
    LoadLanguageFiles();
    EXPECT_EQ(GetLanguageCount(), count + 1);
    EXPECT_EQ(TheTexts().languageNames[count], "Polski");
    EXPECT_EQ(TheTexts().table[6][142][count], TheTexts().table[6][142][1]);
}

TEST_F(TextEditFormTest, EmptyOrCancelledNameChangesNothing)
{
    TFTextEdit e;
    const QString before = Cell(e, RowOf(e, 6, 142), TTextGridModel::EditColumn);
    e.bNeueSpracheClick();
    e.vNeueSprache->setText(QStringLiteral("Polski"));
    e.bSpracheAbbruchClick();
    e.bNeueSpracheClick();
    EXPECT_TRUE(e.vNeueSprache->text().isEmpty()) << "the entry starts empty";
    e.bSpracheOKClick();
    EXPECT_FALSE(e.NewLanguagePending);
    e.bNeueSpracheClick();
    // In the file this name would stand as [Pol]ski], and the first closing bracket would end the
    // header at Pol.
    e.vNeueSprache->setText(QStringLiteral("Pol]ski"));
    boxes.asked.clear();
    e.bSpracheOKClick();
    EXPECT_FALSE(e.NewLanguagePending) << "a name the header would cut is refused";
    EXPECT_EQ(boxes.asked.size(), 1u);
    e.bNeueSpracheClick();
    e.vNeueSprache->setText(FromCodePage(TheTexts().languageNames[0]));
    e.bSpracheOKClick();
    EXPECT_FALSE(e.NewLanguagePending) << "a name that is taken is refused";
    EXPECT_EQ(boxes.asked.size(), 2u);
    EXPECT_EQ(Cell(e, RowOf(e, 6, 142), TTextGridModel::EditColumn), before);
}

TEST_F(TextEditFormTest, SavedEditReachesTheFileOfItsLanguage)
{
    TFTextEdit e;
    ASSERT_TRUE(e.Texts->setData(EditCell(e, 6, 142), QStringLiteral("Eingestellt")));
    e.bSichernClick();
    EXPECT_EQ(TheTexts().table[6][142][0], QStringLiteral("Eingestellt"));
    const QStringList lines8 = FromCodePage(ReadWholeFile(home.file("korvant.lng"))).split(QStringLiteral("\r\n"));
    // The 8-bit file pads section and id with blanks, to 7 and 9 characters. In the UTF-16 file
    // the quote follows the id directly, so the next check looks for that form.
    EXPECT_TRUE(lines8.contains(QStringLiteral("6      142      \"Eingestellt\"")));
    EXPECT_FALSE(Lng2Lines().contains(QStringLiteral("6      142\"Eingestellt\"")));
    // Loading again replaces the table in memory, so the text now comes from the file.
    LoadLanguageFiles();
    EXPECT_EQ(TheTexts().table[6][142][0], QStringLiteral("Eingestellt"));
}

TEST_F(TextEditFormTest, GoToSelectsTheRowOrLeavesTheSelection)
{
    TFTextEdit e;
    const int start = RowOf(e, 1, 0);
    ASSERT_TRUE(e.GoToText(1, 0));
    struct Case {
        int section, id;
        bool found;
        int expectSection, expectId;  // -1: the selection stays where it was
    };
    const int lastOfSection3 = e.Texts->Rows()[size_t(RowOf(e, 4, 0) - 1)].id;
    // The last case asks for an id one past the end of section 3: the search goes on into section
    // 4 and takes the same id there. If section 3 ended at 50, 3/51 would select 4/51. It counts
    // as found only if section 4 has that id. 0/0 has no row and leaves the selection alone.
    const Case cases[] = {
        {3, 5, true, 3, 5},
        {0, 0, false, -1, -1},
        {4, 0, true, 4, 0},
        {3, lastOfSection3 + 1, RowOf(e, 4, lastOfSection3 + 1) >= 0, 4, lastOfSection3 + 1},
    };
    // Follows the selection from case to case, so that a failed search is compared with the row
    // chosen just before it.
    int previous = start;
    for (const Case& c : cases) {
        EXPECT_EQ(e.GoToText(c.section, c.id), c.found) << c.section << "/" << c.id;
        const int row = e.SelectedRow();
        if (c.expectSection < 0) {
            EXPECT_EQ(row, previous) << c.section << "/" << c.id;
        } else if (c.found) {
            EXPECT_EQ(Cell(e, row, TTextGridModel::IndexColumn), QString::number(c.expectSection));
            EXPECT_EQ(Cell(e, row, TTextGridModel::SubIndexColumn), QString::number(c.expectId));
        }
        previous = row;
    }
    // Through the buttons: the new-language button waits while the entry is open.
    e.bGoToClick();
    EXPECT_FALSE(e.bNeueSprache->isEnabled());
    EXPECT_FALSE(e.vSearchIndex->isHidden());
    e.vSearchIndex->setValue(3);
    e.vSearchSubIndex->setValue(5);
    e.bGoToOKClick();
    EXPECT_TRUE(e.bNeueSprache->isEnabled());
    EXPECT_TRUE(e.vSearchIndex->isHidden());
    EXPECT_EQ(e.GoToSection, 3);
    EXPECT_EQ(e.GoToId, 5);
    EXPECT_EQ(e.SelectedRow(), RowOf(e, 3, 5));
    EXPECT_EQ(e.TextGrid->currentIndex().row(), RowOf(e, 3, 5));
}

TEST_F(TextEditFormTest, TextThatWouldNotReadBackIsRefusedAndTheCellKeepsItsText)
{
    const int english = 1;
    ASSERT_TRUE(IsUtf16Language(english));
    ASSERT_FALSE(IsUtf16Language(0));
    struct Case {
        int language;
        QString text;
        bool taken;
    };
    // What counts is whether the file of that language could give the text back. A line break
    // would split the entry in two; language 0 takes quotes but not the Polish letters, the UTF-16
    // language the other way round. For language 0, 150 characters pass and 200 don't, so the
    // limit lies between.
    const Case cases[] = {
        {0, QString(200, u'x'), false},
        {0, QString(150, u'x'), true},
        {0, QStringLiteral("zwei\nZeilen"), false},
        {0, QString::fromUtf8("Zażółć"), false},
        {0, QStringLiteral("mit \"Zitat\""), true},
        {english, QStringLiteral("with \"quote\""), false},
        {english, QString::fromUtf8("Zażółć"), true},
    };
    for (const Case& c : cases) {
        // Set before the form is built, so each case edits its own language. A new form also
        // starts from the table's text and not from the last case's edit.
        ParamTable[P_TX].working = c.language;
        TFTextEdit e;
        const QModelIndex cell = EditCell(e, 6, 142);
        const QString before = cell.data().toString();
        boxes.asked.clear();
        EXPECT_EQ(e.Texts->setData(cell, c.text), c.taken) << c.text.left(20).toStdString();
        EXPECT_EQ(cell.data().toString(), c.taken ? c.text : before);
        EXPECT_EQ(boxes.asked.size(), c.taken ? 0u : 1u) << "a refusal says why";
    }
}

TEST_F(TextEditFormTest, SaveStopsAtACopiedTextTheFileWouldNotGiveBack)
{
    const QByteArray lng2 = ReadWholeFile(home.file("korvant.lng2"));
    const int count = GetLanguageCount();
    // Written straight into the table to serve as the copy source: the quotes would be refused in
    // the UTF-16 file that the new language goes to.
    TheTexts().table[6][142][0] = QStringLiteral("mit \"Zitat\"");  // fine in the 8-bit file
    TFTextEdit e;
    // Reference 0 has to be chosen before the name is confirmed, because the new column is copied
    // from the reference language.
    e.cbReferenzSprache->setCurrentIndex(0);
    e.bNeueSpracheClick();
    e.vNeueSprache->setText(QStringLiteral("Polski"));
    e.bSpracheOKClick();
    boxes.asked.clear();
    e.bSichernClick();
    EXPECT_EQ(boxes.asked.size(), 1u) << "says why";
    // The refused save points at the offending row and keeps the language pending, so the text can
    // be corrected and saved again; neither the language count nor the file has changed.
    EXPECT_EQ(e.SelectedRow(), RowOf(e, 6, 142));
    EXPECT_TRUE(e.NewLanguagePending);
    EXPECT_EQ(GetLanguageCount(), count);
    EXPECT_EQ(ReadWholeFile(home.file("korvant.lng2")), lng2);

    ASSERT_TRUE(e.Texts->setData(EditCell(e, 6, 142), QStringLiteral("z cytatem")));
    e.bSichernClick();
    EXPECT_EQ(GetLanguageCount(), count + 1);
    EXPECT_TRUE(Lng2Lines().contains(QStringLiteral("6      142\"z cytatem\"")));
}

TEST_F(TextEditFormTest, AnotherReferenceLanguageKeepsTheEdits)
{
    TFTextEdit e;
    const QModelIndex cell = EditCell(e, 6, 142);
    ASSERT_TRUE(e.Texts->setData(cell, QStringLiteral("geändert")));
    // Switching the reference changes its own column and header; the unsaved text in the edit
    // column stays.
    e.cbReferenzSprache->setCurrentIndex(0);
    EXPECT_EQ(e.ReferenceLanguage, 0);
    EXPECT_EQ(cell.data().toString(), QStringLiteral("geändert"));
    EXPECT_EQ(e.Texts->index(cell.row(), TTextGridModel::ReferenceColumn).data().toString(), TheTexts().table[6][142][0]);
    EXPECT_EQ(e.Texts->headerData(TTextGridModel::ReferenceColumn, Qt::Horizontal).toString(),
              FromCodePage(TheTexts().languageNames[0]));
}

TEST_F(TextEditFormTest, NewLanguageButtonIsOfferedBelow25Languages)
{
    // Fills up to one below the limit of 25. The name takes the current count, so no two added
    // names are alike, and a negative result means that the language wasn't added.
    while (GetLanguageCount() < 24)
        ASSERT_GE(AddUtf16Language(QStringLiteral("Sprache%1").arg(GetLanguageCount())), 0);
    TFTextEdit e;
    EXPECT_FALSE(e.bNeueSprache->isHidden());
    e.bNeueSpracheClick();
    e.vNeueSprache->setText(QStringLiteral("Letzte"));
    e.bSpracheOKClick();
    e.bSichernClick();
    EXPECT_EQ(GetLanguageCount(), 25);
    EXPECT_TRUE(e.bNeueSprache->isHidden());
    // A form opened later must hide the button too, not just the one that added the last language.
    TFTextEdit again;
    EXPECT_TRUE(again.bNeueSprache->isHidden());
}

TEST_F(TextEditFormTest, OpenedByItsFunctionAndClosedWithOkItSavesNothing)
{
    const QByteArray lng = ReadWholeFile(home.file("korvant.lng"));
    const QString before = TheTexts().table[6][142][0];
    bool seen = false;
    // Queued first because ShowLanguageTextEditor blocks until the form is closed; the callback
    // then runs inside it.
    QTimer::singleShot(0, [&] {
        auto* e = dynamic_cast<TFTextEdit*>(QApplication::activeModalWidget());
        if (!e)
            return;
        seen = e->isVisible() && e->windowTitle() == GetText(TEXT_PARAMETERS, 378);
        const auto& rows = e->Texts->Rows();
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].section == 6 && rows[r].id == 142)
                e->Texts->setData(e->Texts->index(int(r), TTextGridModel::EditColumn), QStringLiteral("verworfen"));
        // Closes without the save handler, so verworfen must reach neither the table nor the file.
        e->bOK->click();
    });
    ShowLanguageTextEditor(nullptr);
    EXPECT_TRUE(seen);
    EXPECT_EQ(TheTexts().table[6][142][0], before);
    EXPECT_EQ(ReadWholeFile(home.file("korvant.lng")), lng);
}

TEST_F(TextEditFormTest, FilesLandInTheHomeFolderWhateverTheCurrentFolder)
{
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // A file written under a relative path would now land in this empty folder, where the check
    // below would find it.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    {
        TFTextEdit e;
        ASSERT_TRUE(e.Texts->setData(EditCell(e, 6, 142), QStringLiteral("Anderswo")));
        e.bSichernClick();
    }
    // Restored after the form is gone and before the temporary folder is removed.
    QDir::setCurrent(before);
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(FromCodePage(ReadWholeFile(home.file("korvant.lng"))).contains("6      142      \"Anderswo\""));
}

} // namespace
