// The program listing window: the numbered source lines of the loaded job
// beside the main window, with the line the controller is executing marked.
// The window reads the import trace <program>.NCF on a 2 ms timer of its own,
// a bounded chunk of lines per tick, so a long listing never holds the main
// tick; the list shows the lines through a model, so its cost does not grow
// with one widget per line.
//
// FileListListing holds everything the window decides (load states, progress,
// which line is marked and where the list stands) without any widget, so it
// runs and is tested without a display; TFileList only shows it.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "ui/dialogs/UiForms.h"

class QTableView;
class TFahrMeldung;
class TThreadedTimer;

// The lines of one listing in one byte block with the start of every line;
// a line is decoded to text only when the list shows it.
class FileListLines {
public:
    void Clear();
    void Reserve(qsizetype bytes, int lines);
    void Append(const char* text, size_t length);
    int Count() const { return int(m_starts.size()); }
    QByteArray Bytes(int index) const;
    QString Text(int index) const;  // "" outside the list
    int LongestLine() const { return m_longest; }  // in characters

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_starts;
    int m_longest = 0;
};

// Where the list stands after a source line was marked.
struct FileListMark {
    int topItem;   // first visible item
    int selected;  // the marked item
    bool scrolled; // the top item changed
};

// Marks source line `line` (1-based; below 1 marks the first item) in a list
// of `itemCount` items of which `visibleRows` fit from `topItem` on: a line
// outside the visible rows is scrolled to the third visible row.
FileListMark MarkFileListLine(int line, int topItem, int visibleRows, int itemCount);

// The listing's load, one state per tick, and its marked line.
class FileListListing {
public:
    enum LoadStateValue { LOAD_OPEN = 0, LOAD_READ = 1, LOAD_PROGRESS = 2, LOAD_FINISH = 3 };
    enum class Step {
        None,      // nothing for the window to do
        Added,     // lines were added to the list
        Progress,  // Percent and ProgressText changed
        Finished,  // the load ended (Opened tells whether the listing was read)
    };
    static constexpr int kLinesPerTick = 2000;

    FileListLines Lines;
    int LoadState = LOAD_OPEN;
    int TotalLines = 0;
    int LinesRead = 0;
    int LinesThisTick = 0;
    double Percent = 0;
    QString ProgressText;
    bool Opened = false;   // the last load could open the listing file
    int Selected = 0;      // the marked item
    int VisibleRows = 0;

    // Starts a load of the listing file `path` of `totalLines` source lines;
    // closes a file a previous load still holds. The file being read is
    // TheFileListState().file: there is one listing.
    void BeginLoad(const QString& path, int totalLines);
    // One tick of the load; Step::None once it has finished.
    Step Tick();
    // Ends a load under way; true when the listing file was still open.
    bool StopLoad();
    bool Loading() const { return m_active; }
    // The first 7 characters of the marked item: its number and the blanks after it.
    QString MarkedText() const;

private:
    QString m_path;
    bool m_active = false;  // between BeginLoad and the end of state 3
};

// The list box's rows: the listing's lines as far as they are read.
class FileListModel : public QAbstractListModel {
public:
    explicit FileListModel(const FileListLines* lines, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Shows the lines read so far (rows are only ever added between resets).
    void ShowRead();
    void Clear();

private:
    const FileListLines* m_lines;
    int m_shown = 0;
};

class TFileList : public QWidget {
public:
    explicit TFileList(QWidget* owner = nullptr);
    ~TFileList() override;

    QTableView* LBNCFile = nullptr;  // the list box: one column of lines
    TThreadedTimer* LoadTimer = nullptr;
    FileListModel* Model = nullptr;
    TFahrMeldung* ProgressBox = nullptr;  // shown while the listing loads
    FileListListing Listing;

    void FormCreate();
    void FormResize();
    void FormDestroy();
    void FileListLoadTick();

    // A new load of the listing (a later OpenFileList).
    void Reload();
    // Stops loading and hides the window (CloseFileList).
    void CloseListing();
    // Marks source line `line` (scrolled into view as needed), or with
    // `toTop` the first item with the list at its top, remembering `line`.
    void MarkLine(int line, bool toTop);
    int TopItem() const;
    int ItemHeight = 13;  // pixels of one row

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OpenProgressBox();
    void FreeProgressBox();
    void FinishLoad();
    void SelectItem(int item);
    void FitColumn();
    bool m_destroyed = false;
};

struct FileListState {
    FILE* file = nullptr;   // the listing file while a load reads it, else null
    bool loaded = false;    // the list holds the complete listing
    bool loading = false;   // a load is under way
};
FileListState& TheFileListState();

void OpenFileList();
void CloseFileList();
void ShowFileListLine(int32_t element);
int32_t GetFileListMarkedLine();
// The main window frees the listing window when it goes.
void RemoveFileListHooks();
