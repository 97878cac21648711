// The engine's named parameters, ramp sets and parameter file.
#pragma once

#include <cstdint>

struct EngineParam {
    const char* name;
    int32_t value;
    int32_t min;
    int32_t max;
};

// False for the parameters this build does not have (the engine library lacks
// GES2PWM, GES2PWMMIN and USETAN): no name finds them, no file line holds them.
bool EngineParamInBuild(int index);

enum EngineParamIndex : int {
    EP_AA,
    EP_SS,
    EP_PR,
    EP_RMP,
    EP_M2TZ,
    EP_PS,
    EP_RQ,
    EP_LWHS,
    EP_NGS,
    EP_NGM,
    EP_RP,
    EP_VZ,
    EP_PW,
    EP_RZ,
    EP_RR,
    EP_MG,
    EP_SG,
    EP_DA,
    EP_DY,
    EP_BSZ,
    EP_RMIN,
    EP_RMAX,
    EP_RD,
    EP_TZ,
    EP_RPMIN,
    EP_RPMAX,
    EP_RPANZ,
    EP_RNANZ,
    EP_RST,
    EP_DP,
    EP_SQ,
    EP_MKBD,
    EP_SPS,
    EP_SIGEA,
    EP_KF,
    EP_INCCM,
    EP_RES4,
    EP_RES5,
    EP_RES6,
    EP_ASTART,
    EP_RES7,
    EP_RES8,
    EP_RES9,
    EP_RES10,
    EP_INLAD,
    EP_RES12,
    EP_RES13,
    EP_RES14,
    EP_TINV,
    EP_PZEIT,
    EP_KBSIG,
    EP_RZ1,
    EP_RZ2,
    EP_RZ3,
    EP_RZ4,
    EP_MG1,
    EP_MG2,
    EP_MG3,
    EP_MG4,
    EP_SG1,
    EP_SG2,
    EP_SG3,
    EP_SG4,
    EP_ESRAMP,
    EP_SPORT,
    EP_RES16,
    EP_RES17,
    EP_RES18,
    EP_PWMGF,
    EP_KIT,
    EP_RES21,
    EP_RES22,
    EP_TOGGF,
    EP_BREMSZEIT,
    EP_DEBUG,
    EP_USBBLOCK,
    EP_USBSTEPS,
    EP_USBSPEED,
    EP_USBNOWD,
    EP_RDYTO,
    EP_POSSEND,
    EP_VIS,
    EP_GES2PWM,
    EP_GES2PWMMIN,
    EP_USETAN,
    EP_COUNT
};

// Every parameter's name, default, least and greatest value, ended by a record
// with a null name: a fresh engine's table.
extern const EngineParam ENGINE_PARAM_DEFAULTS[EP_COUNT + 1];
int32_t EngineParamValue(int index);

// Puts every named parameter back to its default (a fresh engine in tests).
void RestoreEngineParamDefaults();

// One per axis: the ramp sets of the motion planner.
struct RampSet {
    int32_t speed;
    int32_t rampstart;
    int32_t ramp;        // number of periods in the list
    int32_t valid;
    uint32_t sdauer;     // start period, the ramp's slow end
    uint32_t mdauer;     // minimum period
    uint32_t* periods;   // ascending: index 0 fastest
};

// The engine library carries the smaller speed table of its own controller.
#ifdef DRALBEX_LIBRARY
constexpr int SPEED_COUNT = 100;
#else
constexpr int SPEED_COUNT = 400;
#endif
constexpr int RAMP_LIST_SIZE = 32768;
constexpr int RAMP_TABLE_SIZE = 1024;

struct SpeedTableEntry {
    int32_t speed;
    int32_t cached;       // 0: the planner must derive the axis periods anew
    int32_t planner;
    int32_t angle;        // corner angle in degrees
    double radians;
    uint32_t periods[4];  // X, Y, Z, U
};

struct AxisRecord {
    int32_t Numerator, Denominator, Backlash, Invert;
    int32_t Exact, izaehler, inenner;
    int32_t Frac1, Frac2, Frac3;
    int32_t NumScaled, NumFull, DenScaled, DenRemainder, HalfNum;
};

struct HomingRecord {
    int32_t D1, D2, D3, D0, O;
};

// Resolution limits of the setup commands, also held to when a file is read.
constexpr int32_t NUMERATOR_MIN = 2, NUMERATOR_MAX = 100000;
constexpr int32_t DENOMINATOR_MIN = 2, DENOMINATOR_MAX = 1000000;

// The parameter files as the engine reads them when opened: DRALBEX.SYS (or
// its backup) with the values applied, then the ramp table of RAMPE.DAT.
void LoadControllerParameters();
// The two reads of LoadControllerParameters.
void ReadControllerParameterFile();
void ReadRampFile();
int SaveControllerParameters();
int SetEngineParam(int32_t value, int index);
void ApplyEngineParameters();
void ComputeAxisScale(int axis);
void ReduceFraction(int32_t a, int32_t b, int32_t* ra, int32_t* rb);
void SetParameterDefaults();
void RecomputeSignalFlags();
uint32_t ClampStepPeriod(int64_t p);
void HourCounterStore(int op, int k, int32_t value);
// Index of a parameter name in the table, -1 when unknown.
int FindEngineParam(const char* name);

// Until the first load every axis converts one step per unit.
constexpr AxisRecord DEFAULT_AXIS = {100, 100, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
