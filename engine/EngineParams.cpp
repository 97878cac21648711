#include "EngineParams.h"

#include <cstring>

EngineParam EngineParamTable[] = {
    {"AA", 3, 0, 999999},
    {"SS", 0, 0, 1023},
    {"PR", 0, 0, 3},
    {"RMP", 0, 0, 15},
    {"M2TZ", 200, 0, 10000},
    {"PS", 1, 0, 1},
    {"RQ", 1, 0, 1},
    {"LWHS", 1, 0, 1},
    {"NGS", 0, 0, 10000},
    {"NGM", 0, 0, 10000},
    {"RP", 0, 0, 4},
    {"VZ", 5, 1, 15},
    {"PW", 1, 0, 1},
    {"RZ", 250, 10, 700},
    {"RR", 1, 0, 1},
    {"MG", 10000, 10, 10000000},
    {"SG", 1000, 10, 10000000},
    {"DA", 0, 0, 1},
    {"DY", 0, 0, 63},
    {"BSZ", 0, 0, 15},
    {"RMIN", 1000, 10, 10000000},
    {"RMAX", 100000, 10, 10000000},
    {"RD", 0, 0, 10000},
    {"TZ", 0, 0, 10000},
    {"RPMIN", 30, 10, 200},
    {"RPMAX", 50, 10, 200},
    {"RPANZ", 3, 1, 100},
    {"RNANZ", 3, 1, 100},
    {"RST", 5, 1, 100},
    {"DP", 0, 0, 1023},
    {"SQ", 7, 0, 7},
    {"MKBD", 0, 0, 2},
    {"SPS", 0, 0, 2},
    {"SIGEA", 0, 0, 2},
    {"KF", 0, -10, 10},
    {"INCCM", 1, 0, 1},
    {"RES4", 0, 0, 1},
    {"RES5", 0, 0, 1},
    {"RES6", 0, 0, 1},
    {"ASTART", 0, 0, 2},
    {"RES7", 0, 0, 1},
    {"RES8", 0, 0, 1},
    {"RES9", 0, 0, 1000},
    {"RES10", 0, 0, 1000},
    {"INLAD", 0, 0, 2},
    {"RES12", 0, 0, 1},
    {"RES13", 0, 0, 1},
    {"RES14", 0, 0, 1},
    {"TINV", 0, 0, 1},
    {"PZEIT", 2, 0, 50},
    {"KBSIG", 0, 0, 1},
    {"RZ1", 250, 10, 700},
    {"RZ2", 250, 10, 700},
    {"RZ3", 250, 10, 700},
    {"RZ4", 250, 10, 700},
    {"MG1", 10000, 10, 10000000},
    {"MG2", 10000, 10, 10000000},
    {"MG3", 10000, 10, 10000000},
    {"MG4", 10000, 10, 10000000},
    {"SG1", 1000, 10, 10000000},
    {"SG2", 1000, 10, 10000000},
    {"SG3", 1000, 10, 10000000},
    {"SG4", 1000, 10, 10000000},
    {"ESRAMP", 0, 0, 1},
    {"SPORT", 0, 0, 65535},
    {"RES16", 0, 0, 1},
    {"RES17", 0, 0, 1},
    {"RES18", 0, 0, 10},
    {"PWMGF", 200, 40, 500},
    {"KIT", 0, 0, 3},
    {"RES21", 0, 0, 65535},
    {"RES22", 0, 0, 1},
    {"TOGGF", 0, 0, 3},
    {"BREMSZEIT", 10, 5, 200},
    {"DEBUG", 0, 0, 1},
    {"USBBLOCK", 100, 10, 495},
    {"USBSTEPS", 50, 0, 125},
    {"USBSPEED", 2, 0, 2},
    {"USBNOWD", 0, 0, 1},
    {"RDYTO", 20, 0, 1000},
    {"POSSEND", 0, 0, 1000},
    {"VIS", 0, 0, 1},
    {"GES2PWM", 0, 0, 1},
    {"GES2PWMMIN", 0, 0, 255},
    {"USETAN", 0, 0, 1},
    {nullptr, 0, 0, 0},
};

static_assert(sizeof(EngineParamTable) / sizeof(EngineParamTable[0]) == EP_COUNT + 1);

namespace {
struct Defaults {
    int32_t values[EP_COUNT];
    Defaults()
    {
        for (int i = 0; i < EP_COUNT; ++i)
            values[i] = EngineParamTable[i].value;
    }
};
const Defaults& DefaultValues()
{
    static const Defaults defaults;
    return defaults;
}
// Taken before anything can change the table.
const Defaults& g_DefaultsTaken = DefaultValues();
}

void RestoreEngineParamDefaults()
{
    for (int i = 0; i < EP_COUNT; ++i)
        EngineParamTable[i].value = DefaultValues().values[i];
}

RampSet RampSets[4];
