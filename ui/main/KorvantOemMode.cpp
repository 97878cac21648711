// What a machine builder's OEM mode takes away from the operator: menu items,
// buttons and parameter-dialog controls hidden or disabled, as rows of a table
// per mode; then the rules that follow the controller's configuration.
#include "Korvant.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <initializer_list>

#include "MachineState.h"
#include "NamedControls.h"
#include "ParamTable.h"
#include "ProtocolLog.h"

namespace {

// Hide and Show act on visibility, Disable and Enable on the enabled state. The two are
// independent, so enabling a control does not bring a hidden one back.
enum class Act { Hide, Show, Disable, Enable };

// The lists only refer to their elements and do not own them. A row therefore has to be
// initialised in place, as in the tables or in the argument in SetOEMMode; a copy of a temporary
// row would outlive its names.
struct ControlRule {
    // Left empty in rows whose table is chosen by another condition; only the loop over kOemRules
    // reads it.
    std::initializer_list<int> modes;  // OEM values the row applies to
    ControlScope scope;
    Act act;
    std::initializer_list<const char*> names;
};

// The range and unit controls that mode 3 disables and mode 0 gives back.
#define KORVANT_RANGE_CONTROLS                                                                     \
    "minx", "maxx", "miny", "maxy", "minz", "maxz", "skalx", "skaly", "skalz", "masseinheit",     \
        "einheit", "Label24", "Label20", "Label23", "Label29", "Label80"

// A mode collects the rows that name it. Mode 3, for example, hides Maschine1, TSMaschine and
// rehoming and disables the range controls, while modes 1 and 2 match only the first two rows. A
// value outside 1 to 8 matches none.
const ControlRule kOemRules[] = {
    {{1, 2, 3, 4, 5, 6, 7, 8}, ControlScope::MainWindow, Act::Hide, {"Maschine1"}},
    {{1, 2, 3, 4, 5, 6, 7, 8}, ControlScope::Dialog, Act::Hide, {"TSMaschine"}},
    {{3}, ControlScope::MainWindow, Act::Hide, {"rehoming"}},
    {{3}, ControlScope::Dialog, Act::Disable, {KORVANT_RANGE_CONTROLS}},
    {{4}, ControlScope::MainWindow, Act::Hide, {"Makro1", "Motortest1"}},
    {{4}, ControlScope::Dialog, Act::Hide, {"TSMakro"}},
    {{5, 8},
     ControlScope::MainWindow,
     Act::Hide,
     {"Oeffnen1", "NullpunktXY1", "Parken1", "JoystickFahren1", "Werkzeugwaehlen1", "joycal1", "flaeche",
      "teachin"}},
    {{5, 8},
     ControlScope::Dialog,
     Act::Hide,
     {"GroupBox21", "GroupBox24", "GroupBox63", "GroupBox17", "GroupBox19", "RadioButton2", "RadioButton3",
      "RadioButton5", "rbMulticam2d", "rbIsel", "RadioButton8", "TSMaschineFunktionen", "TSMaschineMeldungen",
      "lSpindelDrehzahl", "stddrehzahl"}},
    {{6, 7}, ControlScope::MainWindow, Act::Disable, {"Parameter1", "ParameterBtn"}},
    {{6, 7},
     ControlScope::MainWindow,
     Act::Hide,
     {"JoystickFahren1", "Oeffnen2", "joycal1", "teachin", "flaeche", "joystickbtn"}},
    {{6, 7},
     ControlScope::MainWindow,
     Act::Disable,
     {"zoombtn", "drehbtn", "posbtn", "movebtn", "ansichtbtn", "acenterbtn", "a90btn", "a100btn", "aundobtn"}},
};

// Applied only with P_OEM 0 and controller family 4. Of the numbered tool buttons, werk1 and werk2
// are left as they are.
const ControlRule kFamily4Rules[] = {
    {{}, ControlScope::MainWindow, Act::Disable, {"drehbtn", "acenterbtn", "a100btn", "a90btn", "aundobtn"}},
    {{},
     ControlScope::MainWindow,
     Act::Hide,
     {"werk3", "werk4", "werk5", "werk6", "werk7", "werk8", "werk9", "werk10"}},
};

// Applied in every OEM mode when P_PRELLO is nonzero. minz, maxz and skalz are also among the
// range controls; mode 0 enables them, yet they end up hidden here.
const ControlRule kPrelloRules[] = {
    {{},
     ControlScope::Dialog,
     Act::Hide,
     {"auflz", "auflwz", "gmaxz", "gssz", "rampz", "richtz", "refrichtz", "abminz", "abmaxz", "refposz",
      "offsetz", "spielz", "geilz", "man1z", "man2z", "ref1z", "ref2z", "minz", "maxz", "nullz", "parkz",
      "skalz", "tlift", "Label78", "lKoordSicherheitsAbstandUnit", "abcheck"}},
    {{},
     ControlScope::Dialog,
     Act::Disable,
     {"lTastermass", "lKoordTasterMassUnit", "surfaceblock", "gbDosierenDosieren"}},
};

// A menu of the window is switched through its entry in the menu bar.
void ApplyToMain(TKorvant* form, const char* name, Act act)
{
    // A name bound to a machine setting is switched in TheMachineSettings, and the window is not
    // searched for it.
    if (const auto bound = BoundSetting(ControlScope::MainWindow, name)) {
        const bool on = act == Act::Show || act == Act::Enable;
        const SettingAspect aspect = act == Act::Hide || act == Act::Show ? SettingAspect::Shown : SettingAspect::Enabled;
        TheMachineSettings().Set(*bound, aspect, on);
        return;
    }
    const QString objectName = QString::fromLatin1(name);
    QObject* target = nullptr;
    // Menus are looked up first because a QMenu is itself a QWidget: the last lookup would find
    // the popup, and switching that would leave its entry in the menu bar unchanged.
    if (auto* menu = form->findChild<QMenu*>(objectName))
        target = menu->menuAction();
    else if (auto* action = form->findChild<QAction*>(objectName))
        target = action;
    else
        target = form->findChild<QWidget*>(objectName);
    const bool on = act == Act::Show || act == Act::Enable;
    const bool visibility = act == Act::Hide || act == Act::Show;
    // Both casts give null for a name that was not found, so a misspelt or absent control is
    // passed over without a message.
    if (auto* a = qobject_cast<QAction*>(target))
        visibility ? a->setVisible(on) : a->setEnabled(on);
    else if (auto* w = qobject_cast<QWidget*>(target))
        visibility ? w->setVisible(on) : w->setEnabled(on);
}

// Switches all names of one row and does not look at its modes; matching them is the caller's
// task.
void Apply(TKorvant* form, const ControlRule& rule, Act act)
{
    for (const char* name : rule.names) {
        if (rule.scope == ControlScope::MainWindow) {
            ApplyToMain(form, name, act);
            continue;
        }
        const bool on = act == Act::Show || act == Act::Enable;
        if (act == Act::Hide || act == Act::Show)
            DlgShow(name, on);
        else
            DlgEnable(name, on);
    }
}

void Apply(TKorvant* form, const ControlRule& rule) { Apply(form, rule, rule.act); }

} // namespace

// The steps build on each other: first the OEM rows or the mode 0 settings, then the P_PRELLO
// rows, then the P_AD check. The later ones take controls away whatever the first step did, so
// they have to stay behind it.
void SetOEMMode(TKorvant* form)
{
    const int32_t oem = Param(P_OEM);
    if (oem != 0) {
        ProtocolLog(QStringLiteral("SetOEMMode ok"));
        for (const ControlRule& rule : kOemRules)
            for (int mode : rule.modes)
                if (mode == oem)
                    Apply(form, rule);
    } else {
        if (TheMachineState().controllerFamily != 4) {
            ApplyToMain(form, "Motortest1", Act::Show);
            ApplyToMain(form, "Maschine1", Act::Show);
        } else {
            for (const ControlRule& rule : kFamily4Rules)
                Apply(form, rule);
        }
        Apply(form, {{}, ControlScope::Dialog, Act::Enable, {KORVANT_RANGE_CONTROLS}});
        // Families 2 and 4 do not get the length page even with a sensor fitted. The same result
        // sets the CBMLaenge box, so page and box agree.
        const bool lengthPage = TheMachineState().controllerFamily != 2 && TheMachineState().controllerFamily != 4 && TheMachineState().hasLengthSensor;
        DlgShow("TSWerkzeugLaengenKorrektur", lengthPage);
        DlgCheck("CBMLaenge", lengthPage);
        // Both conditions must hold before the macro page and its menu item are shown; otherwise
        // the two keep their present state.
        if (TheMachineState().macrosEnabled && Param(P_OMAK) == 0) {
            DlgShow("TSMakro", true);
            ApplyToMain(form, "Makro1", Act::Show);
        }
    }
    if (Param(P_PRELLO) != 0)
        for (const ControlRule& rule : kPrelloRules)
            Apply(form, rule);
    // Without P_AD the centre and fit buttons are disabled in each OEM mode; aundobtn is not
    // touched by this step.
    if (Param(P_AD) == 0)
        for (const char* name : {"acenterbtn", "a100btn", "a90btn"})
            ApplyToMain(form, name, Act::Disable);
}
