// Creating, showing and hiding the dialog, the page numbers of its sheets and
// the page an opening restores.
#include "PagesDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QEvent>
#include <QListWidget>
#include <QTabWidget>

#include "NamedControls.h"
#include "components/KeyGrabber.h"
#include "components/SetAndFire.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "link/ControllerIdentity.h"
#include "ui/dialogs/FormTexts.h"

namespace {

// The sheets whose showing reports their number through TabShow.
const char* const kTabShowSheets[] = {
    "TSFormat",
    "TSKoord",
    "TSWerkzeugAktivierung",
    "TSWerkzeugGeschwindigkeiten",
    "TSWerkzeugMasse",
    "TSWerkzeugLaengenKorrektur",
    "TSWerkzeugWechsler",
    "TSSonstigeAnzeige",
    "TSSonstigeJobausfuehrung",
    "TSMakro",
    "TSMaschineSchnittstellen",
    "TSMaschineAchseX",
    "TSMaschineAchseY",
    "TSMaschineAchseZ",
    "TSMaschineAchse4",
    "TSMaschineFunktionen",
    "TSMaschineMasseDimension",
    "TSMaschineReferenzfahrt",
    "TSMaschineManuellFahren",
    "TSMaschineSignalAssistent",
    "TSMaschineSpindel",
    "TSMaschineBahnSteuerung",
    "TSMaschineMeldungen",
    "TSMaschineUeberwachung",
};
static_assert(std::size(kTabShowSheets) == 24);

// Restore of a remembered page: the top-level sheet, the pages of its group
// that are restored by number, and the group's fallback.
struct RestoreRow {
    const char* top;
    std::initializer_list<int> pages;
    // Sheet opened when the remembered number is not in `pages`: a remembered 22 met on TSWerk,
    // for instance, opens TSWerkzeugAktivierung.
    const char* fallback;
};
const RestoreRow kRestore[] = {
    {"TSWerk", {3, 4, 5, 6, 7}, "TSWerkzeugAktivierung"},
    {"TSSonst", {9, 11}, "TSSonstigeAnzeige"},
    {"TSMaschine", {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 33, 37}, "TSMaschinenAnzeige"},
};
const RestoreRow kTechnologyRestore = {"TSTechnologie", {12, 13, 14, 15, 16, 34, 35, 36}, "TSTechnologieNutzen"};

// The technology an opening on the technology sheet starts from: the first
// checked use box. Digitizing has no page of its own, so it leaves the
// remembered page alone.
const std::pair<const char*, int> kTechnologyPages[] = {
    {"cbTechnologieRundachse", 13}, {"cbTechnologieTangential", 14}, {"cbTechnologieDosieren", 15},
    {"cbTechnologiePlasma", 16},    {"cbTechnologie3DDruck", 34},    {"cbTechnologieLaser", 35},
    {"cbTechnologieDigitalisieren", 0},
};

// Makes `sheet` the current page of its page control and of every page
// control above it.
void SelectSheet(QWidget* sheet)
{
    for (QWidget* w = sheet; w; w = w->parentWidget()) {
        QWidget* stack = w->parentWidget();
        // QTabWidget keeps its pages in an inner stack, so a page's tab widget is its grandparent,
        // not its parent. For TSWerkzeugMasse the climb first selects it in PCWerkzeuge, then
        // selects TSWerk in ParamFenster.
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
    }
}

// One filter object serves all the watched sheets; it hands their show events to TabShow and
// returns false so that each sheet still handles the event itself. The dialog is its parent and
// deletes it.
class ShowFilter : public QObject {
public:
    explicit ShowFilter(TPagesDlg* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_dialog->TabShow(watched);
        return false;
    }

private:
    TPagesDlg* m_dialog;
};

} // namespace

void TPagesDlg::FormCreate()
{
    ProtocolLog(QStringLiteral("FParam : FormCreate"));
    // The flag stays set past the end of this method; FormShow clears it once the controls are
    // filled.
    Preparing = true;
    if (TheStartup().showTextIdHints)
        Control("bTexteEdit")->show();
    setMinimumSize(qMax(minimumWidth(), 508), qMax(minimumHeight(), 386));
    ShowTextIdHints(this);
    // Cleared so that the next FormShow scales the newly created form.
    TheParamDialog().scaled = false;
    CBEinAusAlleClick();
    ParamFenster->setCurrentWidget(Control("TSMaschine"));
    ToolBank = 0;
    static const char* const kBankSelectors[] = {"rb", "rbGes", "rbMass", "rbLaengeK", "rbWechsler"};
    for (const char* prefix : kBankSelectors)
        for (const char* range : {"1bis10", "11bis20", "21bis30"}) {
            // Builds fifteen names such as rbGes11bis20, which BuildPlain lists from the same
            // prefixes and ranges. With 30 tools in use the first range is checked, matching the
            // ToolBank 0 set above.
            QWidget* selector = Control(QByteArray(QByteArray(prefix) + range).constData());
            selector->setVisible(Param(P_WERK30) != 0);
            if (Param(P_WERK30) != 0 && !std::strcmp(range, "1bis10"))
                SetAndFire::SetChecked(static_cast<QAbstractButton*>(selector), true);
        }
    if (Param(P_WERK30) == 0)
        SetAndFire::SetChecked(Find<QAbstractButton>("cb30Werkzeuge"), false);
}

void TPagesDlg::FormShow()
{
    Preparing = true;
    TheParamDialog().shown = true;
    const PagesDlgMainWindow& main = TheParamDialog().mainWindow;
    if (main.setGraphicsTimerEnabled)
        main.setGraphicsTimerEnabled(false);
    if (main.leaveOrbitMode)
        main.leaveOrbitMode();
    if (TheStartup().inProcessLink && main.sendImmediateLine)
        main.sendImmediateLine();
    ProtocolLog(QStringLiteral("Parameters dialog"));
    // Work area.
    cbDefiniereGrenzenClick(Control("cbDefiniereGrenzen"));
    CBEinAusAlleClick();
    KeyGrabber1->setFocus();
    // The flag limits ScaleForm to the first opening after FormCreate, so later openings do not
    // scale a form that is already scaled. It is set even when scaling is off.
    if (!TheParamDialog().scaled) {
        const FormScaling& scaling = TheFormScaling();
        if (scaling.on)
            ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
        TheParamDialog().scaled = true;
    }
    // The page to open on.
    if (main.takeOpenOnTechnologyPage && main.takeOpenOnTechnologyPage()) {
        ParamFenster->setCurrentWidget(Control("TSTechnologie"));
        // The first checked box wins: with tangential and laser both checked, startPage becomes
        // 14. With only digitizing checked, the entry's 0 leaves startPage as it was.
        for (auto [box, page] : kTechnologyPages)
            if (Find<QAbstractButton>(box)->isChecked()) {
                if (page)
                    TheParamDialog().startPage = page;
                break;
            }
    } else {
        RestoreStartPage();
    }
    ShowTextIdHints(this);
    for (const char* sheet : {"TSKoord", "TSMaschine", "TSWerk", "TSSonst"})
        SetParam(Control(sheet));
    // The ZHKENA radio buttons belong to group TSSonst, so this handler runs after the SetParam
    // call for that sheet.
    RBZHKKeineClick();
    for (const char* sheet : {"TSFormat", "TSSystem", "TSMaschineSignalAssistent", "TSMakro"})
        SetParam(Control(sheet));
    BindTabShowHandlers();
    LoadTexte(this);
    RelabelZeroPointLabels();
    UpdateUnitCaptions();
    UpdateParamPageVisibility();
    FillParamComboLists();
    // Technology pages are restored here because the table RestoreStartPage uses has no
    // TSTechnologie row. This serves both ways of opening; a number from another group, such as
    // 22, falls back to TSTechnologieNutzen, and 0 leaves the current page.
    if (ParamFenster->currentWidget() == Control("TSTechnologie") && TheParamDialog().startPage != 0) {
        const char* sheet = kTechnologyRestore.fallback;
        for (int page : kTechnologyRestore.pages)
            if (page == TheParamDialog().startPage)
                sheet = SheetOfPage(page);
        SelectSheet(Control(sheet));
    }
    // Tool lengths are typed by hand only while the service setting allows it.
    const bool editLengths = Param(P_EDTL) != 0;
    for (int n = 1; n <= 10; ++n)
        Find<QLineEdit>(QByteArray("wlen" + QByteArray::number(n)).constData())->setReadOnly(!editLengths);
    // The compact panel replaces the tabbed control as a whole: exactly one of the two is made
    // visible, and the panel gets its texts and values only when it is the one in use.
    const bool compact = TheMachineState().controllerFamily == 4;
    if (compact) {
        LoadParamDialogTexts();
        SetParam(ParamFenster2);
    }
    ParamFenster->setVisible(!compact);
    ParamFenster2->setVisible(compact);
    Preparing = false;
    // Runs after Preparing is cleared, unlike the SetParam calls above, which run while the flag
    // is set.
    FillToolTable(ToolBank);
}

void TPagesDlg::FormHide() { ProtocolLog(QStringLiteral("Parameters dialog end")); }

// Picks a page only inside the top-level sheet that is already current, which after FormCreate is
// TSMaschine. A top-level sheet without a row in kRestore, such as TSFormat, is left as it stands.
void TPagesDlg::RestoreStartPage()
{
    if (TheParamDialog().startPage == 0)
        return;
    QWidget* top = ParamFenster->currentWidget();
    for (const RestoreRow& r : kRestore) {
        if (top != Control(r.top))
            continue;
        const char* sheet = r.fallback;
        for (int page : r.pages)
            if (page == TheParamDialog().startPage)
                sheet = SheetOfPage(page);
        SelectSheet(Control(sheet));
    }
}

void TPagesDlg::TabShow(QObject* sender)
{
    auto* sheet = qobject_cast<QWidget*>(sender);
    // A sheet missing from the map yields 0, and the page recorded last then stays.
    if (const int number = m_sheetNumbers.value(sheet, 0))
        TheParamDialog().page = number;
    // Runs when any watched sheet is shown, not just TSMakro, so the macro list goes back to its
    // first row at each such change.
    if (auto* macros = Find<QListWidget>("ListBox1"); macros && macros->count() > 0) {
        macros->setCurrentRow(0);
        ListBox1Click(this);
    }
    SetControlEnabled(ControlScope::Dialog, "CBMTaster", TheMachineStatus().hasProbeInput);
    SetControlEnabled(ControlScope::Dialog, "cbAbtastPlatte", TheMachineStatus().hasProbeInput);
}

void TPagesDlg::BindTabShowHandlers()
{
    // FormShow calls this on every opening. Without the guard each opening would install one more
    // filter, and showing a sheet once would run TabShow several times.
    if (m_tabShowBound)
        return;
    m_tabShowBound = true;
    auto* filter = new ShowFilter(this);
    for (const char* sheet : kTabShowSheets)
        Control(sheet)->installEventFilter(filter);
}
