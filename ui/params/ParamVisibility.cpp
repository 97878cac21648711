// The optional pages and controls of the dialog brought into line with the
// accessory boxes, the technology use boxes, the controller family and the
// dosing and plasma flags. The steps run in a fixed order and a later one may
// undo an earlier one; only the final state counts, and it depends on the
// inputs alone, so a repeated call changes nothing. It also runs while the
// dialog is hidden (the start-up check calls it).
#include <QAbstractButton>

#include "NamedControls.h"
#include "PagesDlg.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "link/ControllerIdentity.h"

namespace {

constexpr const char* kTechnologyPages[] = {
    "TSTechnologieRundachse", "TSTechnologieTangential", "TSTechnologieDosieren", "TSTechnologiePlasma",
    "TSTechnologie3DDruck",   "TSTechnologieLaser",      "TSTechnologieSchleifen", "TSTechnologieDigitalisieren",
};

// The accessory boxes the rules enable (the macro box has its own rule).
constexpr const char* kEnabledBoxes[] = {
    "CBMRundgravur", "CBMTangential", "CBMDosieren",   "CBMPlasma", "CBM3D",
    "CBMLaser",      "CBMSchleifen",  "CBMDigitalisieren", "CBMLaenge", "cbAutomatischerWechsler",
    "cbAutomatischerWechslerMitAchse4", "CBMTaster", "cbAbtastPlatte", "CBM4Achse",
};

constexpr const char* kTangentialControls[] = {
    "CBTangens", "lTangentialWinkelStop", "lTangentialWinkelAusheben", "lTangentialHoeheAusheben",
    "lTangentialHoeheAushebenUnit", "TanW1", "TanW2", "TanH", "aushebpupd", "dreh360",
};

constexpr const char* kDosingControls[] = {"dosvorlauf", "dosnachlauf", "Label104", "Label105",
                                           "gbDosierenDosieren", "cbDosierenLeistungsreduktion"};
constexpr const char* kPrintControls[] = {"GroupBox76", "GroupBox77", "Label81", "Label96", "vKantenReduktion"};
constexpr const char* kGrindingControls[] = {"GroupBox73", "GroupBox74", "rbSchleifenGraustufenPWM",
                                             "rbSchleifenGraustufenPWMInvertiert"};

// The laser page's controls; the first kLaserMain of them are switched by the
// laser use box alone, the grey-level group after them only with it on.
constexpr const char* kLaserControls[] = {
    "GroupBox44", "GroupBox27", "rbLaserGraustufenPWM", "rbKeine", "rbLaserGraustufenPWMInvertiert",
    "cbKantenLeistundreduktion", "cbHoehenErmittlung", "cbAutoLasGx", "cbLaserToolPar", "cbKLMitAbfrage",
    "vFocusZHoehe", "lFocusZHoehe", "lUnitFZHoehe", "vLasergeschwindigkeit", "lLaserGeschwindigkeit",
    "lUnitLasergeschwindigkeit", "gbKantenLeistunsreduktion",
    "gbGrauStufen", "Label130", "Label135", "Label142", "lProzentWeiss", "lProzentGrau", "lProzentSchwarz",
};
constexpr int kLaserMain = 17;

// Disabled at the start of every run.
constexpr const char* kResetControls[] = {
    "vKantenReduktion", "GroupBox76", "GroupBox77", "GroupBox44", "GroupBox27", "rbLaserGraustufenPWM",
    "rbLaserGraustufenPWMInvertiert", "rbKeine", "GroupBox73", "GroupBox74", "rbSchleifenGraustufenPWM",
    "rbSchleifenGraustufenPWMInvertiert", "cbKantenLeistundreduktion", "cbHoehenErmittlung", "cbAutoLasGx",
    "cbLaserToolPar", "cbKLMitAbfrage", "vFocusZHoehe", "lFocusZHoehe", "lUnitFZHoehe", "vLasergeschwindigkeit",
    "lLaserGeschwindigkeit", "lUnitLasergeschwindigkeit", "gbGrauStufen", "Label130", "Label135", "Label142",
    "lProzentWeiss", "lProzentGrau", "lProzentSchwarz",
};

// The accessory box of each page whose tab follows its box alone.
constexpr std::pair<const char*, const char*> kPageOfBox[] = {
    {"CBMRundgravur", "TSTechnologieRundachse"},
    {"CBMTangential", "TSTechnologieTangential"},
    {"CBMDosieren", "TSTechnologieDosieren"},
    {"CBMPlasma", "TSTechnologiePlasma"},
};

// The fields on a technology sheet switch with its controls.
void EnableFields(const char* sheet, bool on)
{
    for (const char* name : FieldControlsOn(sheet))
        DlgEnable(name, on);
}

template <std::size_t N>
void EnableAll(const char* const (&names)[N], bool on, std::size_t count = N)
{
    for (std::size_t i = 0; i < count && i < N; ++i)
        DlgEnable(names[i], on);
}

} // namespace

void TPagesDlg::UpdateParamPageVisibility()
{
    // 1. The fourth axis as its box says.
    CBM4AchseClick(this);

    // 2. Everything optional off.
    DlgShow("wlnull", false);
    for (const char* page : kTechnologyPages)
        DlgShow(page, false);
    EnableAll(kEnabledBoxes, false);
    for (const char* box : {"CBMMakro", "CBMMeldung", "CBMDoppelkopf"})
        DlgEnable(box, false);
    EnableAll(kResetControls, false);
    for (const char* sheet : {"TSTechnologie3DDruck", "TSTechnologieLaser", "TSTechnologieSchleifen"})
        EnableFields(sheet, false);

    // 3. Pages that follow their own boxes.
    DlgShow("TSDefinition", BoxChecked("cbUseMultipleZeroPoints"));
    DlgShow("TSAbtastPlatte", BoxChecked("cbAbtastPlatte") || BoxChecked("CBMTaster"));
    DlgShow("gbMultipleNull4Achse4", BoxChecked("CBM4Achse"));

    // 4. The boxes back on; macros only where the controller takes them.
    EnableAll(kEnabledBoxes, true);
    if (ParamTable[P_OMAK].value != 0)
        CheckBox("CBMMakro", false);
    else
        DlgEnable("CBMMakro", true);
    DlgEnable("CBMMeldung", true);
    DlgEnable("CBMDoppelkopf", true);

    // 5. Dosing.
    if (!TheMachineState().techDosingOn) {
        DlgEnable("CBMDosieren", false);
        DlgShow("TSTechnologieDosieren", false);
        ChangeSettings().Value(P_MCD, 0);
    } else if (BoxChecked("CBMDosieren")) {
        CheckBox("cbAutomatischerWechslerMitAchse4", false);
        EnableAll(kDosingControls, BoxChecked("cbTechnologieDosieren"));
        EnableFields("TSTechnologieDosieren", BoxChecked("cbTechnologieDosieren"));
    }

    // 6. Plasma.
    if (!TheMachineStatus().techPlasmaOn) {
        DlgEnable("CBMPlasma", false);
        DlgShow("TSTechnologiePlasma", false);
    }

    // 7. Tangential knife.
    if (BoxChecked("CBMTangential")) {
        CheckBox("CBM4Achse", true);
        DlgShow("TSTechnologieTangential", true);
        CheckBox("cbAutomatischerWechslerMitAchse4", false);
        const bool use = BoxChecked("cbTechnologieTangential");
        EnableAll(kTangentialControls, use);
        EnableFields("TSTechnologieTangential", use);
        CheckToolSelection(ParamTable[P_SCHNENA2].value, use);
        if (TheMachineState().controllerFamily == 1 || TheMachineState().controllerFamily == 2 || TheMachineState().controllerFamily == 4) {
            // These families always turn the knife for all tools.
            CheckBox("CBT2alle", use);
        } else {
            for (const char* name : {"CBT2alle", "CBT2gerade", "CBT2ungerade"})
                DlgEnable(name, use);
        }
    }

    // 8. Pages that follow their boxes, also where step 5 or 6 hid them.
    for (auto [box, page] : kPageOfBox)
        if (BoxChecked(box))
            DlgShow(page, true);

    // 9. 3D printing.
    if (BoxChecked("CBM3D")) {
        EnableAll(kPrintControls, BoxChecked("cbTechnologie3DDruck"));
        EnableFields("TSTechnologie3DDruck", BoxChecked("cbTechnologie3DDruck"));
        DlgShow("TSTechnologie3DDruck", true);
    }

    // 10. Laser, with the main window's two laser tests.
    if (BoxChecked("CBMLaser")) {
        const bool use = BoxChecked("cbTechnologieLaser");
        if (use)
            EnableAll(kLaserControls, true);
        else
            EnableAll(kLaserControls, false, kLaserMain);
        EnableFields("TSTechnologieLaser", use);
        if (TheParamDialog().mainWindow.setItemEnabled) {
            TheParamDialog().mainWindow.setItemEnabled("Lasertest1", use);
            TheParamDialog().mainWindow.setItemEnabled("Laserschneidtest1", use);
        }
        DlgShow("TSTechnologieLaser", true);
    }

    // 11. Grinding.
    if (BoxChecked("CBMSchleifen")) {
        EnableAll(kGrindingControls, BoxChecked("cbTechnologieSchleifen"));
        EnableFields("TSTechnologieSchleifen", BoxChecked("cbTechnologieSchleifen"));
        DlgShow("TSTechnologieSchleifen", true);
    }

    // 12. The zero offsets of the pilot laser or camera.
    DlgShow("gbMessOffsets", BoxChecked("cbLaser") || BoxChecked("cbKamera"));
}
