/*
 * Cuts a selective profile down to a list of its parameter and signal names, and turns such lists
 * back into marks on the parameter and signal tables. Writing keeps the section markers but drops
 * the values, and the macro section shrinks to one "true" or "false". Reading goes two ways:
 * ApplyProfileTemplate clears the marks itself and takes the sections in any order, while
 * ApplySelectiveSetup adds marks and expects KVI, KVW, MAC and SYS in that order. Both work
 * through MarkParameter and MarkSignal and keep the macro answer in the setup state.
 */
#include "ProfileTemplates.h"

#include "FileLines.h"
#include "MachineSetupFiles.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PathHelpers.h"
#include "core/SafeWrite.h"
#include "core/SignalTables.h"
#include "core/Startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

enum class Section { None, Keys, Macros, Signals, Skipped };

// "--- KVI ---" gives "KVI".
QByteArray MarkerName(const QByteArray& line)
{
    qsizetype a = 0;
    while (a < line.size() && (line[a] == '-' || line[a] == ' '))
        ++a;
    qsizetype b = a;
    while (b < line.size() && line[b] != ' ' && line[b] != '-')
        ++b;
    return line.mid(a, b - a);
}

void MarkSignal(const EZSignalTyp* table, const QByteArray& line)
{
    // Only the first four characters count; whatever follows them in the line is ignored.
    const QByteArray wanted = line.left(4);
    for (int i = 0; i < SignalTableLength(table); ++i) {
        if (table[i].number == 0)
            continue;
        // A name may fill its array without a closing zero, so the search for its end stops at the
        // array's size.
        if (QByteArray(table[i].name, int(qstrnlen(table[i].name, sizeof table[i].name))).left(4) == wanted) {
            MarkSignalSetup(table, i);
            return;
        }
    }
}

// Keys mostly follow the table's order: the search goes on from the key found
// last and wraps round once.
void MarkParameter(const QByteArray& key, int* lastFound)
{
    // With the last hit at 40 and the key at 12, pass 0 runs from 40 to the end and pass 1 finds
    // it at 12. An unknown key marks nothing and leaves lastFound alone.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = pass == 0 ? *lastFound : 0; ParamTable[i].key; ++i)
            if (key == ParamTable[i].key) {
                ChangeSettings().SetupRecord(i, 1);
                *lastFound = i;
                return;
            }
}

// A section header has its name at characters 5 to 7, as "--- KVI ---"; the
// signal section of family 0 is "--- CSYS ---".
bool IsHeader(const QByteArray& line, const char* name)
{
    if (line.mid(4, 3) == name)
        return true;
    // Characters 5 to 7 of "--- CSYS ---" are "CSY", which the test above misses.
    return qstrcmp(name, "SYS") == 0 && line.mid(4, 4) == "CSYS";
}

void SetAllMarks(uint8_t paramMark, int32_t signalMark)
{
    for (int i = 0; ParamTable[i].key; ++i)
        ChangeSettings().SetupRecord(i, paramMark);
    MarkAllSignalsSetup(signalMark);
}

} // namespace

bool WriteProfileTemplateFile(const QString& profilePath, const QString& targetPath)
{
    if (profilePath.contains(QLatin1String("KMS")) || profilePath.contains(QLatin1String("KVMS")))
        return false;
    QFile in(profilePath);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = ReadRawLines(in);
    // An older template at the target is removed here; the two refusals above leave it in place.
    if (lines.isEmpty() || !lines[0].contains("SelectiveFile")) {
        QFile::remove(targetPath);
        return false;
    }
    // Lines beyond the end read as empty, so a short profile still gets its three head lines.
    auto line = [&](qsizetype n) { return n < lines.size() ? StripLineEnd(lines[n]) : QByteArray(); };
    QByteArray out = "Korvant Template File\n";
    out += line(4) + '\n';
    out += line(5) + '\n';

    // Every marker starts a section afresh: the macro section gives one line,
    // "true" or "false", and the key assignments are not part of a template.
    Section section = Section::None;
    bool macHasLines = false;
    // Runs at each marker and once after the loop, since either can end a macro section.
    auto endMacros = [&] {
        if (section == Section::Macros && !macHasLines)
            out += "false\n";
    };
    for (qsizetype n = 6; n < lines.size(); ++n) {
        const QByteArray text = StripLineEnd(lines[n]);
        if (text.startsWith('-')) {
            endMacros();
            if (text.contains("KEYS")) {
                section = Section::Skipped;
                continue;
            }
            out += text + '\n';
            // Signal sections count as Keys here, because their lines are cut at the "=" in the
            // same way.
            section = text.contains("MAC") ? Section::Macros : Section::Keys;
            macHasLines = false;
            continue;
        }
        if (section == Section::Skipped)
            continue;
        if (section == Section::Macros) {
            if (!macHasLines)
                out += "true\n";
            macHasLines = true;
            continue;
        }
        // "PWDA=15" gives "PWDA"; a line without "=" is copied whole.
        const qsizetype eq = text.indexOf('=');
        out += (eq < 0 ? text : text.left(eq)) + '\n';
    }
    endMacros();
    return WriteFileAtomically(targetPath, out);
}

void ApplyProfileTemplate(const QString& path)
{
    if (path == QLatin1String("0")) {
        SetAllMarks(1, 1);
        return;
    }
    // Cleared before the file is opened, so that an unreadable one does not leave the marks of an
    // earlier profile.
    SetAllMarks(0, 0);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    Section section = Section::None;
    bool macroLineRead = false;
    int lastFound = 0;
    for (const QByteArray& raw : ReadRawLines(file)) {
        const QByteArray text = StripLineEnd(raw);
        if (text.startsWith('-')) {
            const QByteArray name = MarkerName(text);
            // Family 0 names its signal section "CSYS".
            if (name == "KVI" || name == "KVW")
                section = Section::Keys;
            else if (name == "MAC")
                section = Section::Macros;
            else if (name == "SYS" || name == "CSYS")
                section = Section::Signals;
            else
                section = Section::Skipped;
            macroLineRead = false;
            lastFound = 0;
            continue;
        }
        switch (section) {
        case Section::Keys: MarkParameter(text, &lastFound); break;
        case Section::Macros:
            if (!macroLineRead)
                TheMachineSetup().macroSectionInProfile = text.startsWith("true");
            macroLineRead = true;
            break;
        case Section::Signals:
            if (text.startsWith('I'))
                MarkSignal(TheSignalTables().inputs, text);
            else if (text.startsWith('Q'))
                MarkSignal(TheSignalTables().outputs, text);
            break;
        default: break;
        }
    }
}

bool ApplySelectiveSetup(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> lines;
    for (const QByteArray& raw : ReadRawLines(file))
        lines.append(StripLineEnd(raw));
    const qsizetype n = lines.size();
    qsizetype i = 0;
    while (i < n && !lines[i].contains("KVI"))
        ++i;
    if (i == n)
        return true;
    bool fault = false;
    // Expects i on a header and leaves it on the next line that starts with "-", or at n. The
    // steps below rely on that to find their own header.
    auto markKeys = [&] {
        int lastFound = 0;
        for (++i; i < n && !lines[i].startsWith('-'); ++i)
            MarkParameter(lines[i], &lastFound);
    };
    // Past the last line this gives an empty text, which matches no header, so a template that
    // ends early counts as a fault.
    auto current = [&] { return i < n ? lines[i] : QByteArray(); };
    if (IsHeader(current(), "KVI"))
        markKeys();
    // Without a KVW section i stays where it is, so a MAC header found there is still read.
    if (IsHeader(current(), "KVW"))
        markKeys();
    else
        fault = true;
    if (IsHeader(current(), "MAC")) {
        ++i;
        // An empty macro section leaves the flag as it was. Just one line is taken, which is what
        // the template writer puts out; a second would stand where the SYS header is expected.
        if (i < n && !lines[i].startsWith('-')) {
            TheMachineSetup().macroSectionInProfile = lines[i].startsWith("true");
            ++i;
        }
    } else {
        fault = true;
        ++i;
    }
    if (!IsHeader(current(), "SYS"))
        return true;
    for (++i; i < n && !lines[i].startsWith('-'); ++i) {
        if (lines[i].startsWith('I'))
            MarkSignal(TheSignalTables().inputs, lines[i]);
        else if (lines[i].startsWith('Q'))
            MarkSignal(TheSignalTables().outputs, lines[i]);
    }
    return fault;
}

QString SelectiveSaveDefaultName(int machineFileMode, const QString& templateName, const QDateTime& now)
{
    if (machineFileMode == 2)
        return templateName.left(500).section(QLatin1Char('\n'), 0, 0);
    // 7 March 2025, 14:05 gives "20250307-1405"; saves within the same minute get the same
    // proposal.
    return QStringLiteral("20") + now.toString(QStringLiteral("yyMMdd-HHmm"));
}

void WriteProfileTemplate(const QString& profilePath)
{
    const QString name = TemplateNameOf(TheMachineSetup().selectiveProfileName);
    if (name.isEmpty())
        return;
    // templateDir has to end in a separator, as the name is appended to it directly.
    WriteProfileTemplateFile(profilePath, TheStartup().templateDir + name + QStringLiteral(".Template"));
}

QStringList FilesMatching(const QString& folder, const QStringList& patterns)
{
    QDir dir(folder);
    dir.setNameFilters(patterns);
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    // Name filters ignore the case unless asked otherwise (QDir::CaseSensitive).
    return dir.entryList();
}

QString ResolveTemplatePath(const QString& stored)
{
    QString name = stored.trimmed();
    if (name.isEmpty())
        return QString();
    if (name == QLatin1String("0"))
        return name;
    // Older settings stored the path of a template in the template folder.
    const QFileInfo asPath(name);
    if (asPath.isAbsolute() && asPath.absoluteDir() == QDir(TheStartup().templateDir))
        name = asPath.fileName();
    // Only a template of the template folder: the value came from a file.
    if (!IsBareFileName(name))
        return QString();
    // Comparing with the folder's listing ignores the case on any file system and returns the
    // spelling on disk. The plain name is tried against all files before the one with ".Template".
    const QStringList files = FilesMatching(TheStartup().templateDir, {QStringLiteral("*")});
    for (const QString& wanted : {name, name + QStringLiteral(".Template")})
        for (const QString& file : files)
            if (file.compare(wanted, Qt::CaseInsensitive) == 0)
                return QDir(TheStartup().templateDir).filePath(file);
    return QString();
}

bool ApplySelectedTemplates(const QStringList& paths)
{
    // Cleared once, before the loop, so the marks of several templates add up.
    SetAllMarks(0, 0);
    bool fault = false;
    for (const QString& path : paths) {
        TheMachineSetup().templateDescription = path;
        TheMachineSetup().templateName = QFileInfo(path).completeBaseName();
        fault = ApplySelectiveSetup(path);
    }
    return fault;
}
