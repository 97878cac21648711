/*
 * Reads text macro files into linked command lists, one per slot, and writes the lists back as
 * text. LoadMacroFiles fills them from the first file and, with MURDAN set, lays a second file
 * over them, where a header replaces the macro of its slot. Lines pass through Tokens to
 * AppendMacroCommand; SaveMacroFile walks the same lists in slot order. They share the MacroStore
 * of the current ProgramRoot, whose linked nodes are owned by the lists and freed by ClearMacro.
 */
#include "MacroFiles.h"
#include "ProgramRoot.h"

#include "FileLines.h"
#include "StandIns.h"

#include "core/JobFile.h"
#include "core/ParamTable.h"
#include "core/PathHelpers.h"
#include "core/ProtocolLog.h"
#include "core/SafeWrite.h"
#include "core/Startup.h"

#include <QFile>

MacroStore& TheMacros()
{
    return ProgramRoot::Current().Part<MacroStore>();
}

void MarkMacrosModified() { TheMacros().modified = 1; }

namespace {
bool IsSeparator(char c) { return c == ' ' || c == '=' || c == '\t' || c == ','; }

// Runs of separators count as one, so an empty field vanishes: "4,,2000" gives two tokens, and
// 2000 becomes the first value.
QList<QByteArray> Tokens(const QByteArray& line)
{
    QList<QByteArray> out;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && IsSeparator(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && !IsSeparator(line[i]))
            ++i;
        if (i > start)
            out.append(line.mid(start, i - start));
    }
    return out;
}

QString MacroPath(const char* extension, bool jobFile)
{
    if (jobFile)
        return ReplaceExtension(JobFilePath(), QString::fromLatin1(extension));
    return ProgramFilePath(QString::fromLatin1(extension));
}

bool UseJobFiles(bool forJob) { return forJob && Param(P_MAK2P) && !JobFilePath().isEmpty(); }

// `replace`: a header empties its macro first, so that the file's macros take
// the place of those read before.
void ReadMacroStream(QIODevice& f, bool replace)
{
    int current = 0;
    for (const QByteArray& raw : ReadRawLines(f)) {
        const QList<QByteArray> tok = Tokens(StripLineEnd(raw));
        if (tok.isEmpty())
            continue;
        if (tok[0].startsWith('P')) {
            const int32_t n = ParseLong(tok[0].mid(1));
            // A number outside 1 to 99 sets 0, so the commands under that header are skipped until
            // the next valid one and heads is never indexed out of range.
            current = (n >= 1 && n <= 99) ? n : 0;
            if (current && replace)
                ClearMacro(current);
            continue;
        }
        // Skips the "0" line that closes a macro, along with commands before the first header; the
        // slot stays open until the next P line.
        if (tok[0].startsWith('0') || current == 0)
            continue;
        int32_t v[3] = {0, 0, 0};
        // Values the line lacks stay 0; tokens after the third value are ignored.
        for (int i = 0; i < 3 && i + 1 < tok.size(); ++i)
            v[i] = ParseLong(tok[i + 1]);
        AppendMacroCommand(current, uint32_t(ParseLong(tok[0])), v[0], v[1], v[2]);
    }
}

bool OpenMacroFile(QFile& f, const QString& path, const char* what)
{
    if (!OpenCompanionFile(f))
        return false;
    WriteLogLine(path);
    ProtocolLog(QString::fromLatin1(what) + ' ' + path);
    return true;
}
} // namespace

MacroCommandNode* AppendMacroCommand(int slot, uint32_t type, int32_t v1, int32_t v2, int32_t v3)
{
    auto* node = new MacroCommandNode{type, v1, v2, v3, nullptr};
    // Points at the link to fill rather than at a node, so an empty list needs no special case.
    MacroCommandNode** tail = &TheMacros().heads[slot];
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    return node;
}

void PushMacroHead(int slot, MacroCommandNode* node)
{
    node->next = TheMacros().heads[slot];
    TheMacros().heads[slot] = node;
}

// The returned node passes to the caller, and its next still points into the list.
MacroCommandNode* PopMacroHead(int slot)
{
    MacroCommandNode* first = TheMacros().heads[slot];
    if (first)
        TheMacros().heads[slot] = first->next;
    return first;
}

void ClearMacro(int slot)
{
    MacroCommandNode* node = TheMacros().heads[slot];
    while (node) {
        // Taken before the delete, since the node cannot be read afterwards.
        MacroCommandNode* next = node->next;
        delete node;
        node = next;
    }
    TheMacros().heads[slot] = nullptr;
}

void ClearAllMacros()
{
    for (int slot = 0; slot < MAKRO_SLOT_COUNT; ++slot)
        ClearMacro(slot);
}

int MacroValuesWritten(uint32_t type)
{
    struct Range {
        uint32_t first, last;
        int values;
    };
    // Type 5 falls in 4 to 6 and has two values; 46 falls in no range and gives -1, so
    // SaveMacroFile leaves it out.
    static constexpr Range kWritten[] = {
        {1, 3, 1},   {4, 6, 2},   {7, 7, 3},   {8, 10, 1}, {18, 20, 1},
        {30, 32, 1}, {35, 36, 1}, {37, 45, 1}, {48, 49, 1},
    };
    for (const Range& r : kWritten)
        if (type >= r.first && type <= r.last)
            return r.values;
    return -1;
}

void LoadMacroFiles(bool forJob)
{
    const bool job = UseJobFiles(forJob);
    TheMacros().filePath = MacroPath("MAC", job);
    QFile mac(TheMacros().filePath);
    if (OpenMacroFile(mac, TheMacros().filePath, "Get macro file")) {
        // Cleared only once the file is open, so a missing MAC file leaves the lists as they were.
        ClearAllMacros();
        ReadMacroStream(mac, false);
        TraceMacros(false);
        TheMacros().modified = 0;
    } else {
        TheMacros().filePath.clear();
    }
    if (!Param(P_MURDAN))
        return;
    TheMacros().filePath = MacroPath("MAC2", job);
    QFile mac2(TheMacros().filePath);
    if (!OpenMacroFile(mac2, TheMacros().filePath, "Get macro2 file"))
        return;
    ReadMacroStream(mac2, true);
    TraceMacros(true);
    TheMacros().modified = 0;
}

QString MacroFilePath() { return MacroPath("MAC", UseJobFiles(true)); }

bool SaveMacroFile()
{
    QByteArray out;
    for (int slot = 0; slot < MAKRO_SLOT_COUNT; ++slot) {
        if (!TheMacros().heads[slot])
            continue;
        out += "P" + QByteArray::number(slot) + "\n";
        for (const MacroCommandNode* n = TheMacros().heads[slot]; n; n = n->next) {
            const int values = MacroValuesWritten(n->type);
            if (values < 0)
                continue;
            out += QByteArray::number(n->type) + ',' + QByteArray::number(n->value1);
            if (values >= 2)
                out += ',' + QByteArray::number(n->value2);
            if (values >= 3)
                out += ',' + QByteArray::number(n->value3);
            out += '\n';
        }
        out += "0\n";
    }
    // On failure modified keeps its value, so changes still count as unsaved.
    if (!WriteCompanionFile(MacroFilePath(), out)) {
        ProtocolLog(QStringLiteral("Cannot write ") + MacroFilePath());
        return false;
    }
    TheMacros().modified = 0;
    return true;
}
