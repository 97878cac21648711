/*
 * Builds the table that gives each key action its key code. ReadKeysFile first fills in the
 * defaults, then walks the keys file to the section that parameter SS selects and hands the open
 * stream to ReadKeyAssignments, which applies it line by line. The codes land in the shared
 * TheKeyAssignments, so a line that is skipped or names no known action leaves the slot's earlier
 * value in place.
 */
#include "KeyFiles.h"
#include "ProgramRoot.h"

#include "FileLines.h"

#include "core/ParamTable.h"
#include "core/ProtocolLog.h"

#include <QFile>
#include "core/SafeWrite.h"

KeyAssignments& TheKeyAssignments()
{
    return ProgramRoot::Current().Part<KeyAssignments>();
}

void NoteControllerKeys(bool enabled) { TheKeyAssignments().controllerKeysEnabled = enabled ? 1 : 0; }

// The position is the slot number: "movexp" at index 4 fills actionTable[4], whose default is 5.
// Reordering the names would move the codes to other actions.
const char* const kKeyActionNames[KEY_ACTION_COUNT] = {
    "alt", "shift", "start", "stop", "movexp", "movexm", "moveyp", "moveym", "movezp",
    "movezm", "set0z", "settoollift", "setz", "setmaxz", "set0zblock", "settoolliftblock",
    "setzblock", "setmaxzblock", "move0z", "movetoollift", "movez", "movemaxz", "spindle",
    "mister", "set0xy", "move0xy", "reference", "setparkxy", "moveparkxy", "setparkz",
    "moveparkz", "spindlespeedovrp", "spindlespeedovrm", "feedrateovrxyp", "feedrateovrxym",
    "feedrateovrzp", "feedrateovrzm", "esc", "menu", "set0x", "set0y", "move0x", "move0y",
    "setparkx", "setparky", "moveparkx", "moveparky", "setdist", "setdist001m", "setdist01m",
    "setdist1m", "setdist10m", "setdist100m", "setdist001i", "setdist01i", "setdist1i",
    "setdist10i", "setdistendless", "move4p", "move4m", "set04", "move04", "molette", "quit",
    "moveparkxyz",
};

namespace {
bool IsSeparator(char c) { return c == ' ' || c == '=' || c == '\t'; }

int FindKeyAction(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    for (int i = 0; i < KEY_ACTION_COUNT; ++i)
        if (lower == kKeyActionNames[i])
            return i;
    return -1;
}

// Name, exactly one separator, then the code up to the next blank: a name
// followed by " = 5" reads "=" as its code, which is 0.
void ApplyAssignment(const QByteArray& line)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && IsSeparator(line[i]))
        ++i;
    if (i == n || line[i] == '*')
        return;
    const qsizetype nameStart = i;
    while (i < n && !IsSeparator(line[i]))
        ++i;
    const QByteArray name = line.mid(nameStart, i - nameStart);
    if (i == n)
        return;  // no code
    ++i;
    const qsizetype codeStart = i;
    while (i < n && line[i] != ' ')
        ++i;
    // "start= 65" ends here: the blank right after the separator makes the code empty, and the
    // slot keeps its value.
    if (i == codeStart)
        return;
    const int slot = FindKeyAction(name);
    if (slot >= 0)
        TheKeyAssignments().actionTable[slot] = ParseLong(line.mid(codeStart, i - codeStart));
}
} // namespace

void ReadKeyAssignments(QIODevice& stream)
{
    while (!stream.atEnd()) {
        const QByteArray line = StripLineEnd(stream.readLine());
        // The "[" line is already consumed, so a further call would read on inside the following
        // section.
        if (line.startsWith('['))
            return;
        ApplyAssignment(line);
    }
}

void ReadKeysFile()
{
    for (int i = 0; i < KEY_ACTION_SLOTS; ++i)
        TheKeyAssignments().actionTable[i] = i + 1;
    QFile f(ProgramFilePath(QStringLiteral("KEYS")));
    if (!OpenCompanionFile(f)) {
        ProtocolLog(QStringLiteral("KeysFile not found"));
        return;
    }
    ProtocolLog(QStringLiteral("DeleteKeys ok"));
    const int section = Param(P_SS);
    if (section == 0) {
        TheKeyAssignments().keyFileLoaded = 0;
        return;
    }
    ProtocolLogF("ReadKeysFile %d", section);
    // Sections count from 1: with SS at 2, reading starts after the second "[" line. If the file
    // has fewer, it runs out here and the defaults remain.
    int count = 0;
    while (count < section && !f.atEnd())
        if (f.readLine().startsWith('['))
            ++count;
    ReadKeyAssignments(f);
    TheKeyAssignments().keyFileLoaded = 1;
}
