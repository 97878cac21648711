#include "ErrorReporter.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"

int32_t g_CurrentMode = MODE_IDLE;
int32_t g_ModeStack[MODE_STACK_SIZE] = {};
int32_t g_ModeStackDepth = 0;
int32_t g_DispatchStopped = 0;

namespace {

// "Zustand, PUSH, " then every saved entry and the current mode: the line
// always shows the whole stack after the operation.
void LogStack(const char* word)
{
    QString line = QStringLiteral("Zustand, %1, ").arg(QLatin1String(word));
    for (int i = 0; i < g_ModeStackDepth; ++i)
        line += QString::number(g_ModeStack[i]) + ' ';
    line += QString::number(g_CurrentMode);
    ProtocolLog(line);
}

} // namespace

int Zustand(int op, int mode)
{
    switch (op) {
    case ZUSTAND_PUSH:
        if (g_ModeStackDepth < MODE_STACK_SIZE) {
            g_ModeStack[g_ModeStackDepth++] = g_CurrentMode;
            g_CurrentMode = mode;
        } else {
            ShowErrorMessage(3, 0, 0);
        }
        LogStack("PUSH");
        return g_CurrentMode;
    case ZUSTAND_POP:
        if (g_ModeStackDepth > 0)
            g_CurrentMode = g_ModeStack[--g_ModeStackDepth];
        else
            ShowErrorMessage(2, 0, 0);
        LogStack("POP");
        return g_CurrentMode;
    case ZUSTAND_REPLACE:
        g_CurrentMode = mode;
        LogStack("REPLACE");
        return g_CurrentMode;
    case ZUSTAND_REQUEST:
        return g_CurrentMode;
    case ZUSTAND_REQLAST:
        return g_ModeStackDepth > 0 ? g_ModeStack[g_ModeStackDepth - 1] : g_CurrentMode;
    default:
        LogStack("UNKNOWN");
        return g_CurrentMode;
    }
}

bool ModeOnStack(int32_t mode)
{
    if (g_CurrentMode == mode)
        return true;
    for (int i = 0; i < g_ModeStackDepth; ++i)
        if (g_ModeStack[i] == mode)
            return true;
    return false;
}
