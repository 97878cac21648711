/*
 * Shows the engine's input and output pins as LEDs in a small tool window. The engine drives it
 * through the hook table: create, show, destroy, and post an output pin. Clicks on input LEDs go
 * the other way and set the simulated pins. The one panel is held in the current ProgramRoot
 * through a QPointer, which becomes null when the panel is deleted, so the code tests it before
 * each use.
 */
#include "Tinfo.h"
#include "core/ProgramRoot.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "AutoLed.h"
#include "Views.h"
#include "EngineCore.h"
#include "PanelPosition.h"
#include "Registry.h"
#include "StepRing.h"

namespace {

struct TinfoPanel {
    QPointer<Tinfo> panel{};
};

QPointer<Tinfo>& Panel()
{
    return ProgramRoot::Current().Part<TinfoPanel>().panel;
}

// One row per LED. The member pointer names the Tinfo field that the constructor fills and Led
// reads, so a new pin needs a field and a row.
struct PinLayout {
    TAutoLed* Tinfo::*led;
    int pin;
    int left;
    const char* label;
    bool input;
};

const PinLayout PINS[] = {
    {&Tinfo::Pin10, 10, 6, "10", true},    {&Tinfo::Pin11, 11, 30, "11", true},
    {&Tinfo::Pin12, 12, 54, "12", true},   {&Tinfo::Pin13, 13, 78, "13", true},
    {&Tinfo::Pin15, 15, 102, "15", true},  {&Tinfo::Pin1, 1, 140, "1", false},
    {&Tinfo::Pin14, 14, 164, "14", false}, {&Tinfo::Pin16, 16, 188, "16", false},
    {&Tinfo::Pin17, 17, 212, "17", false},
};

QLabel* BoldLabel(QWidget* parent, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->move(x, y);
    return label;
}

// Widgets need a QApplication, so a host without one gets false and no panel. An existing panel is
// kept and only moved back to its start position.
bool CreatePanel()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    if (!Panel())
        Panel() = new Tinfo;
    Panel()->move(1, 1);
    return true;
}

void ShowPanel()
{
    if (Panel())
        Panel()->show();
}

// The position has to be stored while the panel still exists. ReleaseByEngine comes before the
// delete because the destructor otherwise treats it as the application closing.
void DestroyPanel()
{
    if (!Panel())
        return;
    // The program itself never reads the position back; the engine library does.
    StorePanelPosition(Panel()->pos());
    Panel()->ReleaseByEngine();
    delete Panel().data();
}

// Engine thread: only posts; the GUI thread finds the panel (if still there).
void PostOutputPin(int pin, bool on)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The call runs later on the application's thread, so pin and state are captured by value and
    // Panel is looked up only then.
    QMetaObject::invokeMethod(
        app,
        [pin, on] {
            if (Panel())
                Panel()->ShowOutputPin(pin, on);
        },
        Qt::QueuedConnection);
}

const EnginePanelHooks PANEL_HOOKS = {CreatePanel, ShowPanel, DestroyPanel, PostOutputPin};

} // namespace

Tinfo::Tinfo() : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("info");
    setWindowTitle(QStringLiteral("Velmont-Control %1").arg(QString::fromLatin1(ENGINE_VERSION)));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFixedSize(247, 106);   // at least 230 x 75
    BoldLabel(this, "Inputs", 6, 8);
    BoldLabel(this, "Outputs", 140, 8);
    for (const PinLayout& p : PINS) {
        auto* led = new TAutoLed(this);
        if (p.input) {
            led->SetTrueColor(Qt::red);
            led->SetFalseColor(Qt::black);
        } else {
            led->SetFalseColor(Qt::blue);
        }
        led->resize(20, 20);
        led->setObjectName(QStringLiteral("Pin%1").arg(p.pin));
        led->move(p.left, 32);
        this->*p.led = led;
        auto* label = new QLabel(p.label, this);
        label->move(p.left + 4, 56);
        // Only input LEDs react to clicks; the output LEDs just show what the engine posts.
        if (p.input)
            led->OnClick = [this, led, pin = p.pin](QObject*) { Pin10Click(led, pin); };
    }
}

Tinfo::~Tinfo()
{
    // Destroyed by the application going down: the host is closing, so the engine's
    // ticks stop touching anything from now on.
    if (!m_releasedByEngine)
        EngineSetHostClosing(true);
}

TAutoLed* Tinfo::Led(int pin) const
{
    // A pin without a row gives nullptr, which ShowOutputPin ignores.
    for (const PinLayout& p : PINS)
        if (p.pin == pin)
            return this->*p.led;
    return nullptr;
}

void Tinfo::ShowOutputPin(int pin, bool on)
{
    if (TAutoLed* led = Led(pin))
        led->ChangeValue(on);
}

// Serves all input pins despite its name. The LED is flipped first and its new value is sent on,
// so a click on an unlit LED sends 1.
void Tinfo::Pin10Click(TAutoLed* led, int pin)
{
    led->ChangeValue(!led->Value());
    SetSimInputPin(pin, led->Value() ? 1 : 0);
}

void InstallEnginePanel()
{
    SetEnginePanelHooks(&PANEL_HOOKS);
}

const EnginePanelHooks& TinfoPanelHooks() { return PANEL_HOOKS; }

Tinfo* EngineInfoPanel() { return Panel().data(); }

// Deletes without storing the position, unlike DestroyPanel; with no panel it does nothing.
void FreeEngineInfoPanel() { delete Panel().data(); }

// The message box's LEDs switch the same simulated pins as this panel's, and
// both show the same state.
void SwitchSimInputPin(int pin, bool on)
{
    ::SetSimInputPin(pin, on ? 1 : 0);
    // The simulated pin is set even when no panel is open.
    if (Panel())
        Panel()->ShowOutputPin(pin, on);
}

bool SimInputPinOn(int pin) { return GetSimInputPin(pin) != 0; }

void EnginePanelViews::SetSimInputPin(int pin, bool on) { SwitchSimInputPin(pin, on); }

bool EnginePanelViews::SimInputPin(int pin) { return SimInputPinOn(pin); }
