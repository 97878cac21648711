// The text-file conventions that the parameter, key, macro, options and setup
// files share: 8-bit lines, blank/"="/tab separated tokens, "*" comments.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <cstdint>

// <program>.EXT: the program's companion file of that extension in the home folder.
QString ProgramFilePath(const QString& extension);

// Every line of the rest of `stream`, each with its own line end as found. A
// last line without a line end is a line too.
QList<QByteArray> ReadRawLines(QIODevice& stream);
// The line without its trailing CR and LF characters.
QByteArray StripLineEnd(const QByteArray& line);

// Read like the controller's number reader: optional blanks, an optional sign,
// then digits up to the first other character; 0 without digits. Saturates at
// the 32-bit limits.
int32_t ParseLong(const QByteArray& text);

// One key/value line of the parameter file family.
struct ParamLine {
    bool comment = true;      // empty first token or "*": nothing to do
    QByteArray key;           // first token, upper case
    bool hasValue = false;    // a separator followed the key
    QByteArray value;         // next token after the separators (numeric values)
    QByteArray text;          // everything after the separator that ended the key
};
ParamLine ParseParamLine(const QByteArray& rawLine);
