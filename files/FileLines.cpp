/*
 * Hands Qt byte arrays to plain string_view parsers and copies the results back into Qt types that
 * the caller owns.
 */
#include "FileLines.h"
#include "ParamRecords.h"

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
    // The views point into data, so each line is copied before data goes out of scope.
    for (const std::string_view line : SplitRawLines(std::string_view(data.constData(), size_t(data.size()))))
        lines.append(QByteArray(line.data(), qsizetype(line.size())));
    return lines;
}

QByteArray StripLineEnd(const QByteArray& line)
{
    qsizetype n = line.size();
    // Takes off any mix and number: "a\r\n\n" becomes "a".
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    return line.left(n);
}

// No length is passed along; the zero byte that QByteArray keeps after its data bounds the text.
int32_t ParseLong(const QByteArray& bytes) { return ParseLongText(bytes.constData()); }

ParamLine ParseParamLine(const QByteArray& rawLine)
{
    const ParamLineText plain =
        ParseParamLineText(std::string_view(rawLine.constData(), size_t(rawLine.size())));
    ParamLine out;
    out.comment = plain.comment;
    out.key = QByteArray::fromStdString(plain.key);
    out.hasValue = plain.hasValue;
    out.value = QByteArray::fromStdString(plain.value);
    out.text = QByteArray::fromStdString(plain.text);
    return out;
}
