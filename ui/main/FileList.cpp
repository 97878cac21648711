// The program listing window and the operations the job loader, the reply
// parser, the job run and the start-from command call.
#include "FileList.h"
#include "ProgramRoot.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Korvant.h"
#include "components/ThreadedTimer.h"
#include "core/Views.h"
#include "core/FahrMeldung.h"
#include "FormTexts.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/WindowCheck.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "sequences/jobrun/JobRun.h"

FileListState& TheFileListState()
{
    return ProgramRoot::Current().Part<FileListState>();
}

namespace {
constexpr int kDesignWidth = 320;
constexpr int kDesignHeight = 480;
constexpr int kDesignItemHeight = 13;

// Window geometry in the settings store: width, left, height, top.
const int kGeometryCodes[4] = {REG_FILE_LIST_WIDTH, REG_FILE_LIST_LEFT, REG_FILE_LIST_HEIGHT,
                               REG_FILE_LIST_TOP};
} // namespace

// --- the list box's rows ------------------------------------------------------------------------

FileListModel::FileListModel(const FileListLines* lines, QObject* parent)
    : QAbstractListModel(parent), m_lines(lines)
{
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_shown)
        return {};
    return m_lines->Text(index.row());
}

void FileListModel::ShowRead()
{
    const int count = m_lines->Count();
    if (count <= m_shown)
        return;
    beginInsertRows(QModelIndex(), m_shown, count - 1);
    m_shown = count;
    endInsertRows();
}

void FileListModel::Clear()
{
    beginResetModel();
    m_shown = 0;
    endResetModel();
}

// --- the window -------------------------------------------------------------------------------------

TFileList::TFileList(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("FileList"));
    setWindowTitle(QStringLiteral("FileList"));
    // A window of its own beside the main window, which it serves: it never
    // keeps the program once the main window has closed (the program's end
    // runs after that, and takes this window with it).
    setAttribute(Qt::WA_QuitOnClose, false);
    SetWidgetTag(this, 50020);  // the listing's title in the operator's language
    resize(kDesignWidth, kDesignHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A one-column table: its rows are all of one fixed height, so the view
    // never walks the rows to lay them out, however long the listing is.
    LBNCFile = new QTableView(this);
    LBNCFile->setObjectName(QStringLiteral("LBNCFile"));
    LBNCFile->setSelectionMode(QAbstractItemView::SingleSelection);
    LBNCFile->setSelectionBehavior(QAbstractItemView::SelectRows);
    LBNCFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LBNCFile->setShowGrid(false);
    LBNCFile->setWordWrap(false);
    LBNCFile->setCornerButtonEnabled(false);
    LBNCFile->horizontalHeader()->hide();
    LBNCFile->verticalHeader()->hide();
    QFont mono = LBNCFile->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    LBNCFile->setFont(mono);
    ItemHeight = std::max(kDesignItemHeight, LBNCFile->fontMetrics().height() + 2);
    LBNCFile->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    LBNCFile->verticalHeader()->setMinimumSectionSize(1);
    LBNCFile->verticalHeader()->setDefaultSectionSize(ItemHeight);
    Model = new FileListModel(&Listing.Lines, this);
    LBNCFile->setModel(Model);
    // The operator may pick the line to start from with the mouse or the keys.
    connect(LBNCFile->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    Listing.Selected = current.row();
            });
    layout->addWidget(LBNCFile);
    FitColumn();
    FormCreate();
}

TFileList::~TFileList()
{
    FormDestroy();
    if (TheForms().FileList == this)
        TheForms().FileList = nullptr;
}

void TFileList::FormCreate()
{
    TheFileListState().loading = true;
    LoadTimer = new TThreadedTimer(this);
    LoadTimer->setObjectName(QStringLiteral("LoadTimer"));
    LoadTimer->SetEnabled(false);
    LoadTimer->SetInterval(2);
    LoadTimer->SetThreadPriority(tpNormal);
    LoadTimer->SetOnTimer([this](QObject*) { FileListLoadTick(); });
    PrepareForm(this);
    OpenProgressBox();
    Listing.BeginLoad(TheStartup().importLogPath, CurrentImport().importLineNumber);
    LoadTimer->SetEnabled(true);
}

void TFileList::FormResize()
{
    Listing.VisibleRows = LBNCFile->viewport()->height() / ItemHeight - 1;
}

void TFileList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
    FitColumn();
}

void TFileList::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (LoadTimer)
        LoadTimer->SetEnabled(false);
    Listing.StopLoad();
    FreeProgressBox();
    const QRect g = geometry();
    const int32_t values[4] = {g.width(), g.left(), g.height(), g.top()};
    for (int i = 0; i < 4; ++i)
        RegistryWrite(kGeometryCodes[i], values[i]);
    TheFileListState().loaded = false;
    TheFileListState().loading = false;
}

void TFileList::OpenProgressBox()
{
    FreeProgressBox();
    ProgressBox = new TFahrMeldung;
    ProgressBox->title = GetText(5, 4);
    ProgressBox->Label1.setText(GetText(6, 167));
    ProgressBox->BitBtn1.hide();
    ProgressBox->ProgressBar1.setRange(0, 100);
    ProgressBox->ProgressBar1.setValue(0);
    ProgressBox->ProgressBar1.show();
    Operator().Show(*ProgressBox);
}

void TFileList::FreeProgressBox()
{
    if (ProgressBox)
        Operator().Hide(*ProgressBox);
    delete ProgressBox;
    ProgressBox = nullptr;
}

void TFileList::FileListLoadTick()
{
    switch (Listing.Tick()) {
    case FileListListing::Step::Added:
        Model->ShowRead();
        break;
    case FileListListing::Step::Progress:
        FitColumn();
        if (ProgressBox) {
            BoxPart& bar = ProgressBox->ProgressBar1;
            if (bar.value() >= 100)
                bar.setValue(0);
            bar.setValue(std::min(100, int(Listing.Percent)));
        }
        if (TheForms().KorvantForm)
            TheForms().KorvantForm->SetStatusText(6, Listing.ProgressText);
        break;
    case FileListListing::Step::Finished:
        FinishLoad();
        break;
    case FileListListing::Step::None:
        break;
    }
}

void TFileList::FinishLoad()
{
    LoadTimer->SetEnabled(false);
    FreeProgressBox();
    // Also when the listing could not be read: nothing is loading any more,
    // and the collet buttons and the wait box go back to their usual ways.
    TheFileListState().loading = false;
    if (!Listing.Opened)
        return;
    Model->ShowRead();
    SelectItem(0);
    LBNCFile->scrollToTop();
    FitColumn();
    FormResize();
    show();
    TheFileListState().loaded = true;
    setWindowTitle(GetText(5, 20));
    int32_t v = 0;
    QRect g = geometry();
    if (RegistryRead(REG_FILE_LIST_WIDTH, &v) && v > 0)
        g.setWidth(v);
    if (RegistryRead(REG_FILE_LIST_HEIGHT, &v) && v > 0)
        g.setHeight(v);
    if (RegistryRead(REG_FILE_LIST_LEFT, &v) && CheckWindowPosition(true, v))
        g.moveLeft(v);
    if (RegistryRead(REG_FILE_LIST_TOP, &v) && CheckWindowPosition(false, v))
        g.moveTop(v);
    setGeometry(g);
    TheViews().BringMainWindowToFront();
}

void TFileList::Reload()
{
    Listing.StopLoad();
    LoadTimer->SetEnabled(false);
    TheFileListState().loaded = false;
    OpenProgressBox();
    Model->Clear();
    Listing.BeginLoad(TheStartup().importLogPath, CurrentImport().importLineNumber);
    TheFileListState().loading = true;
    LoadTimer->SetEnabled(true);
    show();
}

void TFileList::CloseListing()
{
    Listing.StopLoad();
    // A hidden listing offers no line to start from and follows no run.
    TheFileListState().loaded = false;
    TheFileListState().loading = false;
    LoadTimer->SetEnabled(false);
    FreeProgressBox();
    hide();
}

void TFileList::FitColumn()
{
    // As wide as the longest line (the font is fixed-pitch) up to a sane
    // limit, but never narrower than the window: long lines scroll sideways.
    constexpr int kWidestLine = 2000;
    const int chars = std::min(Listing.Lines.LongestLine(), kWidestLine);
    const int width = chars * LBNCFile->fontMetrics().horizontalAdvance('0') + 8;
    LBNCFile->setColumnWidth(0, std::max(width, LBNCFile->viewport()->width()));
}

int TFileList::TopItem() const
{
    return std::max(0, LBNCFile->rowAt(0));
}

void TFileList::SelectItem(int item)
{
    if (item < 0 || item >= Model->rowCount())
        return;
    const QModelIndex index = Model->index(item);
    LBNCFile->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    Listing.Selected = item;
}

void TFileList::MarkLine(int line, bool toTop)
{
    const FileListMark mark =
        MarkFileListLine(line, toTop ? 0 : TopItem(), Listing.VisibleRows, Model->rowCount());
    if (toTop || mark.scrolled)
        LBNCFile->scrollTo(Model->index(mark.topItem), QAbstractItemView::PositionAtTop);
    SelectItem(mark.selected);
    if (TheForms().KorvantForm) {
        TheForms().KorvantForm->FileListLineText = Listing.MarkedText();
        TheForms().KorvantForm->FileListLine = line;
    }
    LBNCFile->viewport()->update();
}

// --- what the rest of the program calls --------------------------------------------------------

void OpenFileList()
{
    ProtocolLog(QStringLiteral("Open FileList"));
    if (Param(P_NCFENSTER) == 0)
        return;
    if (!TheForms().FileList)
        TheForms().FileList = new TFileList(nullptr);  // its creation starts the load
    else
        TheForms().FileList->Reload();
}

void CloseFileList()
{
    if (TheForms().FileList)
        TheForms().FileList->CloseListing();
}

void ShowFileListLine(int32_t element)
{
    if (!TheForms().FileList || !TheFileListState().loaded)
        return;
    if (element != 0)
        TheForms().FileList->MarkLine(GetJobElementLine(element), false);
    else
        TheForms().FileList->MarkLine(0, true);
}

int32_t GetFileListMarkedLine() { return TheForms().FileList ? TheForms().FileList->Listing.Selected : 0; }

void RemoveFileListHooks()
{
    delete TheForms().FileList;
}
