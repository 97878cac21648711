// Where the parameter dialog puts its controls and what it calls them, as an
// operator meets it: every field on its sheet, captioned in the language of
// the interface with its unit beside it, and no field named by its object
// name; then a round trip through the menu items, OK and a restart.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <optional>

#include "ParamDialogFixture.h"
#include "components/VarEdit.h"
#include "core/MachineState.h"
#include "core/Texts.h"
#include "link/CommandQueue.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/params/PagesDlg.h"

namespace {

class ParamDialogPlacement : public ParamDialogWindowTest {};

// From the tool table, the speed fields and the zero-point Parts, and the
// captions the operators missed: sheet, caption tag and text in both
// languages, and the unit label in mm + mm/s.
struct Placement {
    const char* control;
    const char* sheet;
    int tag;  // 0: the caption has no text of its own in the tables
    const char* german;
    const char* english;
    const char* unit;  // null: none
    const char* unitText;
};
const Placement kPlacements[] = {
    {"wbez1", "TSWerkzeugAktivierung", 40009, "Bezeichnung", "Name", nullptr, nullptr},
    {"wfarb1", "TSWerkzeugAktivierung", 40010, "Farbe", "Colour", nullptr, nullptr},
    {"wakt1", "TSWerkzeugAktivierung", 40011, "aktiv", "active", nullptr, nullptr},
    {"wdreh1", "TSWerkzeugAktivierung", 40092, "Drehzahl", "Spindle speed", nullptr, nullptr},
    {"weges1", "TSWerkzeugGeschwindigkeiten", 40013, "V-Einstechen", "Plunge speed", nullptr, nullptr},
    {"wvges1", "TSWerkzeugGeschwindigkeiten", 40014, "V-Vorschub", "Feed speed", nullptr, nullptr},
    {"waus1", "TSWerkzeugGeschwindigkeiten", 40015, "V-Ausziehen", "Lift-out speed", nullptr, nullptr},
    {"wbd1", "TSWerkzeugGeschwindigkeiten", 40016, "Bremsdiff.", "Brake diff.", nullptr, nullptr},
    {"wtief1", "TSWerkzeugMasse", 40012, "Tiefe des ersten Schnitts", "Depth of the first cut", nullptr, nullptr},
    {"wied1", "TSWerkzeugMasse", 40100, "Anzahl zusätzlicher Schnitte", "Number of further cuts", nullptr, nullptr},
    {"zust1", "TSWerkzeugMasse", 40101, "Tiefe der zusätzlichen Schnitte", "Depth of the further cuts", nullptr, nullptr},
    {"wlen1", "TSWerkzeugLaengenKorrektur", 40177, "Z-Länge", "Z length", nullptr, nullptr},
    {"cb30Werkzeuge", "TSMaschineFunktionen", 30068, "30 Werkzeuge", "30 tools", nullptr, nullptr},
    {"gmaxx", "TSMaschineAchseX", 40036, "max.Geschwindigkeit", "Maximum speed", "lMaxGeschwindigkeitAchseXUnit", "mm/s"},
    {"gmaxy", "TSMaschineAchseY", 40036, "max.Geschwindigkeit", "Maximum speed", "lMaxGeschwindigkeitAchseYUnit", "mm/s"},
    {"gmaxz", "TSMaschineAchseZ", 40036, "max.Geschwindigkeit", "Maximum speed", "lMaxGeschwindigkeitAchseZUnit", "mm/s"},
    {"gssx", "TSMaschineAchseX", 40037, "max.Start/Stopp-Geschw.", "Maximum start/stop speed", "lMaxStartStopGesAchseXUnit", "mm/s"},
    {"geilz", "TSMaschineAchseZ", 40017, "Eilgeschwindigkeit", "Rapid speed", "lEilGeschwindigkeitUnitAchseZ", "mm/s"},
    {"man1z", "TSMaschineManuellFahren", 40018, "manuell Fahren, schnell", "Manual jog, fast", "lManuellFahrenSchnellUnit", "mm/s"},
    {"man2z", "TSMaschineManuellFahren", 40019, "manuell Fahren, langsam", "Manual jog, slow", "lManuellFahrenLangsamUnit", "mm/s"},
    {"ref1z", "TSMaschineReferenzfahrt", 40020, "Referenzfahrt, Suchen", "Homing, search", "lReferenzFahrtSuchenUnit", "mm/s"},
    {"ref2z", "TSMaschineReferenzfahrt", 40021, "Referenzfahrt, Freifahren", "Homing, release", "lReferenzFreifahrenUnit", "mm/s"},
    {"vAbtastSpeedX", "TSAbtastPlatte", 40436, "Geschwindigkeit", "Speed", "lAbtastGeshcwindigkeitUnit", "mm/s"},
    {"cbUseMultipleZeroPoints", "TSMaschineMasseDimension", 40425, "Mehrere Nullpunkte", "Several zero points", nullptr, nullptr},
    {"cbDontSaveMultipleZeroPointsToProfil", "TSMaschineMasseDimension", 40426,
     "Mehrere Nullpunkte nicht in Profile sichern", "Do not store the zero points in profiles", nullptr, nullptr},
    {"cbDefiniereGrenzen", "TSAktKoordinaten", 40377, "Werkstückgröße definieren", "Define the workpiece size", nullptr, nullptr},
    {"abcheck", "TSAktKoordinaten", 40239, "Werkstückbereich überwachen", "Monitor the workpiece area", nullptr, nullptr},
    {"minz", "TSAktKoordinaten", -1, "von", "from", "lKoordWerkstueckBereichVonUnit", "mm"},
    {"maxz", "TSAktKoordinaten", -1, "bis", "to", "lKoordWerkstueckBereichBisUnit", "mm"},
    {"nullz", "TSAktKoordinaten", 40026, "Nullpunkt", "Zero point", "lKoordNullpunktUnit", "mm"},
    {"skaly", "TSAktKoordinaten", 40028, "Skalierung", "Scaling", nullptr, nullptr},
    {"tlift", "TSAktKoordinaten", 40091, "Sicherheitsabstand", "Safety distance", "lKoordSicherheitsAbstandUnit", "mm"},
    {"nullpunkt", "TSAktKoordinaten", 40061, "Nullpunkt in Datei", "Zero point in file", nullptr, nullptr},
    {"vNull1X", "TSDefinition", 0, "Nullpunkt 1 (G54)", "Zero point 1 (G54)", nullptr, nullptr},
    {"vNull6Z", "TSDefinition", 0, "Nullpunkt 6 (G59)", "Zero point 6 (G59)", "lUnitG59", "mm"},
    {"einheit", "TSFormat", -1, "Maßeinheit", "Unit system", nullptr, nullptr},
    {"masseinheit", "TSFormat", -1, "Auflösung der Datei", "Resolution of the file", nullptr, nullptr},
    {"texte", "TSMaschinenAnzeige", 40043, "Sprache", "Language", nullptr, nullptr},
    {"rbHPGL", "TSFormat", 0, "HP-GL", "HP-GL", nullptr, nullptr},
    {"RadioButton2", "TSFormat", -1, "Bohrdaten 1", "Drill data 1", nullptr, nullptr},
    {"GBFarbAus", "TSSonstigeAnzeige", 40327, "keine", "none", nullptr, nullptr},
    {"x4man1", "TSMaschineManuellFahren", 40018, "manuell Fahren, schnell", "Manual jog, fast", "lManuellFahrenSchnellAchse4Unit", "mm/s"},
    {"x4ref2", "TSMaschineReferenzfahrt", 40021, "Referenzfahrt, Freifahren", "Homing, release", "lReferenzFreifahrenAchse4Unit", "mm/s"},
    {"spielz", "TSMaschineAchseZ", 40275, "Umkehrspiel (Schritte)", "Backlash (steps)", nullptr, nullptr},
    {"vKantenReduktion", "TSTechnologie3DDruck", -1, "Kantenreduktion", "Edge reduction", "Label96", "%"},
    {"cbTechnologieLaser", "TSTechnologieLaser", -1, "Technologie verwenden", "Use this technology", nullptr, nullptr},
    {"wdreh10", "TSWerkzeugAktivierung", 40092, "Drehzahl", "Spindle speed", nullptr, nullptr},
};

TEST_F(ParamDialogPlacement, EachFieldSitsOnItsSheetCaptionedInTheLanguageWithItsUnit)
{
    ParamTable[P_EINH].value = 0;
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        CreateDialog(language);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            for (const Placement& p : kPlacements) {
                SCOPED_TRACE(p.control);
                QWidget* control = Named(p.control);
                ASSERT_NE(control, nullptr);
                EXPECT_TRUE(Named(p.sheet)->isAncestorOf(control)) << "on " << p.sheet;
                const BindingRow& row = BindingTable()[TheForms().PagesDlg->BindingRowOf(control)];
                EXPECT_STREQ(row.sheet, p.sheet);
                if (p.tag >= 0)
                    EXPECT_EQ(row.tag, p.tag);
                else
                    EXPECT_NE(row.tag, 0) << "a caption text of its own";
                QWidget* caption = CaptionOf(control);
                ASSERT_NE(caption, nullptr);
                EXPECT_EQ(TextOf(caption), QString::fromUtf8(language == 0 ? p.german : p.english));
                EXPECT_TRUE(Named(p.sheet)->isAncestorOf(caption) || caption == control);
                if (p.unit) {
                    EXPECT_STREQ(row.unit, p.unit);
                    EXPECT_EQ(TextOf(Named(p.unit)), QString::fromUtf8(p.unitText));
                    EXPECT_EQ(Named(p.unit)->parentWidget(), control->parentWidget()) << "beside its field";
                }
            }
        });
        DropDialog();
    }
}

// No bound control is captioned by its object name, or not at all, in either
// language; and no sheet caption asks a question.
TEST_F(ParamDialogPlacement, NoFieldIsCaptionedByItsNameAndNoTabAsks)
{
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        CreateDialog(language);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            for (const BindingRow& row : BindingTable()) {
                QWidget* caption = CaptionOf(Named(row.name));
                ASSERT_NE(caption, nullptr) << row.name;
                const QString text = TextOf(caption).trimmed();
                EXPECT_FALSE(text.isEmpty()) << row.name << " captioned by " << caption->objectName().toStdString();
                EXPECT_NE(text, QString::fromLatin1(row.name));
                EXPECT_FALSE(text.contains(QLatin1String("No Text"))) << row.name;
            }
            TPagesDlg* dialog = TheForms().PagesDlg;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->isVisibleTo(dialog) && dialog->BindingRowOf(dialog->Control(label->text().toLatin1().constData())) >= 0)
                    ADD_FAILURE() << "a label reads the name " << label->text().toStdString();
            for (const char* tabs : {"ParamFenster", "PCKoordinaten", "PCWerkzeuge", "PCSonstige", "PCTechnologie", "PCMaschine"}) {
                auto* pages = TheForms().PagesDlg->Find<QTabWidget>(tabs);
                for (int i = 0; i < pages->count(); ++i)
                    EXPECT_FALSE(pages->tabText(i).contains('?')) << pages->tabText(i).toStdString();
            }
            auto* machine = TheForms().PagesDlg->Find<QTabWidget>("PCMaschine");
            EXPECT_EQ(machine->tabText(machine->indexOf(Named("TSMaschineReferenzfahrt"))),
                      language == 0 ? QStringLiteral("Referenzfahrt") : QStringLiteral("Homing"));
        });
        DropDialog();
    }
}

// What a default set-up must change is on a sheet a default set-up shows:
// the work area, the scales, the unit system and the maximum speeds; the six
// work offsets have the sheet that several zero points show.
TEST_F(ParamDialogPlacement, ADefaultSetUpReachesTheWorkAreaScalesUnitsAndSpeeds)
{
    ParamTable[P_USEMULTIPLE0].value = 0;
    CreateDialog(1);
    WhileOpen(&TKorvant::Koordinaten1Click, [&] {
        for (const char* name : {"minx", "maxz", "skalx", "nullx", "cbDefiniereGrenzen"}) {
            ShowSheetsOf(Named(name));
            EXPECT_TRUE(Named(name)->isVisible()) << name;
        }
        auto* coordinates = TheForms().PagesDlg->Find<QTabWidget>("PCKoordinaten");
        EXPECT_FALSE(coordinates->isTabVisible(coordinates->indexOf(Named("TSDefinition"))));
    });
    WhileOpen(&TKorvant::ParameterFormatClick, [&] {
        ShowSheetsOf(Named("einheit"));
        EXPECT_TRUE(Named("einheit")->isVisible());
    });
    WhileOpen(&TKorvant::Maschine1Click, [&] {
        for (const char* name : {"gmaxx", "gmaxy", "gmaxz", "cbUseMultipleZeroPoints"}) {
            ShowSheetsOf(Named(name));
            EXPECT_TRUE(Named(name)->isVisible()) << name;
        }
    });
}

// The compact panel of the built-in engine's controller family: its hidden
// service controls take their captions with them, and its tools group holds
// the tool rows.
TEST_F(ParamDialogPlacement, TheCompactPanelShowsNoCaptionOfAHiddenControlAndNoEmptyGroup)
{
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        CreateDialog(language, 4);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            QWidget* panel = Named("ParamFenster2");
            ASSERT_TRUE(panel->isVisible());
            for (const char* hidden : {"P2SpielX", "P2CBInvertZ", "Label268", "Label269", "Label270", "Label272"})
                EXPECT_FALSE(Named(hidden)->isVisible()) << hidden;
            for (QLabel* label : panel->findChildren<QLabel*>()) {
                if (!label->isVisible())
                    continue;
                EXPECT_FALSE(label->text().trimmed().isEmpty()) << label->objectName().toStdString();
                EXPECT_EQ(TheForms().PagesDlg->Control(label->text().toLatin1().constData()), nullptr)
                    << "a control's name: " << label->text().toStdString();
            }
            auto* tools = TheForms().PagesDlg->Find<QGroupBox>("GroupBox40");
            EXPECT_TRUE(tools->isVisible());
            EXPECT_EQ(tools->title(), GetText(4, 1));
            for (const char* row : {"P2W1ET", "P2W2ET", "P2W1EG", "P2W1VG", "P2Dreh2"}) {
                EXPECT_TRUE(tools->isAncestorOf(Named(row))) << row;
                EXPECT_TRUE(Named(row)->isVisible()) << row;
            }
        });
        DropDialog();
    }
}

// Every sheet opens from its menu item; an axis's maximum speed, a tool's
// depth and plunge speed typed and a technology ticked there, OK, the program ended with its question to
// save answered yes and started again on the same home: the values are there,
// in the table and in the new program's dialog.
TEST_F(ParamDialogPlacement, ValuesTypedOnTheSheetsAreKeptAcrossARestart)
{
    struct MenuCase {
        void (TKorvant::*command)();
        const char* top;
    };
    const MenuCase menus[] = {
        {&TKorvant::Koordinaten1Click, "TSKoord"},    {&TKorvant::Werkzeuge1Click, "TSWerk"},
        {&TKorvant::Sonstige1Click, "TSSonst"},       {&TKorvant::Technologie1Click, "TSTechnologie"},
        {&TKorvant::Maschine1Click, "TSMaschine"},    {&TKorvant::ParameterFormatClick, "TSFormat"},
        {&TKorvant::Schnittstelle1Click, "TSMaschine"},
    };
    ParamTable[P_EINH].value = 0;
    ParamTable[P_CLOSECONFIRM].value = 0;
    ParamTable[P_CLOSEANDSAVE].value = 0;
    CreateDialog(0);
    for (const MenuCase& m : menus)
        WhileOpen(m.command, [&] { EXPECT_EQ(TheForms().PagesDlg->ParamFenster->currentWidget(), Named(m.top)) << m.top; });

    auto pressOk = [] { ClickOn("BitBtn1"); };
    WhileOpen(&TKorvant::Maschine1Click, [&] {
        ClickOn("CBMLaser");
        TypeInto("gmaxx", QStringLiteral("35"));
        pressOk();
    });
    WhileOpen(&TKorvant::Werkzeuge1Click, [&] {
        TypeInto("wtief1", QStringLiteral("3,5"));
        TypeInto("weges1", QStringLiteral("8,5"));
        pressOk();
    });
    WhileOpen(&TKorvant::Technologie1Click, [&] {
        ClickOn("cbTechnologieLaser");
        pressOk();
    });
    // A maximum speed is taken with a thousandth of a millimetre a second
    // added before it is truncated: 35 mm/s are stored as 35.001.
    ASSERT_NEAR(ParamTable[P_GMX].value, 35000, 1);
    ASSERT_EQ(ParamTable[P_WT1].value, 3500);
    ASSERT_EQ(ParamTable[P_WE1].value, 8500);
    ASSERT_EQ(ParamTable[P_MCL].value, 1);
    ASSERT_EQ(ParamTable[P_UL].value, 1);

    // The end: the question whether to save the changed parameters, yes.
    EndProgram();
    // A fresh program on the same home.
    StartAgain([] { ASSERT_NE(ParamTable[P_WT1].value, 3500); });
    EXPECT_NEAR(ParamTable[P_GMX].value, 35000, 1);
    EXPECT_EQ(ParamTable[P_WE1].value, 8500);
    EXPECT_EQ(ParamTable[P_WT1].value, 3500);
    EXPECT_EQ(ParamTable[P_MCL].value, 1);
    EXPECT_EQ(ParamTable[P_UL].value, 1);
    // And the dialog of the new program shows them.
    CreateDialog(1);
    WhileOpen(&TKorvant::Werkzeuge1Click, [&] {
        EXPECT_EQ(static_cast<QLineEdit*>(Named("wtief1"))->text().remove('_').remove('+'), "3.50");
        EXPECT_EQ(static_cast<QLineEdit*>(Named("weges1"))->text().remove('_').remove('+'), "8.50");
        EXPECT_TRUE(TheForms().PagesDlg->Find<QCheckBox>("CBMLaser")->isChecked());
        EXPECT_TRUE(TheForms().PagesDlg->Find<QCheckBox>("cbTechnologieLaser")->isChecked());
    });
}

// Tab walks a sheet's fields in the order they stand: along a tool's row and
// on to the next tool, along a line of X, Y and Z and on to the next line.
TEST_F(ParamDialogPlacement, TabFollowsTheLinesOfASheet)
{
    struct TabCase {
        void (TKorvant::*command)();
        const char* first;
        QStringList next;
    };
    const TabCase cases[] = {
        {&TKorvant::Werkzeuge1Click, "wbez1", {"wfarb1", "wakt1", "wdreh1", "wbez2", "wfarb2"}},
        {&TKorvant::Koordinaten1Click, "minx", {"miny", "minz", "maxx", "maxy", "maxz", "nullx"}},
    };
    CreateDialog(0);
    for (const TabCase& c : cases)
        WhileOpen(c.command, [&] {
            ClickOn(c.first);
            QStringList visited;
            for (int i = 0; i < c.next.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited << QApplication::focusWidget()->objectName();
            }
            EXPECT_EQ(visited, c.next);
        });
}

} // namespace
