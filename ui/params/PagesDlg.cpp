#include "PagesDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QSet>
#include <QEvent>
#include <map>
#include <vector>
#include <algorithm>
#include <cstring>

#include "SettingsBinding.h"
#include "components/ColorBut.h"
#include "components/KeyGrabber.h"
#include "components/VarEdit.h"
#include "core/ProgramRoot.h"
#include "ui/dialogs/FormTexts.h"

ParamDialogState& TheParamDialog() { return ProgramRoot::Current().Part<ParamDialogState>(); }

namespace {

// Controls are laid out in this many label-control pairs per row of a sheet.
constexpr int kColumnsPerSheet = 3;

// A tab strip whose hidden tabs wait at its front. Qt's strip measures its
// length by its last tab; with that one hidden, choosing a tab scrolls the
// strip so that the tabs after the chosen one are out of reach and both
// arrows are grey. The tabs shown keep the order they were added in.
class SheetTabBar : public QTabBar {
public:
    explicit SheetTabBar(QWidget* parent) : QTabBar(parent) {}

protected:
    void tabInserted(int index) override
    {
        QTabBar::tabInserted(index);
        setTabData(index, m_added++);
        Arrange();
    }
    void tabLayoutChange() override
    {
        QTabBar::tabLayoutChange();
        if (!m_queued) {
            m_queued = true;
            QMetaObject::invokeMethod(this, [this] { Arrange(); }, Qt::QueuedConnection);
        }
    }

private:
    void Arrange()
    {
        m_queued = false;
        if (m_arranging)
            return;
        m_arranging = true;
        auto before = [this](int a, int b) {
            const bool shownA = isTabVisible(a), shownB = isTabVisible(b);
            if (shownA != shownB)
                return !shownA;
            return tabData(a).toInt() < tabData(b).toInt();
        };
        for (int i = 0; i < count(); ++i) {
            int first = i;
            for (int j = i + 1; j < count(); ++j)
                if (before(j, first))
                    first = j;
            if (first != i)
                moveTab(first, i);
        }
        // The page control moves its pages along without showing the
        // current one again; it is shown here.
        if (auto* pages = qobject_cast<QTabWidget*>(parentWidget()))
            if (auto* stack = pages->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (QWidget* current = pages->widget(currentIndex()); current && stack->currentWidget() != current)
                    stack->setCurrentWidget(current);
        m_arranging = false;
    }
    int m_added = 0;
    bool m_arranging = false;
    bool m_queued = false;
};

class PageControl : public QTabWidget {
public:
    explicit PageControl(QWidget* parent) : QTabWidget(parent) { setTabBar(new SheetTabBar(this)); }
};

QWidget* MakeBound(const BindingRow& row, QWidget* parent)
{
    switch (row.cls) {
    case ControlClass::VarEdit: {
        auto* e = new TVarEdit(parent);
        e->SetTyp(row.format.integer ? typInteger : typReal);
        e->SetVorKommaStellen(row.format.integerPlaces);
        e->SetNachKommaStellen(row.format.decimals);
        e->SetVorzeichen(row.format.sign);
        e->SetInitialWert(0);
        return e;
    }
    case ControlClass::CheckBox: return new QCheckBox(parent);
    case ControlClass::ComboBox: return new QComboBox(parent);
    case ControlClass::RadioButton: return new QRadioButton(parent);
    case ControlClass::Edit: return new QLineEdit(parent);
    case ControlClass::ColorBut: return new TColorBut(parent);
    case ControlClass::Image: {
        auto* image = new QLabel(parent);
        image->setMinimumSize(32, 32);
        return image;
    }
    case ControlClass::TrackBar: {
        auto* bar = new QSlider(Qt::Horizontal, parent);
        bar->setRange(0, 100);
        return bar;
    }
    case ControlClass::MaskEdit: {
        auto* edit = new QLineEdit(parent);
        edit->setInputMask(QStringLiteral(">HHHH"));
        return edit;
    }
    }
    return nullptr;
}

QWidget* MakePlain(const PlainControlRow& row, QWidget* parent)
{
    const QString caption = QString::fromUtf8(row.caption);
    switch (row.kind) {
    case PlainKind::Label: return new QLabel(caption, parent);
    case PlainKind::Group: return new QGroupBox(caption, parent);
    case PlainKind::Button: return new QPushButton(caption, parent);
    case PlainKind::CheckBox: return new QCheckBox(caption, parent);
    case PlainKind::RadioButton: return new QRadioButton(caption, parent);
    case PlainKind::Edit: return new QLineEdit(parent);
    case PlainKind::VarEdit: return new TVarEdit(parent);
    case PlainKind::ComboBox: return new QComboBox(parent);
    case PlainKind::ListBox: return new QListWidget(parent);
    case PlainKind::ValueList: {
        // Key and value columns with the one design-time row "a=b".
        auto* list = new QTableWidget(1, 2, parent);
        list->setItem(0, 0, new QTableWidgetItem(QStringLiteral("a")));
        list->setItem(0, 1, new QTableWidgetItem(QStringLiteral("b")));
        list->verticalHeader()->hide();
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return list;
    }
    case PlainKind::Panel: return new QWidget(parent);
    }
    return nullptr;
}

// The grid of one sheet or group box: one row per line, the caption in the
// first column, then the controls and their unit labels.
struct SheetGrid {
    QGridLayout* grid = nullptr;
    QWidget* content = nullptr;
    int next = 0;
};

// The group boxes that hold their lines: those the layout adds and those
// whose controls are shown, hidden and enabled only together with them.
bool HoldsItsLines(const char* box)
{
    static constexpr const char* kFrames[] = {
        "GroupBox40", "gbMessOffsets", "gbMultipleNull4Achse4", "gbKoordinatenAchse4",
        "gbWechslerMagazinPosition4", "gbTaktSignale",
    };
    for (const char* frame : kFrames)
        if (!std::strcmp(frame, box))
            return true;
    for (const LayoutGroupRow& group : LayoutGroupTable())
        if (!std::strcmp(group.name, box))
            return group.holds;
    return false;
}

bool CarriesOwnCaption(const QWidget* w)
{
    return qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
           qobject_cast<const QPushButton*>(w) || qobject_cast<const QGroupBox*>(w);
}

// A caption the layout made follows its line: shown while one of the line's
// controls is, enabled while one of them is, so that no caption stands beside
// a hidden control or names a greyed one as if it could be changed.
class LineFollower : public QObject {
public:
    LineFollower(QWidget* caption, std::vector<QWidget*> cells) : QObject(caption), m_caption(caption), m_cells(std::move(cells))
    {
        for (QWidget* cell : m_cells)
            cell->installEventFilter(this);
        Sync();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::EnabledChange:
            Sync();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Sync()
    {
        bool shown = false, enabled = false;
        for (QWidget* cell : m_cells) {
            shown = shown || !cell->isHidden();
            enabled = enabled || cell->isEnabled();
        }
        m_caption->setVisible(shown);
        m_caption->setEnabled(enabled);
    }
    QWidget* m_caption;
    std::vector<QWidget*> m_cells;
};

// A group box that heads its lines instead of holding them shows its title
// as a heading: the frame of a box with nothing in it would stand on the
// sheet as an empty bar.
class HeadingOnly : public QObject {
public:
    explicit HeadingOnly(QGroupBox* box) : QObject(box), m_box(box)
    {
        box->setFlat(true);
        box->setProperty("headsItsLines", true);
        box->installEventFilter(this);
        Fit();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(m_box);
            m_box->style()->drawItemText(&painter, m_box->rect(), Qt::AlignLeft | Qt::AlignVCenter,
                                         m_box->palette(), m_box->isEnabled(), m_box->title(), QPalette::WindowText);
            return true;
        }
        case QEvent::FontChange:
        case QEvent::StyleChange:
            Fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Fit() { m_box->setFixedHeight(m_box->fontMetrics().height() + 6); }
    QGroupBox* m_box;
};

} // namespace

TPagesDlg::TPagesDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PagesDlg"));
    setWindowTitle(QStringLiteral("Parameter"));
    SetWidgetTag(this, 40000);
    Build();
    BuildSignalPage();
    BindUnitHandlers();
    BindToolHandlers();
    BindZeroPointHandlers();
    FormCreate();
    new SettingsBinding(this, ControlScope::Dialog);
    BindAccessoryHandlers();
    BindPageHandlers();
    BindDisplayHandlers();
    BindServiceButton();
}

TPagesDlg::~TPagesDlg()
{
    if (TheForms().PagesDlg == this)
        TheForms().PagesDlg = nullptr;
    // Hidden while still whole: an edit that has the focus runs its exit
    // check when it loses it, which the base class's hiding would otherwise
    // do on a dialog whose members are already gone.
    hide();
}

QWidget* TPagesDlg::Control(const char* name) const { return m_controls.value(QString::fromLatin1(name), nullptr); }

FilledUnit TPagesDlg::FilledUnitOf(const QObject* control) const
{
    const int row = BindingRowOf(control);
    return row < 0 ? FilledUnit{} : m_filled[row];
}

void TPagesDlg::Build()
{
    auto* layout = new QVBoxLayout(this);
    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel1Layout = new QVBoxLayout(panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel1, 1);
    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* panel2Layout = new QHBoxLayout(panel2);
    panel2Layout->addStretch();
    layout->addWidget(panel2);
    m_controls.insert(QStringLiteral("Panel1"), panel1);
    m_controls.insert(QStringLiteral("Panel2"), panel2);

    // Page controls and their sheets, from the tables.
    QHash<QString, QTabWidget*> pageControls;
    std::map<QString, SheetGrid> grids;  // references stay valid while it grows
    auto makeSheet = [&](QWidget* sheet) {
        auto* sheetLayout = new QVBoxLayout(sheet);
        auto* scroll = new QScrollArea(sheet);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget(scroll);
        auto* grid = new QGridLayout(content);
        grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        scroll->setWidget(content);
        sheetLayout->addWidget(scroll);
        grids[sheet->objectName()] = SheetGrid{grid, content, 0};
    };
    for (const PageControlRow& pc : PageControlTable()) {
        QWidget* owner = pc.sheet ? m_controls.value(QString::fromLatin1(pc.sheet)) : panel1;
        QTabWidget* tabs = new PageControl(owner);
        tabs->setObjectName(QString::fromLatin1(pc.name));
        m_controls.insert(tabs->objectName(), tabs);
        pageControls.insert(tabs->objectName(), tabs);
        if (pc.sheet)
            owner->layout()->addWidget(tabs);
        else
            panel1Layout->addWidget(tabs);
        for (const PageRow& page : PageTable()) {
            if (std::strcmp(page.parent, pc.name) != 0)
                continue;
            auto* sheet = new QWidget(tabs);
            sheet->setObjectName(QString::fromLatin1(page.name));
            // The help number is the page's tag; its caption may be another text.
            SetWidgetTag(sheet, page.captionTag ? page.captionTag : page.tag);
            sheet->setProperty("helpTag", page.tag);
            tabs->addTab(sheet, QString::fromUtf8(page.caption));
            m_controls.insert(sheet->objectName(), sheet);
            if (page.number)
                m_sheetNumbers.insert(sheet, page.number);
            const bool container = std::any_of(PageControlTable().begin(), PageControlTable().end(),
                                               [&](const PageControlRow& r) { return r.sheet && !std::strcmp(r.sheet, page.name); });
            if (container)
                new QVBoxLayout(sheet);
            else
                makeSheet(sheet);
        }
    }
    ParamFenster = pageControls.value(QStringLiteral("ParamFenster"));
    // The compact panel shown instead of the page control for family 4.
    ParamFenster2 = new QWidget(panel1);
    ParamFenster2->setObjectName(QStringLiteral("ParamFenster2"));
    m_controls.insert(ParamFenster2->objectName(), ParamFenster2);
    panel1Layout->addWidget(ParamFenster2);
    makeSheet(ParamFenster2);
    ParamFenster2->hide();
    // The service sheet's tab is hidden until service access.
    ParamFenster->setTabVisible(ParamFenster->indexOf(Control("TSSystem")), false);

    // Every control of the tables first, then each put on its line.
    const std::vector<BindingRow>& table = BindingTable();
    m_filled.assign(table.size(), FilledUnit{});
    m_shownText.assign(table.size(), QString());
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        const BindingRow& row = table[i];
        SheetGrid& grid = grids[QString::fromLatin1(row.sheet)];
        QWidget* control = MakeBound(row, grid.content);
        control->setObjectName(QString::fromLatin1(row.name));
        if (row.cls == ControlClass::CheckBox || row.cls == ControlClass::RadioButton) {
            if (row.tag)
                SetWidgetTag(control, row.tag);
            if (row.caption)
                static_cast<QAbstractButton*>(control)->setText(QString::fromUtf8(row.caption));
        }
        m_controls.insert(control->objectName(), control);
        m_rowOf.insert(control, i);
    }
    // Each set of radio buttons over one record is a group of its own, also
    // beside another set on the same sheet.
    QHash<QString, QButtonGroup*> sets;
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        const BindingRow& row = table[i];
        if (row.cls != ControlClass::RadioButton)
            continue;
        const QString key = QString::fromLatin1(row.sheet) + QLatin1Char('/') + QString::number(row.index);
        QButtonGroup*& set = sets[key];
        if (!set)
            set = new QButtonGroup(this);
        set->addButton(Find<QRadioButton>(row.name));
    }
    // Unbound controls the rules name.
    for (const PlainControlRow& row : PlainControlTable()) {
        QWidget* control = nullptr;
        if (!std::strcmp(row.sheet, "Panel2")) {
            control = MakePlain(row, panel2);
            panel2Layout->addWidget(control);
        } else {
            control = MakePlain(row, grids[QString::fromLatin1(row.sheet)].content);
            if (row.kind == PlainKind::Group)
                grids[QString::fromLatin1(row.name)] = SheetGrid{new QGridLayout(control), control, 0};
        }
        control->setObjectName(QString::fromLatin1(row.name));
        if (row.tag)
            SetWidgetTag(control, row.tag);
        m_controls.insert(control->objectName(), control);
    }
    // The lines, in their order within each sheet and box: a box takes its
    // place on its sheet where its first line comes.
    QSet<QWidget*> placed;
    auto placeBox = [&](const QString& box, const QString& sheet) {
        QWidget* w = m_controls.value(box);
        if (!w || placed.contains(w))
            return;
        SheetGrid& into = grids[sheet];
        w->setParent(into.content);
        into.grid->addWidget(w, into.next++, 0, 1, -1);
        placed.insert(w);
    };
    struct Line {
        SheetGrid* grid = nullptr;
        int row = 0;
        QWidget* caption = nullptr;
        bool made = false;  // the layout made the caption
        std::vector<QWidget*> cells{};
    };
    QHash<QString, Line> lines;
    std::vector<QString> order;
    for (const LayoutLineRow& row : LayoutLineTable()) {
        const QString sheet = QString::fromLatin1(row.sheet);
        QString container = sheet;
        if (row.box) {
            container = QString::fromLatin1(row.box);
            placeBox(container, sheet);
        }
        // A group whose enabled state the pages switch apart from its
        // controls heads its lines instead of holding them: a disabled
        // container would disable what the pages keep enabled.
        if (row.box && !HoldsItsLines(row.box)) {
            if (auto* heading = qobject_cast<QGroupBox*>(m_controls.value(container)))
                if (!heading->property("headsItsLines").toBool())
                    new HeadingOnly(heading);
            container = sheet;
        }
        SheetGrid& grid = grids[container];
        Line line{&grid, grid.next++};
        const QString key = QString::fromLatin1(row.key);
        if (row.cells) {
            int i = 0;
            for (const QString& cell : QString::fromUtf8(row.cells).split(QLatin1Char(';'))) {
                QWidget* w = nullptr;
                if (cell.startsWith(QLatin1Char('@'))) {
                    w = m_controls.value(cell.mid(1));
                } else {
                    QString text = cell;
                    int tag = 0;
                    if (cell.startsWith(QLatin1Char('#'))) {
                        tag = cell.mid(1, cell.indexOf(QLatin1Char('|')) - 1).toInt();
                        text = cell.mid(cell.indexOf(QLatin1Char('|')) + 1);
                    }
                    auto* label = new QLabel(text, grid.content);
                    label->setObjectName(key + QLatin1Char('_') + QString::number(i));
                    if (tag)
                        SetWidgetTag(label, tag);
                    m_controls.insert(label->objectName(), label);
                    w = label;
                }
                ++i;
                if (w) {
                    line.cells.push_back(w);
                    placed.insert(w);
                }
            }
        } else if (QWidget* existing = m_controls.value(key)) {
            line.caption = existing;
            if (row.tag) {
                SetWidgetTag(existing, row.tag);
                if (auto* label = qobject_cast<QLabel*>(existing))
                    label->setText(QString::fromUtf8(row.caption));
            }
        } else if (row.tag || (row.caption && *row.caption)) {
            auto* label = new QLabel(QString::fromUtf8(row.caption), grid.content);
            label->setObjectName(key);
            if (row.tag)
                SetWidgetTag(label, row.tag);
            m_controls.insert(key, label);
            line.caption = label;
            line.made = true;
        }
        if (line.caption)
            placed.insert(line.caption);
        lines.insert(key, line);
        order.push_back(key);
    }
    for (const LayoutPlaceRow& row : LayoutPlaceTable()) {
        QWidget* control = Control(row.name);
        auto it = lines.find(QString::fromLatin1(row.line));
        if (!control || it == lines.end())
            continue;
        if (CarriesOwnCaption(control) && (row.tag || (row.caption && *row.caption))) {
            if (row.tag)
                SetWidgetTag(control, row.tag);
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                button->setText(QString::fromUtf8(row.caption));
        }
        it->cells.push_back(control);
        placed.insert(control);
        if (row.unit)
            if (QWidget* unit = Control(row.unit)) {
                it->cells.push_back(unit);
                placed.insert(unit);
            }
    }
    for (const QString& key : order) {
        Line& line = lines[key];
        QGridLayout* grid = line.grid->grid;
        int column = 0;
        // A list alone on its line takes the rest of the line, its caption
        // standing at its top.
        const bool list = line.cells.size() == 1 && qobject_cast<QAbstractItemView*>(line.cells.front());
        if (line.caption) {
            line.caption->setParent(line.grid->content);
            if (list)
                grid->addWidget(line.caption, line.row, column, Qt::AlignTop | Qt::AlignLeft);
            else
                grid->addWidget(line.caption, line.row, column);
        }
        column = 1;
        // A box or button alone on its line takes the whole line.
        if (!line.caption && line.cells.size() == 1 && CarriesOwnCaption(line.cells.front())) {
            line.cells.front()->setParent(line.grid->content);
            grid->addWidget(line.cells.front(), line.row, 0, 1, -1);
            continue;
        }
        for (QWidget* cell : line.cells) {
            cell->setParent(line.grid->content);
            if (list)
                grid->addWidget(cell, line.row, column++, 1, -1);
            else
                grid->addWidget(cell, line.row, column++);
        }
        if (line.made) {
            std::vector<QWidget*> followed;
            for (QWidget* cell : line.cells)
                if (m_rowOf.contains(cell))
                    followed.push_back(cell);
            if (!followed.empty())
                new LineFollower(line.caption, followed);
        }
    }
    // Tab goes from field to field in the order of the lines, not of the
    // tables the controls were made from.
    QWidget* previous = nullptr;
    for (const QString& key : order)
        for (QWidget* cell : lines[key].cells)
            if (cell->focusPolicy() & Qt::TabFocus) {
                if (previous)
                    QWidget::setTabOrder(previous, cell);
                previous = cell;
            }
    // What no line names stays on its sheet, one row each, after the lines.
    auto placeRest = [&](const QString& name, const QString& sheet) {
        QWidget* w = m_controls.value(name);
        if (!w || placed.contains(w))
            return;
        if (auto* box = qobject_cast<QGroupBox*>(w); box && grids.count(name) != 0) {
            // A box of the layout that neither holds nor heads a line is a
            // heading of its own.
            const bool empty = grids[name].next == 0 && !HoldsItsLines(box->objectName().toLatin1().constData()) &&
                               std::any_of(LayoutGroupTable().begin(), LayoutGroupTable().end(),
                                           [&](const LayoutGroupRow& g) { return name == QLatin1String(g.name); });
            if (empty && !box->property("headsItsLines").toBool())
                new HeadingOnly(box);
            placeBox(name, sheet);
            return;
        }
        SheetGrid& grid = grids[sheet];
        w->setParent(grid.content);
        grid.grid->addWidget(w, grid.next++, 0, 1, -1);
        placed.insert(w);
    };
    for (const BindingRow& row : table)
        placeRest(QString::fromLatin1(row.name), QString::fromLatin1(row.sheet));
    for (const PlainControlRow& row : PlainControlTable())
        if (std::strcmp(row.sheet, "Panel2") != 0)
            placeRest(QString::fromLatin1(row.name), QString::fromLatin1(row.sheet));
    for (const char* hidden : {"SpeedButton1", "Button1", "bTexteEdit"}) {
        Control(hidden)->hide();
        Control(hidden)->setEnabled(std::strcmp(hidden, "bTexteEdit") == 0);
    }
    KeyGrabber1 = new TKeyGrabber(this);
    KeyGrabber1->setObjectName(QStringLiteral("KeyGrabber1"));
    m_controls.insert(KeyGrabber1->objectName(), KeyGrabber1);

    // Cancel ends with a result of its own: the window's close box (a plain
    // reject) keeps the remembered page, Cancel takes the page shown.
    BindApply();
    for (const char* readOnly : {"wlen1", "wlen2", "wlen3", "wlen4", "wlen5", "wlen6", "wlen7", "wlen8", "wlen9", "wlen10"})
        Find<QLineEdit>(readOnly)->setReadOnly(true);
    BindTechnologyHandlers();
    BindMacroHandlers();
    FillParamComboLists();
    BindCheckParam();
    BindSmallCommands();
    // An edit no fill reached gives nothing back until it is typed into.
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
        NoteShownRow(i);
    resize(qMax(width(), 640), qMax(height(), 472));
}
