#include "PagesDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "SettingsBinding.h"
#include "components/ColorBut.h"
#include "components/KeyGrabber.h"
#include "components/VarEdit.h"
#include "ui/dialogs/FormTexts.h"

TPagesDlg* PagesDlg = nullptr;
PagesDlgMainWindow g_PagesDlgMainWindow;

namespace {

// Controls are laid out in this many label-control pairs per row of a sheet.
constexpr int kColumnsPerSheet = 3;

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

// The grid of one sheet, inside a scroll area so that a long sheet fits.
struct SheetGrid {
    QGridLayout* grid = nullptr;
    QWidget* content = nullptr;
    int next = 0;
    void Add(QWidget* control, const QString& label)
    {
        const int r = next / kColumnsPerSheet, c = (next % kColumnsPerSheet) * 2;
        ++next;
        if (!label.isEmpty())
            grid->addWidget(new QLabel(label, content), r, c);
        grid->addWidget(control, r, c + 1);
    }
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
    if (PagesDlg == this)
        PagesDlg = nullptr;
    UnbindZeroPointServices();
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
    QHash<QString, SheetGrid> grids;
    auto makeSheet = [&](QWidget* sheet) {
        auto* sheetLayout = new QVBoxLayout(sheet);
        auto* scroll = new QScrollArea(sheet);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget(scroll);
        auto* grid = new QGridLayout(content);
        grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        scroll->setWidget(content);
        sheetLayout->addWidget(scroll);
        grids.insert(sheet->objectName(), SheetGrid{grid, content, 0});
    };
    for (const PageControlRow& pc : PageControlTable()) {
        QWidget* owner = pc.sheet ? m_controls.value(QString::fromLatin1(pc.sheet)) : panel1;
        auto* tabs = new QTabWidget(owner);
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
            SetWidgetTag(sheet, page.tag);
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

    // Bound controls, one per row.
    const std::vector<BindingRow>& table = BindingTable();
    m_filled.assign(table.size(), FilledUnit{});
    m_shownText.assign(table.size(), QString());
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        const BindingRow& row = table[i];
        SheetGrid& grid = grids[QString::fromLatin1(row.sheet)];
        QWidget* control = MakeBound(row, grid.content);
        control->setObjectName(QString::fromLatin1(row.name));
        if (row.tag)
            SetWidgetTag(control, row.tag);
        grid.Add(control, control->objectName());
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
            SheetGrid& grid = grids[QString::fromLatin1(row.sheet)];
            control = MakePlain(row, grid.content);
            const bool captioned = row.kind == PlainKind::Label || row.kind == PlainKind::Group ||
                                   row.kind == PlainKind::Button || row.kind == PlainKind::RadioButton ||
                                   row.kind == PlainKind::CheckBox;
            grid.Add(control, captioned ? QString() : QString::fromLatin1(row.name));
        }
        control->setObjectName(QString::fromLatin1(row.name));
        if (row.tag)
            SetWidgetTag(control, row.tag);
        m_controls.insert(control->objectName(), control);
    }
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
