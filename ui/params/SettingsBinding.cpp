/*
 * Keeps the named controls of one window in step with the shared machine settings, in both
 * directions. A constant table ties each setting to control names in the dialog or the main
 * window. On construction the values already assigned are put on the controls; later model changes
 * arrive through a subscription and take the same path. Changes travel back only from checkable
 * controls whose table row has a single name. Both directions share the flag m_applying, which
 * keeps a change from echoing back to where it came from.
 */
#include "SettingsBinding.h"

#include "NamedControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "components/SetAndFire.h"

namespace {

struct Binding {
    ControlScope scope;
    Setting setting;
    // The list does not own its names: the array behind it lives as long as kBindings does. A list
    // kept from a temporary Binding would point at an array that is gone.
    std::initializer_list<const char*> names;
};

using S = Setting;
constexpr ControlScope D = ControlScope::Dialog;
constexpr ControlScope M = ControlScope::MainWindow;

// A row with one name works both ways. A row with several names only passes the model's state on
// to its controls, so adding a second name to a row also ends its write-back and its answer in
// BoundSetting.
const Binding kBindings[] = {
    {D, S::WaitForStart, {"wartenaufstart"}},
    {D, S::Repeat, {"wiederholung"}},
    {D, S::WaitForZ, {"wartenaufz"}},
    {D, S::WaitForSpindle, {"wartenaufspindel"}},
    {D, S::WaitForClamping, {"wartenaufspannung"}},
    {D, S::WaitForZUp, {"wartenaufzoben"}},
    {D, S::Probe, {"CBMTaster"}},
    {D, S::ProbePlate, {"cbAbtastPlatte"}},
    {D, S::ToolChanger, {"cbAutomatischerWechsler"}},
    {D, S::ToolChangerOnFourthAxis, {"cbAutomatischerWechslerMitAchse4"}},
    {D, S::Macros, {"CBMMakro"}},
    {D, S::ColletClosedByDefault, {"szangedefzu"}},
    {D, S::LengthSensor, {"CBMLaenge"}},
    {D, S::FourthAxis, {"CBM4Achse"}},
    {D, S::RotaryEngraving, {"CBMRundgravur"}},
    {D, S::Tangential, {"CBMTangential"}},
    {D, S::SensorAutomatic, {"sensorautomatik"}},
    {D, S::SensorHoming, {"sensorreferenzfahrt"}},
    {D, S::DoubleHead, {"CBMDoppelkopf"}},
    {D, S::Digitizing, {"CBMDigitalisieren"}},
    {D, S::InputMessages, {"CBMMeldung"}},
    {D, S::Plasma, {"CBMPlasma"}},
    {D, S::TorchHeightOffset, {"CBZHKOSEna"}},
    {D, S::TwoRamps, {"CBZweiRamp"}},
    {D, S::IoCard, {"RBQB731905"}},
    {D, S::TorchHeightNone, {"RBZHKKeine"}},
    {D, S::TorchHeightAnalog, {"RBZHKAnalog"}},
    {D, S::TorchHeightBrannow, {"RBZHKBrannow"}},
    {D, S::TorchHeightBrannowPro, {"RBZHKBrannowPro"}},
    {D, S::ParallelPort, {"lLPTAdresseUndPort", "stepport"}},
    {D, S::ParallelPortNote, {"Label239"}},
    {D, S::OwnInterfacePorts, {"lComSchnittstelle", "lKeypadProf", "com", "keypad"}},
    {D, S::FourthAxisReference,
     {"x4refricht", "x4refreihe", "x4ref1", "x4ref2", "x4offset", "lOffsetAchse4Unit", "refpos4",
      "lReferenfahrtPositionUnit", "lReferenzFreifahrenAchse4Unit", "lReferenzFahrtSuchenAchse4Unit",
      "lReferenzfahrtEnde"}},
    {D, S::SurfaceProbe, {"surfaceblock", "lTastermass", "lKoordTasterMassUnit"}},
    {D, S::Dosing, {"gbDosierenDosieren"}},
    {D, S::TangentialSettings, {"GBTangens", "GBTangens2"}},
    {D, S::ChangerFourthAxisPosition, {"gbWechslerMagazinPosition4", "lAchsbezeichnungWechslerAchse4"}},
    {D, S::PathFactor, {"Label242", "bahnfaktor"}},
    {D, S::HeightCorrection, {"Label245", "olzkorr"}},
    {D, S::DialogSave, {"BitBtn4"}},
    {D, S::MacroPage, {"TSMakro"}},
    {D, S::MessagePage, {"TSMaschineMeldungen"}},
    {D, S::ChangerToolChoice, {"werkwech"}},
    {D, MessageRowSetting(0), {"Label221", "MEdit1", "MStop1", "MQuit1", "Image1", "Button26"}},
    {D, MessageRowSetting(1), {"Label222", "MEdit2", "MStop2", "MQuit2", "Image2", "Button28"}},
    {D, MessageRowSetting(2), {"Label223", "MEdit3", "MStop3", "MQuit3", "Image3", "Button37"}},
    {D, MessageRowSetting(3), {"Label224", "MEdit4", "MStop4", "MQuit4", "Image4", "Button38"}},
    {D, MessageRowSetting(4), {"Label225", "MEdit5", "MStop5", "MQuit5", "Image5", "Button39"}},
    {D, MessageRowSetting(5), {"Label226", "MEdit6", "MStop6", "MQuit6", "Image6", "Button40"}},
    {D, MessageRowSetting(6), {"Label227", "MEdit7", "MStop7", "MQuit7", "Image7", "Button41"}},
    {D, MessageRowSetting(7), {"Label273", "MEdit8", "MStop8", "MQuit8", "Image8", "Button42"}},
    {D, MessageRowSetting(8), {"Label274", "MEdit9", "MStop9", "MQuit9", "Image9", "Button43"}},
    {D, MessageRowSetting(9), {"Label275", "MEdit10", "MStop10", "MQuit10", "Image10", "Button44"}},
    {M, S::HomingCommand, {"Referenz1", "RefBtn"}},
    {M, S::RehomingCommand, {"rehoming"}},
    {M, S::DigitizingCommand, {"flaeche"}},
    {M, S::FactoryResetCommand, {"paramreset"}},
    {M, S::ColletCommand, {"Spannzangebtn"}},
    {M, S::LogoPanel, {"Panel4"}},
    {M, S::MacroCommand, {"Makro1"}},
    {M, S::ParameterFileCommands, {"ParamSichern", "ParamSichernals", "Laden1"}},
    {M, S::ControllerCommands, {"SIGNALTEST1", "Motortest1", "Steuerung1", "MaschineSichern", "MaschineLaden", "teachin"}},
    {M, S::PositionPickCommands, {"movebtn", "posbtn"}},
    {M, S::WorkOffsetCommand, {"bMultipleZero"}},
    {M, S::ParameterMenu, {"Parameter1"}},
    {M, S::ParameterButton, {"ParameterBtn"}},
    {M, S::MachineMenu, {"Maschine1"}},
    {D, S::SystemPage, {"TSSystem"}},
    {D, S::MachinePage, {"TSMaschine"}},
    {D, S::MachineMonitoringPage, {"TSMaschineUeberwachung"}},
    {D, S::DefineLimits, {"cbDefiniereGrenzen"}},
    {D, S::NoGraphicsAcceleration, {"cbGrafikBeschleunigungInactive"}},
    {D, S::CloseConfirm, {"cbBeendenMitSicherheitsAbfrage"}},
    {D, S::CloseAndSave, {"cbParameterImmerSpeichern"}},
    {D, S::MultipleZeroPoints, {"cbUseMultipleZeroPoints"}},
    {D, S::Camera, {"cbKamera"}},
    {D, S::MeasuringLaser, {"cbLaser"}},
};

// The tool-change choice that a controller without changer withdraws.
constexpr int kChangerChoiceIndex = 4;
// Name of a dynamic property set on the combo box itself, so the mark lasts exactly as long as the
// list it describes.
constexpr char kChangerChoiceWithdrawn[] = "korvantChoiceWithdrawn";

// The controls of `window` named `name`: actions (a menu stands for its
// action) and widgets.
std::vector<QObject*> ControlsNamed(QWidget* window, const char* name)
{
    std::vector<QObject*> controls;
    // A menu is replaced by its action because that is the entry in the menu bar or parent menu;
    // calling setVisible on the QMenu itself would open it as a popup. An unknown name gives an
    // empty list, and the callers then do nothing.
    ForEachNamedChild(window, QString::fromLatin1(name), [&](QObject* o) {
        if (auto* menu = qobject_cast<QMenu*>(o))
            controls.push_back(menu->menuAction());
        else
            controls.push_back(o);
    });
    return controls;
}

// The tab widget whose page `w` is, or null.
QTabWidget* TabOfPage(QWidget* w)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. A page of a plain stacked widget fails the second cast and gives null.
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

void SetEnabled(QObject* control, bool enabled)
{
    // A command whose code is not built stays disabled whatever the model says.
    if (enabled && control->property(kNotBuiltProperty).toBool())
        return;
    // QAction is not a QWidget, so each needs its own cast. An object that is neither is passed
    // over.
    if (auto* a = qobject_cast<QAction*>(control))
        a->setEnabled(enabled);
    else if (auto* w = qobject_cast<QWidget*>(control))
        w->setEnabled(enabled);
}

// What showing means depends on the control: an action or plain widget is switched itself, a tab
// page through its tab, and a combo box loses one entry. The combo box test must stand before the
// general widget test, which would also match it and hide the whole box.
void SetShown(QObject* control, bool shown)
{
    if (auto* a = qobject_cast<QAction*>(control)) {
        a->setVisible(shown);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Shown or not, the combo box itself stays: the choice leaves its list.
        if (!shown && !combo->property(kChangerChoiceWithdrawn).toBool() && kChangerChoiceIndex < combo->count()) {
            // Index 4 is the fifth entry, so a list of four or fewer is left alone. After the
            // removal the former sixth entry stands at index 4; without the mark a second call
            // with shown false would remove that one too.
            combo->removeItem(kChangerChoiceIndex);
            combo->setProperty(kChangerChoiceWithdrawn, true);
        }
    } else if (auto* w = qobject_cast<QWidget*>(control)) {
        // The tab is switched rather than the page, since hiding the page widget alone would leave
        // its tab in the bar.
        if (QTabWidget* tabs = TabOfPage(w))
            tabs->setTabVisible(tabs->indexOf(w), shown);
        else
            w->setVisible(shown);
    }
}

// Both branches can emit toggled, which Follow listens to; Apply has m_applying set at that
// moment, so the value is not written into the model again.
void SetOn(QObject* control, bool on)
{
    if (auto* a = qobject_cast<QAction*>(control))
        a->setChecked(on);
    else if (auto* b = qobject_cast<QAbstractButton*>(control))
        SetAndFire::SetChecked(b, on);  // a real change runs the control's click handler
}

} // namespace

// Gives the setting that a control stands for on its own, which only a row with one name can tell.
// In the dialog CBMTaster gives Probe, while com gives nullopt because it shares its row with
// three other names.
std::optional<Setting> BoundSetting(ControlScope scope, const char* name)
{
    for (const Binding& b : kBindings)
        if (b.scope == scope && b.names.size() == 1 && std::strcmp(*b.names.begin(), name) == 0)
            return b.setting;
    return std::nullopt;
}

// The window becomes the QObject parent and so deletes the binding with itself.
SettingsBinding::SettingsBinding(QWidget* window, ControlScope scope)
    : QObject(window), m_window(window), m_scope(scope)
{
    const MachineSettings& settings = TheMachineSettings();
    for (const Binding& b : kBindings) {
        if (b.scope != scope)
            continue;
        // An aspect nobody has assigned is skipped, so the control keeps the state it already has
        // instead of taking a default from the model.
        for (SettingAspect aspect : {SettingAspect::Enabled, SettingAspect::Shown, SettingAspect::On})
            if (settings.Assigned(b.setting, aspect))
                Apply(b.setting, aspect);
        // Connected after the row's first Apply, so the controls start from the model's values and
        // not the other way round.
        if (b.names.size() == 1)
            for (QObject* control : ControlsNamed(window, *b.names.begin()))
                Follow(control, b.setting);
    }
    // The callback captures this, and the returned handle is what the destructor needs to end it.
    // Notifications that come while m_applying is set are skipped.
    m_subscription = TheMachineSettings().Subscribe([this](Setting s, SettingAspect aspect) {
        if (!m_applying)
            Apply(s, aspect);
    });
}

SettingsBinding::~SettingsBinding() { TheMachineSettings().Unsubscribe(m_subscription); }

// Takes the value from the model at the time of the call; the notification only says which setting
// and aspect to look at. Controls are looked up by name on each call, so no pointers to them are
// kept.
void SettingsBinding::Apply(Setting s, SettingAspect aspect)
{
    const MachineSettings& settings = TheMachineSettings();
    // Must be set before the first control is touched, because SetOn can run signal handlers at
    // once, and stay set until the last one is done.
    m_applying = true;
    for (const Binding& b : kBindings) {
        if (b.scope != m_scope || b.setting != s)
            continue;
        for (const char* name : b.names)
            for (QObject* control : ControlsNamed(m_window, name)) {
                switch (aspect) {
                case SettingAspect::On: SetOn(control, settings.On(s)); break;
                case SettingAspect::Enabled: SetEnabled(control, settings.Enabled(s)); break;
                case SettingAspect::Shown: SetShown(control, settings.Shown(s)); break;
                }
            }
    }
    m_applying = false;
}

// The operator's clicks on a check box or radio button go into the model.
void SettingsBinding::Follow(QObject* control, Setting s)
{
    // Only the On aspect travels this way; Enabled and Shown are never read back from a control.
    auto take = [this, s](bool on) {
        if (m_applying)
            return;
        // Keeps this binding from applying a notification caused by its own SetOn. The flag
        // belongs to the object, so a binding of another window is not held back by it.
        m_applying = true;
        TheMachineSettings().SetOn(s, on);
        m_applying = false;
    };
    // The toggled signal reports every change of state, not just clicks, so a radio button
    // switched off by its neighbour reaches the model too. Labels, pages and plain push buttons
    // match neither branch and are not followed.
    if (auto* b = qobject_cast<QAbstractButton*>(control); b && b->isCheckable())
        connect(b, &QAbstractButton::toggled, this, take);
    else if (auto* a = qobject_cast<QAction*>(control); a && a->isCheckable())
        connect(a, &QAction::toggled, this, take);
}
