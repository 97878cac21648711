/*
 * Lets a translator edit the program's texts in a table, with one column for the working language
 * and a second one for a reference language. The grid model holds copies: typed texts are checked
 * on entry and stay in the model until bSichernClick() checks the column again, stores it in
 * TheTexts() and saves the language files. A new language is first just a pending copy of the
 * reference column, and is added to the language list on that same save. The reference can be
 * changed at any time without touching the edits. The two columns are lists parallel to the rows,
 * so they have to be built from the same row list.
 */
#include "TextEditForm.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "FormTexts.h"
#include "core/BoxParts.h"
#include "core/Frage.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/Texts.h"

namespace {

// Longest name the new language field lets the operator type, in characters.
constexpr int kNameLength = 35;

// The names are held in code page form and converted for display. A number outside the table gives
// an empty name instead of a read past its end.
QString LanguageName(int language)
{
    if (language < 0 || language >= TEXT_LANGUAGE_COUNT)
        return QString();
    return FromCodePage(TheTexts().languageNames[language]);
}

// Returns one text for each row, in row order, which is what keeps a column parallel to the rows.
// For an unknown language the texts are empty, but their number stays the same.
QStringList ColumnOf(const std::vector<LanguageTextRow>& rows, int language)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(rows.size()));
    const bool known = language >= 0 && language < TEXT_LANGUAGE_COUNT;
    for (const LanguageTextRow& row : rows)
        texts.append(known ? TheTexts().table[row.section][row.id][language] : QString());
    return texts;
}

// One message for each reason CheckLanguageText() can give; None yields an empty string, and the
// callers ask only after a refusal.
QString RefusalText(LanguageTextProblem problem)
{
    switch (problem) {
    case LanguageTextProblem::QuoteInUtf16Text: return GetText(TEXT_MESSAGES, 391);
    case LanguageTextProblem::LineBreak: return GetText(TEXT_MESSAGES, 392);
    case LanguageTextProblem::NotInCodePage: return GetText(TEXT_MESSAGES, 393);
    case LanguageTextProblem::HeaderMarker: return GetText(TEXT_MESSAGES, 394);
    case LanguageTextProblem::LineTooLong: return GetText(TEXT_MESSAGES, 395);
    case LanguageTextProblem::None: break;
    }
    return QString();
}

// Shows a message with a single OK button. Escape gives the same result as OK, so there is nothing
// for the caller to evaluate.
void TellOperator(const QString& title, const QString& text)
{
    OperatorRequest request;
    request.kind = OperatorBoxKind::Message;
    request.title = title;
    request.heading = text;
    request.buttons = {{OPERATOR_OK, ButtonTagText(30000)}};
    request.escapeResult = OPERATOR_OK;
    AskOperator(request);
}

// Position and width come from the caller, the height is fixed at 27. The parent owns the button.
QPushButton* MakeButton(QWidget* parent, const char* name, int tag, int x, int y, int w)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, 27);
    SetWidgetTag(b, tag);
    return b;
}

} // namespace

// --- the table's model -----------------------------------------------------------

void TTextGridModel::SetRows(std::vector<LanguageTextRow> rows, QStringList edited, QStringList reference)
{
    // Rows and both columns change between begin and end of one reset, so the view never sees
    // lists of different lengths. The reset also drops the view's selection.
    beginResetModel();
    m_rows = std::move(rows);
    m_edited = std::move(edited);
    m_reference = std::move(reference);
    endResetModel();
}

void TTextGridModel::SetEditColumn(QStringList texts)
{
    m_edited = std::move(texts);
    // With no rows the last index would be row -1, which is not a valid range to report. A
    // dataChanged instead of a reset keeps the selection and scroll position.
    if (!m_rows.empty())
        emit dataChanged(index(0, EditColumn), index(rowCount() - 1, EditColumn));
}

void TTextGridModel::SetReferenceColumn(QStringList texts)
{
    m_reference = std::move(texts);
    if (!m_rows.empty())
        emit dataChanged(index(0, ReferenceColumn), index(rowCount() - 1, ReferenceColumn));
}

void TTextGridModel::SetHeaders(const QString& edited, const QString& reference)
{
    m_editHeader = edited;
    m_referenceHeader = reference;
    // Reports the span from EditColumn to ReferenceColumn in one signal, so the reference column
    // must not come before the edit column.
    emit headerDataChanged(Qt::Horizontal, EditColumn, ReferenceColumn);
}

int TTextGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TTextGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TTextGridModel::data(const QModelIndex& index, int role) const
{
    // Display and edit role give the same text, so a cell's editor opens with exactly what the
    // cell shows.
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const LanguageTextRow& row = m_rows[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case IndexColumn: return QString::number(row.section);
    case SubIndexColumn: return QString::number(row.id);
    // value() returns an empty string if the list is shorter than the rows, where operator[] would
    // read out of bounds.
    case EditColumn: return m_edited.value(index.row());
    case ReferenceColumn: return m_reference.value(index.row());
    }
    return QVariant();
}

// The view calls this when a cell's editor is committed. A false result leaves the old text in
// place, so m_edited takes a typed text only after the check has passed it. TheTexts() is not
// touched here.
bool TTextGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != EditColumn || role != Qt::EditRole || index.row() >= m_edited.size())
        return false;
    const QString text = value.toString();
    const LanguageTextRow& row = m_rows[static_cast<size_t>(index.row())];
    // Without a check installed, any text is accepted.
    if (m_check && !m_check(row.section, row.id, text))
        return false;
    m_edited[index.row()] = text;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TTextGridModel::flags(const QModelIndex& index) const
{
    // The base class gives the cells enabled and selectable; the edit flag is added for one
    // column, so the numbers and the reference text stay read-only.
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == EditColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TTextGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // The rows need no header, as the first two columns already show section and id.
    if (orientation == Qt::Vertical)
        return QVariant();
    switch (section) {
    case IndexColumn: return QStringLiteral("IND");
    case SubIndexColumn: return QStringLiteral("SUBI");
    case EditColumn: return m_editHeader;
    case ReferenceColumn: return m_referenceHeader;
    }
    return QVariant();
}

// --- the editor ------------------------------------------------------------------------

TFTextEdit::TFTextEdit(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FTextEdit"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SetWidgetTag(this, kFormTag);
    resize(884, 500);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(360, 36, 120, 20);
    SetWidgetTag(Label1, 40380);
    cbReferenzSprache = new QComboBox(this);
    cbReferenzSprache->setObjectName(QStringLiteral("cbReferenzSprache"));
    cbReferenzSprache->setGeometry(488, 33, 200, 27);
    QFont arial(QStringLiteral("Arial"), 12);
    cbReferenzSprache->setFont(arial);

    Texts = new TTextGridModel(this);
    // Sends each typed text through AcceptText() before the model takes it. The model is a child
    // of this dialog, so the captured pointer stays valid as long as the model does.
    Texts->SetCheck([this](int section, int id, const QString& text) { return AcceptText(section, id, text); });
    TextGrid = new QTableView(this);
    TextGrid->setObjectName(QStringLiteral("TextGrid"));
    TextGrid->setGeometry(8, 72, 868, 380);
    TextGrid->setFont(arial);
    TextGrid->setModel(Texts);
    TextGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    TextGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Besides a double-click and the edit key, typing starts an edit on the current cell;
    // SelectRow() therefore makes the edit column's cell current.
    TextGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    TextGrid->verticalHeader()->hide();
    TextGrid->setColumnWidth(TTextGridModel::IndexColumn, 39);
    TextGrid->setColumnWidth(TTextGridModel::SubIndexColumn, 39);
    TextGrid->setColumnWidth(TTextGridModel::EditColumn, 400);
    TextGrid->horizontalHeader()->setStretchLastSection(true);

    bOK = MakeButton(this, "bOK", 30000, 8, 462, 90);
    bSichern = MakeButton(this, "bSichern", 30007, 104, 462, 90);
    bNeueSprache = MakeButton(this, "bNeueSprache", 40379, 200, 462, 120);
    vNeueSprache = new QLineEdit(this);
    vNeueSprache->setObjectName(QStringLiteral("vNeueSprache"));
    vNeueSprache->setGeometry(326, 462, 200, 27);
    vNeueSprache->setMaxLength(kNameLength);
    vNeueSprache->setAlignment(Qt::AlignLeft);
    bSpracheOK = MakeButton(this, "bSpracheOK", 30000, 532, 462, 60);
    bSpracheAbbruch = MakeButton(this, "bSpracheAbbruch", 30003, 598, 462, 80);
    bGoTo = MakeButton(this, "bGoTo", 40381, 8, 33, 90);
    vSearchIndex = new QSpinBox(this);
    vSearchIndex->setObjectName(QStringLiteral("vSearchIndex"));
    vSearchIndex->setGeometry(104, 33, 50, 27);
    // Limits of the search fields: section 0 to 9, id 0 to 999. A text with a higher number can't
    // be reached through the search.
    vSearchIndex->setRange(0, 9);
    vSearchIndex->setValue(1);
    vSearchSubIndex = new QSpinBox(this);
    vSearchSubIndex->setObjectName(QStringLiteral("vSearchSubIndex"));
    vSearchSubIndex->setGeometry(160, 33, 70, 27);
    vSearchSubIndex->setRange(0, 999);
    vSearchSubIndex->setValue(0);
    bGoToOK = MakeButton(this, "bGoToOK", 30000, 236, 33, 60);

    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    connect(bSichern, &QPushButton::clicked, this, [this] { bSichernClick(); });
    connect(bNeueSprache, &QPushButton::clicked, this, [this] { bNeueSpracheClick(); });
    connect(bSpracheOK, &QPushButton::clicked, this, [this] { bSpracheOKClick(); });
    connect(bSpracheAbbruch, &QPushButton::clicked, this, [this] { bSpracheAbbruchClick(); });
    connect(bGoTo, &QPushButton::clicked, this, [this] { bGoToClick(); });
    connect(bGoToOK, &QPushButton::clicked, this, [this] { bGoToOKClick(); });
    connect(cbReferenzSprache, &QComboBox::currentIndexChanged, this, [this](int i) { cbReferenzSpracheChange(i); });

    // Opening.
    PrepareForm(this);
    // The order counts: FillLanguageList() sets ReferenceLanguage, which FillTextGrids() then
    // uses. The signals are already connected here, so the FillingList flag has to keep the box
    // from reporting its first item.
    NewLanguagePending = false;
    ShowNameEntry(false);
    ShowGoToEntry(false);
    bNeueSprache->setVisible(GetLanguageCount() < kLanguageLimit);
    FillLanguageList();
    FillTextGrids(ReferenceLanguage, EditedLanguage());
}

// Read from the parameter at each call instead of being kept, so it follows when bSichernClick()
// switches to a new language.
int TFTextEdit::EditedLanguage() const { return ParamTable[P_TX].working; }

// A pending language has no number yet, but it will be added by AddUtf16Language(), so its texts
// are already checked by the UTF-16 rules while EditedLanguage() still names the old one.
bool TFTextEdit::EditedIsUtf16() const { return NewLanguagePending || IsUtf16Language(EditedLanguage()); }

// A text that the files would not give back as it stands is refused here,
// while the translator still sees it, rather than changed on saving.
bool TFTextEdit::AcceptText(int section, int id, const QString& text)
{
    const LanguageTextProblem problem = CheckLanguageText(EditedIsUtf16(), section, id, text);
    if (problem == LanguageTextProblem::None)
        return true;
    // The box takes the focus from the cell's editor, which may hand the same
    // text in again meanwhile: one box says it.
    if (!m_telling) {
        m_telling = true;
        TellOperator(windowTitle(), RefusalText(problem));
        m_telling = false;
    }
    return false;
}

void TFTextEdit::FillLanguageList()
{
    // Clearing and filling move the box's current index; the flag makes cbReferenzSpracheChange()
    // ignore that, so a caller that wants the new reference shown has to do it itself.
    FillingList = true;
    cbReferenzSprache->clear();
    for (int language = 0; language < GetLanguageCount(); ++language)
        cbReferenzSprache->addItem(LanguageName(language));
    // Prefers language 1 and falls back to 0: a count of 0 or 1 gives 0, a count of 2 or more
    // gives 1.
    ReferenceLanguage = std::min(1, std::max(0, GetLanguageCount() - 1));
    cbReferenzSprache->setCurrentIndex(ReferenceLanguage);
    FillingList = false;
}

// Loads everything afresh from TheTexts(), so edits that were not stored are replaced. The columns
// are built before rows is moved away, because ColumnOf() still needs it.
void TFTextEdit::FillTextGrids(int reference, int edited)
{
    std::vector<LanguageTextRow> rows = LanguageTextRows();
    QStringList editTexts = ColumnOf(rows, edited);
    QStringList referenceTexts = ColumnOf(rows, reference);
    Texts->SetRows(std::move(rows), std::move(editTexts), std::move(referenceTexts));
    Texts->SetHeaders(LanguageName(edited), LanguageName(reference));
}

// Puts another language's stored texts into the edit column, in the grid only; the stored texts of
// the edited language stay as they are.
void TFTextEdit::FillEditGridFromLanguage(int language) { Texts->SetEditColumn(ColumnOf(Texts->Rows(), language)); }

// Writes the edit column into the table in memory; the files follow with SaveLanguageFiles(). A
// language number outside the table stores nothing, and the loop stops at the shorter of the two
// lists.
void TFTextEdit::StoreEditGrid(int language)
{
    if (language < 0 || language >= TEXT_LANGUAGE_COUNT)
        return;
    const std::vector<LanguageTextRow>& rows = Texts->Rows();
    const QStringList& texts = Texts->EditTexts();
    for (size_t r = 0; r < rows.size() && static_cast<qsizetype>(r) < texts.size(); ++r)
        TheTexts().table[rows[r].section][rows[r].id][language] = texts[static_cast<qsizetype>(r)];
}

void TFTextEdit::ShowReference(int language)
{
    Texts->SetReferenceColumn(ColumnOf(Texts->Rows(), language));
    // SetHeaders() sets both titles, so the edit column's one is read back and passed in again. It
    // can't come from LanguageName(), as a pending language is not in the list yet.
    Texts->SetHeaders(Texts->headerData(TTextGridModel::EditColumn, Qt::Horizontal).toString(),
                      LanguageName(language));
}

// Another reference language refills only its own column: the edits of the
// other column stay.
void TFTextEdit::cbReferenzSpracheChange(int index)
{
    // The index is -1 when the box is empty or has just been cleared.
    if (FillingList || index < 0)
        return;
    ReferenceLanguage = index;
    ShowReference(index);
}

// The search button gives way while a name is entered; bGoToClick() in turn disables the new
// language button, so the two entries are not open together.
void TFTextEdit::ShowNameEntry(bool on)
{
    vNeueSprache->setVisible(on);
    bSpracheOK->setVisible(on);
    bSpracheAbbruch->setVisible(on);
    bGoTo->setVisible(!on);
}

void TFTextEdit::ShowGoToEntry(bool on)
{
    vSearchIndex->setVisible(on);
    vSearchSubIndex->setVisible(on);
    bGoToOK->setVisible(on);
}

void TFTextEdit::bNeueSpracheClick()
{
    vNeueSprache->clear();
    ShowNameEntry(true);
    vNeueSprache->setFocus();
}

void TFTextEdit::bSpracheOKClick()
{
    // The entry closes in any case, also when the name is then refused. An empty name ends it
    // without a message.
    ShowNameEntry(false);
    const QString name = vNeueSprache->text();
    if (name.isEmpty())
        return;
    // The name has to survive being written to the file and read again; one that would not is
    // refused before anything changes.
    if (!LanguageNameReadsBack(name)) {
        TellOperator(windowTitle(), GetText(TEXT_MESSAGES, 396));
        return;
    }
    // A second language of the same name would decide the first one's kind
    // too: an 8-bit language of that name would move to the UTF-16 file.
    for (int language = 0; language < GetLanguageCount(); ++language)
        if (TheTexts().languageNames[language] == ToCodePage(name)) {
            TellOperator(windowTitle(), GetText(TEXT_MESSAGES, 397));
            return;
        }
    // The new language starts as a copy of the reference language under its new title. Nothing is
    // added to the list yet: the flag makes bSichernClick() do that, with the name still held in
    // vNeueSprache.
    Texts->SetHeaders(name, LanguageName(ReferenceLanguage));
    FillEditGridFromLanguage(ReferenceLanguage);
    NewLanguagePending = true;
}

void TFTextEdit::bSpracheAbbruchClick() { ShowNameEntry(false); }

void TFTextEdit::bGoToClick()
{
    bNeueSprache->setEnabled(false);
    ShowGoToEntry(true);
}

void TFTextEdit::bGoToOKClick()
{
    GoToSection = vSearchIndex->value();
    GoToId = vSearchSubIndex->value();
    // The result is not needed: a failed search simply leaves the selection where GoToText() got
    // to, and the search fields close either way.
    GoToText(GoToSection, GoToId);
    bNeueSprache->setEnabled(true);
    ShowGoToEntry(false);
}

void TFTextEdit::SelectRow(int row)
{
    TextGrid->selectRow(row);
    // selectRow() marks the row; this puts the current cell on the edit column, so that typing
    // goes straight into the translation.
    TextGrid->setCurrentIndex(Texts->index(row, TTextGridModel::EditColumn));
    TextGrid->scrollTo(Texts->index(row, TTextGridModel::EditColumn));
}

int TFTextEdit::SelectedRow() const
{
    // Single selection allows one row at most, so the first is the selected one; -1 means none.
    const QModelIndexList rows = TextGrid->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The id scan runs on past the section's end, as the grids hold no section
// boundary: a later section's row with that id is taken when one exists.
bool TFTextEdit::GoToText(int section, int id)
{
    const QString sectionText = QString::number(section);
    const QString idText = QString::number(id);
    const int count = Texts->rowCount();
    int first = -1;
    for (int r = 0; r < count && first < 0; ++r)
        if (Texts->data(Texts->index(r, TTextGridModel::IndexColumn)).toString() == sectionText)
            first = r;
    // An unknown section leaves the selection unchanged. A known one with an unknown id ends on
    // the section's first row and still returns false.
    if (first < 0)
        return false;
    SelectRow(first);
    // With the rows 1/5, 2/0 and 2/7, a search for section 1, id 7 first selects 1/5 and then runs
    // on to 2/7.
    for (int r = first; r < count; ++r)
        if (Texts->data(Texts->index(r, TTextGridModel::SubIndexColumn)).toString() == idText) {
            SelectRow(r);
            return true;
        }
    return false;
}

// Texts of the edit column that were not typed (a new language's copy of an
// 8-bit reference, a text the file held with fewer blanks) must read back too.
bool TFTextEdit::EditColumnWritable()
{
    const bool utf16 = EditedIsUtf16();
    const std::vector<LanguageTextRow>& rows = Texts->Rows();
    const QStringList& texts = Texts->EditTexts();
    for (size_t r = 0; r < rows.size() && static_cast<qsizetype>(r) < texts.size(); ++r) {
        const LanguageTextProblem problem =
            CheckLanguageText(utf16, rows[r].section, rows[r].id, texts[static_cast<qsizetype>(r)]);
        if (problem != LanguageTextProblem::None) {
            // Stops at the first text that fails and selects its row, so the translator sees which
            // one the message is about. Further ones show up at the next save.
            SelectRow(static_cast<int>(r));
            TellOperator(windowTitle(), RefusalText(problem));
            return false;
        }
    }
    return true;
}

void TFTextEdit::bSichernClick()
{
    // Checked before anything is changed: a refusal leaves the language list, the stored texts and
    // the files as they were. The pending flag must still be set here, as the check takes its
    // rules from it.
    if (!EditColumnWritable())
        return;
    const bool newLanguage = NewLanguagePending;
    if (newLanguage) {
        const int index = AddUtf16Language(vNeueSprache->text());
        if (index < 0) {
            // No room for another language: the copy is dropped, nothing saved.
            NewLanguagePending = false;
            FillTextGrids(ReferenceLanguage, EditedLanguage());
            return;
        }
        // Makes the new language the working one before StoreEditGrid(), which takes its target
        // from EditedLanguage(); the other way round the copy would overwrite the old language.
        ChangeSettings().Working(P_TX, index);
    }
    bNeueSprache->setVisible(GetLanguageCount() < kLanguageLimit);
    StoreEditGrid(EditedLanguage());
    // Rebuilds the box with a new language in it, which also sets the reference back to its
    // default. The box's signal is ignored during that, so ShowReference() has to bring the column
    // into line.
    FillLanguageList();
    ShowReference(ReferenceLanguage);
    SaveLanguageFiles(newLanguage);
    NewLanguagePending = false;
}

// Closes the dialog without storing: edits reach TheTexts() through bSichernClick() alone.
void TFTextEdit::bOKClick() { accept(); }

void TFTextEdit::FormKeyDown(int key)
{
    if (key == Qt::Key_F1)
        OpenFormHelp(kFormTag);
}

void TFTextEdit::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event->key());
    // QDialog still gets each key, so Escape closes the editor as usual, without storing.
    QDialog::keyPressEvent(event);
}

// Runs the editor modally and returns when it is closed. The dialog lives on the stack, so its
// grid and any edits not stored go with it.
void ShowLanguageTextEditor(QWidget* owner)
{
    TFTextEdit editor(owner);
    editor.exec();
}
