#include "ElementDump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Right-aligns `text` in `width` columns at `out`; returns the end.
char* Pad(char* out, const char* text, size_t length, size_t width)
{
    for (size_t i = length; i < width; ++i)
        *out++ = ' ';
    std::memcpy(out, text, length);
    return out + length;
}

char* PutInt(char* out, int32_t v, size_t width)
{
    char text[16];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return Pad(out, text, size_t(r.ptr - text), width);
}

// "%12.3f" as printf makes it. Near a half-way point to_chars rounds the
// binary value exactly as printf does; the rare value it cannot take in a
// small buffer (not finite, or of 16 digits and more) goes through printf.
char* PutFixed(char* out, double v)
{
    // Most values: v·1000 and its exact remainder (fma) decide the rounding
    // unless the value lies almost half-way between two thousandths.
    if (std::fabs(v) < 4e12) {
        const double t = v * 1000.0;
        const double err = std::fma(v, 1000.0, -t);
        const double r = std::nearbyint(t);
        if (std::fabs((t - r) + err) < 0.499) {
            uint64_t n = uint64_t(std::fabs(r));
            char digits[32];
            char* const end = digits + sizeof digits;
            char* p = end;
            for (int i = 0; i < 3; ++i, n /= 10)
                *--p = char('0' + n % 10);
            *--p = '.';
            do {
                *--p = char('0' + n % 10);
                n /= 10;
            } while (n);
            if (std::signbit(v))
                *--p = '-';  // as printf: a negative value keeps its sign at -0.000
            return Pad(out, p, size_t(end - p), 12);
        }
    }
    char text[48];
    size_t length;
    if (std::isfinite(v) && std::fabs(v) < 1e15) {
        const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 3);
        length = size_t(r.ptr - text);
    } else {
        char wide[400];
        const int n = std::snprintf(wide, sizeof wide, "%12.3f", v);
        std::memcpy(out, wide, size_t(n));
        return out + n;
    }
    return Pad(out, text, length, 12);
}

// Room one formatted row may take: four values of 320 characters at most.
constexpr std::ptrdiff_t kRowRoom = 2048;

// Formats one row into `out` (room for kRowRoom characters); returns the end.
char* FormatInto(char* out, const ElementDumpWriter::Row& row)
{
    if (row.cutMark) {
        const int n = std::snprintf(out, 64, "... cut after %d elements\n", row.line);
        return out + n;
    }
    static const char kHex[] = "0123456789ABCDEF";
    out = PutInt(out, int32_t(row.kind & 0xFFu), 2);
    *out++ = ' ';
    *out++ = kHex[(row.kind >> 8) & 0xFu];
    *out++ = ' ';
    out = PutInt(out, int32_t(row.full), 5);
    *out++ = ' ';
    out = PutInt(out, row.tool, 2);
    *out++ = ' ';
    out = PutInt(out, row.penUp, 1);
    for (double v : {row.x, row.y, row.z, row.u}) {
        *out++ = ' ';
        out = PutFixed(out, v);
    }
    *out++ = ' ';
    out = PutInt(out, row.line, 5);
    *out++ = '\n';
    return out;
}

} // namespace

std::string ElementDumpWriter::FormatRow(const Row& row)
{
    char text[kRowRoom];
    return std::string(text, FormatInto(text, row));
}

ElementDumpWriter::~ElementDumpWriter()
{
    Close();
    JoinRelease();
}

void ElementDumpWriter::JoinRelease()
{
    if (m_release.joinable())
        m_release.join();
}

bool ElementDumpWriter::Open(const std::string& path, const std::string& header)
{
    Close();
    JoinRelease();
    // Created like fopen's "w" (mode from the umask), but never through a link.
    const std::string temp = path + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_failed = false;
    WriteOut(header.data(), header.size());
    m_path = path;
    m_tempPath = temp;
    m_chunk.clear();
    m_chunk.reserve(kChunkRows);
    m_closing = false;
    m_open = true;
    m_thread = std::thread([this] { WriterLoop(); });
    return true;
}

void ElementDumpWriter::WriteOut(const char* data, size_t size)
{
    while (size > 0 && !m_failed) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_failed = true;
            return;
        }
        data += n;
        size -= size_t(n);
    }
}

void ElementDumpWriter::HandOver()
{
    // Chunks go round between the two threads: fresh memory would cost the
    // recorder a page fault every few rows.
    std::vector<Row> next;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(m_chunk));
        if (!m_spare.empty()) {
            next = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    m_wake.notify_one();
    next.clear();
    next.reserve(kChunkRows);
    m_chunk = std::move(next);
}

void ElementDumpWriter::WriterLoop()
{
    std::vector<char> text(size_t(1) << 20);
    for (;;) {
        std::vector<Row> rows;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                return;
            rows = std::move(m_queue.front());
            m_queue.pop_front();
        }
        char* out = text.data();
        for (const Row& row : rows) {
            if (text.data() + text.size() - out < kRowRoom) {
                WriteOut(text.data(), size_t(out - text.data()));
                out = text.data();
            }
            out = FormatInto(out, row);
        }
        WriteOut(text.data(), size_t(out - text.data()));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spare.push_back(std::move(rows));
    }
}

void ElementDumpWriter::Close()
{
    if (!m_open)
        return;
    if (!m_chunk.empty())
        HandOver();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    m_thread.join();
    m_spare.clear();
    const bool written = !m_failed;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    m_open = false;
    if (written && closed) {
        // The file system frees (and discards) the old dump's blocks when its
        // last reference goes, tens of milliseconds for a large dump: a
        // reference is held over the rename and dropped on a thread of its own.
        const int old = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (std::rename(m_tempPath.c_str(), m_path.c_str()) == 0) {
            if (old >= 0)
                m_release = std::thread([old] { ::close(old); });
            return;
        }
        if (old >= 0)
            ::close(old);
    }
    ::unlink(m_tempPath.c_str());
}
