// What the manual panel and the main window's tool bar say to an operator in
// each language a fresh home offers: the panel's captions, menu items and
// hints come from the language files, its jog and edge-finder buttons show
// arrows, and every tool-bar command shows a picture of its own.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "core/Home.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/manual/ManuellPanel.h"

namespace {

// One expected text: `control` is looked up by name first among the panel's menu items and then
// among its controls, and the language index picks which of the two strings must match.
struct PanelText {
    const char* control;  // a control, or a menu item (an action)
    // Only read for controls. A name that resolves to a menu item is compared by its caption
    // whatever this says.
    bool hint;            // its hint rather than its caption
    const char* german;
    const char* english;
};

// A control may have two rows, as SpeichernButton does, one for the caption and one for the hint.
// Captions are read from buttons and labels only, so a combo box such as RasterBox can be listed
// by its hint alone.
const PanelText kPanelTexts[] = {
    {"KuehlerSignal", false, "Kühlung", "Coolant"},
    {"SpeichernButton", false, "Speichern", "Store"},
    {"AnfahrenButton", false, "Anfahren", "Move to"},
    {"cbEndlosReset", false, "Nach jedem Schritt endlos", "Continuous after each step"},
    {"cbUseMessgeraet", false, "Messgerät aktivieren", "Use the measuring device"},
    {"RasterBox", true, "Rasterweite festlegen", "Set the step width"},
    {"SpeichernButton", true, "Position als Nullpunkt oder Parkposition speichern",
     "Store the position as a zero point or park position"},
    {"AnfahrenButton", true, "Nullpunkt oder Parkposition anfahren", "Move to a zero point or the park position"},
    {"Nullpunkt1", false, "Nullpunkt XYZ", "Zero point XYZ"},
    {"NullpunktY2", false, "Nullpunkt Y", "Zero point Y"},
    {"Parkposition1", false, "Parkposition", "Park position"},
    {"MaxZTiefe", false, "Maximale Z-Tiefe", "Maximum Z depth"},
    {"SBTiefeZ", false, "Oberflächentaster: Z-Tiefe", "Surface probe: Z depth"},
    {"Nullpunkt42", false, "Nullpunkt 4. Achse", "Zero point 4th axis"},
    {"RadioButton1", false, "langsam", "slow"},
    {"RadioButton3", false, "schnell", "fast"},
    {"RadioButton6", false, "Relativ", "Relative"},
    {"lNeuePosition", false, "Neue Position", "New position"},
    {"lGezSpindle", false, "Spindeldrehzahl", "Spindle speed"},
    {"lKantenTitel", false, "Kantentaster", "Edge finder"},
    {"lTastDia", false, "Tasterdurchmesser", "Probe diameter"},
    {"KantenBtnCenter", true, "Kreismittelpunkt antasten", "Probe the circle centre"},
    {"lAbtastPlatteTitel", false, "Abtastplatte", "Touch plate"},
    {"cbMitWinkel", false, "Mit Winkel messen", "Measure the angle too"},
    {"HandradBtn", true, "Handrad", "Handwheel"},
};

// The parameter is the language index, 0 for German and 1 for English, and each test runs once per
// index.
class PanelAndToolbarTexts : public MainWindowTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(EnsureKorvantHome(nullptr, nullptr));
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        // Chosen only after the main window is open, so a test that reads the window's captions
        // has to load and apply the texts itself.
        SetLanguageIndex(GetParam());
    }
    void TearDown() override
    {
        // Back to German, so that the English run does not leave its index to the tests that
        // follow.
        SetLanguageIndex(0);
        MainWindowTest::TearDown();
    }
};

TEST_P(PanelAndToolbarTexts, ManualPanelSpeaksTheLanguageAndShowsArrows)
{
    // Built after SetUp has chosen the language, and destroyed with the test body, before TearDown
    // resets the index.
    TManuellPanel panel(form);
    panel.show();
    for (const PanelText& t : kPanelTexts) {
        SCOPED_TRACE(t.control);
        const QString name = QString::fromLatin1(t.control);
        QString text;
        if (QAction* item = panel.MenuItem(name))
            text = item->text();
        else if (QWidget* w = panel.Control(name)) {
            // The hint is asked for first because a button has both a hint and a caption.
            if (t.hint)
                text = w->toolTip();
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            else if (auto* l = qobject_cast<QLabel*>(w))
                text = l->text();
        } else {
            // Not fatal: the remaining rows are still checked, and the empty text fails the
            // comparison below as well.
            ADD_FAILURE() << "no such control";
        }
        // Compared as UTF-8: for KuehlerSignal, index 0 expects "Kühlung" and index 1 "Coolant".
        EXPECT_EQ(text.toStdString(), GetParam() == 0 ? t.german : t.english);
    }
    // Every jog and edge-finder button is a picture.
    for (const char* name : {"BtnXPlusFast", "BtnXMYMSlow", "BtnYPlusSlow", "BtnZMinusFast", "BtnZPlusSlow",
                             "Btn4MinusSlow", "Btn4PlusFast", "KantenBtnUp", "KantenBtnLeft", "KantenBtnCenter"}) {
        auto* b = qobject_cast<QPushButton*>(panel.Control(QString::fromLatin1(name)));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->icon().isNull()) << name;
    }
}

TEST_P(PanelAndToolbarTexts, EveryToolBarCommandShowsAPictureAndACaptionOfTheLanguage)
{
    LoadTexte(form);
    ApplyLanguageTexts(form);
    for (QToolButton* b : form->ToolBar1->findChildren<QToolButton*>()) {
        // Buttons without a name or with Qt's own "qt_" prefix, such as the tool bar's extension
        // button, are not commands.
        if (b->objectName().isEmpty() || b->objectName().startsWith(QLatin1String("qt_")))
            continue;
        SCOPED_TRACE(b->objectName().toStdString());
        // Drawn for the program, not a tile with the caption's initial.
        const QString glyph = b->property("glyph").toString();
        // A button without the property gives an empty glyph and the path ":/main/.png", so it
        // fails here even if it has an icon.
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/main/") + glyph + QStringLiteral(".png"))) << glyph.toStdString();
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_FALSE(b->text().trimmed().isEmpty());
    }
    const bool german = GetParam() == 0;
    // The loop only proves that captions are not empty; these two exact captions prove the
    // language.
    EXPECT_EQ(form->ExitBtn->text(), german ? QStringLiteral("Beenden") : QStringLiteral("Exit"));
    EXPECT_EQ(form->FileOpenBtn->text(), german ? QStringLiteral("Öffnen") : QStringLiteral("Open"));
}

// The suffix names any index other than 0 English, so a third language needs its own name here, as
// gtest rejects duplicates, and its own column in the table.
INSTANTIATE_TEST_SUITE_P(Languages, PanelAndToolbarTexts, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? std::string("German") : std::string("English"); });

} // namespace
