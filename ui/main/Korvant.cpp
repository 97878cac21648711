// Construction of the main window's controls from tables, and the entries the
// window puts into the hooks of the layers below it.
#include "Korvant.h"
#include "GuiOperatorSeam.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

#include "CommandSequencer.h"
#include "ConnectionStatus.h"
#include "Views.h"
#include "core/WindowCheck.h"
#include "FormTexts.h"
#include "ui/dialogs/FileDialogFit.h"
#include "JobLoader.h"
#include "link/ControllerFileTransfer.h"
#include "JobModel.h"
#include "JobView.h"
#include "job/optimiser/ContourModel.h"
#include "FileList.h"
#include "Joystick.h"
#include "KeyGrabber.h"
#include "MachineStatusPanel.h"
#include "MachineTypeChoice.h"
#include "MainWindowInput.h"
#include "SettingsBinding.h"
#include "ui/params/PagesDlg.h"
#include "SetupFileCommands.h"
#include "Startup.h"
#include "ErrorReporter.h"
#include "ParamFiles.h"
#include "ui/operator/PosInfo.h"
#include "ui/operator/Stopwatch.h"
#include "ui/operator/OperatorWindowOwner.h"
#include "ModeRegistry.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"
#include "core/ProgramRoot.h"
#include "UiHelpers.h"
#include "Texts.h"
#include "TypwahlForm.h"
#include "VirtualKeys.h"

namespace {

// A command as a menu item or a button runs it.
using Slot = void (*)(TKorvant*);

// The values index kMenus and the local menus array in BuildMenus, and their order is the order on
// the menu bar. A new menu goes in before MENU_COUNT, with its row at the same place in kMenus, or
// items would land under the wrong heading.
enum MenuId { MENU_FILE, MENU_MACHINE, MENU_PARAMETER, MENU_SERVICE, MENU_HELP, MENU_COUNT };

struct MenuRow {
    // Null where the window keeps no pointer. BuildMenus still makes the menu and reaches it
    // through its local array, so items can be added to it all the same.
    QMenu* TKorvant::*member;
    const char* name;
    const char* caption;
};

// One row per MenuId, in the same order, because items find their menu by number and not by name.
// Captions are read as UTF-8 and names as Latin-1, so umlauts belong in captions only. The & marks
// the letter that opens the menu with Alt.
const MenuRow kMenus[MENU_COUNT] = {
    {&TKorvant::Datei1, "Datei1", "&Datei"},
    {nullptr, "Maschine", "&Maschine"},
    {&TKorvant::Parameter1, "Parameter1", "&Parameter"},
    {&TKorvant::Service1, "Service1", "&Service"},
    {&TKorvant::Hilfe1, "Hilfe1", "&Hilfe"},
};

// One menu item: where it goes, its design caption and key, and its handler.
// A null caption puts a separator there.
struct ItemRow {
    // A MenuId, used unchecked as an index into the menus BuildMenus has just made.
    int menu;
    // Must be set in each row that has a caption: BuildMenus tests only the caption and then
    // stores the new action through this pointer.
    QAction* TKorvant::*member;
    const char* name;
    const char* caption;
    // Key text as QKeySequence parses it, such as "Shift+F3"; null gives the item no key.
    const char* shortcut;
    // A lambda without captures turns into this plain function pointer, which keeps the table
    // constant data. Where one handler serves menu and tool bar, the row passes the sender:
    // Start1Click gets SENDER_MENU here and SENDER_TOOLBAR from StartBtn.
    Slot handler;
    // Whether a running job locks it (CommandLocked): only those that look
    // and help are free.
    CommandKind kind = CommandKind::Changes;
};

// Row order is the order inside each menu. In the file menu the first row without a caption
// becomes the recent-file submenu and only later ones become separators, so a separator put above
// it would swap the two.
const ItemRow kItems[] = {
    {MENU_FILE, &TKorvant::Oeffnen1, "Oeffnen1", "Öffnen ...", "F2", [](TKorvant* w) { w->Oeffnen1Click(); }},
    {MENU_FILE, &TKorvant::Oeffnen2, "Oeffnen2", "Öffnen ohne Parameter ...", nullptr,
     [](TKorvant* w) { w->Oeffnen2Click(); }},
    {MENU_FILE, nullptr, nullptr, nullptr, nullptr, nullptr},  // the recent-file submenu
    {MENU_FILE, &TKorvant::Editor1, "Editor1", "Editor", "F7", [](TKorvant* w) { w->Editor1Click(); }},
    {MENU_FILE, &TKorvant::DateiInfo, "DateiInfo", "Datei-Info", nullptr, [](TKorvant* w) { w->DateiInfoClick(); }},
    {MENU_FILE, &TKorvant::N2DCAM1, "N2DCAM1", "2D-CAM ...", nullptr, [](TKorvant* w) { w->N2DCAM1Click(); }},
    {MENU_FILE, nullptr, nullptr, nullptr, nullptr, nullptr},
    {MENU_FILE, &TKorvant::Beenden1, "Beenden1", "Beenden", nullptr, [](TKorvant* w) { w->Beenden1Click(); }},

    {MENU_MACHINE, &TKorvant::Start1, "Start1", "Start", "F3", [](TKorvant* w) { w->Start1Click(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::Startab1, "Startab1", "Start ab ...", "Shift+F3",
     [](TKorvant* w) { w->Startab1Click(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::StartEinzelschritt1, "StartEinzelschritt1", "Start Einzelschritt",
     nullptr, [](TKorvant* w) { w->StartEinzelschritt1Click(SENDER_MENU); }},
    {MENU_MACHINE, nullptr, nullptr, nullptr, nullptr, nullptr},
    {MENU_MACHINE, &TKorvant::Referenz1, "Referenz1", "Referenzfahrt", "F8",
     [](TKorvant* w) { w->Referenz1Click(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::rehoming, "rehoming", "Referenz prüfen", nullptr,
     [](TKorvant* w) { w->rehomingClick(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::Manuell1, "Manuell1", "Manuell fahren", "F5", [](TKorvant* w) { w->Manuell1Click(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::NullpunktXY1, "NullpunktXY1", "Nullpunkt XY anfahren", "F4",
     [](TKorvant* w) { w->NullpunktXY1Click(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::Parken1, "Parken1", "Parkposition anfahren", "F9",
     [](TKorvant* w) { w->Parken1Click(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::Werkzeugwaehlen1, "Werkzeugwaehlen1", "Werkzeug wählen ...", nullptr,
     [](TKorvant* w) { w->werkwaehlenbtnClick(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::JoystickFahren1, "JoystickFahren1", "Joystick fahren", "Ctrl+J",
     [](TKorvant* w) { w->joystickbtnClick(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::joycal1, "joycal1", "Joystick kalibrieren", nullptr,
     [](TKorvant* w) { w->joycal1Click(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::flaeche, "flaeche", "Oberfläche abtasten ...", nullptr,
     [](TKorvant* w) { w->flaecheClick(SENDER_MENU); }},
    {MENU_MACHINE, &TKorvant::teachin, "teachin", "Teach-In ...", nullptr, [](TKorvant* w) { w->teachinClick(SENDER_MENU); }},

    {MENU_PARAMETER, &TKorvant::Maschine1, "Maschine1", "Maschine ...", nullptr,
     [](TKorvant* w) { w->Maschine1Click(); }},
    {MENU_PARAMETER, &TKorvant::Werkzeuge1, "Werkzeuge1", "Werkzeuge ...", nullptr,
     [](TKorvant* w) { w->Werkzeuge1Click(); }},
    {MENU_PARAMETER, &TKorvant::Technologie1, "Technologie1", "Technologie ...", nullptr,
     [](TKorvant* w) { w->Technologie1Click(); }},
    {MENU_PARAMETER, &TKorvant::Koordinaten1, "Koordinaten1", "Koordinaten ...", nullptr,
     [](TKorvant* w) { w->Koordinaten1Click(); }},
    {MENU_PARAMETER, &TKorvant::ParameterFormat, "ParameterFormat", "Datenformat ...", nullptr,
     [](TKorvant* w) { w->ParameterFormatClick(); }},
    {MENU_PARAMETER, &TKorvant::Makro1, "Makro1", "Makros ...", nullptr, [](TKorvant* w) { w->Makro1Click(); }},
    {MENU_PARAMETER, &TKorvant::Sonstige1, "Sonstige1", "Sonstige ...", nullptr,
     [](TKorvant* w) { w->Sonstige1Click(); }},
    {MENU_PARAMETER, nullptr, nullptr, nullptr, nullptr, nullptr},
    {MENU_PARAMETER, &TKorvant::Laden1, "Laden1", "Parameter laden ...", nullptr,
     [](TKorvant* w) { w->Laden1Click(); }},
    {MENU_PARAMETER, &TKorvant::ParamSichern, "ParamSichern", "Parameter sichern", nullptr,
     [](TKorvant* w) { w->ParamSichernClick(); }},
    {MENU_PARAMETER, &TKorvant::ParamSichernals, "ParamSichernals", "Parameter sichern als ...",
     nullptr, [](TKorvant* w) { w->ParamSichernalsClick(); }},
    {MENU_PARAMETER, &TKorvant::MaschineLaden, "MaschineLaden", "Maschinen-Setup laden ...", nullptr,
     [](TKorvant* w) { w->MaschineLadenClick(); }},
    {MENU_PARAMETER, &TKorvant::MaschineSichern, "MaschineSichern", "Maschinen-Setup sichern ...",
     nullptr, [](TKorvant* w) { w->MaschineSichernClick(); }},
    {MENU_PARAMETER, &TKorvant::MaschineLadenSelektiv, "MaschineLadenSelektiv",
     "Maschinen-Setup selektiv sichern ...", nullptr, [](TKorvant* w) { w->MaschineLadenSelektivClick(); }},
    {MENU_PARAMETER, &TKorvant::paramreset, "paramreset", "Auslieferungszustand", nullptr,
     [](TKorvant* w) { w->paramresetClick(SENDER_MENU); }},

    {MENU_SERVICE, &TKorvant::Steuerung1, "Steuerung1", "Status ...", nullptr,
     [](TKorvant* w) { w->Steuerung1Click(SENDER_MENU); }},
    {MENU_SERVICE, &TKorvant::SIGNALTEST1, "SIGNALTEST1", "Signaltest ...", nullptr,
     [](TKorvant* w) { w->SIGNALTEST1Click(SENDER_MENU); }},
    {MENU_SERVICE, &TKorvant::Motortest1, "Motortest1", "Motortest ...", nullptr,
     [](TKorvant* w) { w->Motortest1Click(SENDER_MENU); }},
    {MENU_SERVICE, &TKorvant::Lasertest1, "Lasertest1", "Lasertest ...", nullptr,
     [](TKorvant* w) { w->Lasertest1Click(); }},
    {MENU_SERVICE, &TKorvant::Laserschneidtest1, "Laserschneidtest1", "Laserschneidtest ...",
     nullptr, [](TKorvant* w) { w->Laserschneidtest1Click(); }},

    {MENU_HELP, &TKorvant::Index1, "Index1", "Index", nullptr, [](TKorvant* w) { w->Index1Click(); },
     CommandKind::Looks},
    {MENU_HELP, &TKorvant::WasIstNeu, "WasIstNeu", "Was ist neu?", nullptr,
     [](TKorvant* w) { w->WasIstNeuClick(); }, CommandKind::Looks},
    {MENU_HELP, &TKorvant::Installationsverzeichnisanzeigen1, "Installationsverzeichnisanzeigen1",
     "Installationsverzeichnis anzeigen", nullptr,
     [](TKorvant* w) { w->Installationsverzeichnisanzeigen1Click(); }, CommandKind::Looks},
    {MENU_HELP, &TKorvant::Haftung1, "Haftung1", "Haftung", nullptr, [](TKorvant* w) { w->Haftung1Click(); },
     CommandKind::Looks},
    {MENU_HELP, &TKorvant::UeberKorvant1, "UeberKorvant1", "Über Korvant ...", nullptr,
     [](TKorvant* w) { w->UeberKorvant1Click(); }, CommandKind::Looks},
};

// One tool-bar button: its bar, design caption and handler; checkable ones
// stay down until clicked again. A button that only starts a mode needs no
// member of its own: its row names the mode's push (PushModeClick<MODE_...>).
// A button's caption text (section * 10000 + id) and hint text may sit in its
// row; the language pass reads them from the button (SetCaptionTags,
// ApplyLanguageTexts), so a new button is this row and its texts.
struct ButtonRow {
    // BuildToolBars sends 1 to ToolBar1, 2 to ToolBar2 and whatever else to ToolBar3.
    int bar;  // 1 commands, 2 view, 3 tools
    QToolButton* TKorvant::*member;  // null: the window keeps no pointer to it
    const char* name;
    const char* caption;
    Slot handler;
    // Qt flips the check state before it emits clicked, so the handler of a checkable button
    // already finds the new state.
    bool checkable;
    // Example: 10350 is section 1, text 350 (1 * 10000 + 350). With 0 the button gets no property
    // at all, as for "G54" and "90%", whose captions are the same in any language.
    int captionTag = 0;   // 0: none
    // BuildToolBars packs section and id into one number in the caption's form: section 7 with id
    // 54 would give 70054. Section 0 leaves the property unset, whatever hintId holds.
    int hintSection = 0;  // with hintId: the hint's text; 0: the hint table, or none
    int hintId = 0;
    // Left out, a row counts as Changes, so a new button is locked during a job until somebody
    // decides otherwise.
    CommandKind kind = CommandKind::Changes;  // as ItemRow's
};
// Keeps the rows short. The initialisers are positional, so a row that names its kind must first
// fill the tag and both hint fields, hence the "0, 0, kLooks" endings.
constexpr CommandKind kLooks = CommandKind::Looks;

// Starts a mode; its record (ModeRegistry.h) does the rest, stops included.
template <int Mode>
void PushModeClick(TKorvant*)
{
    Zustand(ZUSTAND_PUSH, Mode);
}

// Within a bar the buttons stand in row order. BuildToolBars then appends the added mode buttons
// to bars 1 and 2, and the numbered tool buttons and G0 to bar 3, so cbNextWerkzeugGroup is the
// first button on its bar.
const ButtonRow kButtons[] = {
    {1, &TKorvant::ExitBtn, "ExitBtn", "Beenden", [](TKorvant* w) { w->Beenden1Click(); }, false, 10350},
    {1, &TKorvant::FileOpenBtn, "FileOpenBtn", "Öffnen", [](TKorvant* w) { w->Oeffnen1Click(); }, false, 10351},
    {1, &TKorvant::EditBtn, "EditBtn", "Editor", [](TKorvant* w) { w->Editor1Click(); }, false, 10352},
    {1, &TKorvant::StartBtn, "StartBtn", "Start", [](TKorvant* w) { w->Start1Click(SENDER_TOOLBAR); }, false, 10353},
    {1, &TKorvant::ManuellBtn, "ManuellBtn", "Manuell", [](TKorvant* w) { w->Manuell1Click(SENDER_TOOLBAR); }, false, 10354},
    {1, &TKorvant::RefBtn, "RefBtn", "Referenz", [](TKorvant* w) { w->Referenz1Click(SENDER_REFBTN); }, false, 10355},
    {1, &TKorvant::sbNullFahren, "sbNullFahren", "Nullpunkt", [](TKorvant* w) { w->sbNullFahrenClick(); }, false, 10356},
    {1, &TKorvant::sbParkPosition, "sbParkPosition", "Parken", [](TKorvant* w) { w->sbParkPositionClick(); },
     false, 10357},
    {1, &TKorvant::werkwaehlenbtn, "werkwaehlenbtn", "Werkzeug", [](TKorvant* w) { w->werkwaehlenbtnClick(SENDER_TOOLBAR); },
     false, 10358},
    {1, &TKorvant::Spannzangebtn, "Spannzangebtn", "Spannzange", [](TKorvant* w) { w->SpannzangebtnClick(SENDER_TOOLBAR); },
     true, 10359},
    {1, &TKorvant::joystickbtn, "joystickbtn", "Joystick", [](TKorvant* w) { w->joystickbtnClick(SENDER_TOOLBAR); }, false, 10360},
    {1, &TKorvant::ParameterBtn, "ParameterBtn", "Parameter", [](TKorvant* w) { w->ParameterBtnClick(); }, false, 10361},
    {1, &TKorvant::ProfilBtn, "ProfilBtn", "Profil", [](TKorvant* w) { w->ProfilBtnClick(SENDER_TOOLBAR); }, false, 10362},
    {1, &TKorvant::CAMbtn, "CAMbtn", "2D-CAM", [](TKorvant* w) { w->CAMbtnClick(); }, false, 10363},
    {1, &TKorvant::bMultipleZero, "bMultipleZero", "G54", [](TKorvant* w) { w->bMultipleZeroClick(); }, false},
    {1, &TKorvant::sbActualFunction, "sbActualFunction", "Funktion",
     [](TKorvant* w) { w->sbActualFunctionClick(); }, false, 10364},
    {1, &TKorvant::InfoBtn, "InfoBtn", "Info", [](TKorvant* w) { w->UeberKorvant1Click(); }, false, 10365, 0, 0, kLooks},
    {1, &TKorvant::HelpBtn, "HelpBtn", "Hilfe", [](TKorvant* w) { w->HelpBtnClick(); }, false, 10366, 0, 0, kLooks},

    {2, &TKorvant::ansichtbtn, "ansichtbtn", "Ansicht", [](TKorvant* w) { w->ansichtbtnClick(); }, true, 10370},
    {2, &TKorvant::vollbtn, "vollbtn", "Alles", [](TKorvant* w) { w->vollbtnClick(); }, false, 10371, 0, 0, kLooks},
    {2, &TKorvant::zoombtn, "zoombtn", "Zoom", [](TKorvant* w) { w->zoombtnClick(); }, true, 10372, 0, 0, kLooks},
    {2, &TKorvant::sbOrbit, "sbOrbit", "Orbit", [](TKorvant* w) { w->sbOrbitClick(); }, true, 10373, 0, 0, kLooks},
    {2, &TKorvant::cbMove, "cbMove", "Schieben", [](TKorvant* w) { w->cbMoveClick(); }, true, 10374, 0, 0, kLooks},
    {2, &TKorvant::posbtn, "posbtn", "Position", [](TKorvant* w) { w->posbtnClick(); }, true, 10375},
    {2, &TKorvant::movebtn, "movebtn", "Hinfahren", [](TKorvant* w) { w->movebtnClick(); }, true, 10376},
    {2, &TKorvant::drehbtn, "drehbtn", "3D", [](TKorvant* w) { w->drehbtnClick(); }, true},
    {2, &TKorvant::sbDrehenOben, "sbDrehenOben", "Oben", [](TKorvant* w) { w->sbDrehenObenClick(); }, false, 10377,
     0, 0, kLooks},
    {2, &TKorvant::acenterbtn, "acenterbtn", "Mitte", [](TKorvant* w) { w->acenterbtnClick(); }, false, 10378},
    {2, &TKorvant::a90btn, "a90btn", "90%", [](TKorvant* w) { w->a90btnClick(); }, false},
    {2, &TKorvant::a100btn, "a100btn", "100%", [](TKorvant* w) { w->a100btnClick(); }, false},
    {2, &TKorvant::aundobtn, "aundobtn", "Zurück", [](TKorvant* w) { w->aundobtnClick(); }, false, 10379},
    {2, &TKorvant::sbBackColor, "sbBackColor", "Hintergrund", [](TKorvant* w) { w->sbBackColorClick(); }, false, 10380,
     0, 0, kLooks},
    {2, &TKorvant::sbGitter, "sbGitter", "Gitter", [](TKorvant* w) { w->sbGitterClick(); }, true, 10381, 0, 0, kLooks},
    {2, &TKorvant::sbZAxis, "sbZAxis", "Z", [](TKorvant* w) { w->sbZAxisClick(); }, true, 0, 0, 0, kLooks},
    {2, &TKorvant::sbScale, "sbScale", "Messen", [](TKorvant* w) { w->sbScaleClick(); }, true, 10382},
    {2, &TKorvant::sbWinkelSkalierung, "sbWinkelSkalierung", "Winkel",
     [](TKorvant* w) { w->sbWinkelSkalierungClick(); }, false, 10383},
    {2, &TKorvant::SimResetBtn, "SimResetBtn", "Sim. neu", [](TKorvant* w) { w->SimResetBtnClick(); }, false},
    {2, &TKorvant::SimBtn, "SimBtn", "Simulation", [](TKorvant* w) { w->SimBtnClick(); }, false},
    {3, &TKorvant::cbNextWerkzeugGroup, "cbNextWerkzeugGroup", "1-10",
     [](TKorvant* w) { w->cbNextWerkzeugGroupClick(); }, false, 0, 0, 0, kLooks},
};

// The buttons added while the program runs, in the order they came: a part of
// the program's root, so that they go with the program that added them.
struct AddedModeButtons {
    // Copies of the specs, in the order their AddedModeButton objects were constructed;
    // BuildToolBars keeps that order on the bar.
    std::vector<ModeButtonSpec> rows;
};
// Asks the current root on each call instead of holding a static reference, so the list belongs to
// the program that is running now.
AddedModeButtons& AddedButtons() { return ProgramRoot::Current().Part<AddedModeButtons>(); }

// Appends one button to the bar, so the order of calls is the order on screen. The bar owns the
// button; callers keep a plain pointer that is good as long as the bar lives. addWidget also wraps
// the button in an action, which SetToolButtonVisible looks up later.
QToolButton* MakeButton(QToolBar* bar, const char* name, const QString& caption, bool checkable)
{
    auto* b = new QToolButton(bar);
    // RunCommand writes this name to the protocol when it refuses a command, so a button without
    // one could not be told apart there.
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setCheckable(checkable);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->addWidget(b);
    return b;
}

// The graphics view is hidden until the first job, but keeps its place in
// the window while nothing else (the logo picture) is shown there: its size
// is then known before it is shown, and the view's buffers are made at that
// size beforehand rather than in the first job's frame.
class ViewPlaceKeeper : public QObject {
public:
    // A child of the logo panel, so the filter goes when the panel does. Only later changes arrive
    // as events; the state at construction has to be read once here, which is why BuildPanels
    // hides Panel4 before it makes this object.
    ViewPlaceKeeper(QWidget* view, QWidget* logo) : QObject(logo), m_view(view)
    {
        // isHidden tells whether the panel itself was hidden. isVisible would not do: it is false
        // for any child while the window has not been shown yet.
        Keep(logo->isHidden());
        logo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The ToParent events follow the panel's own show and hide calls, as ShowLogo makes them.
        // Plain Show and Hide also come when the whole window appears or disappears, which says
        // nothing about the logo taking the view's place.
        if (e->type() == QEvent::ShowToParent)
            Keep(false);
        else if (e->type() == QEvent::HideToParent)
            Keep(true);
        return QObject::eventFilter(watched, e);
    }

private:
    // True reserves the view's room while it is hidden, false gives the room to the logo. With
    // both true at once the row would split its width between an empty place and the picture.
    void Keep(bool keep)
    {
        // sizePolicy returns a copy, so the change counts only once it is set back on the widget.
        QSizePolicy p = m_view->sizePolicy();
        if (p.retainSizeWhenHidden() == keep)
            return;
        p.setRetainSizeWhenHidden(keep);
        m_view->setSizePolicy(p);
    }
    QWidget* m_view;
};

// The tools' buttons follow the view buttons on their line while both fit
// the window, and take a line of their own where they would not: a narrow
// window would otherwise hide the last tools behind the bar's extension
// arrow.
class ToolBarWrap : public QObject {
public:
    // Owned by the window. It watches the window for its width and both bars for changes of the
    // room they need, and it must be made after both bars exist.
    ToolBarWrap(QMainWindow* window, QToolBar* first, QToolBar* second)
        : QObject(window), m_window(window), m_first(first), m_second(second)
    {
        // The casts give the braced list one element type; window and tool-bar pointers together
        // would not deduce.
        for (QObject* o : {static_cast<QObject*>(window), static_cast<QObject*>(first), static_cast<QObject*>(second)})
            o->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // LayoutRequest is taken from all three objects, since a button shown, hidden or given
        // another caption changes a bar's width hint. Resize and Show count for the window alone:
        // a bar's own resize is a result of the arranging, not a reason for it.
        if ((watched == m_window && e->type() == QEvent::Resize) || e->type() == QEvent::LayoutRequest ||
            (watched == m_window && e->type() == QEvent::Show))
            Queue();
        return QObject::eventFilter(watched, e);
    }

private:
    // Folds a burst of events into one pass. The filter runs before the watched object has handled
    // the event, so the arranging is posted to the event loop and measures the settled state. With
    // this object as context, Qt drops the call if the object is gone by then.
    void Queue()
    {
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(this, [this] { Arrange(); }, Qt::QueuedConnection);
    }
    // Compares the width hints with the window, not the present widths, which are already squeezed
    // when room is short. Example: hints of 600 and 400 need 1000, which fits a window of 1024, so
    // one line; at 900 the second bar gets a break before it.
    void Arrange()
    {
        // Cleared before anything is changed, so events caused by the break itself can queue
        // another pass. That pass finds the break as wanted and returns at the comparison below,
        // which ends the cycle.
        m_queued = false;
        const bool fits = m_first->sizeHint().width() + m_second->sizeHint().width() <= m_window->width();
        // The wanted state is "break exactly when it does not fit". Fits and no break gives true
        // == true, and does not fit with a break gives false == false: nothing to do in both
        // cases.
        if (fits == !m_window->toolBarBreak(m_second))
            return;
        if (fits)
            m_window->removeToolBarBreak(m_second);
        else
            m_window->insertToolBarBreak(m_second);
    }
    QMainWindow* m_window;
    QToolBar* m_first;
    QToolBar* m_second;
    // True from the posting of a pass until Arrange starts; further events in between add nothing.
    bool m_queued = false;
};

// Whether the collet button can be used, for the sequences that show the
// collet without the window (a macro's collet output, the tool-change box):
// it follows the button's enabled state, its toolbar's included, and ends
// with the button.
class ColletEnabledMirror : public QObject {
public:
    // Reports the state once at the start, because the filter hears only of changes. As a child of
    // the button it needs no owner of its own.
    explicit ColletEnabledMirror(QWidget* button) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
        Note();
    }
    // Runs while the button is being destroyed, so it reports a plain false instead of asking
    // m_button through Note.
    ~ColletEnabledMirror() override { NoteMainColletEnabled(false); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Qt sends this after the state has changed, and to the children of a disabled parent as
        // well. Note therefore reads the new value, and disabling the whole tool bar is noticed
        // too.
        if (e->type() == QEvent::EnabledChange)
            Note();
        return QObject::eventFilter(watched, e);
    }

private:
    void Note() { NoteMainColletEnabled(m_button->isEnabled()); }
    QWidget* m_button;
};

} // namespace

// Only records the row; BuildToolBars makes the actual button when it builds a window. The object
// has to exist before that for its button to appear there.
AddedModeButton::AddedModeButton(const ModeButtonSpec& button) : m_name(button.name)
{
    AddedButtons().rows.push_back(button);
}

// Takes back the row that the constructor added, found by name. The loop has to stop after erase,
// which makes the iterator invalid.
AddedModeButton::~AddedModeButton()
{
    std::vector<ModeButtonSpec>& rows = AddedButtons().rows;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it->name == m_name) {
            rows.erase(it);
            break;
        }
}

// The order matters. The tool bars come before the collet mirror, which needs Spannzangebtn, and
// the panels before the key grabber, whose parent is the central widget. The hooks are installed
// before FormCreate, so they are in place for whatever it runs. SetCaptionTags and the calls after
// it work on finished controls.
TKorvant::TKorvant(QWidget* parent) : QMainWindow(parent)
{
    // Registered before anything is built, so code called from here on can find the window through
    // TheForms. Its control pointers are filled only as the Build functions run.
    TheForms().KorvantForm = this;
    setObjectName(QStringLiteral("Korvant"));
    SetWidgetTag(this, 10200);
    setWindowTitle(QStringLiteral("Korvant"));
    resize(1024, 720);
    InstallFileDialogFit(this);
    BuildMenus();
    BuildToolBars();
    // Not kept in a member: the object belongs to the button and is deleted with it.
    new ColletEnabledMirror(Spannzangebtn);
    BuildPanels();
    BuildStatusBars();
    BuildGraphicsView(this);

    // The three timers only get their interval and handler here; nothing in this constructor
    // starts them. Their parent is the window, so they end with it.
    ShowTimerW1 = new QTimer(this);
    ShowTimerW1->setObjectName(QStringLiteral("ShowTimerW1"));
    ShowTimerW1->setInterval(100);
    connect(ShowTimerW1, &QTimer::timeout, this, [this] { ShowTimerW1Timer(); });
    ShowTimerW2 = new QTimer(this);
    ShowTimerW2->setObjectName(QStringLiteral("ShowTimerW2"));
    ShowTimerW2->setInterval(100);
    connect(ShowTimerW2, &QTimer::timeout, this, [this] { ShowTimerW2Timer(); });
    KeyTimerW = new QTimer(this);
    KeyTimerW->setObjectName(QStringLiteral("KeyTimerW"));
    // In milliseconds: at 50 the handler runs up to 20 times a second while the timer is on.
    KeyTimerW->setInterval(50);
    connect(KeyTimerW, &QTimer::timeout, this, [this] { KeyTimerTimer(); });

    // The application's key filter sees every key before the grabber does,
    // as the form's key preview.
    KeyGrabber1 = new TKeyGrabber(centralWidget());
    KeyGrabber1->setObjectName(QStringLiteral("KeyGrabber1"));
    // The grabber's sender and modifier keys are dropped here; the handler gets the key code
    // alone.
    KeyGrabber1->OnKeyDown = [this](QObject*, unsigned short& key, Qt::KeyboardModifiers) {
        KeyGrabber1KeyDown(key);
    };
    // The window is not shown yet. Qt remembers the choice and gives the grabber the focus once
    // the window becomes active.
    KeyGrabber1->setFocus();
    Joystick = new TJoystick(this);
    Joystick->setObjectName(QStringLiteral("Joystick"));
    Joystick->OnButton1 = [this](QObject*, bool pushed) { JoystickButton1(pushed); };
    Joystick->OnButton2 = [this](QObject*, bool pushed) { JoystickButton2(pushed); };
    Joystick->OnJoyMove = [this](QObject*, int& x, int& y) { JoystickJoyMove(x, y); };

    new TMainWindowInput(this);
    InstallHooks();
    FormCreate();
    // Has to follow the building of menus and bars, because the tags sit as properties on the
    // finished buttons.
    SetCaptionTags(this);
    DisableCommandsNotBuilt(this);
    new SettingsBinding(this, ControlScope::MainWindow);
}

// The child controls still exist throughout this body; Qt deletes them afterwards in the base
// class. FormDestroy and RemoveHooks can therefore still use them, while the collet mirror's last
// report comes only after this.
TKorvant::~TKorvant()
{
    // FormDestroy may have run already, and must not run a second time.
    if (!m_destroyed)
        FormDestroy();
    RemoveHooks();
    // Cleared only if the entry still names this window, so that another window registered in the
    // meantime keeps its entry.
    if (TheForms().KorvantForm == this)
        TheForms().KorvantForm = nullptr;
}

// The gate between a control and its handler for the table's menu items, the buttons and the tool
// numbers. The lock is asked at the moment of the click, so controls need not be disabled when a
// job starts. True means that the handler ran, not that its work succeeded. Code that calls a
// ...Click method directly passes this gate by.
bool TKorvant::RunCommand(QObject* control, CommandKind kind, const std::function<void(TKorvant*)>& handler)
{
    if (CommandLocked(kind)) {
        ProtocolLog(QStringLiteral("Locked while a job runs: ") + control->objectName());
        return false;
    }
    handler(this);
    return true;
}

// Works in two steps: first all menus, then the items, because an item row refers to its menu by
// index. The pointers that later code uses, such as Start1, are valid only after this has run.
void TKorvant::BuildMenus()
{
    // Holds all menus, including the one whose row has no member.
    QMenu* menus[MENU_COUNT] = {};
    for (int i = 0; i < MENU_COUNT; ++i) {
        menus[i] = menuBar()->addMenu(QString::fromUtf8(kMenus[i].caption));
        menus[i]->setObjectName(QString::fromLatin1(kMenus[i].name));
        if (kMenus[i].member)
            this->*(kMenus[i].member) = menus[i];
    }
    // Emitted just before the menu opens, so what the handler sets is in place when the entries
    // are drawn.
    connect(Datei1, &QMenu::aboutToShow, this, &TKorvant::Datei1Click);
    bool recentPlaced = false;
    for (const ItemRow& item : kItems) {
        QMenu* menu = menus[item.menu];
        // These rows hold nothing but the menu number. The continue at the end of the branch keeps
        // their null name, handler and member from being used below.
        if (!item.caption) {
            if (item.menu == MENU_FILE && !recentPlaced) {
                recentPlaced = true;
                Zuletztgeoeffnet = menu->addMenu(QStringLiteral("Zuletzt geöffnet"));
                Zuletztgeoeffnet->setObjectName(QStringLiteral("Zuletztgeoeffnet"));
                // The ten entries are made once and stay hidden and empty until they are filled.
                // Array index and number differ by one: n = 0 is LetzteDatei[0], carries the name
                // "LetzteDatei1" and calls LetzteDateiClick(1). The lambda copies n, as the loop
                // variable is gone when the click comes.
                for (int n = 0; n < 10; ++n) {
                    QAction* a = Zuletztgeoeffnet->addAction(QString());
                    a->setObjectName(QStringLiteral("LetzteDatei%1").arg(n + 1));
                    a->setVisible(false);
                    connect(a, &QAction::triggered, this, [this, n] { LetzteDateiClick(n + 1); });
                    LetzteDatei[n] = a;
                }
            } else {
                menu->addSeparator();
            }
            continue;
        }
        QAction* a = menu->addAction(QString::fromUtf8(item.caption));
        a->setObjectName(QString::fromLatin1(item.name));
        if (item.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        // A held shortcut key is one command: the key repeat would stack a
        // move or a homing run for every repeat while the machine moves.
        a->setAutoRepeat(false);
        // Handler and kind are copied into the connection. The action goes along so that a refused
        // command can be logged under its name.
        connect(a, &QAction::triggered, this, [this, a, h = item.handler, k = item.kind] { RunCommand(a, k, h); });
        this->*(item.member) = a;
    }
    // Nothing to start until a job is loaded.
    for (QAction* a : {Start1, Startab1, StartEinzelschritt1, DateiInfo})
        a->setEnabled(false);
}

// ToolBar1 has the first line to itself; ToolBar2 and ToolBar3 share the second until ToolBarWrap
// parts them. The button pointers are set by the table loop, so the settings at the end must stay
// behind it.
void TKorvant::BuildToolBars()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    // The break applies to the bars added after it, so it has to stand between ToolBar1 and
    // ToolBar2.
    addToolBarBreak();
    ToolBar2 = addToolBar(QStringLiteral("ToolBar2"));
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    ToolBar3 = addToolBar(QStringLiteral("ToolBar3"));
    ToolBar3->setObjectName(QStringLiteral("ToolBar3"));
    ToolBar3->setMovable(false);
    // Made before the buttons, whose arrival changes the bars' width hints. The passes they cause
    // are queued and run from the event loop, when the bars are filled.
    new ToolBarWrap(this, ToolBar2, ToolBar3);
    for (const ButtonRow& row : kButtons) {
        QToolBar* bar = row.bar == 1 ? ToolBar1 : row.bar == 2 ? ToolBar2 : ToolBar3;
        QToolButton* b = MakeButton(bar, row.name, QString::fromUtf8(row.caption), row.checkable);
        // clicked comes from the user or from click(), not from setChecked. Code can thus set a
        // button's state without starting its command.
        connect(b, &QToolButton::clicked, this, [this, b, h = row.handler, k = row.kind] { RunCommand(b, k, h); });
        if (row.captionTag)
            b->setProperty("korvantCaptionTag", row.captionTag);
        if (row.hintSection)
            b->setProperty("korvantHintText", row.hintSection * 10000 + row.hintId);
        if (row.member)
            this->*(row.member) = b;
    }
    // Added buttons are never checkable and always count as Changes. Only bars 1 and 2 are open to
    // them: a number other than 1 means ToolBar2.
    for (const ModeButtonSpec& row : AddedButtons().rows) {
        QToolBar* bar = row.bar == 1 ? ToolBar1 : ToolBar2;
        QToolButton* b = MakeButton(bar, row.name, QString::fromUtf8(row.caption), false);
        // Copied out of the row for the lambda. The row can be erased by ~AddedModeButton, or
        // moved when the list grows, while the button lives on; a reference to it would dangle.
        const int mode = row.mode;
        connect(b, &QToolButton::clicked, this, [this, b, mode] {
            RunCommand(b, CommandKind::Changes, [mode](TKorvant*) { Zustand(ZUSTAND_PUSH, mode); });
        });
        if (row.captionTag)
            b->setProperty("korvantCaptionTag", row.captionTag);
        if (row.hintSection)
            b->setProperty("korvantHintText", row.hintSection * 10000 + row.hintId);
    }
    // Eleven buttons, werk0 to werk10. MakeButton gets an empty name because the numbered one is
    // set right after it.
    for (int n = 0; n < 11; ++n) {
        QToolButton* b = MakeButton(ToolBar3, "", QString::number(n), false);
        b->setObjectName(QStringLiteral("werk%1").arg(n));
        connect(b, &QToolButton::clicked, this,
                [this, b, n] { RunCommand(b, CommandKind::Changes, [n](TKorvant* w) { w->werk1Click(n); }); });
        werk[n] = b;
    }
    // Shares werk1Click with the numbers: -1 stands for G0 and cannot clash with 0 to 10.
    CBLeerWege = MakeButton(ToolBar3, "CBLeerWege", QStringLiteral("G0"), false);
    connect(CBLeerWege, &QToolButton::clicked, this,
            [this] { RunCommand(CBLeerWege, CommandKind::Changes, [](TKorvant* w) { w->werk1Click(-1); }); });
    // No job is loaded yet, so start, move-to-point and pin begin disabled, like the start items
    // in BuildMenus.
    StartBtn->setEnabled(false);
    movebtn->setEnabled(false);
    posbtn->setEnabled(false);
    sbScale->setVisible(false);
}

// Stacks the file status bar, the angle panel and the working area from top to bottom. The area is
// a row of the graphics view (Panel2), Panel3, the logo picture (Panel4) and the labels (Panel1).
// All four start hidden and are shown when needed; the order of the addWidget calls is the order
// on screen.
void TKorvant::BuildPanels()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainPanel"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A second status bar, used as an ordinary widget at the top of the column. Its size grip is
    // off because it does not sit in the window's corner.
    FileStatusBar = new QStatusBar(central);
    FileStatusBar->setObjectName(QStringLiteral("FileStatusBar"));
    FileStatusBar->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(FileStatusBar);
        label->setObjectName(QStringLiteral("FileStatusPanel%1").arg(i));
        // Half the bar each, by stretch alone: a minimum width taken from the
        // bar would hold the window at its size plus the bar's margins, and
        // so widen it at every start.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        FileStatusBar->addWidget(label, 1);
        FileStatusPanels[i] = label;
    }
    column->addWidget(FileStatusBar);
    // Adds to the same column, so the place of this call puts it between the file status bar and
    // the working area.
    BuildAnglePanel(column);

    auto* area = new QWidget(central);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 makes the area take all height the bars above leave over.
    column->addWidget(area, 1);

    Panel2 = new QWidget(area);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* plotRow = new QHBoxLayout(Panel2);
    plotRow->setContentsMargins(0, 0, 0, 0);
    PanelOpenGl = new QWidget(Panel2);
    PanelOpenGl->setObjectName(QStringLiteral("PanelOpenGl"));
    // Keeps the drawing area from being squeezed to nothing when the window is made small.
    PanelOpenGl->setMinimumSize(200, 150);
    auto* glLayout = new QVBoxLayout(PanelOpenGl);
    glLayout->setContentsMargins(0, 0, 0, 0);
    plotRow->addWidget(PanelOpenGl, 1);
    Panel2->setVisible(false);
    row->addWidget(Panel2, 1);

    Panel3 = new QWidget(area);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setVisible(false);
    row->addWidget(Panel3);

    Panel4 = new QWidget(area);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* pictureRow = new QVBoxLayout(Panel4);
    Image1 = new QLabel(Panel4);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    pictureRow->addWidget(Image1);
    Panel4->setVisible(false);
    row->addWidget(Panel4, 1);
    // Must follow the hiding of Panel4, whose state it reads on construction. Made earlier, it
    // would start by giving the view's place away.
    new ViewPlaceKeeper(Panel2, Panel4);

    Panel1 = new QWidget(area);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* labels = new QVBoxLayout(Panel1);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    labels->addWidget(Label1);
    labels->addWidget(Label2);
    Panel1->setVisible(false);
    row->addWidget(Panel1);

    // This widget and the next are put into no layout and stay hidden; they take no room in the
    // window.
    cbStartStopRender = new QWidget(central);
    cbStartStopRender->setObjectName(QStringLiteral("cbStartStopRender"));
    cbStartStopRender->setVisible(false);
    vRenderCount = new QWidget(central);
    vRenderCount->setObjectName(QStringLiteral("vRenderCount"));
    vRenderCount->setVisible(false);
    // The window takes ownership of the whole tree here; from now on centralWidget() returns it,
    // which the constructor needs for the key grabber.
    setCentralWidget(central);
}

void TKorvant::BuildStatusBars()
{
    StatusBar = statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < STATUS_PANELS; ++i) {
        auto* label = new QLabel(StatusBar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::StyledPanel);
        // Panel 6 carries the view's readout and takes the spare width. The other panels are only
        // as wide as their text.
        StatusBar->addWidget(label, i == 6 ? 1 : 0);
        StatusPanels[i] = label;
    }
}

// An index outside 0 to STATUS_PANELS - 1 is ignored, so callers need no check. The labels must
// exist, that is, BuildStatusBars must have run.
void TKorvant::SetStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < STATUS_PANELS)
        StatusPanels[panel]->setText(text);
}

// An index out of range gives an empty string, the same answer as an empty panel.
QString TKorvant::StatusText(int panel) const
{
    return panel >= 0 && panel < STATUS_PANELS ? StatusPanels[panel]->text() : QString();
}

// The file status bar has exactly two labels, made in BuildPanels; other numbers are ignored.
void TKorvant::SetFileStatusText(int panel, const QString& text)
{
    if (panel == 0 || panel == 1)
        FileStatusPanels[panel]->setText(text);
}

QString TKorvant::FileStatusText(int panel) const
{
    return panel == 0 || panel == 1 ? FileStatusPanels[panel]->text() : QString();
}

// Connects the layers below to this window. Several of the functions handed over capture this, so
// RemoveHooks must take them back before the window goes; a hook added here needs its counterpart
// there.
void TKorvant::InstallHooks()
{
    m_takesViewCalls = true;

    InstallJobLoader();
    // The window stays responsive while a large job is read and previewed.
    SetJobReadInBackground(true);
    InstallJobPreview();
    SetJobViewBuildInBackground(true);
    InstallSequences();
    RegisterCommandSequencer();
    RegisterControllerFileTransfer();
    SetOperatorWindowOwner(this);
    // Both members hold the whole time, not parts of it: 125 seconds set JobTimeSeconds to 125 and
    // JobTimeMinutes to 2, as the division drops the rest.
    SetStopwatchTimeSink([this](int seconds) {
        JobTimeSeconds = seconds;
        JobTimeMinutes = seconds / 60;
    });
    SetHandoverPolls([this] {
        // A job handed over while the optimiser reads the loaded one waits
        // for the run's end: loading it would free the job under the run and
        // give the run's result the new job's name.
        if (TheContourOptimiser().running)
            return;
        PollHandoverFile(this);
        PollRegistryNewFile(this);
    });
}

// Run by the destructor after FormDestroy. It replaces the functions that capture this with null,
// so that no later tick of the stopwatch or handover poll calls into a deleted window.
void TKorvant::RemoveHooks()
{
    m_takesViewCalls = false;
    RemoveSequences();
    RemoveFileListHooks();
    // The operator's windows keep their places for the next run.
    ClosePosInfo();
    // The operator's windows are closed first and the owner reset after, so they do not outlive
    // the window they belong to.
    CloseStopwatch();
    SetOperatorWindowOwner(nullptr);
    SetStopwatchTimeSink(nullptr);
    SetHandoverPolls(nullptr);
}

// A tool bar lays its buttons out by the actions that addWidget made for them, so the visibility
// is set on the action. That also changes the bar's width hint, and ToolBarWrap then checks the
// line break again. The last line serves buttons that are in none of the three bars.
void TKorvant::SetToolButtonVisible(QToolButton* button, bool visible)
{
    for (QToolBar* bar : {ToolBar1, ToolBar2, ToolBar3})
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == button) {
                a->setVisible(visible);
                return;
            }
    button->setVisible(visible);
}

// Takes the keys off the machine commands: F3, Shift+F3, Ctrl+J, F8, F5, F9 and F4. The items
// still work by mouse, and F2 and F7 of the file menu stay. A new machine item with a key has to
// be added to this list as well.
void TKorvant::RemoveMenuShortcuts()
{
    for (QAction* a : {Start1, Startab1, JoystickFahren1, Referenz1, Manuell1, Parken1, NullpunktXY1})
        a->setShortcut(QKeySequence());
}

void TKorvant::ShowLogo(bool show)
{
    // Loaded anew at each showing, so a changed path takes effect. If the picture cannot be read,
    // the pixmap is null and the panel appears empty.
    if (show)
        Image1->setPixmap(QPixmap(TheStartup().logoPicturePath));
    // This call raises the event by which ViewPlaceKeeper reserves the graphics view's place or
    // gives it up.
    Panel4->setVisible(show);
}

// Builds the whole text anew instead of appending to it, so repeated changes still leave a single
// asterisk behind the profile name.
void TKorvant::MarkMachineSettingChanged()
{
    SetFileStatusText(1, GetText(1, 132) + QLatin1Char(' ') + ProfileName + QStringLiteral("*       "));
    FileStatusBar->update();
}

void TKorvant::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again whenever the window is hidden and shown; FormShow belongs to the
    // first one only. The flag is set before the call, so a show event raised inside FormShow does
    // not start it a second time.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Watches for the moment the window gets its real frame, which the window system adds only when
// the window is shown. The base class handles the event first, so the geometry read here is up to
// date.
bool TKorvant::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange: {
        // Before the window is visible its frame is not known and the margins below would mean
        // nothing.
        if (!isVisible())
            break;
        const QRect outer = frameGeometry(), inner = geometry();
        // The width of the frame on each side. Example: outer left 100 and inner left 108 give 8,
        // outer top 100 and inner top 131 give 31. right() and bottom() of a QRect lie one short
        // of the true edge, which cancels out here as both sides of the subtraction do it.
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        // Fitted once per frame size, not at each move. Otherwise a window that the user pushes
        // partly off the screen would jump back at once.
        if (m_fittedFrame != frame)
            FitFrameToScreenArea(frame);
        break;
    }
    default:
        break;
    }
    return handled;
}

// Moves or shrinks a normal window so that its frame fits the free screen area. A minimised,
// maximised or full-screen window is left alone, as its geometry is the window system's matter.
void TKorvant::FitFrameToScreenArea(const QMargins& frame)
{
    // Stored before setGeometry, which sends Move and Resize back into event(). With the frame
    // already noted, those find nothing new and the fitting does not call itself again.
    m_fittedFrame = frame;
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // The screen the window was scaled for (the primary one, or the one a
    // test plays).
    const QRect free = CurrentFormScreen().available;
    // No usable screen area is known, so the window stays where it is.
    if (!free.isValid())
        return;
    const QRect fitted = FitFrameToScreen(geometry(), frame, free);
    if (fitted != geometry())
        setGeometry(fitted);
}

// FormCloseQuery can refuse, and ignoring the event then keeps the window open with nothing shut
// down. FormClose runs only after its consent. FormDestroy is not called here but by the
// destructor.
void TKorvant::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// The key handlers run from the application's key filter (MainWindowInput),
// before a focused control sees the key.
void TKorvant::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }

void TKorvant::keyReleaseEvent(QKeyEvent* event) { QMainWindow::keyReleaseEvent(event); }

// --- hooks of the operation commands ---------------------------------------------------

bool TKorvant::OrbitModeOn() const { return sbOrbit->isChecked(); }

// Calls the handler directly, while the button still shows its old state, and then releases the
// button. setChecked emits no clicked, so the handler does not run twice.
void TKorvant::LeaveOrbitButton()
{
    sbOrbitClick();
    sbOrbit->setChecked(false);
    OrbitInterrupted = true;
}

void TKorvant::SetViewHold(bool hold) { ViewHold = hold; }

// Takes the pressed button as the sign that its mode is on. The handlers are called directly and
// not through RunCommand, so the modes also end while a running job locks these buttons. Unlike
// with a click, the button is still down when its handler starts.
void TKorvant::SwitchOffViewMouseModes()
{
    if (posbtn->isChecked())
        posbtnClick();
    if (movebtn->isChecked())
        movebtnClick();
}

// Sets the flag that ClicksSuppressed reports and notes the time with it, taken from the
// protocol's millisecond clock. Whoever compares lastDialogClickTick must use the same clock.
void TKorvant::MarkSuppressClicks()
{
    SuppressStopClicks = true;
    TheMainTick().lastDialogClickTick = TheProtocolLog().msClock;
}

// Two separate flags suppress clicks; either is enough, and clearing one does not lift the other.
bool TKorvant::ClicksSuppressed() const { return SuppressClicks || SuppressStopClicks; }
bool TKorvant::StartButtonEnabled() const { return StartBtn->isEnabled(); }
int TKorvant::MainTickDepth() const { return act; }

bool TKorvant::ParamDialogVisible() const
{
    // The dialog's pointer is null while there is no dialog, so it is tested before the call.
    return TheForms().PagesDlg && TheForms().PagesDlg->isVisible();
}

void TKorvant::DisableMultipleZeroButton() { bMultipleZero->setEnabled(false); }
QString TKorvant::WindowCaption() const { return windowTitle(); }
bool TKorvant::GraphicsViewExists() const { return OpenGl != nullptr; }
bool TKorvant::JobViewReady() const { return JobLoaded; }
bool TKorvant::RunPanelExists() const { return JobPanelShown; }
bool TKorvant::AcceptLoadedJob() { return AcceptLoadedFile(this); }
void TKorvant::ShowPendingLinkError() { ShowDeferredControllerError(); }
void TKorvant::ResetView() { ResetViewState(this); }

// Fills in an empty title only and leaves any other as it is. The loader's title is appended
// without a space, so it has to bring its own separator.
void TKorvant::EnsureWindowTitle()
{
    if (windowTitle().isEmpty())
        setWindowTitle(QString::fromLatin1(g_ProductName) + QString::fromStdString(TheJobLoader().title));
}
