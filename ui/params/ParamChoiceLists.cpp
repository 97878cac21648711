// The dialog's choice lists in the current language. Entry n of a combo box
// stands for parameter value n, so every list is filled first and then the
// entry of the parameter's working copy selected; a value beyond the list
// selects nothing. The fill runs at every opening and after a language
// change, so a list either keeps its length and has its texts replaced, or is
// emptied and filled again, as each row says.
#include "PagesDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <cstring>

#include "ParamTechnology.h"
#include "components/SetAndFire.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "files/ParamFiles.h"

namespace {

// One entry: a literal, or a text of the current language.
struct Entry {
    QString literal;
    int section = 0, id = 0;
    QString Text() const { return section ? GetText(section, id) : literal; }
};
Entry L(const QString& literal) { return {literal}; }
Entry L(const char* literal) { return {QString::fromUtf8(literal)}; }
Entry T(int id) { return {QString(), 4, id}; }

enum class Fill : uint8_t {
    Refill,   // emptied and filled in order
    InPlace,  // the entries at those indices get new texts, the length stays
};

struct ChoiceRow {
    const char* control;
    int param;  // -1: a list without a selection
    Fill fill;
    std::vector<Entry> entries;
};

// Texts a range of ids names.
std::vector<Entry> Ids(int first, int last)
{
    std::vector<Entry> entries;
    for (int id = first; id <= last; ++id)
        entries.push_back(T(id));
    return entries;
}

std::vector<Entry> KeypadEntries()
{
    std::vector<Entry> entries = {T(88)};
    for (const char* model : {"Keypad K1", "Keypad K2"})
        for (const char* orientation : {"X+ rechts", "X+ hoch", "X+ links", "X+ runter"})
            entries.push_back(L(QString::fromUtf8(model) + ' ' + QString::fromUtf8(orientation)));
    return entries;
}

// The rows in fill order. The language list, the tool-change list's fifth
// entry and the zero-point rule are done in code.
const std::vector<ChoiceRow>& ChoiceRows()
{
    static const std::vector<ChoiceRow> rows = {
        {"gameport", P_JSTCK, Fill::InPlace, {T(88), L("Gameport1"), L("Gameport2"), L("USB"), L("USB 3DConnexion")}},
        {"keypad", P_SS, Fill::InPlace, KeypadEntries()},
        {"USBKeypad", P_USBKEYPAD, Fill::InPlace,
         {T(452), L("USB Brannow Keypad"), L("USB Korvant Keypad"), L("USB Numerik Keypad"), L("USB Taldex KeyPad")}},
        {"OvrReset", P_OVRRESET, Fill::Refill, Ids(202, 205)},
        {"texte", P_TX, Fill::Refill, {}},
        {"CBHandrad", P_HANDRAD, Fill::Refill, {T(88), L("USB Korvant Handrad"), L("XHC-PHB04B-4"), L("XHC-HB04")}},
        {"CBWindowSize", P_SCREEN, Fill::Refill, Ids(371, 376)},
        {"CBStyles", P_WINST, Fill::Refill,
         {L("Windows"), L("Windows10"), L("Windows10 Dark"), L("Aqua Graphite"), L("Aqua Light Slate"), L("Cyan Dusk"),
          L("Iceberg Classico"), L("Onyx Blue"), L("Sky"), L("Tablet Light"), L("Tablet Dark"), L("Jet"), L("Diamond"),
          L("Vapor"), L("Radiant"), L("Emerald"), L("Copper")}},
        {"masseinheit", P_MA, Fill::Refill,
         {L("1/10 mm"), L("1/40 mm"), L("1/100 mm"), L("1/1000 mm"), L("1 mil"), L("1/10 mil"), L("1/72 mil")}},
        {"einheit", P_EINH, Fill::Refill, {L("mm + mm/s"), L("mm + mm/min"), L("inch + inch/min")}},
        {"refreihe", P_RR, Fill::Refill,
         {L("z-x-y"), L("z-y-x"), L("x-y-z"), L("x-z-y"), L("y-x-z"), L("y-z-x"), L("x-y"), L("y-x")}},
        {"werkwech", P_WW, Fill::Refill, Ids(55, 58)},
        {"startend", P_SEP, Fill::Refill, {T(51), T(52), T(53), T(265)}},
        {"nullpunkt", P_NP, Fill::Refill, {T(62), T(63), T(64), T(302), T(303), T(304)}},
        {"richtx", P_FX, Fill::InPlace, {T(55), T(56)}},
        {"richty", P_FY, Fill::InPlace, {T(55), T(56)}},
        {"richtz", P_FZ, Fill::InPlace, {T(55), T(56)}},
        {"refrichtx", P_RRX, Fill::InPlace, {T(45), T(46)}},
        {"refrichty", P_RRY, Fill::InPlace, {T(45), T(46)}},
        {"refrichtz", P_RRZ, Fill::InPlace, {T(45), T(46)}},
        {"x4refreihe", P_X4RF, Fill::InPlace, {T(186), T(187), T(206)}},
        {"x4nullreihe", P_X4NULLREIHE, Fill::InPlace, {T(186), T(187), T(227)}},
        {"x4richt", P_X4F, Fill::InPlace, {T(55), T(56)}},
        {"x4refricht", P_X4RR, Fill::InPlace, {T(45), T(46)}},
    };
    return rows;
}

// The macro page's two lists: the 36 slotList and the 47 commands.
std::vector<Entry> MacroSlotEntries()
{
    std::vector<Entry> e = Ids(121, 134);
    for (int id : {171, 172})
        e.push_back(T(id));
    for (const auto& part : {Ids(207, 216), Ids(316, 325)})
        e.insert(e.end(), part.begin(), part.end());
    return e;
}

std::vector<Entry> MacroCommandEntries()
{
    std::vector<Entry> e = Ids(140, 152);
    for (const auto& part : {Ids(244, 248), Ids(153, 170), Ids(217, 224)})
        e.insert(e.end(), part.begin(), part.end());
    for (int id : {308, 92, 445})
        e.push_back(T(id));
    return e;
}

// Lists that other pages own, kept at their length here so that the fill
// can select in them.
struct PlainList {
    const char* name;
    int count;  // 0: one entry per language
};
const PlainList kOtherLists[] = {
    {"P2Startend", 4}, {"P2Nullpunkt", 6}, {"P2Texte", 0}, {"com", 12},       {"combaud", 8},
    {"drehen", 4},     {"x4prog", 7},      {"cbx4progLink", 7},
};

void FillOtherList(QComboBox* combo, const PlainList& list)
{
    static const char* const kAxisLetters[] = {"U", "V", "W", "A", "B", "C", "E"};
    static const char* const kAngles[] = {"0", "90", "180", "270"};
    const int wanted = list.count ? list.count : qMax(0, GetLanguageCount());
    if (combo->count() == wanted)
        return;
    const int index = combo->currentIndex();
    combo->clear();
    for (int i = 0; i < wanted; ++i) {
        QString text = QString::number(i);
        if (!std::strcmp(list.name, "x4prog") || !std::strcmp(list.name, "cbx4progLink"))
            text = QString::fromLatin1(kAxisLetters[i]);
        else if (!std::strcmp(list.name, "drehen"))
            text = QString::fromLatin1(kAngles[i]);
        else if (!list.count)
            text = FromCodePage(TheTexts().languageNames[i]);
        combo->addItem(text);
    }
    combo->setCurrentIndex(index < wanted ? index : -1);
}

template <class List>
void ReplaceInPlace(List* list, const std::vector<Entry>& entries)
{
    while (list->count() < static_cast<int>(entries.size()))
        list->addItem(QString());
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        if constexpr (std::is_same_v<List, QComboBox>)
            list->setItemText(i, entries[i].Text());
        else
            list->item(i)->setText(entries[i].Text());
    }
}

void Select(QComboBox* combo, int param)
{
    const int32_t value = ParamTable[param].working;
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
}

// Whether the tool's name is still the default name another language gave
// it: the operator never named it, and it follows the interface's language.
bool NamedByAnotherLanguage(int tool, const char* slot)
{
    const int id = tool < 10 ? 207 + tool : 540 + tool;
    for (int language = 0; language <= TheTexts().lastLanguageIndex && language < TEXT_LANGUAGE_COUNT; ++language) {
        if (language == TheTexts().languageIndex)
            continue;
        const QString text = TheTexts().table[TEXT_PARAMETERS][id][language];
        if (!text.isEmpty() && ToCodePage(text).left(TOOL_NAME_SIZE - 1) == QByteArray(slot))
            return true;
    }
    return false;
}

} // namespace

// Names the still-unnamed tools in the current language: the first 19
// characters of the default text, padded with zero bytes; the last byte of
// a slot stays zero and ends the name.
void NameUnnamedTools(TPagesDlg& d, int count)
{
    for (int i = 0; i < count && i < 30; ++i) {
        const char* slot = TheParamFiles().toolNames[i];
        if (slot[0] != 0 && !NamedByAnotherLanguage(i, slot))
            continue;
        const QByteArray text = ToCodePage(GetText(4, i < 10 ? 207 + i : 540 + i)).left(TOOL_NAME_SIZE - 1);
        SetToolName(i, text);
        if (i < 10)
            if (auto* edit = d.Find<QLineEdit>(QByteArray("wbez" + QByteArray::number(i + 1)).constData()))
                SetAndFire::SetText(edit, FromCodePage(QByteArray(slot)));
    }
}

const std::vector<PlainControlRow>& ChoiceListPlainControls()
{
    static const std::vector<PlainControlRow> rows = {
        {"werkwechsel", PlainKind::Label, "TSSonstigeJobausfuehrung", "Werkzeugnutzung", 0},
        {"ListBox3", PlainKind::ListBox, "TSMakro", "", 0},
        {"NeuladenBtn", PlainKind::Button, "TSMakro", "Neuladen", 30013},
    };
    return rows;
}

void TPagesDlg::FillParamComboLists()
{
    const QString reloadHint = GetText(7, 20);
    if (QWidget* reload = Control("NeuladenBtn"))
        reload->setToolTip(reloadHint);
    NameUnnamedTools(*this, TheMachineState().toolCount);
    for (const ChoiceRow& row : ChoiceRows()) {
        auto* combo = Find<QComboBox>(row.control);
        if (!combo)
            continue;
        if (row.fill == Fill::InPlace) {
            ReplaceInPlace(combo, row.entries);
        } else {
            combo->clear();
            if (!std::strcmp(row.control, "texte")) {
                for (int i = 0; i < GetLanguageCount(); ++i)
                    combo->addItem(FromCodePage(TheTexts().languageNames[i]));
            }
            for (const Entry& e : row.entries)
                combo->addItem(e.Text());
            if (!std::strcmp(row.control, "werkwech")) {
                // The changer's own choice only while a changer is there.
                if (TheMachineStatus().atcAvailable)
                    combo->addItem(GetText(4, 99));
                if (auto* label = Find<QLabel>("werkwechsel"))
                    label->setText(GetText(4, 54));
            }
        }
        Select(combo, row.param);
    }
    if (auto* slotList = Find<QListWidget>("ListBox1"))
        ReplaceInPlace(slotList, MacroSlotEntries());
    if (auto* commands = Find<QListWidget>("ListBox3"))
        ReplaceInPlace(commands, MacroCommandEntries());
    // Several zero points: the job file's own origin is the zero point.
    auto* zero = Find<QComboBox>("nullpunkt");
    if (ParamTable[P_USEMULTIPLE0].working != 0) {
        zero->setCurrentIndex(1);
        zero->setEnabled(false);
        ChangeSettings().Value(P_NP, 1);
        ChangeSettings().Working(P_NP, 1);
    } else {
        Select(zero, P_NP);
        zero->setEnabled(true);
    }
    for (const PlainList& list : kOtherLists)
        if (auto* combo = Find<QComboBox>(list.name))
            FillOtherList(combo, list);
    if (QWidget* reload = Control("NeuladenBtn"))
        reload->setToolTip(reloadHint);
}
