#include "ProtocolLog.h"
#include "ProgramRoot.h"

#include <QFile>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Startup.h"

ProtocolLogState& TheProtocolLog()
{
    return ProgramRoot::Current().Part<ProtocolLogState>();
}

void SetProgramClock(int64_t ms) { TheProtocolLog().msClock = ms; }

namespace {
constexpr int kSlots = ProtocolLogState::kSlots;
constexpr int kSlotSize = ProtocolLogState::kSlotSize;

bool WriteHeader(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    f.write(QStringLiteral("--- xxxxxxx --- %1 ---\n").arg(TheProtocolLog().versionText).toUtf8());
    return true;
}

void WriteBuffer()
{
    QFile f(TheProtocolLog().fileName);
    qint64 size = 0;
    if (f.open(QIODevice::Append | QIODevice::Text)) {
        for (int i = 0; i < TheProtocolLog().bufferedLines; ++i)
            f.write(TheProtocolLog().buffer[i], qstrnlen(TheProtocolLog().buffer[i], kSlotSize));
        size = f.size();
    }
    // Lines that could not be written are dropped: the buffer never grows.
    TheProtocolLog().bufferedLines = 0;
    // A controller that babbles must not fill the disk: the live file moves to
    // the first of the older generations and starts again, numbering on.
    if (size > kProtocolRotateBytes) {
        f.close();
        RotateProtocolGenerations(TheProtocolLog().fileName);
        WriteHeader(TheProtocolLog().fileName);
    }
}

void AppendLocked(const QString& text, bool plain)
{
    if (TheProtocolLog().fileName.isEmpty())
        return;
    if (TheProtocolLog().bufferedLines >= kSlots)
        WriteBuffer();
    const QByteArray bytes = text.toUtf8();
    char* slot = TheProtocolLog().buffer[TheProtocolLog().bufferedLines];
    int n = std::snprintf(slot, kSlotSize, plain ? "%5ld : % 8ld :   %s" : "%5ld : % 8ld :   (%s",
                          static_cast<long>(TheProtocolLog().seq), static_cast<long>(TheProtocolLog().msClock),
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
    ++TheProtocolLog().seq;
    ++TheProtocolLog().bufferedLines;
    if (TheProtocolLog().bufferedLines >= TheProtocolLog().flushLimit) {
        WriteBuffer();
        TheProtocolLog().flushLimit = kSlots;
    }
}

// The settings writer and import workers log from their threads: the buffer,
// its counters and the file name change only under the lock.
void Append(const QString& text, bool plain)
{
    const std::lock_guard<std::mutex> lock(TheProtocolLog().appendLock);
    AppendLocked(text, plain);
}
} // namespace

bool ProtocolStart(const QString& path, const QString& versionText)
{
    const std::lock_guard<std::mutex> lock(TheProtocolLog().appendLock);
    TheProtocolLog().fileName.clear();
    TheProtocolLog().bufferedLines = 0;
    TheProtocolLog().seq = 0;
    TheProtocolLog().flushLimit = kSlots;
    TheProtocolLog().versionText = versionText;
    if (path.isEmpty())
        return true;
    if (!WriteHeader(path))
        return false;
    TheProtocolLog().fileName = path;
    return true;
}

void ProtocolLog(const QString& text) { Append(text, false); }

void ProtocolLogWrapped(const QString& text)
{
    // What a slot leaves for the text beside the number, the clock and the
    // brackets, with room for a longer number and clock.
    constexpr int kRoom = 70;
    const std::lock_guard<std::mutex> lock(TheProtocolLog().appendLock);
    QString rest = text;
    QString indent;
    for (;;) {
        const int room = kRoom - int(indent.size());
        if (rest.toUtf8().size() <= room) {
            AppendLocked(indent + rest, false);
            return;
        }
        // The longest head that fits, broken after a folder separator where
        // there is one (a path stays readable, the words after it together),
        // else after a blank.
        int fit = 0;
        while (fit < rest.size() && rest.left(fit + 1).toUtf8().size() <= room)
            ++fit;
        int cut = fit;
        for (const QChar separator : {QLatin1Char('/'), QLatin1Char(' ')}) {
            const int at = int(rest.left(fit).lastIndexOf(separator));
            if (at + 1 > room / 3) {
                cut = at + 1;
                break;
            }
        }
        if (cut > 0 && cut < rest.size() && rest[cut - 1].isHighSurrogate())
            --cut;
        AppendLocked(indent + rest.left(cut), false);
        rest = rest.mid(cut);
        indent = QStringLiteral("  ");
    }
}
void ProtocolLogPlain(const QString& text) { Append(text, true); }

void ProtocolLogCode(int code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02d", code);
    Append(QString::fromLatin1(buf), true);
}

void ProtocolFlush()
{
    const std::lock_guard<std::mutex> lock(TheProtocolLog().appendLock);
    if (TheProtocolLog().fileName.isEmpty())
        return;
    TheProtocolLog().flushLimit = TheProtocolLog().bufferedLines + 1;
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
    const std::lock_guard<std::mutex> lock(TheProtocolLog().appendLock);
    return TheProtocolLog().bufferedLines;
}
