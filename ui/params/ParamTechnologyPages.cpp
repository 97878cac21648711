// The technology pages' own rules: which plasma settings a torch-height mode
// opens, what showing the plasma, laser and grinding pages does, and the
// shading buttons of the laser and grinding pages, which stand for the
// display page's shading choice (they are not stored themselves).
#include "PagesDlg.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QSlider>

#include "ParamTechnology.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "link/ControllerIdentity.h"
#include "core/MachineStatusView.h"

namespace {

using P = PlainKind;

// The surface sensor's settings, open only while zero finding uses it.
const char* const kSurfaceSensor[] = {"GBZHKOS",       "LZHKOSMess",     "VEZHKOSMess", "LZHKOSDick",
                                      "VEZHKOSDick",   "LZHKOSRueck",    "VEZHKOSRueck", "LZHKOSSchnitt",
                                      "VEZHKOSSchnitt", "LZHKOSZeit",    "VEZHKOSZeit"};
// The correction settings of the keypad, input and device modes, and of the
// analog input.
const char* const kKeypadSettings[] = {"GBZHKOS", "GBZHKTE", "Label245", "olzkorr", "Label12", "VEZHKSchnittGes"};
const char* const kAnalogSettings[] = {"GBZHKAnalog", "LZHKAEOff",   "VEZHKAEOff",  "LZHKAETot",
                                       "VEZHKAETot",  "LZHKAEVerst", "VEZHKAEVerst"};

// The two pairs of shading buttons and the display page's choice they mirror:
// each click checks its own kind (plain or inverted) on all three pages.
struct ShadingButton {
    const char* name;
    bool inverted;
};
const ShadingButton kShadingButtons[] = {
    {"rbLaserGraustufenPWM", false},
    {"rbLaserGraustufenPWMInvertiert", true},
    {"rbSchleifenGraustufenPWM", false},
    {"rbSchleifenGraustufenPWMInvertiert", true},
};

// Runs a callback each time the widget it is installed on gets a show event.
// BindTechnologyHandlers puts one on each of three sheets, so the page handlers need no widget
// subclass of their own.
class PageShowFilter : public QObject {
public:
    // The parent owns the filter. The sheet is passed as parent, so filter and callback go when
    // the sheet goes, and nobody has to delete them.
    PageShowFilter(QObject* parent, std::function<void()> onShow) : QObject(parent), m_onShow(std::move(onShow)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter sees the event before the sheet does, so the page is already set up when the
        // sheet handles its own show. A sheet can be shown many times, so the callback must bear
        // being run again.
        if (event->type() == QEvent::Show)
            m_onShow();
        // Returning false passes the event on. With true the sheet would never receive its own
        // show event.
        return false;
    }

private:
    std::function<void()> m_onShow;
};

} // namespace

const std::vector<PlainControlRow>& TechnologyPlainControls()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The texts of lTasterText and lArcGoodText are not settled here:
    // TSTechnologiePlasmaShow sets them whenever the plasma sheet is shown.
    static const std::vector<PlainControlRow> rows = {
        // Plasma.
        {"GroupBox68", P::Group, "TSTechnologiePlasma", "Höhenregelung", 0},
        {"GBZHKTE", P::Group, "TSTechnologiePlasma", "Tasten / Eingänge", 0},
        {"Label12", P::Label, "TSTechnologiePlasma", "Schnittgeschwindigkeit", 0},
        {"GBZHKAnalog", P::Group, "TSTechnologiePlasma", "Analogeingang", 0},
        {"LZHKAEOff", P::Label, "TSTechnologiePlasma", "Offset", 0},
        {"LZHKAETot", P::Label, "TSTechnologiePlasma", "Totband", 0},
        {"LZHKAEVerst", P::Label, "TSTechnologiePlasma", "Verstärkung", 0},
        {"GBZHKOS", P::Group, "TSTechnologiePlasma", "Oberflächensensor", 0},
        {"LZHKOSMess", P::Label, "TSTechnologiePlasma", "Messgeschwindigkeit", 0},
        {"LZHKOSDick", P::Label, "TSTechnologiePlasma", "Materialdicke", 0},
        {"LZHKOSSchnitt", P::Label, "TSTechnologiePlasma", "Schneidhöhe", 0},
        {"LZHKOSRueck", P::Label, "TSTechnologiePlasma", "Einstechhöhe", 0},
        {"LZHKOSZeit", P::Label, "TSTechnologiePlasma", "Einstechzeit", 0},
        {"Label250", P::Label, "TSTechnologiePlasma", "Signale", 0},
        {"lTasterText", P::Label, "TSTechnologiePlasma", "", 0},
        {"lArcGoodText", P::Label, "TSTechnologiePlasma", "", 0},
        // Dosing.
        {"Label104", P::Label, "TSTechnologieDosieren", "Vorlauf", 0},
        {"Label105", P::Label, "TSTechnologieDosieren", "Nachlauf", 0},
        // 3D printing.
        {"GroupBox76", P::Group, "TSTechnologie3DDruck", "Kanten", 0},
        {"GroupBox77", P::Group, "TSTechnologie3DDruck", "Start", 0},
        {"Label81", P::Label, "TSTechnologie3DDruck", "Kantenreduktion", 0},
        {"Label96", P::Label, "TSTechnologie3DDruck", "%", 0},
        // Laser.
        {"GroupBox44", P::Group, "TSTechnologieLaser", "Graustufendarstellung", 0},
        {"GroupBox27", P::Group, "TSTechnologieLaser", "Schattierung", 0},
        {"gbKantenLeistunsreduktion", P::Group, "TSTechnologieLaser", "Kantenleistungsreduktion", 0},
        {"lFocusZHoehe", P::Label, "TSTechnologieLaser", "Fokus Z-Höhe", 0},
        {"lLaserGeschwindigkeit", P::Label, "TSTechnologieLaser", "Lasergeschwindigkeit", 0},
        {"lLeistungPilotLaser", P::Label, "TSTechnologieLaser", "Leistung Pilotlaser", 0},
        {"lProzentLeistungPilotLaser", P::Label, "TSTechnologieLaser", "%", 0},
        {"lGraustufenMin", P::Label, "TSTechnologieLaser", "Minimale Leistung", 0},
        {"lProzentMin", P::Label, "TSTechnologieLaser", "%", 0},
        {"lGraustufenMax", P::Label, "TSTechnologieLaser", "Maximale Leistung", 0},
        {"lProzentMax", P::Label, "TSTechnologieLaser", "%", 0},
        // Grinding.
        {"GroupBox73", P::Group, "TSTechnologieSchleifen", "Graustufendarstellung", 0},
        {"GroupBox74", P::Group, "TSTechnologieSchleifen", "Schattierung", 0},
    };
    return rows;
}

// Works out the enabled state of the torch-height settings from scratch, reading the buttons and
// the machine status instead of a sender. That is why the mode buttons and CBZHKOSEna can all be
// bound to it. The mode branches come first and the surface sensor's own list last, because the
// two overlap.
void TPagesDlg::RBZHKKeineClick()
{
    // A name without a control is skipped, so one missing entry does not keep the rest of a list
    // from being set.
    auto on = [this](const char* const* names, size_t count, bool enabled) {
        for (size_t i = 0; i < count; ++i)
            if (QWidget* w = Control(names[i]))
                w->setEnabled(enabled);
    };
    auto checked = [this](const char* name) { return Find<QAbstractButton>(name)->isChecked(); };
    // With plasma switched off the mode does not matter: EnablePlasmaControls does the whole job
    // and none of the mode rules below run.
    if (!checked("cbTechnologiePlasma")) {
        EnablePlasmaControls(false);
        return;
    }
    auto* surface = Find<QAbstractButton>("CBZHKOSEna");
    // Zero finding with the surface sensor needs the probe input.
    auto sensorByProbe = [&] {
        if (TheMachineStatus().hasProbeInput) {
            surface->setEnabled(true);
        } else {
            // The box is cleared as well as disabled, because the last line of the method goes by
            // its checked state. A box left checked would open the sensor settings on a machine
            // without the probe input.
            surface->setEnabled(false);
            SetAndFire::SetChecked(surface, false);
        }
    };
    // These four modes open the same settings, so they share one branch. The analog mode is kept
    // apart because it opens the other list.
    const bool deviceMode = checked("RBZHKTast") || checked("RBZHKEing") || checked("RBZHKBrannow") ||
                            checked("RBZHKBrannowPro");
    // Tested before the modes, so it also wins when a mode is selected but the machine status
    // reports plasma as off. Everything is then closed, including the surface sensor, whose box is
    // cleared before the last line reads it.
    if (checked("RBZHKKeine") || !TheMachineStatus().techPlasmaOn) {
        NoteTorchHeightControl(false);
        SetAndFire::SetChecked(surface, false);
        surface->setEnabled(false);
        on(kKeypadSettings, std::size(kKeypadSettings), false);
        on(kAnalogSettings, std::size(kAnalogSettings), false);
    } else if (deviceMode) {
        NoteTorchHeightControl(true);
        sensorByProbe();
        on(kKeypadSettings, std::size(kKeypadSettings), true);
        on(kAnalogSettings, std::size(kAnalogSettings), false);
    } else if (checked("RBZHKAnalog")) {
        // The reverse of the device modes: the analog list opens and the keypad list closes. Each
        // branch sets both lists, so nothing stays open from the mode selected before.
        NoteTorchHeightControl(true);
        sensorByProbe();
        on(kKeypadSettings, std::size(kKeypadSettings), false);
        on(kAnalogSettings, std::size(kAnalogSettings), true);
    }
    // Must stay last. GBZHKOS is in the keypad list and in this one, and the sensor box has the
    // final say: in a device mode with the box unchecked, the branch above enables GBZHKOS and
    // this line disables it again.
    on(kSurfaceSensor, std::size(kSurfaceSensor), surface->isChecked());
}

void TPagesDlg::TSTechnologiePlasmaShow(QObject*)
{
    // Both texts are fetched anew on each showing, so a signal row changed since the last time is
    // picked up. The casts are unchecked: the two names must stay labels, as
    // TechnologyPlainControls lists them.
    static_cast<QLabel*>(Control("lTasterText"))->setText(SignalRowText("VLEEingang", 23));
    static_cast<QLabel*>(Control("lArcGoodText"))->setText(SignalRowText("VLEEingang", 32));
    // Each page handler leaves its own number in the shared dialog state: 16 here, 35 for laser
    // and 36 for grinding.
    TheParamDialog().page = 16;
}

void TPagesDlg::TSTechnologieLaserShow(QObject*)
{
    auto enable = [this](const char* name, bool on) {
        if (QWidget* w = Control(name))
            w->setEnabled(on);
    };
    if (Find<QAbstractButton>("cbTechnologieLaser")->isChecked()) {
        EnableTechnologyGroup(*this, "LaserShadingControls", true);
        EnableTechnologyGroup(*this, "LaserSettingControls", true);
        for (const char* name : {"gbGrauStufen", "Label130", "Label135", "Label142"})
            enable(name, true);
        // The grey levels follow their own check box even while the laser is on, the same rule
        // that cbGrauStufenClick applies after a click.
        EnableTechnologyGroup(*this, "GreyLevelControls", Find<QAbstractButton>("cbGrauStufen")->isChecked());
        // Enabled after the group and whatever its state, so that the operator can still reach the
        // box that turns the grey levels back on.
        enable("cbGrauStufen", true);
        enable("cbNormierungGreyScale", true);
    } else {
        EnableTechnologyGroup(*this, "LaserShadingControls", false);
        EnableTechnologyGroup(*this, "LaserSettingControls", false);
        // The last argument leaves the three bars as they are, so here only the other controls of
        // the group are disabled.
        EnableTechnologyGroup(*this, "GreyLevelControls", false, true);
    }
    // Here the bars lead and the edits follow: a bar at 70 gives an edit of 30. The order of
    // white, grey and black is not checked at this point; that is left to the bars' change
    // handlers. Only the first pair spells out its type, and the others take it over.
    for (auto [edit, bar] : {std::pair{"vWeiss", "tbWeiss"}, {"vGrau", "tbGrau"}, {"vSchwarz", "tbSchwarz"}})
        SetAndFire::SetValue(Find<TVarEdit>(edit), 100 - Find<QSlider>(bar)->value());
    TheParamDialog().page = 35;
}

void TPagesDlg::TSTechnologieSchleifenShow(QObject*)
{
    // Grinding has no grey-level settings to open, so the technology's check box decides over the
    // two shading buttons alone.
    const bool grinding = Find<QAbstractButton>("cbTechnologieSchleifen")->isChecked();
    Control("rbSchleifenGraustufenPWM")->setEnabled(grinding);
    Control("rbSchleifenGraustufenPWMInvertiert")->setEnabled(grinding);
    TheParamDialog().page = 36;
}

namespace {
// Checking a radio button unchecks its siblings, so checking the chosen kind
// on each page sets all four states of a row.
void SetShading(TPagesDlg& d, bool inverted)
{
    // The display page's button holds the choice that is kept; the other two only mirror it. For
    // an inverted choice the three are GBFarbDrehNeg, rbSchleifenGraustufenPWMInvertiert and
    // rbLaserGraustufenPWMInvertiert.
    SetAndFire::SetChecked(d.Find<QAbstractButton>(inverted ? "GBFarbDrehNeg" : "GBFarbDreh"), true);
    SetAndFire::SetChecked(
        d.Find<QAbstractButton>(inverted ? "rbSchleifenGraustufenPWMInvertiert" : "rbSchleifenGraustufenPWM"), true);
    SetAndFire::SetChecked(d.Find<QAbstractButton>(inverted ? "rbLaserGraustufenPWMInvertiert" : "rbLaserGraustufenPWM"),
                           true);
}
} // namespace

// The laser and grinding buttons of one kind lead to the same call, so it makes no difference on
// which of the two pages the operator clicks.
void TPagesDlg::rbLaserGraustufenPWMClick(QObject*) { SetShading(*this, false); }
void TPagesDlg::rbLaserGraustufenPWMInvertiertClick(QObject*) { SetShading(*this, true); }
void TPagesDlg::rbSchleifenGraustufenPWMClick(QObject*) { SetShading(*this, false); }
void TPagesDlg::rbSchleifenGraustufenPWMInvertiertClick(QObject*) { SetShading(*this, true); }

// Connects the technology pages' controls to their handlers. It must run once per dialog: a second
// run would install a second filter on each sheet and run the page handlers twice per showing.
void TPagesDlg::BindTechnologyHandlers()
{
    // The inner lambda outlives this method, so it copies the member pointer instead of referring
    // to the parameter.
    auto click = [this](const char* name, void (TPagesDlg::*handler)(QObject*)) {
        SetAndFire::BindClick(Find<QAbstractButton>(name), [this, handler](QObject* sender) { (this->*handler)(sender); });
    };
    for (const char* box : {"cbTechnologieRundachse", "cbTechnologieTangential", "cbTechnologieDosieren",
                            "cbTechnologiePlasma", "cbTechnologie3DDruck", "cbTechnologieLaser", "cbTechnologieSchleifen",
                            "cbTechnologieDigitalisieren"})
        click(box, &TPagesDlg::CheckTechnologieClick);
    // All seven share one handler, which ignores the sender and reads every button again.
    for (const char* mode : {"RBZHKKeine", "RBZHKTast", "RBZHKEing", "RBZHKAnalog", "RBZHKBrannow", "RBZHKBrannowPro",
                             "CBZHKOSEna"})
        SetAndFire::BindClick(Find<QAbstractButton>(mode), [this](QObject*) { RBZHKKeineClick(); });
    click("rbLaserGraustufenPWM", &TPagesDlg::rbLaserGraustufenPWMClick);
    click("rbLaserGraustufenPWMInvertiert", &TPagesDlg::rbLaserGraustufenPWMInvertiertClick);
    click("rbSchleifenGraustufenPWM", &TPagesDlg::rbSchleifenGraustufenPWMClick);
    click("rbSchleifenGraustufenPWMInvertiert", &TPagesDlg::rbSchleifenGraustufenPWMInvertiertClick);
    click("cbGrauStufen", &TPagesDlg::cbGrauStufenClick);
    // The handler reads cbGrauStufen and not its sender, so a click on this box merely applies the
    // present grey-level state again.
    click("cbNormierungGreyScale", &TPagesDlg::cbGrauStufenClick);
    // The three bar handlers also move bars themselves. They rely on GreyBarsUpdating to return at
    // once from the change events this causes.
    SetAndFire::BindChange(Find<QSlider>("tbWeiss"), [this](QObject* s) { tbWeissChange(s); });
    SetAndFire::BindChange(Find<QSlider>("tbGrau"), [this](QObject* s) { tbGrauChange(s); });
    SetAndFire::BindChange(Find<QSlider>("tbSchwarz"), [this](QObject* s) { tbSchwarzChange(s); });
    SetAndFire::BindChange(Find<TVarEdit>("vAbtastSpeedX"), [this](QObject* s) { vAbtastSpeedXChange(s); });
    const std::pair<const char*, void (TPagesDlg::*)(QObject*)> pages[] = {
        {"TSTechnologiePlasma", &TPagesDlg::TSTechnologiePlasmaShow},
        {"TSTechnologieLaser", &TPagesDlg::TSTechnologieLaserShow},
        {"TSTechnologieSchleifen", &TPagesDlg::TSTechnologieSchleifenShow},
    };
    for (auto [name, handler] : pages) {
        QWidget* sheet = Control(name);
        // The handler is copied into the lambda by name, since a structured binding cannot be
        // captured directly before C++20. The sheet is at once the watched object, the filter's
        // parent and the sender handed to the handler.
        sheet->installEventFilter(new PageShowFilter(sheet, [this, sheet, handler = handler] { (this->*handler)(sheet); }));
    }
}
