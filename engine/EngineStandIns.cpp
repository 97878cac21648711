// Stand-ins until the command language, the parameter file and the unit helpers
// arrive: every line is taken from its ring and acknowledged with 13, the
// parameter file is read for its NAME=value and signal lines only, and positions
// are reported in steps.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineInterpreters.h"
#include "EngineLog.h"
#include "EngineNumbers.h"
#include "EngineParams.h"
#include "SignalMap.h"
#include "StepRing.h"

namespace {

char g_ImmediateLine[100];
int g_ImmediateLength = 0;
char g_CommandLine[100];
int g_CommandLineLength = 0;

void AcknowledgeLines(int (*available)(), uint8_t (*read)(), char* line, int& length)
{
    while (available()) {
        const uint8_t b = read();
        if (b == 13) {
            line[length] = 0;
            EngineLog(line);
            PutReplyByte(13);
            length = 0;
        } else {
            line[length] = static_cast<char>(b);
            if (length < 97)
                ++length;
        }
    }
}

void AcknowledgeCommandLines()
{
    AcknowledgeLines(CommandAvailable, ReadCommandByte, g_CommandLine, g_CommandLineLength);
}

int ParamIndexOf(const char* name)
{
    for (int i = 0; EngineParamTable[i].name; ++i)
        if (std::strcmp(EngineParamTable[i].name, name) == 0)
            return i;
    return -1;
}

void ParseSignalLine(char kind, const char* line)
{
    int index = 0, bit = 0, invert = 0;
    char port[16] = {0};
    if (std::sscanf(line + 1, "%d=%15[^,],%d,%d", &index, port, &bit, &invert) != 4)
        return;
    const size_t len = std::strlen(port);
    int code;
    if (len > 0 && (port[len - 1] == 'h' || port[len - 1] == 'H'))
        code = static_cast<int>(std::strtol(std::string(port, len - 1).c_str(), nullptr, 16));
    else
        code = AsciiToLong(port);
    if (index < 0 || index > 255 || bit < 0 || bit > 7 || (invert != 0 && invert != 1))
        return;
    if (kind == 'I')
        MapInput(index, code, bit, invert);
    else
        MapOutput(index, code, bit, invert);
}

void ReadParameterFile()
{
    FILE* f = std::fopen(EnginePath("DRALBEX.SYS").c_str(), "r");
    if (!f)
        return;
    char line[90];
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n")] = 0;
        if (line[0] == '*' || line[0] == 0)
            continue;
        char name[32] = {0};
        const size_t n = std::strcspn(line, "= \t");
        if (n == 0 || n >= sizeof name)
            continue;
        for (size_t k = 0; k < n; ++k)
            name[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[k])));
        const int index = ParamIndexOf(name);
        if (index >= 0) {
            EngineParamTable[index].value = AsciiToLong(line + n + 1);
        } else if (name[0] == 'I' || name[0] == 'Q') {
            ParseSignalLine(name[0], line);
        }
    }
    std::fclose(f);
    for (int i = 0; EngineParamTable[i].name; ++i) {
        EngineParam& p = EngineParamTable[i];
        if (p.value < p.min)
            p.value = p.min;
        if (p.value > p.max)
            p.value = p.max;
    }
}

} // namespace

void LoadControllerParameters()
{
    ReadParameterFile();
    if (EngineParamValue(EP_DEBUG) != 0)
        EngineDebugOpen();
    SetCommandCounter(0);
    for (int a = 0; a < 4; ++a)
        SetEngineAxisPosition(a, 0);
    g_DriveReadySupervised = false;
    for (int n : {223, 224, 225, 226, 247})
        g_DriveReadySupervised |= IsInputMapped(n) != 0;
    g_SpindleOutputPresent = EngineParamValue(EP_DP) != 0 || IsOutputMapped(241) || IsOutputMapped(218);
    for (int n = 234; n <= 240; ++n)
        g_SpindleOutputPresent |= IsOutputMapped(n) != 0;
    EngineMode = 0;
    AllOutputsOff();
    ResetEngineClock();
}

void ImmediateInterpreter()
{
    AcknowledgeLines(ImmediateAvailable, ReadImmediateByte, g_ImmediateLine, g_ImmediateLength);
}

void SetupModeInterpreter() { AcknowledgeCommandLines(); }
void PointModeInterpreter() { AcknowledgeCommandLines(); }
void PathModeInterpreter() { AcknowledgeCommandLines(); }
void FollowModeInterpreter() { AcknowledgeCommandLines(); }
void LeavePointMode() {}
void LeavePathMode() {}
void LeaveFollowMode() {}

int32_t StepsToUnits(int32_t steps, int axis) { return steps; }
int32_t UnitsToSteps(int32_t units, int axis) { return units; }
