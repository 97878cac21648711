// What the program listing decides, without a widget: the lines, the load
// states and the marking.
#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

#include "FileList.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"


void FileListLines::Clear()
{
    m_bytes.clear();
    m_starts.clear();
    m_longest = 0;
}

void FileListLines::Reserve(qsizetype bytes, int lines)
{
    m_bytes.reserve(bytes);
    m_starts.reserve(size_t(std::max(lines, 0)));
}

void FileListLines::Append(const char* text, size_t length)
{
    m_starts.push_back(m_bytes.size());
    m_bytes.append(text, qsizetype(length));
    m_longest = std::max(m_longest, int(std::min<size_t>(length, 1 << 20)));
}

QByteArray FileListLines::Bytes(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    const qsizetype start = m_starts[size_t(index)];
    const qsizetype end = size_t(index) + 1 < m_starts.size() ? m_starts[size_t(index) + 1]
                                                              : m_bytes.size();
    return QByteArray::fromRawData(m_bytes.constData() + start, end - start);
}

QString FileListLines::Text(int index) const { return FromCodePage(Bytes(index)); }

FileListMark MarkFileListLine(int line, int topItem, int visibleRows, int itemCount)
{
    FileListMark mark{topItem, line < 1 ? 0 : line - 1, false};
    // A line past the end of the list (a listing shorter than the job) marks the last item.
    if (itemCount > 0 && mark.selected >= itemCount)
        mark.selected = itemCount - 1;
    if (mark.selected < topItem || mark.selected >= topItem + visibleRows) {
        mark.topItem = line < 4 ? 0 : mark.selected - 2;
        mark.scrolled = mark.topItem != topItem;
    }
    return mark;
}

void FileListListing::BeginLoad(const QString& path, int totalLines)
{
    StopLoad();
    m_path = path;
    TotalLines = totalLines;
    LinesRead = 0;
    LinesThisTick = 0;
    Percent = 0;
    ProgressText.clear();
    Opened = false;
    Selected = 0;
    Lines.Clear();
    LoadState = LOAD_OPEN;
    m_active = true;
}

bool FileListListing::StopLoad()
{
    m_active = false;
    if (!TheFileListState().file)
        return false;
    std::fclose(TheFileListState().file);
    TheFileListState().file = nullptr;
    return true;
}

FileListListing::Step FileListListing::Tick()
{
    if (!m_active)
        return Step::None;
    switch (LoadState) {
    case LOAD_OPEN:
        ProtocolLog(QStringLiteral("Open FileList - Start"));
        LinesRead = 0;
        TheFileListState().file = std::fopen(m_path.toLocal8Bit().constData(), "r");
        LoadState = TheFileListState().file ? LOAD_READ : LOAD_FINISH;
        if (TheFileListState().file) {
            // Room for the whole listing at once: growing a large block as it
            // fills would copy it, and that copy would hold one tick long.
            struct stat info {};
            if (fstat(fileno(TheFileListState().file), &info) == 0)
                Lines.Reserve(qsizetype(info.st_size), TotalLines + 1);
        }
        return Step::None;

    case LOAD_READ: {
        // Each line of the file is one item, however long: item n - 1 is
        // source line n, which the marking and the start from a line rely on.
        char* buffer = nullptr;
        size_t capacity = 0;
        bool atEnd = false;
        for (LinesThisTick = 0; LinesThisTick < kLinesPerTick; ++LinesThisTick) {
            ssize_t length = getline(&buffer, &capacity, TheFileListState().file);
            if (length < 0) {
                atEnd = true;
                break;
            }
            while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
                --length;
            Lines.Append(buffer, size_t(length));
            ++LinesRead;
        }
        std::free(buffer);
        LinesThisTick = 0;
        LoadState = atEnd ? LOAD_FINISH : LOAD_PROGRESS;
        return Step::Added;
    }

    case LOAD_PROGRESS:
        Percent = TotalLines > 0 ? double(LinesRead) / double(TotalLines) * 100.0 : 100.0;
        ProgressText = QString::number(TotalLines) + QStringLiteral(" / ") + QString::number(LinesRead);
        LoadState = LOAD_READ;
        return Step::Progress;

    default:
        m_active = false;
        Opened = StopLoad();
        ProtocolLog(QStringLiteral("Open FileList - Ende"));
        return Step::Finished;
    }
}

QString FileListListing::MarkedText() const { return Lines.Text(Selected).left(7); }
