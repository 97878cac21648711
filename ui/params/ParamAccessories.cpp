// The accessory boxes of the machine page and the smaller switches that show,
// hide, enable or couple other controls of the dialog.
//
// The accessory handler runs on the operator's toggle of a box (mouse or
// keyboard) and on nothing else: it is bound to `clicked`, which Qt emits for
// a user toggle and never for setChecked. Boxes that the handler itself or
// the visibility rules change from code therefore never run it, and a release
// that did not toggle a box (a right click) does not refill the box's page.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QTabWidget>

#include "NamedControls.h"
#include "PagesDlg.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/ControllerFlags.h"
#include "core/MachineMessages.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/UnitConvert.h"
#include "link/MachineFacts.h"

namespace {

// The eighteen accessory boxes of the machine page.
constexpr const char* kAccessoryBoxes[] = {
    "CBM4Achse",       "CBMDoppelkopf", "CBMMakro",       "CBMMeldung",    "CBM3D",
    "CBMDigitalisieren", "CBMDosieren", "CBMLaser",       "CBMPlasma",     "CBMRundgravur",
    "CBMSchleifen",    "CBMTangential", "CBMLaenge",      "CBMTaster",     "cb30Werkzeuge",
    "cbAbtastPlatte",  "cbAutomatischerWechsler", "cbAutomatischerWechslerMitAchse4",
};

// The fourth-axis controls that show with the axis.
constexpr const char* kFourthAxisControls[] = {
    "x4man1", "x4man2", "lReferenzAchsBezeichnungAchse4", "x4refricht", "refpos4", "x4offset", "x4ref1", "x4ref2",
    "x4refreihe", "gbKoordinatenAchse4", "lReferenzfahrtEnde", "lReferenfahrtPositionUnit", "lOffsetAchse4Unit",
    "lReferenzFahrtSuchenAchse4Unit", "lReferenzFreifahrenAchse4Unit", "lReferenzfahrtAchse4",
    "lManuellBezeichnungAchse4", "lManuellFahrenSchnellAchse4Unit", "lManuellFahrenLangsamAchse4Unit",
    "gbMultipleNull4Achse4",
};

// The technologies that need the fourth axis, with their pages.
constexpr std::pair<const char*, const char*> kFourthAxisTechnologies[] = {
    {"CBMTangential", "TSTechnologieTangential"},
    {"CBMRundgravur", "TSTechnologieRundachse"},
    {"CBM3D", "TSTechnologie3DDruck"},
};

// The row controls of the machine-messages page, row 1 first.
struct MessageRowControls {
    // The label that heads the row; it is greyed together with the row's other controls when the
    // slot has no input.
    const char* label;
    const char* button;
};
// Entry k belongs to message slot k and to the controls numbered k + 1. The label numbers jump
// from 227 to 273 and the button numbers from 26 to 28 and 37, so these names have to be listed
// and cannot be worked out from k.
constexpr MessageRowControls kMessageRows[10] = {
    {"Label221", "Button26"}, {"Label222", "Button28"}, {"Label223", "Button37"}, {"Label224", "Button38"},
    {"Label225", "Button39"}, {"Label226", "Button40"}, {"Label227", "Button41"}, {"Label273", "Button42"},
    {"Label274", "Button43"}, {"Label275", "Button44"},
};

// The torch-height choice by ZHKENA; any other value means none.
constexpr const char* kTorchHeightButtons[] = {"RBZHKKeine",  "RBZHKTast",     "RBZHKEing",
                                               "RBZHKAnalog", "RBZHKBrannow", "RBZHKBrannowPro"};

// The committed value, which stays as it was until the OK commits the record.
int32_t Current(int index) { return ParamTable[index].value; }
// The working copy that the dialog's controls write; it differs from the committed value while an
// edit waits for the OK.
int32_t Working(int index) { return ParamTable[index].working; }

// A null sender matches no name, so a handler built from these tests does nothing for it in its
// named branches.
bool Is(const QObject* sender, const char* name) { return sender && sender->objectName() == QLatin1String(name); }

} // namespace

// Works for check boxes and radio buttons alike, since both are QAbstractButton. A name without a
// control reads as unchecked.
bool TPagesDlg::BoxChecked(const char* name) const
{
    auto* box = Find<QAbstractButton>(name);
    return box && box->isChecked();
}

// Returns false when no button has the name, otherwise what SetAndFire reports for the change.
bool TPagesDlg::CheckBox(const char* name, bool on)
{
    auto* box = Find<QAbstractButton>(name);
    return box && SetAndFire::SetChecked(box, on);
}

// The value must already be in display units, so callers convert records kept in thousandths
// first. A name without a TVarEdit is skipped silently.
void TPagesDlg::SetEdit(const char* name, double value)
{
    if (auto* edit = Find<TVarEdit>(name))
        SetAndFire::SetValue(edit, value);
}

// The values 1 and 2 have a button of their own; every other value, 0 included, falls to CBT2alle.
// The other two buttons are not touched here.
void TPagesDlg::CheckToolSelection(int32_t schnena2, bool on)
{
    CheckBox(schnena2 == 1 ? "CBT2ungerade" : schnena2 == 2 ? "CBT2gerade" : "CBT2alle", on);
}

void TPagesDlg::BindAccessoryHandlers()
{
    // Turns a member handler into the callback that BindClick takes. The handlers bound this way
    // ignore the sender and read the box's state by name.
    auto click = [this](const char* name, void (TPagesDlg::*handler)(QObject*)) {
        SetAndFire::BindClick(Find<QAbstractButton>(name), [this, handler](QObject* s) { (this->*handler)(s); });
    };
    click("CBM4Achse", &TPagesDlg::CBM4AchseClick);
    click("cbAutomatischerWechsler", &TPagesDlg::cbAutomatischerWechslerClick);
    click("cbAutomatischerWechslerMitAchse4", &TPagesDlg::cbAutomatischerWechslerMitAchse4Click);
    click("CBMMeldung", &TPagesDlg::CBMMeldungClick);
    click("GBFarbAus", &TPagesDlg::GBFarbAusClick);
    // Shares the handler of GBFarbAus: both buttons stand for the colour mode being off, and a
    // click on either has to check both.
    click("rbKeine", &TPagesDlg::GBFarbAusClick);
    click("cbLaser", &TPagesDlg::cbLaserClick);
    click("cbKamera", &TPagesDlg::cbKameraClick);
    click("cbUseGlobalBrakeAngle", &TPagesDlg::cbUseGlobalBrakeAngleClick);
    click("cbBasicSettings", &TPagesDlg::cbBasicSettingsClick);
    // After the boxes' own click handlers, so that their effects come first.
    for (const char* name : kAccessoryBoxes) {
        auto* box = Find<QAbstractButton>(name);
        // The box is captured because the handler tells the accessories apart by the sender's
        // object name. With the dialog as context object the connection ends when the dialog does.
        connect(box, &QAbstractButton::clicked, this, [this, box] { CBMMakroMouseUp(box); });
    }
}

// One handler for all accessory boxes: it picks its branches by the sender's name, then runs the
// common tail for every toggle. CBMMeldung, CBMDigitalisieren and cb30Werkzeuge have no branch of
// their own and reach just that tail. A box changed from here does not run the handler again, so a
// branch must also switch the pages that belong to the boxes it changes.
void TPagesDlg::CBMMakroMouseUp(QObject* sender)
{
    // The qobject_cast proves that the sender is a button, which makes the static_cast after it
    // valid; a null sender counts as off.
    const bool on = qobject_cast<QAbstractButton*>(sender) && static_cast<QAbstractButton*>(sender)->isChecked();

    if (Is(sender, "cbAutomatischerWechsler")) {
        // The variant with the fourth axis builds on the plain changer: switching the changer off
        // clears the variant, and switching the variant on checks the changer further down.
        if (on)
            CheckBox("CBMMakro", true);
        else
            CheckBox("cbAutomatischerWechslerMitAchse4", false);
    }
    if (Is(sender, "CBMTaster"))
        for (const char* name : {"lTastermass", "lKoordTasterMassUnit", "surfaceblock"})
            DlgEnable(name, on);
    if (Is(sender, "CBMTangential")) {
        // Tangential, CBM3D and CBMRundgravur follow one pattern: switching on checks the fourth
        // axis they need, shows the page, fills it and clears the changer variant that uses the
        // same axis. Switching off just hides the page.
        if (on) {
            CheckBox("CBM4Achse", true);
            DlgShow("TSTechnologieTangential", true);
            // The page shows what the controller runs with, not the edits in this dialog.
            CheckBox("CBTangens", Current(P_SCHNENA) > 0);
            SetEdit("TanW1", Current(P_SCHNW1));
            SetEdit("TanW2", Current(P_SCHNW2));
            // The record counts in thousandths: 2500 becomes 2.5 before LengthToDisplay turns it
            // into the display unit.
            SetEdit("TanH", LengthToDisplay(Current(P_SCHNH) * 0.001));
            CheckBox("aushebpupd", Current(P_AUSHEBPUPD) > 0);
            CheckBox("dreh360", Current(P_DREH360) > 0);
            // Without the technology in use the tool selection keeps whatever button was checked.
            if (Current(P_UT) != 0)
                CheckToolSelection(Current(P_SCHNENA2), true);
            CheckBox("cbAutomatischerWechslerMitAchse4", false);
        } else {
            DlgShow("TSTechnologieTangential", false);
        }
    }
    if (Is(sender, "CBM3D")) {
        if (on) {
            CheckBox("CBM4Achse", true);
            DlgShow("TSTechnologie3DDruck", true);
            // Taken as stored, with no scaling, and from the working copy, so an edit not yet
            // committed survives switching the box off and on.
            SetEdit("vKantenReduktion", Working(P_KANTENREDUK));
            CheckBox("cbAutomatischerWechslerMitAchse4", false);
        } else {
            DlgShow("TSTechnologie3DDruck", false);
        }
    }
    if (Is(sender, "CBMRundgravur")) {
        if (on) {
            CheckBox("CBM4Achse", true);
            DlgShow("TSTechnologieRundachse", true);
            // Thousandths as well: a record of 50000 reaches LengthToDisplay as 50.0.
            SetEdit("RADurchmesser", LengthToDisplay(Working(P_RARAD) * 0.001));
            CheckBox("RAEna", Working(P_RAENA) > 0);
            CheckBox("cbAutomatischerWechslerMitAchse4", false);
        } else {
            DlgShow("TSTechnologieRundachse", false);
        }
    }
    if (Is(sender, "CBMDosieren")) {
        DlgShow("TSTechnologieDosieren", on);
        // The page is shown or hidden either way, but its edits are filled on switching on alone;
        // switching off leaves their contents alone.
        if (on) {
            SetEdit("dosvorlauf", Working(P_DSEIN));
            SetEdit("dosnachlauf", Working(P_DSAUS));
            CheckBox("cbDosierenLeistungsreduktion", Working(P_DOREDUKTION) != 0);
        }
    }
    if (Is(sender, "CBMPlasma")) {
        DlgShow("TSTechnologiePlasma", on);
        if (on) {
            SetEdit("olzkorr", Working(P_OLZKORR));
            CheckBox("CBZHKOSEna", Working(P_ZHKZOSENA) != 0);
            const int32_t zhk = Working(P_ZHKENA);
            // The value indexes the button table directly, so 3 checks RBZHKAnalog. The range test
            // keeps a value such as -1 or 6 from reading outside the six entries and checks
            // RBZHKKeine instead.
            CheckBox(kTorchHeightButtons[zhk >= 0 && zhk <= 5 ? zhk : 0], true);
            SetEdit("VEZHKOSZeit", Working(P_ZHKOSZEIT));
            SetEdit("VEZHKAEVerst", Working(P_ZHKZVERST));
            SetEdit("VEZHKOSMess", SpeedToDisplay(Working(P_ZHKZOSMESS) * 0.001));
            SetEdit("VEZHKOSDick", SpeedToDisplay(Working(P_ZHKZOSDICK) * 0.001));
            SetEdit("VEZHKOSRueck", LengthToDisplay(Working(P_ZHKZOSRUECK) * 0.001));
            SetEdit("VEZHKOSSchnitt", LengthToDisplay(Working(P_ZHKZOSSCHNITT) * 0.001));
            SetEdit("VEZHKAEOff", Working(P_ZHKZAEOFF));
            SetEdit("VEZHKAETot", Working(P_ZHKZAETOT));
            SetEdit("VEZHKSchnittGes", SpeedToDisplay(Current(P_ZHKSCHNITTGES) * 0.001));
        }
    }
    if (Is(sender, "CBMLaser")) {
        // The laser tests need the accessory and its use box together. The menu follows the box at
        // once here; on the OK, LaserMenus sets the same two items again from the use record.
        const bool tests = on && BoxChecked("cbTechnologieLaser");
        // The main window's callbacks may be unset, so each is tested before the call.
        if (TheParamDialog().mainWindow.setItemEnabled) {
            TheParamDialog().mainWindow.setItemEnabled("Lasertest1", tests);
            TheParamDialog().mainWindow.setItemEnabled("Laserschneidtest1", tests);
        }
        DlgShow("TSTechnologieLaser", on);
        if (on) {
            // The colour mode is one record shared with the grinding page, which shows its values
            // 2 and 3 on buttons of its own. A value of 1 leaves all three buttons here unchecked.
            const int32_t farb = Working(P_FARB3D);
            CheckBox("rbKeine", farb == 0);
            CheckBox("rbLaserGraustufenPWM", farb == 2);
            CheckBox("rbLaserGraustufenPWMInvertiert", farb == 3);
            const std::pair<const char*, int> boxes[] = {{"cbKantenLeistundreduktion", P_KLREDUKTION},
                                                         {"cbHoehenErmittlung", P_KLHOEHENERM},
                                                         {"cbAutoLasGx", P_AUTOLASGX},
                                                         {"cbLaserToolPar", P_LASERTOOLPAR},
                                                         {"cbKLMitAbfrage", P_KLABFRAGE}};
            for (auto [name, index] : boxes)
                CheckBox(name, Working(index) != 0);
            // Each level has an edit and a slider for the same record.
            const std::tuple<const char*, const char*, int> levels[] = {
                {"vWeiss", "tbWeiss", P_LASERB0}, {"vGrau", "tbGrau", P_LASERB50}, {"vSchwarz", "tbSchwarz", P_LASERB100}};
            for (auto [edit, bar, index] : levels) {
                SetEdit(edit, Working(index));
                // The slider runs against the value, as Conversion::Track does: a level of 30 puts
                // it at 70.
                if (auto* slider = Find<QAbstractSlider>(bar))
                    SetAndFire::SetPosition(slider, 100 - Working(index));
            }
            SetEdit("vGraustufenMin", Working(P_LASERMINPWM));
            SetEdit("vGraustufenMax", Working(P_LASERMAXPWM));
            SetEdit("vLeistungPilotLaser", Working(P_LASERPILPWM));
        }
    }
    if (Is(sender, "CBMSchleifen")) {
        DlgShow("TSTechnologieSchleifen", on);
        if (on) {
            const int32_t farb = Working(P_FARB3D);
            CheckBox("rbSchleifenGraustufenPWM", farb == 2);
            CheckBox("rbSchleifenGraustufenPWMInvertiert", farb == 3);
        }
    }
    // Without the fourth axis the three technologies that need it cannot stay on. Their pages are
    // hidden here as well, because unchecking their boxes from code does not run their own
    // branches.
    if (Is(sender, "CBM4Achse") && !on)
        for (auto [box, page] : kFourthAxisTechnologies) {
            CheckBox(box, false);
            DlgShow(page, false);
        }
    if (Is(sender, "CBMMakro")) {
        // The dialog's macro page and the main window's macro item appear and disappear together.
        DlgShow("TSMakro", on);
        MainShow("Makro1", on);
    }
    if (Is(sender, "cbAbtastPlatte"))
        DlgEnable("gbAbtastplatte", on);
    if (Is(sender, "CBMTaster"))
        for (const char* name : {"gbTasterBlock", "lTastermass", "lKoordTasterMassUnit", "surfaceblock"})
            DlgEnable(name, on);
    // Two boxes share this page, so it is hidden only when both are off. Both are read afresh on
    // every toggle instead of trusting the sender alone.
    DlgShow("TSAbtastPlatte", BoxChecked("cbAbtastPlatte") || BoxChecked("CBMTaster"));
    // The counterpart of the technology branches: the changer on the fourth axis brings in macros,
    // axis and changer and pushes out the technologies that would claim the axis. Hiding its own
    // magazine controls on switching off is left to its click handler.
    if (Is(sender, "cbAutomatischerWechslerMitAchse4") && on) {
        CheckBox("CBMMakro", true);
        DlgShow("TSMakro", true);
        CheckBox("CBM4Achse", true);
        CheckBox("cbAutomatischerWechsler", true);
        for (auto [box, page] : kFourthAxisTechnologies) {
            CheckBox(box, false);
            DlgShow(page, false);
        }
    }
    if (Is(sender, "CBMDoppelkopf") && on)
        CheckBox("CBMMakro", true);
    if (Is(sender, "CBMLaenge")) {
        NoteLengthSensor(on);
        DlgShow("TSWerkzeugLaengenKorrektur", on);
    }
    // Comes after all branches, so the button is worked out from the boxes as the couplings left
    // them.
    UpdateTechnologyButtonFromDialog();
    ChangeSettings().Accessories();
}

// Runs before CBMMakroMouseUp for the same click, because it was connected first. It handles the
// axis' own controls; the technologies that depend on the axis are dropped in the later handler.
void TPagesDlg::CBM4AchseClick(QObject*)
{
    const bool on = BoxChecked("CBM4Achse");
    NoteFourthAxis(on);
    for (const char* name : kFourthAxisControls)
        DlgShow(name, on);
    DlgEnable("Label79", on);
    DlgEnable("cbx4progLink", on);
    if (on) {
        // The changer variant is offered for controller family 0 only; for another family its
        // enabled state is left as it is.
        if (TheMachineState().controllerFamily == 0)
            DlgEnable("cbAutomatischerWechslerMitAchse4", true);
    } else {
        DlgEnable("cbAutomatischerWechslerMitAchse4", false);
        DlgShow("gbWechslerMagazinPosition4", false);
        DlgShow("lAchsbezeichnungWechslerAchse4", false);
    }
    DlgShow("TSMaschineAchse4", on);
}

void TPagesDlg::cbAutomatischerWechslerClick(QObject*)
{
    DlgShow("TSWerkzeugWechsler", BoxChecked("cbAutomatischerWechsler"));
}

void TPagesDlg::cbAutomatischerWechslerMitAchse4Click(QObject*)
{
    const bool on = BoxChecked("cbAutomatischerWechslerMitAchse4");
    DlgShow("gbWechslerMagazinPosition4", on);
    DlgShow("lAchsbezeichnungWechslerAchse4", on);
}

void TPagesDlg::CBMMeldungClick(QObject*)
{
    const bool on = BoxChecked("CBMMeldung");
    DlgShow("TSMaschineMeldungen", on);
    // With the page hidden, or with input messages switched off, no row is greyed.
    if (!on || !TheMachineMessageBoxes().inputMessagesEnabled)
        return;
    // A slot without an input can never raise its message; its row is not
    // given back here, the next fill of the dialog does that.
    for (int k = 0; k < 10; ++k) {
        if (TheMachineMessageBoxes().machineMessages[k].input != 0)
            continue;
        // Slots count from 0 but control names from 1: slot 0 owns MEdit1, MStop1, MQuit1 and
        // Image1.
        const QByteArray n = QByteArray::number(k + 1);
        for (const QByteArray& name : {QByteArray(kMessageRows[k].label), "MEdit" + n, "MStop" + n, "MQuit" + n,
                                       "Image" + n, QByteArray(kMessageRows[k].button)})
            DlgEnable(name.constData(), false);
    }
}

// Clears the other colour buttons first and then checks the off button of both pages, so that the
// two pages agree whichever one was clicked.
void TPagesDlg::GBFarbAusClick(QObject*)
{
    for (const char* name : {"GBFarbDreh", "rbSchleifenGraustufenPWM", "rbSchleifenGraustufenPWMInvertiert", "GBFarbDrehNeg"})
        CheckBox(name, false);
    CheckBox("GBFarbAus", true);
    CheckBox("rbKeine", true);
}

// Laser and camera exclude each other, and this handler and cbKameraClick are mirror images: the
// one switched on clears the other. Switching one off leaves the other alone.
void TPagesDlg::cbLaserClick(QObject*)
{
    const bool on = BoxChecked("cbLaser");
    if (on)
        CheckBox("cbKamera", false);
    // The offsets group serves both devices and stays as long as one of them is on.
    DlgShow("gbMessOffsets", on || BoxChecked("cbKamera"));
}

void TPagesDlg::cbKameraClick(QObject*)
{
    const bool on = BoxChecked("cbKamera");
    if (on)
        CheckBox("cbLaser", false);
    DlgShow("gbMessOffsets", on || BoxChecked("cbLaser"));
}

// One angle for all tools and an angle per tool exclude each other: the per-tool group is hidden
// while the global edit is enabled. On the OK, GlobalBrakeAngle copies the global angle to the
// tools.
void TPagesDlg::cbUseGlobalBrakeAngleClick(QObject*)
{
    const bool on = BoxChecked("cbUseGlobalBrakeAngle");
    DlgShow("gbBremswinkel", !on);
    for (const char* name : {"lUnitGlobalBrakeAngle", "lGlobalBrakeAngle", "vGlobalBrakeAngle"})
        DlgEnable(name, on);
}

// Both the OK and the cancel copy this page number to startPage, which is how the choice reaches
// the next opening. Checking the box changes nothing here.
void TPagesDlg::cbBasicSettingsClick(QObject*)
{
    // The coordinates page: the basic settings page may be gone at the next opening.
    if (!BoxChecked("cbBasicSettings"))
        TheParamDialog().page = 2;
}
