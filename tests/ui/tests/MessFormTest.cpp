// The digitizing window: its fields in the display unit, how it is left, and
// its file and transform buttons on the digitized grid.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>

#include "CoreFixture.h"
#include "components/VarEdit.h"
#include "core/Startup.h"
#include "sequences/digitizing/MesGrid.h"
#include "sequences/digitizing/MessenZustand.h"
#include "ui/tests/MessForm.h"

namespace {

// Works the digitizing window against the global grid with its file dialogs replaced by canned
// answers. Values go in through SetField, the edits or a loaded file and are read back through
// Field, the labels and the saved text. The grid outlives each form, so the fixture empties it
// before and after every test. Answer must be called before a file button is clicked, and message
// boxes are read back from boxes.asked.
class MessFormTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ResetMessen();
        TheMessGrid() = MessGrid();
    }
    void TearDown() override
    {
        TheMessGrid() = MessGrid();
        CoreTest::TearDown();
    }
    // The dialogs answer with `path`, and remember what they offered.
    void Answer(TMessForm& form, const QString& path)
    {
        // `p` comes in as the path the window proposes and goes out as the chosen one; true stands
        // for a confirmed dialog. The proposal is kept before it is overwritten. A later call to
        // Answer replaces both dialogs.
        form.Dialogs.open = [this, path](QWidget*, QString& p) {
            offered = p;
            p = path;
            return true;
        };
        form.Dialogs.save = [this, path](QWidget*, QString& p, const QString&) {
            offered = p;
            p = path;
            return true;
        };
    }
    QString offered;
};

TEST_F(MessFormTest, FieldsShowMillimetresOrInchesAndReadBackMicrometres)
{
    // Lengths are stored in micrometres: 25400 shows as 25.40 mm or, with unit 2, as 1.0000 inch.
    // Unit 1 changes the speed to a per-minute figure, so 2000 becomes 2 * 60 = 120.00.
    const struct {
        int einh;
        MessField field;
        int32_t value;
        const char* shown;
    } cases[] = {
        {0, MESS_FIELD_X_MAX, 25000, "+25.00"},
        {0, MESS_FIELD_X_MIN, -1500, "-1.50"},
        {2, MESS_FIELD_X_MAX, 25400, "+1.0000"},
        {0, MESS_FIELD_SPEED, 2000, "+2.00"},
        {1, MESS_FIELD_SPEED, 2000, "+120.00"},
    };
    for (const auto& c : cases) {
        ParamTable[P_EINH].value = c.einh;
        TMessForm form;
        form.SetField(c.field, c.value);
        // Indexed by the MessField value, so the order here has to follow that enum.
        TVarEdit* edits[] = {form.minx, form.miny, form.maxx, form.maxy, form.diffx, form.diffy,
                             form.hochz, form.startz, form.vmess};
        // The edit fills unused places with underscores, which are stripped before comparing.
        EXPECT_EQ(edits[c.field]->text().remove(QLatin1Char('_')).trimmed(), QLatin1String(c.shown)) << c.shown;
        EXPECT_EQ(form.Field(c.field), c.value) << c.shown;
    }
}

TEST_F(MessFormTest, LeftOnlyThroughEndeWhichEscapeStandsFor)
{
    TMessForm form;
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    form.show();
    // A disabled Ende is how the window knows that a run is going on. Escape would normally close
    // a QDialog, so the window must hold it back.
    form.EnableButtons(MESS_BTN_END, false);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible()) << "a run is going on";
    form.EnableButtons(MESS_BTN_END, true);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

// F1 opens the window's help page wherever the focus is: a field, a button,
// a check box of the program options or the window itself.
TEST_F(MessFormTest, F1InAnyControlOpensTheWindowsHelpPage)
{
    QTemporaryDir help;
    TheStartup().helpDir = help.path() + '/';
    QFile page(TheStartup().helpDir + QString::number(TMessForm::kFormTag) + ".pdf");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    QStringList opened;
    TestViews().on.ShellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    TMessForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (QWidget* w : {static_cast<QWidget*>(form.minx), static_cast<QWidget*>(form.vmess),
                       static_cast<QWidget*>(form.StartBtn), static_cast<QWidget*>(form.cbkreuz),
                       static_cast<QWidget*>(&form)}) {
        w->setFocus();
        // Counted per control, since a key that a child handles and also passes on to its parent
        // would open the page twice.
        const qsizetype before = opened.size();
        QTest::keyClick(w, Qt::Key_F1);
        EXPECT_EQ(opened.size() - before, 1) << w->objectName().toStdString() << " opens the page once";
    }
    EXPECT_EQ(opened, QStringList(5, page.fileName()));
    form.hide();
}

TEST_F(MessFormTest, LoadSaveAndTransformWorkOnTheGrid)
{
    const QString mes = home.file("grid.MES");
    // The header gives 3 columns, 2 rows, X from 0 to 20000, Y from 0 to 10000, both steps and the
    // start height 5000; 3 * 2 = 6 points follow.
    WriteWholeFile(mes, "3 2 0 20000 0 10000 10000 10000 5000\r\nX:0 Y:0 Z:1\r\nX:0 Y:0 Z:2\r\nX:0 Y:0 Z:3\r\n"
                        "X:0 Y:0 Z:4\r\nX:0 Y:0 Z:5\r\nX:0 Y:0 Z:6\r\n");
    TMessForm form;
    SetMessView(&form);
    form.hochz->SetInitialWert(2.0);
    // Switched off first, so that finding them enabled later proves that loading did it.
    form.EnableButtons(MESS_BTN_SAVE | MESS_BTN_EXPORT | MESS_BTN_TRANSFORMS, false);
    Answer(form, mes);
    form.LadBtn->click();
    EXPECT_TRUE(TheMessGrid().Complete());
    EXPECT_EQ(form.Field(MESS_FIELD_X_MAX), 20000);
    EXPECT_EQ(form.Field(MESS_FIELD_Z_INIT), 5000);
    // The file has no retract height, so loading must leave the 2.0 mm typed above.
    EXPECT_EQ(form.Field(MESS_FIELD_Z_REL), 2000) << "the retract keeps what was typed";
    EXPECT_EQ(form.Label11->text(), "6 / 6");
    EXPECT_TRUE(form.SpeichBtn1->isEnabled() && form.SpeichBtn2->isEnabled() && form.mduprebtn->isEnabled());

    form.mduprebtn->click();
    // The copy shares the edge column with the original: 3 + 3 - 1 = 5 columns, so 4 steps of
    // 10000 and 5 * 2 = 10 points.
    EXPECT_EQ(form.Field(MESS_FIELD_X_MAX), 40000);
    EXPECT_EQ(form.Label11->text(), "10 / 10");

    const QString saved = home.file("out/wide.MES");
    QDir().mkpath(home.file("out"));
    Answer(form, saved);
    form.SpeichBtn1->click();
    EXPECT_TRUE(ReadWholeFile(saved).startsWith("5 2 0 40000 0 10000 10000 10000 5000\r\n"));
    // The next dialog starts in the folder of the last saved file, not the loaded one.
    Answer(form, home.file("out/wide.CNC"));
    form.SpeichBtn2->click();
    EXPECT_EQ(offered, home.file("out/NONAME.CNC"));
    EXPECT_TRUE(ReadWholeFile(home.file("out/wide.CNC")).startsWith("%noname\r\n"));

    // A bad file is refused: the grid stays and the operator is told.
    const QString bad = home.file("bad.MES");
    // The seventh number, a step, is 0 and no points follow the header.
    WriteWholeFile(bad, "2 2 0 10000 0 10000 0 10000 5000\n");
    Answer(form, bad);
    form.LadBtn->click();
    EXPECT_EQ(TheMessGrid().columns, 5);
    ASSERT_FALSE(boxes.asked.empty());
    EXPECT_EQ(boxes.asked.back().number, 107);
    // The form lives on this test's stack, so the global view pointer must be cleared before it
    // goes.
    SetMessView(nullptr);
}

TEST_F(MessFormTest, AnUnwritableFileIsReportedAndNotRemembered)
{
    TMessForm form;
    TheMessGrid() = MessGrid();
    // Fills the grid without the window, so that there is something to save and no folder has been
    // remembered by a load.
    ASSERT_EQ(ParseMesFile("2 2 0 10000 0 10000 10000 10000 5000\nX:0 Y:0 Z:1\nX:0 Y:0 Z:2\nX:0 Y:0 Z:3\nX:0 Y:0 Z:4\n",
                           TheMessGrid()),
              MES_READ_OK);
    Answer(form, QStringLiteral("/nonexistent/korvant/x.MES"));
    form.SpeichBtn1->click();
    ASSERT_FALSE(boxes.asked.empty());
    EXPECT_EQ(boxes.asked.back().number, 41);
    QString last;
    // A missing entry and an empty one both count as nothing remembered.
    EXPECT_FALSE(RegistryRead(REG_LAST_MESS_DIR, nullptr, nullptr, &last) && !last.isEmpty());
}

} // namespace
