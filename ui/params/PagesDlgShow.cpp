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

int g_ParamPage = 1;
int g_ParamStartPage = 33;
bool g_ParamDialogScaled = false;
bool g_ParamDialogShown = false;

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
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
    }
}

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
    Preparing = true;
    if (g_ShowTextIdHints)
        Control("bTexteEdit")->show();
    setMinimumSize(qMax(minimumWidth(), 508), qMax(minimumHeight(), 386));
    ShowTextIdHints(this);
    g_ParamDialogScaled = false;
    CBEinAusAlleClick();
    ParamFenster->setCurrentWidget(Control("TSMaschine"));
    ToolBank = 0;
    static const char* const kBankSelectors[] = {"rb", "rbGes", "rbMass", "rbLaengeK", "rbWechsler"};
    for (const char* prefix : kBankSelectors)
        for (const char* range : {"1bis10", "11bis20", "21bis30"}) {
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
    g_ParamDialogShown = true;
    const PagesDlgMainWindow& main = g_PagesDlgMainWindow;
    if (main.setGraphicsTimerEnabled)
        main.setGraphicsTimerEnabled(false);
    if (main.leaveOrbitMode)
        main.leaveOrbitMode();
    if (g_InProcessLink && main.sendImmediateLine)
        main.sendImmediateLine();
    ProtocolLog(QStringLiteral("Parameters dialog"));
    // Work area.
    const bool limits = Find<QAbstractButton>("cbDefiniereGrenzen")->isChecked();
    if (!limits)
        SetAndFire::SetChecked(Find<QAbstractButton>("abcheck"), false);
    EnableNamed({"abcheck", "minx", "miny", "minz", "maxx", "maxy", "maxz", "lKoordWerkstueckBereichVonUnit",
                 "lKoordWerkstueckBereichBisUnit", "Label17", "Label18", "lKoordinatenZ", "Label24", "Label20"},
                limits);
    if (main.setItemEnabled)
        for (const char* button : {"acenterbtn", "a90btn", "a100btn"})
            main.setItemEnabled(button, limits);
    CBEinAusAlleClick();
    KeyGrabber1->setFocus();
    if (!g_ParamDialogScaled) {
        if (g_ScaleForms)
            ScaleForm(this, true, g_ScaleToWidth, g_ScaleToHeight, g_ScaleFromWidth, g_ScaleFromHeight);
        g_ParamDialogScaled = true;
    }
    // The page to open on.
    if (main.takeOpenOnTechnologyPage && main.takeOpenOnTechnologyPage()) {
        ParamFenster->setCurrentWidget(Control("TSTechnologie"));
        for (auto [box, page] : kTechnologyPages)
            if (Find<QAbstractButton>(box)->isChecked()) {
                if (page)
                    g_ParamStartPage = page;
                break;
            }
    } else {
        RestoreStartPage();
    }
    ShowTextIdHints(this);
    for (const char* sheet : {"TSKoord", "TSMaschine", "TSWerk", "TSSonst"})
        SetParam(Control(sheet));
    RBZHKKeineClick();
    for (const char* sheet : {"TSFormat", "TSSystem", "TSMaschineSignalAssistent", "TSMakro"})
        SetParam(Control(sheet));
    BindTabShowHandlers();
    LoadTexte(this);
    static const char* const kSets[] = {" 1 (G54)", " 2 (G55)", " 3 (G56)", " 4 (G57)", " 5 (G58)", " 6 (G59)"};
    for (int n = 0; n < 6; ++n) {
        const QString caption = GetText(4, 26) + QString::fromLatin1(kSets[n]);
        Find<QLabel>(QByteArray("lNullpunkt" + QByteArray::number(n + 1)).constData())->setText(caption);
        Find<QLabel>(QByteArray("lAchse4Nullpunkt" + QByteArray::number(n + 1)).constData())->setText(caption);
    }
    UpdateUnitCaptions();
    UpdateParamPageVisibility();
    FillParamComboLists();
    if (ParamFenster->currentWidget() == Control("TSTechnologie") && g_ParamStartPage != 0) {
        const char* sheet = kTechnologyRestore.fallback;
        for (int page : kTechnologyRestore.pages)
            if (page == g_ParamStartPage)
                sheet = SheetOfPage(page);
        SelectSheet(Control(sheet));
    }
    // Tool lengths are typed by hand only while the service setting allows it.
    const bool editLengths = Param(P_EDTL) != 0;
    for (int n = 1; n <= 10; ++n)
        Find<QLineEdit>(QByteArray("wlen" + QByteArray::number(n)).constData())->setReadOnly(!editLengths);
    const bool compact = g_ControllerFamily == 4;
    if (compact)
        SetParam(ParamFenster2);
    ParamFenster->setVisible(!compact);
    ParamFenster2->setVisible(compact);
    Preparing = false;
    FillToolTable(ToolBank);
}

void TPagesDlg::FormHide() { ProtocolLog(QStringLiteral("Parameters dialog end")); }

void TPagesDlg::RestoreStartPage()
{
    if (g_ParamStartPage == 0)
        return;
    QWidget* top = ParamFenster->currentWidget();
    for (const RestoreRow& r : kRestore) {
        if (top != Control(r.top))
            continue;
        const char* sheet = r.fallback;
        for (int page : r.pages)
            if (page == g_ParamStartPage)
                sheet = SheetOfPage(page);
        SelectSheet(Control(sheet));
    }
}

void TPagesDlg::TabShow(QObject* sender)
{
    auto* sheet = qobject_cast<QWidget*>(sender);
    if (const int number = m_sheetNumbers.value(sheet, 0))
        g_ParamPage = number;
    if (auto* macros = Find<QListWidget>("ListBox1"); macros && macros->count() > 0)
        macros->setCurrentRow(0);
    SetControlEnabled(ControlScope::Dialog, "CBMTaster", g_HasProbeInput);
    SetControlEnabled(ControlScope::Dialog, "cbAbtastPlatte", g_HasProbeInput);
}

void TPagesDlg::BindTabShowHandlers()
{
    if (m_tabShowBound)
        return;
    m_tabShowBound = true;
    auto* filter = new ShowFilter(this);
    for (const char* sheet : kTabShowSheets)
        Control(sheet)->installEventFilter(filter);
}

// --- what the pages' own code does, as far as the core relies on it ------------------

void TPagesDlg::FillParamComboLists()
{
    // Entry counts of the lists the fill selects in; the pages give them
    // their texts in the current language.
    static const std::pair<const char*, int> kLists[] = {
        {"P2Startend", 3}, {"P2Nullpunkt", 2}, {"P2Texte", 0},   {"masseinheit", 2}, {"einheit", 3},
        {"OvrReset", 2},   {"com", 12},        {"keypad", 5},    {"USBKeypad", 3},   {"gameport", 3},
        {"CBHandrad", 4},  {"richtx", 2},      {"richty", 2},    {"richtz", 2},      {"refrichtx", 2},
        {"refrichty", 2},  {"refrichtz", 2},   {"refreihe", 6},  {"x4richt", 2},     {"x4refricht", 2},
        {"x4refreihe", 4}, {"x4nullreihe", 4}, {"x4prog", 7},    {"cbx4progLink", 7}, {"startend", 3},
        {"werkwech", 6},   {"nullpunkt", 2},   {"CBStyles", 17}, {"CBWindowSize", 6}, {"texte", 0},
        {"combaud", 8},    {"drehen", 4},
    };
    static const char* const kAxisLetters[] = {"U", "V", "W", "A", "B", "C", "E"};
    static const char* const kUnits[] = {"mm/s", "mm/min", "inch/min"};
    static const char* const kAngles[] = {"0", "90", "180", "270"};
    for (auto [name, count] : kLists) {
        auto* combo = Find<QComboBox>(name);
        // Languages: one entry per language loaded.
        const int wanted = count ? count : qMax(0, g_LastLanguageIndex + 1);
        if (combo->count() == wanted || combo->property("korvantChoiceWithdrawn").toBool())
            continue;
        const int index = combo->currentIndex();
        combo->clear();
        for (int i = 0; i < wanted; ++i) {
            QString text = QString::number(i);
            if (!std::strcmp(name, "x4prog") || !std::strcmp(name, "cbx4progLink"))
                text = QString::fromLatin1(kAxisLetters[i]);
            else if (!std::strcmp(name, "einheit"))
                text = QString::fromLatin1(kUnits[i]);
            else if (!std::strcmp(name, "drehen"))
                text = QString::fromLatin1(kAngles[i]);
            combo->addItem(text);
        }
        combo->setCurrentIndex(index < wanted ? index : -1);
    }
}

void TPagesDlg::CBEinAusAlleClick() {}
void TPagesDlg::UpdateTechnologyButton() {}
void TPagesDlg::UpdateUnitCaptions() {}
void TPagesDlg::RBZHKKeineClick() {}
void TPagesDlg::FillToolTable(int) {}

void TPagesDlg::CheckTechnologieClick(QObject*)
{
    if (Filling)
        return;
}

// The port addresses go into their working copies; the pin lists follow
// with the signal page.
void TPagesDlg::LPT1EditExit(QObject*)
{
    bool ok = false;
    const int lpt1 = Find<QLineEdit>("LPT1Edit")->text().toInt(&ok, 16);
    if (ok)
        ParamTable[P_LPT1PORT].working = lpt1;
    const int lpt2 = Find<QLineEdit>("LPT2Edit")->text().toInt(&ok, 16);
    if (ok)
        ParamTable[P_LPT2PORT].working = lpt2;
}
