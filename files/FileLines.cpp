#include "FileLines.h"

#include "core/Home.h"
#include "core/PathHelpers.h"
#include "core/Startup.h"

#include <limits>

QString ProgramFilePath(const QString& extension)
{
    const QString program = TheStartup().programPath.isEmpty() ? HomePath(QStringLiteral("korvant")) : TheStartup().programPath;
    return ReplaceExtension(program, extension);
}

QList<QByteArray> ReadRawLines(QIODevice& stream)
{
    const QByteArray data = stream.readAll();
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size() - 1;
        lines.append(data.mid(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

QByteArray StripLineEnd(const QByteArray& line)
{
    qsizetype n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    return line.left(n);
}

int32_t ParseLong(const QByteArray& bytes)
{
    const char* text = bytes.constData();
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    int64_t n = 0;
    while (*text >= '0' && *text <= '9') {
        n = n * 10 + (*text++ - '0');
        if (n > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            n = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<int32_t>::max())
        n = std::numeric_limits<int32_t>::max();
    return int32_t(n);
}

namespace {
bool IsSeparator(char c) { return c == ' ' || c == '=' || c == '\t'; }
} // namespace

ParamLine ParseParamLine(const QByteArray& rawLine)
{
    ParamLine out;
    const QByteArray line = StripLineEnd(rawLine);
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && IsSeparator(line[i]))
        ++i;
    if (i == n || line[i] == '*')
        return out;
    const qsizetype keyStart = i;
    while (i < n && !IsSeparator(line[i]))
        ++i;
    out.comment = false;
    out.key = line.mid(keyStart, i - keyStart).toUpper();
    if (i == n)
        return out;
    out.hasValue = true;
    out.text = line.mid(i + 1);
    while (i < n && IsSeparator(line[i]))
        ++i;
    const qsizetype valueStart = i;
    while (i < n && !IsSeparator(line[i]))
        ++i;
    out.value = line.mid(valueStart, i - valueStart);
    return out;
}
