/*
 * Keeps the program's current mode together with a bounded stack of the modes it interrupted.
 * Zustand is the one entry for changing or asking the mode, and its changing operations write the
 * resulting stack to the protocol; ModeChanges and ModeOnStack only read the shared ProgramModes.
 */
#include "ErrorReporter.h"
#include "ProgramRoot.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"

ProgramModes& TheModes()
{
    return ProgramRoot::Current().Part<ProgramModes>();
}

namespace {

// "Zustand, PUSH, " then every saved entry and the current mode: the line
// always shows the whole stack after the operation.
void LogStack(const char* word)
{
    QString line = QStringLiteral("Zustand, %1, ").arg(QLatin1String(word));
    for (int i = 0; i < TheModes().stackDepth; ++i)
        line += QString::number(TheModes().stack[i]) + ' ';
    line += QString::number(TheModes().currentMode);
    ProtocolLog(line);
}

} // namespace

int Zustand(int op, int mode)
{
    // Counts requests rather than successes: a push on a full stack or a pop on an empty one
    // raises the counter too.
    if (op == ZUSTAND_PUSH || op == ZUSTAND_POP || op == ZUSTAND_REPLACE)
        ++TheModes().changes;
    switch (op) {
    case ZUSTAND_PUSH:
        if (TheModes().stackDepth < MODE_STACK_SIZE) {
            // Pushing 7 while 3 is current saves 3 and makes 7 current, logged as "Zustand, PUSH,
            // 3 7". On a full stack the mode stays as it was.
            TheModes().stack[TheModes().stackDepth++] = TheModes().currentMode;
            TheModes().currentMode = mode;
        } else {
            ShowErrorMessage(3, 0, 0);
        }
        LogStack("PUSH");
        return TheModes().currentMode;
    case ZUSTAND_POP:
        if (TheModes().stackDepth > 0)
            TheModes().currentMode = TheModes().stack[--TheModes().stackDepth];
        else
            ShowErrorMessage(2, 0, 0);
        LogStack("POP");
        return TheModes().currentMode;
    case ZUSTAND_REPLACE:
        TheModes().currentMode = mode;
        LogStack("REPLACE");
        return TheModes().currentMode;
    case ZUSTAND_REQUEST:
        return TheModes().currentMode;
    case ZUSTAND_REQLAST:
        // The mode a POP would bring back; with nothing saved, the current one.
        return TheModes().stackDepth > 0 ? TheModes().stack[TheModes().stackDepth - 1] : TheModes().currentMode;
    default:
        LogStack("UNKNOWN");
        return TheModes().currentMode;
    }
}

uint32_t ModeChanges() { return TheModes().changes; }

bool ModeOnStack(int32_t mode)
{
    if (TheModes().currentMode == mode)
        return true;
    for (int i = 0; i < TheModes().stackDepth; ++i)
        if (TheModes().stack[i] == mode)
            return true;
    return false;
}
