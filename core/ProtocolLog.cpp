#include "ProtocolLog.h"

#include <QFile>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Startup.h"

QString g_ProtocolFileName;
int32_t g_ProtocolSeq = 0;
int32_t g_ProtocolFlushLimit = 50;
std::atomic<int64_t> g_MsClock{0};

namespace {
constexpr int kSlots = 50;
constexpr int kSlotSize = 100;
char g_ProtocolBuffer[kSlots][kSlotSize];
int g_BufferedLines = 0;
// A job import off the GUI thread logs too (include files, refused lines).
std::mutex g_AppendLock;
QString g_ProtocolVersionText;

bool WriteHeader(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    f.write(QStringLiteral("--- xxxxxxx --- %1 ---\n").arg(g_ProtocolVersionText).toUtf8());
    return true;
}

void WriteBuffer()
{
    QFile f(g_ProtocolFileName);
    qint64 size = 0;
    if (f.open(QIODevice::Append | QIODevice::Text)) {
        for (int i = 0; i < g_BufferedLines; ++i)
            f.write(g_ProtocolBuffer[i], qstrnlen(g_ProtocolBuffer[i], kSlotSize));
        size = f.size();
    }
    // Lines that could not be written are dropped: the buffer never grows.
    g_BufferedLines = 0;
    // A controller that babbles must not fill the disk: the live file moves to
    // the first of the older generations and starts again, numbering on.
    if (size > kProtocolRotateBytes) {
        f.close();
        RotateProtocolGenerations(g_ProtocolFileName);
        WriteHeader(g_ProtocolFileName);
    }
}

void AppendLocked(const QString& text, bool plain)
{
    if (g_ProtocolFileName.isEmpty())
        return;
    if (g_BufferedLines >= kSlots)
        WriteBuffer();
    const QByteArray bytes = text.toUtf8();
    char* slot = g_ProtocolBuffer[g_BufferedLines];
    int n = std::snprintf(slot, kSlotSize, plain ? "%5ld : % 8ld :   %s" : "%5ld : % 8ld :   (%s",
                          static_cast<long>(g_ProtocolSeq), static_cast<long>(g_MsClock),
                          bytes.constData());
    // A text too long for its slot is cut so that the closing part still fits.
    const char* tail = plain ? "\n" : ")\n";
    const int tailLen = static_cast<int>(std::strlen(tail));
    if (n < 0)
        n = 0;
    if (n > kSlotSize - 1 - tailLen) {
        n = kSlotSize - 1 - tailLen;
        // Never cut a multi-byte character in half.
        while (n > 0 && (static_cast<unsigned char>(slot[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(slot + n, tail, tailLen + 1);
    ++g_ProtocolSeq;
    ++g_BufferedLines;
    if (g_BufferedLines >= g_ProtocolFlushLimit) {
        WriteBuffer();
        g_ProtocolFlushLimit = kSlots;
    }
}

// The settings writer and import workers log from their threads: the buffer,
// its counters and the file name change only under the lock.
void Append(const QString& text, bool plain)
{
    const std::lock_guard<std::mutex> lock(g_AppendLock);
    AppendLocked(text, plain);
}
} // namespace

bool ProtocolStart(const QString& path, const QString& versionText)
{
    const std::lock_guard<std::mutex> lock(g_AppendLock);
    g_ProtocolFileName.clear();
    g_BufferedLines = 0;
    g_ProtocolSeq = 0;
    g_ProtocolFlushLimit = kSlots;
    g_ProtocolVersionText = versionText;
    if (path.isEmpty())
        return true;
    if (!WriteHeader(path))
        return false;
    g_ProtocolFileName = path;
    return true;
}

void ProtocolLog(const QString& text) { Append(text, false); }
void ProtocolLogPlain(const QString& text) { Append(text, true); }

void ProtocolLogCode(int code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02d", code);
    Append(QString::fromLatin1(buf), true);
}

void ProtocolFlush()
{
    const std::lock_guard<std::mutex> lock(g_AppendLock);
    if (g_ProtocolFileName.isEmpty())
        return;
    g_ProtocolFlushLimit = g_BufferedLines + 1;
    AppendLocked(QStringLiteral("Clear Protocol Buffer"), false);
}

void ProtocolLogF(const char* format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    Append(QString::fromUtf8(buf), false);
}

bool IsLineChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("@,./&-:*", c) != nullptr && c != '\0' ? true : c == ' ';
}

int ProtocolBufferedLines()
{
    const std::lock_guard<std::mutex> lock(g_AppendLock);
    return g_BufferedLines;
}
