// Stand-ins until the point and follow interpreters arrive: each mode checks the
// prefix of its lines (error 1 otherwise) and acknowledges them without executing.
// Both report state 0.
#include <cstring>

#include "EngineChannel.h"
#include "EngineLog.h"
#include "EngineInterpreters.h"
#include "StepRing.h"

int g_HomingCount = 0;

namespace {

void AcknowledgeWithPrefix(const char* line, const char* prefixes)
{
    if (line[0] == 0 || !std::strchr(prefixes, line[0])) {
        EngineError(1);
        return;
    }
    PutReplyByte(13);
}

void EmptyCommandLine()
{
    g_CommandLineLength = 0;
    std::memset(g_CommandLine, 0, sizeof g_CommandLine);
}

} // namespace

void PointModeInterpreter()
{
    RunCommandLines([](const char* line) { AcknowledgeWithPrefix(line, "$"); });
}

void FollowModeInterpreter()
{
    RunCommandLines([](const char* line) { AcknowledgeWithPrefix(line, "!"); });
}

void EnterPointMode() { EmptyCommandLine(); }
void LeavePointMode() { EmptyCommandLine(); }
void EnterFollowMode() { EmptyCommandLine(); }
void LeaveFollowMode() { EmptyCommandLine(); }

int PointModeState() { return 0; }
int FollowModeState() { return 0; }

