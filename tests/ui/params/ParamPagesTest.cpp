// The parameter dialog's page numbers, F1 help and closing.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <array>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "PagesDlg.h"
#include "TestHome.h"
#include "components/KeyGrabber.h"
#include "FakeViews.h"
#include "core/MachineState.h"
#include "core/MachineSettings.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/Startup.h"
#include <QLineEdit>
#include <cstring>
#include "core/ProtocolLog.h"
#include "files/SettingsLock.h"
#include "files/FileLines.h"
#include "files/ParamFiles.h"
#include "core/Texts.h"
#include "ui/dialogs/FormTexts.h"
#include "core/MachineMessages.h"

namespace {

// The temporary home serves as the program directory, so each test decides which help files exist.
// Opening a file is replaced by a hook that only notes the path in `opened`.
class ParamPagesTest : public HomeTest {
public:
    void SetUp() override
    {
        ResetParamTable();
        TheMachineSettings().Reset();
        oldHelp = TheStartup().helpDir;
        oldProgram = TheStartup().programDir;
        // The slash is needed because the paths here are made by plain concatenation, the help
        // directory's own path included.
        TheStartup().programDir = home.path() + '/';
        TheStartup().helpDir = TheStartup().programDir + "pdf/";
        // QFile creates a file but no directories, so the help directory must exist before Touch
        // writes into it.
        QDir().mkpath(TheStartup().helpDir);
        TestViews().on.ShellOpen = [this](const QString& path) {
            opened << path;
            return true;
        };
        TheParamDialog().mainWindow = {};
        dialog = std::make_unique<TPagesDlg>();
    }
    void TearDown() override
    {
        // The dialog goes first, then the hooks that capture this fixture, and only then the
        // directories and tables.
        dialog.reset();
        TheParamDialog().mainWindow = {};
        TestViews().on.ShellOpen = nullptr;
        TheStartup().helpDir = oldHelp;
        TheStartup().programDir = oldProgram;
        TheMachineSettings().Reset();
        ResetParamTable();
    }
    // Makes an empty file; only its existence matters to the search for help.
    void Touch(const QString& relative)
    {
        QFile f(TheStartup().programDir + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The inner sheet is looked up only when a page control is named, so a page without one passes
    // null for both.
    void ShowPage(const char* top, const char* pageControl, const char* page)
    {
        dialog->ParamFenster->setCurrentWidget(dialog->Control(top));
        if (pageControl)
            dialog->Find<QTabWidget>(pageControl)->setCurrentWidget(dialog->Control(page));
    }
    void PressF1(QWidget* w) { QTest::keyClick(w, Qt::Key_F1); }

    QString oldHelp, oldProgram;
    QStringList opened;
    std::unique_ptr<TPagesDlg> dialog;
};

// Help is searched from the narrowest topic outwards: the focused box, its sheet, the general
// file, then the manual. Each pass opens the first file found and removes it, so the next press
// falls one step further back.
TEST_F(ParamPagesTest, F1OnTheAccessoriesPageWalksFromTheFocusedBoxToTheManual)
{
    dialog->show();
    ShowPage("TSMaschine", "PCMaschine", "TSMaschineFunktionen");
    QWidget* plate = dialog->Control("cbAbtastPlatte");
    dialog->activateWindow();
    // Qt reports a focus widget only for an active window, so the focus is set after the window
    // has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    plate->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), plate);
    Touch("pdf/10201e.pdf");
    Touch("pdf/10095.pdf");
    Touch("pdf/40000.pdf");
    const QString expected[] = {"pdf/10201e.pdf", "pdf/10095.pdf", "pdf/40000.pdf", "Korvant.pdf"};
    for (const QString& file : expected) {
        // Cleared so that the count below covers this one press.
        opened.clear();
        PressF1(plate);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], TheStartup().programDir + file);
        QFile::remove(TheStartup().programDir + file);
    }
}

// The general file 40000 exists but is passed over for this page, and the manual opens instead.
// Once 40004 is there, the same key opens that.
TEST_F(ParamPagesTest, F1OnAPageWithoutPageControlFallsToTheManualDirectly)
{
    dialog->show();
    ShowPage("TSKoord", nullptr, nullptr);
    Touch("pdf/40000.pdf");
    PressF1(dialog.get());
    EXPECT_EQ(opened, QStringList{TheStartup().programDir + "Korvant.pdf"});
    Touch("pdf/40004.pdf");
    opened.clear();
    PressF1(dialog.get());
    EXPECT_EQ(opened, QStringList{TheStartup().programDir + "pdf/40004.pdf"});
}

// With no help file present, F1 opens nothing and puts up box 17 instead. Once 10096 exists the
// same key opens it, and no handler or box is needed.
TEST_F(ParamPagesTest, F1InTheKeyGrabberAsksWhenNoHelpExistsAndOtherKeysPassOn)
{
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};
    dialog->show();
    ShowPage("TSMaschine", "PCMaschine", "TSMaschineFunktionen");
    PressF1(dialog->KeyGrabber1);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 17);

    int seen = 0;
    // Set only after the first F1, so `seen` counts just the A key, which must reach the handler
    // and raise no further box.
    dialog->KeyGrabber1->OnKeyDown = [&](QObject*, unsigned short&, Qt::KeyboardModifiers) { ++seen; };
    QTest::keyClick(dialog->KeyGrabber1, Qt::Key_A);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(boxes.asked.size(), 1u);

    Touch("pdf/10096.pdf");
    PressF1(dialog->KeyGrabber1);
    EXPECT_EQ(opened, QStringList{TheStartup().programDir + "pdf/10096.pdf"});
}

// The number is kept outside the dialog, in TheParamDialog(), and has to follow each change of
// sheet.
TEST_F(ParamPagesTest, ShowingAPageStoresItsNumber)
{
    dialog->show();
    const std::pair<const char*, int> cases[] = {
        {"TSMaschinenAnzeige", 33}, {"TSAbtastPlatte", 37}, {"TSMaschineMeldungen", 29}, {"TSMaschineFunktionen", 22}};
    for (auto [page, number] : cases) {
        ShowPage("TSMaschine", "PCMaschine", page);
        EXPECT_EQ(TheParamDialog().page, number) << page;
    }
    // Another top sheet with its own page control: the number stored is that of the inner sheet.
    ShowPage("TSTechnologie", "PCTechnologie", "TSTechnologieTangential");
    EXPECT_EQ(TheParamDialog().page, 14);
}

// Choosing an inner machine sheet by its tab leaves every later sheet within
// reach: on the strip, or behind an arrow that scrolls to it.
TEST_F(ParamPagesTest, AfterChoosingAMachineSheetTheLaterSheetsStayWithinReach)
{
    // This fixture loads no texts, so the test brings its own. The language is chosen before
    // FormCreate and FormShow, since the captions decide how wide the tabs are and so which of
    // them fit on the strip.
    ShippedTexts texts;
    SetLanguageIndex(1);
    dialog->FormCreate();
    dialog->FormShow();
    dialog->show();
    // Tab positions and the visibility of the arrows mean something only after the window has been
    // laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto* pages = dialog->Find<QTabWidget>("PCMaschine");
    QTabBar* bar = pages->tabBar();
    for (const char* sheet : {"TSMaschineAchseX", "TSMaschineAchseY", "TSMaschineMasseDimension"}) {
        SCOPED_TRACE(sheet);
        // Each pass starts from the first sheet, so the result does not depend on where the last
        // one left the strip.
        pages->setCurrentIndex(0);
        QApplication::processEvents();
        const int index = pages->indexOf(dialog->Control(sheet));
        // Scroll until its tab is on the strip, then click it.
        auto* right = bar->findChildren<QToolButton*>().size() == 2 ? bar->findChildren<QToolButton*>()[1] : nullptr;
        // Scrolls one click at a time until the whole tab lies within the strip. The limit of 30
        // ends the loop if the arrow is missing or disabled, and the check after it then stops the
        // test.
        for (int i = 0; i < 30 && !bar->rect().contains(bar->tabRect(index)); ++i)
            if (right && right->isEnabled())
                right->click();
        ASSERT_TRUE(bar->rect().contains(bar->tabRect(index)));
        // A real click on the tab, not setCurrentIndex, because the scrolling that follows a click
        // is what is being tested.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QApplication::processEvents();
        ASSERT_EQ(pages->currentIndex(), index);
        // Every sheet after it is on the strip or behind an arrow that works.
        const QList<QToolButton*> arrows = bar->findChildren<QToolButton*>();
        // The bar's two tool buttons are its scroll arrows, left first and right second. An arrow
        // counts only if it is both visible and enabled.
        const bool rightArrow = arrows.size() == 2 && arrows[1]->isVisible() && arrows[1]->isEnabled();
        for (int i = index + 1; i < bar->count(); ++i) {
            // A hidden sheet cannot be reached by design and is left out of the check.
            if (!bar->isTabVisible(i))
                continue;
            const bool onStrip = bar->rect().contains(bar->tabRect(i));
            EXPECT_TRUE(onStrip || rightArrow) << qPrintable(bar->tabText(i));
        }
        // The strip starts at its first sheet or can be scrolled back to it.
        int firstShown = 0;
        // The first sheets may be hidden, so the strip's start is measured at the first one shown.
        while (firstShown < bar->count() && !bar->isTabVisible(firstShown))
            ++firstShown;
        const bool leftArrow = arrows.size() == 2 && arrows[0]->isVisible() && arrows[0]->isEnabled();
        EXPECT_TRUE(bar->tabRect(firstShown).left() <= 0 || leftArrow) << bar->tabRect(firstShown).left();
        // The sheets keep their order.
        QStringList order;
        // Object names are compared, as the captions change with the language.
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i))
                order << pages->widget(i)->objectName();
        EXPECT_LT(order.indexOf("TSMaschinenAnzeige"), order.indexOf("TSMaschineAchseX"));
        EXPECT_LT(order.indexOf("TSMaschineAchseX"), order.indexOf("TSMaschineUeberwachung"));
    }
}

// The first close reloads the job and uses up the flag, so the second does not reload. The
// graphics timer is switched on at both, which makes 1 reload and 2 timer calls.
TEST_F(ParamPagesTest, AChosenStyleReloadsTheJobAtTheNextCloseOnly)
{
    int reloads = 0, timerOn = 0;
    TheParamDialog().mainWindow.reloadCurrentJob = [&] { ++reloads; };
    // Adds 1 for on and 0 for off, so only calls that enable the timer are counted.
    TheParamDialog().mainWindow.setGraphicsTimerEnabled = [&](bool on) { timerOn += on; };
    dialog->StyleChangeReload = true;
    dialog->FormClose();
    dialog->FormClose();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(timerOn, 2);
}

} // namespace

namespace {

// The form scaling and the application's style are global and outlive the dialog, so both are put
// back after every test.
class DisplaySettingsTest : public HomeTest {
public:
    void SetUp() override
    {
        ResetParamTable();
        TheMachineSettings().Reset();
        const FormScaling& scaling = TheFormScaling();
        // The order matters: TearDown gives the six numbers back by their index in this array.
        kept = {scaling.designWidth, scaling.designHeight, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight};
        dialog = std::make_unique<TPagesDlg>();
    }
    void TearDown() override
    {
        dialog.reset();
        FormScaling& scaling = TheFormScaling();
        scaling.designWidth = kept[0];
        scaling.designHeight = kept[1];
        scaling.toWidth = kept[2];
        scaling.toHeight = kept[3];
        scaling.fromWidth = kept[4];
        scaling.fromHeight = kept[5];
        TheMachineSettings().Reset();
        ResetParamTable();
        // The style tests change the palette of the whole application, so style 0 is applied again
        // for the tests that follow.
        TPagesDlg::ApplyVisualStyle(0);
    }
    // The operator's choice of an entry.
    void Choose(const char* combo, int index)
    {
        // setCurrentIndex does not emit activated, so the signal that stands for the operator's
        // choice is sent explicitly.
        auto* c = dialog->Find<QComboBox>(combo);
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    std::array<int32_t, 6> kept{};
    std::unique_ptr<TPagesDlg> dialog;
};

// Entry 4 doubles the size, so the dialog may be at most half as high as the screen. On a screen
// of 1080 a height of 540 grows to 1080 and fits, while 541 grows to 1082 and is refused. A
// refusal puts value, working copy and combo back to 0.
TEST_F(DisplaySettingsTest, AWindowSizeWhoseDialogFitsIsCommittedAndATallerOneReverted)
{
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // An odd height would have no exact half, and the limit could not be hit to the pixel.
    ASSERT_EQ(screenHeight % 2, 0);
    // Design and target size start equal, so the dialog is at scale 1 and entry 4 really means
    // twice its present height.
    TheFormScaling().designWidth = TheFormScaling().toWidth = 400;
    TheFormScaling().designHeight = TheFormScaling().toHeight = 300;
    struct Case {
        int dialogHeight;
        bool fits;
    };
    for (const Case& c : {Case{screenHeight / 2, true}, Case{screenHeight / 2 + 1, false}}) {
        SCOPED_TRACE(c.dialogHeight);
        ScriptedOperatorSeam boxes;
        ScopedOperatorSeam seam{&boxes};
        // The first case commits 4, so the start value is set again for the second.
        ParamTable[P_SCREEN].value = ParamTable[P_SCREEN].working = 0;
        // A minimum height would keep resize from reaching the wanted value; the check below makes
        // sure that it was reached.
        dialog->setMinimumHeight(0);
        dialog->resize(dialog->width(), c.dialogHeight);
        ASSERT_EQ(dialog->height(), c.dialogHeight);
        Choose("CBWindowSize", 4);  // twice the design size
        ASSERT_EQ(boxes.asked.size(), 1u);
        // Box 28 follows an accepted size and box 29 a refused one.
        EXPECT_EQ(boxes.asked[0].number, c.fits ? 28 : 29);
        EXPECT_EQ(ParamTable[P_SCREEN].value, c.fits ? 4 : 0);
        EXPECT_EQ(ParamTable[P_SCREEN].working, c.fits ? 4 : 0);
        EXPECT_EQ(dialog->Find<QComboBox>("CBWindowSize")->currentIndex(), c.fits ? 4 : 0);
        EXPECT_EQ(TheFormScaling().toHeight, 300) << "the target size is given back";
    }
}

TEST_F(DisplaySettingsTest, AChosenStyleIsCommittedAppliedAndMarksTheReload)
{
    // Both 17 and -1 lie outside the style list, whose indexes run from 0 to 16, and fall back to
    // "Windows".
    const std::pair<int, const char*> cases[] = {{10, "TabletDark"}, {17, "Windows"}, {-1, "Windows"}, {3, "Aqua Graphite"}};
    for (auto [index, name] : cases)
        EXPECT_EQ(TPagesDlg::VisualStyleName(index), QString::fromLatin1(name)) << index;

    ParamTable[P_WINST].value = ParamTable[P_WINST].working = 0;
    Choose("CBStyles", 10);
    EXPECT_EQ(ParamTable[P_WINST].value, 10);
    EXPECT_EQ(qApp->property("korvantStyleName").toString(), QStringLiteral("TabletDark"));
    EXPECT_TRUE(dialog->StyleChangeReload);
    // The palette must differ from the style's standard one, which shows that the colours were
    // applied and not just the name stored.
    EXPECT_NE(QApplication::palette().color(QPalette::Window), QApplication::style()->standardPalette().color(QPalette::Window));
}

// The main window's part of a style change: glyphs, the position window's
// colours and the menu through one hook; the position window made anew only
// where the operator keeps one, with the fourth axis' letter when there is one.
TEST_F(DisplaySettingsTest, AStyleChangeRestylesTheMainWindowAndRemakesAKeptPositionWindow)
{
    struct Case {
        bool keepPositionWindow, fourthAxis;
        int x4prog;
        int shown;     // openings of the position window
        int letter;    // the fourth axis' letter passed, -1 none
    };
    // With the fourth axis present, X4PROG 3 passes the letter 'A' and 9 passes 0. Without the
    // axis no letter is sent, and without the kept window neither an opening nor a letter, so -1
    // remains.
    const Case cases[] = {
        {true, true, 3, 1, 'A'},
        {true, true, 9, 1, 0},
        {true, false, 3, 1, -1},
        {false, true, 3, 0, -1},
    };
    const bool keptAxis = TheMachineState().has4thAxis;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keepPositionWindow << c.fourthAxis << c.x4prog);
        std::vector<int> restyled;
        int shown = 0, letter = -1;
        TheParamDialog().mainWindow.restyleMainWindow = [&](int style) { restyled.push_back(style); };
        // An opening adds 1 and a closing 100, so an unexpected closing cannot be mistaken for one
        // of the expected counts 0 and 1.
        TheParamDialog().mainWindow.showPositionWindow = [&](bool on) { shown += on ? 1 : 100; };
        // Other items sent to the position window are ignored; only item 4 carries the letter.
        TestViews().on.PosInfoUpdate = [&](int item, int32_t value) {
            if (item == 4)
                letter = value;
        };
        TheMachineState().has4thAxis = c.fourthAxis;
        ParamTable[P_X4PROG].value = c.x4prog;
        // The choice to keep the window is set in the dialog's own check box, where the style
        // change has to find it.
        dialog->CheckBox("PosAnzeige", c.keepPositionWindow);
        Choose("CBStyles", 7);
        EXPECT_EQ(restyled, std::vector<int>{7});
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(letter, c.letter);
    }
    TheMachineState().has4thAxis = keptAxis;
    // The hooks refer to variables of the loop body that no longer exist, so they are removed
    // before anything else can call them.
    TestViews().on.PosInfoUpdate = nullptr;
    TheParamDialog().mainWindow = {};
}

// An activation with index -1 must leave the working copies as they are, ask nothing and not mark
// a reload.
TEST_F(DisplaySettingsTest, CombosWithoutSelectionChangeNothing)
{
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};
    ParamTable[P_WINST].value = ParamTable[P_WINST].working = 2;
    ParamTable[P_SCREEN].value = ParamTable[P_SCREEN].working = 1;
    for (const char* combo : {"CBStyles", "CBWindowSize"})
        Choose(combo, -1);
    EXPECT_EQ(ParamTable[P_WINST].working, 2);
    EXPECT_EQ(ParamTable[P_SCREEN].working, 1);
    EXPECT_TRUE(boxes.asked.empty());
    EXPECT_FALSE(dialog->StyleChangeReload);
}

} // namespace

namespace {

// The service button asks for a word through the operator seam. The fixture answers that request
// with a chosen entry, counts the requests and holds the clock still, so that the time since the
// last accepted word is exact.
class ServiceButtonTest : public HomeTest {
public:
    void SetUp() override
    {
        ResetParamTable();
        TheMachineSettings().Reset();
        TheSettingsLock().acceptTick = 0;
        // The clock stands at ten minutes in milliseconds, which leaves room to place an accepted
        // word a few minutes in the past.
        TheProtocolLog().msClock = 10 * 60000;
        ProtocolStart(home.file("KORVANT.PRO"), QStringLiteral("test"));
        ASSERT_TRUE(SetLockWord(0, QStringLiteral("test-service-entry")));
        dialog = std::make_unique<TPagesDlg>();
    }
    void TearDown() override
    {
        dialog.reset();
        ProtocolStart(QString(), QString());
        TheSettingsLock().acceptTick = 0;
        TheMachineSettings().Reset();
        ResetParamTable();
    }
    // The next password box gets `word` and OK.
    void Type(const QString& word)
    {
        // The word is captured by value because the handler stays installed after Type returns. It
        // counts every request and answers each with OK, but fills in the entry only when the box
        // is a password panel.
        boxes.onAsk = [this, word](OperatorRequest& r) {
            ++asks;
            if (auto* panel = dynamic_cast<TPasswortpanel*>(r.box))
                panel->SetEntry(word);
            return OPERATOR_OK;
        };
    }
    // Asks isHidden and not isVisible, since these tests never show the dialog and isVisible would
    // be false for its children in any case.
    bool ServiceShown() const { return !dialog->Control("P2SpielX")->isHidden() && !dialog->Control("Label272")->isHidden(); }

    ScriptedOperatorSeam boxes;
    // Declared after `boxes` and so destroyed before it; the seam never points at an object that
    // is gone.
    ScopedOperatorSeam seam{&boxes};
    int asks = 0;
    std::unique_ptr<TPagesDlg> dialog;
};

// The wrong word leaves the controls hidden and the right one shows them. A third click asks
// again, as PWDA is 0, but does not hide them.
TEST_F(ServiceButtonTest, TheServiceControlsShowOnlyAfterTheServiceWord)
{
    ParamTable[P_PWDA].value = 0;
    auto* button = dialog->Find<QAbstractButton>("StSysBnt");
    EXPECT_FALSE(ServiceShown());
    Type(QStringLiteral("wrong-entry"));
    button->click();
    EXPECT_FALSE(ServiceShown());
    Type(QStringLiteral("test-service-entry"));
    button->click();
    EXPECT_TRUE(ServiceShown());
    button->click();
    EXPECT_EQ(asks, 3) << "PWDA 0 asks at every click";
    EXPECT_TRUE(ServiceShown()) << "once shown they stay";
    ProtocolStart(QString(), QString());
    const QByteArray log = ReadWholeFile(home.file("KORVANT.PRO"));
    // Neither word may appear in the protocol, whether it was accepted or not.
    EXPECT_FALSE(log.contains("wrong-entry"));
    EXPECT_FALSE(log.contains("test-service-entry"));
}

// PWDA is a span in minutes. The last word was accepted at 360000 with the clock at 600000, so 4
// of the 5 minutes have passed and the controls open without a request.
TEST_F(ServiceButtonTest, ARecentAcceptedWordOpensWithoutAskingWithinPwda)
{
    ParamTable[P_PWDA].value = 5;
    TheSettingsLock().acceptTick = TheProtocolLog().msClock - 4 * 60000;
    // Installed only to count: a request would raise `asks`, and this entry would not be accepted.
    Type(QStringLiteral("never-asked"));
    dialog->Find<QAbstractButton>("StSysBnt")->click();
    EXPECT_EQ(asks, 0);
    EXPECT_TRUE(ServiceShown());
}

} // namespace

namespace {

// The dialog's file chooser is replaced by one that returns `chosen`, where an empty string means
// that the operator cancelled. The original is kept for the one test that needs the actual file
// dialog.
class FileChoiceTest : public HomeTest {
public:
    void SetUp() override
    {
        ResetParamTable();
        TheMachineSettings().Reset();
        oldEditor = TheParamFiles().externalEditorPath;
        // The picture paths live in a global table, so they are emptied both before and after each
        // test.
        for (int k = 0; k < 10; ++k)
            std::memset(TheMachineMessageBoxes().machineMessages[k].picture, 0, sizeof(TheMachineMessageBoxes().machineMessages[k].picture));
        dialog = std::make_unique<TPagesDlg>();
        realChooser = dialog->ChooseFile;
        // Reads `chosen` when it is called, so a test can change the answer between two clicks.
        dialog->ChooseFile = [this](const QString&, const QString&, const QString&) { return chosen; };
    }
    void TearDown() override
    {
        dialog.reset();
        TheParamFiles().externalEditorPath = oldEditor;
        for (int k = 0; k < 10; ++k)
            std::memset(TheMachineMessageBoxes().machineMessages[k].picture, 0, sizeof(TheMachineMessageBoxes().machineMessages[k].picture));
        TheMachineSettings().Reset();
        ResetParamTable();
    }
    // Makes a small file in the temporary home. The execute permission is added only on request,
    // as the choice of an editor depends on it.
    QString Make(const QString& name, bool executable)
    {
        const QString path = home.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};
    QString chosen, oldEditor;
    std::function<QString(const QString&, const QString&, const QString&)> realChooser;
    std::unique_ptr<TPagesDlg> dialog;
};

// The operator's file dialog itself: it offers the message picture kinds.
TEST_F(FileChoiceTest, ThePictureDialogOffersThePictureKinds)
{
    dialog->ChooseFile = realChooser;
    QStringList filters;
    QTimer poll;
    // The click below does not return while the modal file dialog is open, so the timer, which
    // runs in that dialog's event loop, reads the filters and then closes it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filters = files->nameFilters();
            files->reject();
        }
    });
    poll.start(10);
    dialog->Find<QAbstractButton>("Button37")->click();
    poll.stop();
    ASSERT_EQ(filters.size(), 1);
    const QString& filter = filters[0];
    // Takes the part between the brackets: "Pictures (*.bmp *.ico)" becomes "*.bmp" and "*.ico".
    // Sorting then makes the check independent of their order.
    QStringList patterns = filter.mid(filter.indexOf('(') + 1).chopped(1).split(' ', Qt::SkipEmptyParts);
    patterns.sort();
    EXPECT_EQ(patterns, QStringList({"*.bmp", "*.emf", "*.ico", "*.jpeg", "*.jpg", "*.wmf"})) << filter.toStdString();
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[2].picture[0], 0) << "cancelled: nothing stored";
}

// Button37 belongs to the third message, index 2, and must leave the others alone. Refusing an
// overlong path and cancelling both keep the stored one, but only the refusal puts up a box.
TEST_F(FileChoiceTest, APicturePathIsStoredForItsMessageAndATooLongOneRefused)
{
    chosen = Make("Bild3.png", false);
    dialog->Find<QAbstractButton>("Button37")->click();
    EXPECT_EQ(QString::fromLocal8Bit(TheMachineMessageBoxes().machineMessages[2].picture), chosen);
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[0].picture[0], 0);
    const QString kept = chosen;
    // A path of 500 characters, the slash included.
    chosen = "/" + QString(499, 'a');
    const size_t asked = boxes.asked.size();
    dialog->Find<QAbstractButton>("Button37")->click();
    EXPECT_EQ(QString::fromLocal8Bit(TheMachineMessageBoxes().machineMessages[2].picture), kept);
    EXPECT_EQ(boxes.asked.size(), asked + 1);
    chosen.clear();  // cancelled
    dialog->Find<QAbstractButton>("Button37")->click();
    EXPECT_EQ(QString::fromLocal8Bit(TheMachineMessageBoxes().machineMessages[2].picture), kept);
}

// The picture takes hold when it is chosen: Cancel does not take it back,
// and the next save of the parameter files writes it.
TEST_F(FileChoiceTest, APictureChosenThenCancelledIsWrittenByTheNextSave)
{
    dialog->FillParamDialog();
    // The space and the umlaut test that the path reaches the file unchanged in the local 8-bit
    // encoding.
    chosen = Make("Tür 3.png", false);
    dialog->Find<QAbstractButton>("Button37")->click();
    dialog->Find<QPushButton>("BitBtn2")->click();  // Cancel
    SaveParameterFiles();
    const QList<QByteArray> lines = ReadWholeFile(ProgramFilePath(QStringLiteral("KVI"))).split('\n');
    // The key counts messages from 1, so index 2 is written as MBILD3.
    EXPECT_TRUE(lines.contains("MBILD3=" + chosen.toLocal8Bit())) << chosen.toStdString();
}

// Here a cancelled choice empties the stored path, unlike the pictures, where it changes nothing.
TEST_F(FileChoiceTest, TheEditorIsKeptAsChosenWhenExecutableAndCancellingRemovesIt)
{
    auto* button = dialog->Find<QAbstractButton>("Button49");
    chosen = Make("MyEditor", true);
    button->click();
    EXPECT_EQ(TheParamFiles().externalEditorPath, chosen);
    EXPECT_EQ(dialog->Find<QLineEdit>("ExtEdit")->text(), chosen);
    const QString kept = chosen;
    // The name ends in .exe but the file has no execute permission, so it is the permission that
    // decides and not the name.
    chosen = Make("notes.exe", false);
    button->click();
    EXPECT_EQ(TheParamFiles().externalEditorPath, kept) << "a file that is not executable is refused";
    chosen.clear();
    button->click();
    EXPECT_TRUE(TheParamFiles().externalEditorPath.isEmpty());
}

} // namespace
