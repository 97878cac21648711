// CMD_CHECK: what the answers to the fixed queries set, in the order the later
// steps rely on (a step may read what an earlier one set, or what the last
// check or configuration download left).
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CheckAnswers.h"
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "NamedControls.h"
#include "SequencerHooks.h"
#include "SequencerSteps.h"
#include "WelcomeForm.h"
#include "WelcomeScreen.h"
#include "core/CoreServices.h"
#include "core/ErrorReporter.h"
#include "core/MachineMessages.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "engine/EngineCore.h"
#include "files/AxisLimits.h"
#include "files/KeyFiles.h"
#include "files/MacroFiles.h"

namespace {

struct SettingRow {
    const char* query;
    int param;
};

// Steps 1, 3, 4 and 10: setting answers taken into parameters.
constexpr SettingRow kAxisSettings[] = {
    {"&ZX", P_AZX}, {"&ZY", P_AZY}, {"&ZZ", P_AZZ}, {"&NX", P_ANX}, {"&NY", P_ANY},
    {"&NZ", P_ANZ}, {"&YX", P_FX},  {"&YY", P_FY},  {"&YZ", P_FZ},
};
constexpr SettingRow kBacklashAndOffsets[] = {
    {"&UX", P_SPIELX}, {"&UY", P_SPIELY}, {"&UZ", P_SPIELZ}, {"&UU", P_SPIELU},
    {"&OX", P_OFFSETX}, {"&OY", P_OFFSETY}, {"&OZ", P_OFFSETZ},
};
constexpr SettingRow kFourthAxis[] = {{"&ZU", P_X4AZ}, {"&NU", P_X4AN}, {"&YU", P_X4F}};
// Step 36: the per-axis speed settings of newer firmware.
constexpr SettingRow kAxisSpeeds[] = {
    {"&MX", P_GMX}, {"&MY", P_GMY}, {"&MZ", P_GMZ}, {"&MU", P_X4GM},
    {"&RX", P_RMPX}, {"&RY", P_RMPY}, {"&RZ", P_RMPZ}, {"&RU", P_X4RMP},
    {"&SX", P_GSX}, {"&SY", P_GSY}, {"&SZ", P_GSZ}, {"&SU", P_X4GS},
};

template <size_t N>
void TakeSettings(const SettingRow (&rows)[N])
{
    for (const SettingRow& row : rows) {
        int32_t value = 0;
        if (SettingValue(row.query, &value))
            TakeControllerValue(row.param, value);
    }
}

void TakeLetter(const char* query, char letter, int param)
{
    int32_t value = 0;
    if (LetterValue(query, letter, &value))
        TakeControllerValue(param, value);
}

void SetSilently(int param, int32_t value)
{
    ParamTable[param].value = value;
    ParamTable[param].lastSent = value;
}

bool ProbeBit() { return (ConfigDigit(35) - '0') & 1; }
bool ProbeInput() { return SignalAssigned("&I221") && ProbeBit(); }

void SetFourthAxisReferenceControls(bool on)
{
    static const char* const kNames[] = {
        "x4refricht", "x4refreihe", "x4ref1", "x4ref2", "x4offset", "lOffsetAchse4Unit", "refpos4",
        "lReferenfahrtPositionUnit", "lReferenzFreifahrenAchse4Unit", "lReferenzFahrtSuchenAchse4Unit",
        "lReferenzfahrtEnde",
    };
    for (const char* name : kNames)
        DlgEnable(name, on);
}

void DisableMessageRow(int k)
{
    static const char* const kLabels[10] = {"Label221", "Label222", "Label223", "Label224", "Label225",
                                            "Label226", "Label227", "Label273", "Label274", "Label275"};
    static const char* const kButtons[10] = {"Button26", "Button28", "Button37", "Button38", "Button39",
                                             "Button40", "Button41", "Button42", "Button43", "Button44"};
    char name[16];
    DlgEnable(kLabels[k], false);
    for (const char* prefix : {"MEdit", "MStop", "MQuit", "Image"}) {
        std::snprintf(name, sizeof name, "%s%d", prefix, k + 1);
        DlgEnable(name, false);
    }
    DlgEnable(kButtons[k], false);
}

// The fourth-axis letter of the position window: X4PROG 0..6.
int32_t FourthAxisLetter()
{
    static const char kLetters[] = "UVWABCE";
    const int32_t k = Param(P_X4PROG);
    return k >= 0 && k <= 6 ? kLetters[k] : 0;
}

// --- version and family (step 14) --------------------------------------------------

// The number at `s`, and `s` moved behind the next of `stops` (null when none).
int32_t NextNumber(const char*& s, const char* stops)
{
    if (!s)
        return 0;
    const int32_t n = AsciiToLong(s);
    const char* stop = std::strpbrk(s, stops);
    s = stop ? stop + 1 : nullptr;
    return n;
}

void DisableLptControls(bool withLabel239)
{
    DlgEnable("lLPTAdresseUndPort", false);
    if (withLabel239)
        DlgEnable("Label239", false);
    DlgEnable("stepport", false);
}

// The settings of the families that talk over their own interface ('E').
void AsFamilyE()
{
    for (const char* name : {"lComSchnittstelle", "lKeypadProf", "com", "keypad"})
        DlgEnable(name, false);
    DlgShow("sensorautomatik", false);
    DlgShow("sensorreferenzfahrt", false);
    g_ExtendedIoAvailable = Param(P_LPT2PORT) != 0 || g_Output218Assigned;
}

void EvaluateVersion()
{
    const char* answer = CheckAnswer("@V1");
    const char* p = std::strchr(answer, 'V');
    if (!p) {
        g_ControllerFirmwareVersion = 0;
        return;
    }
    const char* s = p + 1;
    const int32_t major = NextNumber(s, "./");
    const int32_t minor = NextNumber(s, "./");
    const int32_t build = NextNumber(s, "./RD");
    g_ControllerFirmwareVersion = major * 10000 + minor * 100 + build;

    const char letter = std::strlen(p) > 8 ? p[8] : 0;
    g_ControllerUsb = 0;
    const char* serialAnswer = CheckAnswer("@V5");
    const bool serialNine = std::strlen(serialAnswer) > 2 && serialAnswer[2] == '9';
    switch (letter) {
    case 'D':
        g_ControllerFamily = 1;
        DisableLptControls(true);
        DlgShow("sensorautomatik", false);
        DlgShow("sensorreferenzfahrt", false);
        break;
    case 'E':
    case 'e':
        g_ControllerFamily = 3;
        AsFamilyE();
        break;
    case 'U':
        g_ControllerFamily = 3;
        AsFamilyE();
        DisableLptControls(true);
        g_ControllerUsb = 1;
        g_ExtendedIoAvailable = true;
        break;
    case 'L':
    case 'S':
        if (letter == 'L' || serialNine) {
            g_ControllerFamily = 2;
            AsFamilyE();
            if (serialNine) {
                g_ControllerUsb = 1;
                DisableLptControls(false);
            }
            g_ExtendedIoAvailable = false;
            break;
        }
        [[fallthrough]];
    case 'X':
        if (letter == 'X')
            ShowErrorMessage(9, 0, 0);
        g_ControllerFamily = 4;
        AsFamilyE();
        g_ExtendedIoAvailable = true;
        break;
    default:
        g_ControllerFamily = 0;
        DisableLptControls(true);
        DlgShow("GBTangens", true);
        DlgShow("GBTangens2", true);
        break;
    }

    // Controllers of the other families answer slowly and ramp at most 700.
    const bool rampLimit = g_ControllerFamily != 0 || g_ControllerFirmwareVersion < 16016;
    if (g_ControllerFamily != 0) {
        for (int param : {P_TOP, P_TOF})
            ParamTable[param].value = std::min<int32_t>(ParamTable[param].value * 10, 5000);
    }
    if (rampLimit) {
        for (int param : {P_RMPX, P_RMPY, P_RMPZ, P_X4RMP}) {
            ParamTable[param].maxValue = 700;
            if (ParamTable[param].value > 700)
                ParamTable[param].value = 700;
        }
    }

    if (g_TechPlasmaOn) {
        DlgCheck("CBMPlasma", true);
        if (!g_HasProbeInput) {
            DlgCheck("CBZHKOSEna", false);
            DlgEnable("CBZHKOSEna", false);
        } else {
            DlgEnable("CBZHKOSEna", true);
        }
    } else {
        DlgCheck("CBMPlasma", false);
    }
    g_TorchHeightControlOn = Param(P_ZHKENA) > 0;
    g_3DPrintMode = Param(P_U3) != 0 && Param(P_MC3) != 0;
    CallService(g_SequencerHooks.UpdateParamPageVisibility);
    CallService(g_SequencerHooks.UpdateTechnologyButton);
}

// --- the single steps ---------------------------------------------------------------

void EvaluateColletState()
{
    const char digit = ImmediateDigit("@Q248");
    const bool closed = (digit == '0' && Param(P_SZDZ)) || (digit == '1' && !Param(P_SZDZ));
    if (closed) {
        g_SpindleWasOn = true;
        CallService(g_SequencerHooks.SetJobOutputBit, 7);
        int32_t tool = 0;
        if (RegistryRead(REG_LAST_TOOL, &tool))
            CallService(g_SequencerHooks.SelectTool, static_cast<int>(tool));
        else
            tool = 0;
        CallService(g_Services.SetStatusPanel, 1, QString::number(tool), false);
        ParamTable[P_WLENR].value = tool;
    } else {
        g_SpindleWasOn = false;
        CallService(g_SequencerHooks.SetJobOutputBit, -7);
        CallService(g_SequencerHooks.SelectTool, 0);
        ParamTable[P_WLDONE].value = 0;
        ProtocolLog(QStringLiteral("Tool meas. delete"));
    }
}

void EvaluateToolChangerAndMacros()
{
    DlgCheck("cbAutomatischerWechsler", true);
    DlgCheck("cbAutomatischerWechslerMitAchse4", false);
    const char changer = ConfigDigit(495);
    if (changer)
        g_AtcAvailable = changer != '0';
    if (changer == '0') {
        DeleteComboItem(ControlScope::Dialog, "werkwech", 4);
        DlgCheck("cbAutomatischerWechsler", false);
    } else if (changer == '2') {
        DlgCheck("cbAutomatischerWechslerMitAchse4", true);
    }

    DlgCheck("CBMMakro", true);
    g_MacrosEnabled = true;
    if (ConfigDigit(492) == '0' && !g_AtcAvailable) {
        ClearAllMacros();
        g_MacrosEnabled = false;
        DlgShow("TSMakro", false);
        MainShow("Makro1", false);
        DlgCheck("CBMMakro", false);
    }
    if (Param(P_OMAK)) {
        DlgShow("TSMakro", false);
        MainShow("Makro1", false);
        DlgEnable("CBMMakro", false);
        DlgCheck("CBMMakro", false);
    }
}

void EvaluateExtendedIo()
{
    g_ExtendedIoConfig = 0;
    if (const char* text = ConfigText(30)) {
        g_ExtendedIoAvailable = *text != '0';
        g_ExtendedIoConfig = AsciiToLong(text);
    }
    switch (g_ControllerFamily) {
    case 0: break;
    case 2: g_ExtendedIoAvailable = false; break;
    default: g_ExtendedIoAvailable = Param(P_LPT2PORT) != 0 || g_Output218Assigned; break;
    }
    if (g_ControllerFamily == 3 && g_ControllerUsb)
        g_ExtendedIoAvailable = true;
}

void EvaluateReferenceSwitches()
{
    const bool any = SignalAssigned("&I238") || SignalAssigned("&I235") || SignalAssigned("&I236") ||
                     SignalAssigned("&I237");
    g_HasReferenceSwitches = any;
    MainEnable("Referenz1", any);
    MainEnable("RefBtn", any);
}

void EvaluateDigitizing()
{
    if (!ConfigText(486))
        return;
    if (ProbeInput()) {
        const bool on = ConfigDigit(486) == '1';
        MainEnable("flaeche", on);
        DlgCheck("CBMDigitalisieren", on);
        if (on)
            DlgEnable("CBMDigitalisieren", true);
    } else {
        MainEnable("flaeche", false);
        DlgCheck("CBMDigitalisieren", false);
        DlgEnable("CBMDigitalisieren", false);
    }
}

void EvaluateSerialAndLogo()
{
    int32_t value = 0;
    g_ControllerBoard = IdentityValue("@V8", &value) ? value : 0;
    if (IdentityValue("@V5", &value)) {
        g_ControllerSerial = value;
        if (value >= 50000 && g_HasProgramPicture) {
            if (!g_LogoShown)
                CallService(g_SequencerHooks.ShowLogo, true);
            g_LogoShown = true;
        } else {
            g_LogoShown = false;
        }
    } else {
        g_ControllerSerial = 0;
    }
    RegistryWrite(REG_OEM_PIC, g_LogoShown ? 1 : 0);
    MainShow("Panel4", g_LogoShown);
}

void EvaluateInputMessages()
{
    if (const char* text = ConfigText(47)) {
        g_InputMessagesEnabled = *text != '0';
        if (g_InputMessagesEnabled)
            for (int k = 0; k < MACHINE_MESSAGE_COUNT; ++k)
                MachineMessage[k].input = 181 + k;
        DlgShow("TSMaschineMeldungen", g_InputMessagesEnabled);
        DlgCheck("CBMMeldung", g_InputMessagesEnabled);
    }
    char query[16];
    for (int k = 0; k < 10; ++k) {
        std::snprintf(query, sizeof query, "@I%d", 181 + k);
        if (ImmediateDigit(query) == '1')
            MachineMessage[k].pending = 1;
    }
    for (int k = 0; k < 10; ++k) {
        std::snprintf(query, sizeof query, "&I%d", 181 + k);
        if (!SignalAssigned(query))
            MachineMessage[k].input = 0;
        if (g_InputMessagesEnabled && MachineMessage[k].input == 0)
            DisableMessageRow(k);
    }
}

} // namespace

int32_t OverridePercent(int32_t value)
{
    if (value == 0)
        value = 100;
    return (value + 4) / 5 * 5;
}

void EvaluateCheckAnswers()
{
    TakeSettings(kAxisSettings);                               // 1
    TakeLetter("&M", 'M', P_GMAX);                             // 2
    TakeLetter("&R", 'R', P_RMPX);
    TakeLetter("&S", 'S', P_GSX);
    TakeSettings(kBacklashAndOffsets);                         // 3, 4
    int32_t value = 0;
    if (SettingValue("&C23", &value)) {                        // 5
        const int32_t old = ParamTable[P_TAKTLAENGE].value;
        SetSilently(P_TAKTLAENGE, std::abs(value) / 10);
        LogParameterChange(P_TAKTLAENGE, old, ParamTable[P_TAKTLAENGE].value);
    }
    if (SettingValue("&C50", &value))                          // 6
        SetSilently(P_LPT1PORT, std::abs(value));
    if (SignalAssigned("&I255")) {                             // 7
        DlgEnable("wartenaufstart", true);
        DlgEnable("wiederholung", true);
    }
    if (SignalAssigned("&I233"))
        DlgEnable("wartenaufz", true);
    if (SignalAssigned("&I228"))
        DlgEnable("wartenaufspindel", true);
    if (SignalAssigned("&I227"))
        DlgEnable("wartenaufspannung", true);
    if (!SignalAssigned("&Q244")) {                            // 8
        g_TechDosingOn = false;
        DlgEnable("gbDosierenDosieren", false);
    }
    g_ControllerNumber = IdentityValue("@V4", &value) ? value : 0;  // 9
    g_ControllerIdNumber = g_ControllerNumber;
    TakeSettings(kFourthAxis);                                 // 10
    g_HasProbeInput = ProbeInput();                            // 11
    DlgEnable("CBMTaster", g_HasProbeInput);
    DlgEnable("cbAbtastPlatte", g_HasProbeInput);
    g_TechPlasmaOn = true;                                     // 12
    const char timer = ConfigDigit(482);                       // 13
    g_ControllerLptTimer = timer > '0' ? timer - '0' : 0;
    EvaluateVersion();                                         // 14
    g_ConfigWarning = 0;                                       // 15
    for (int number : {38, 494}) {
        const char* text = ConfigText(number);
        if (text && AsciiToLong(text) == 1) {
            g_ConfigWarning = 1;
            ShowErrorMessage(9, 0, 0);
        }
    }
    EvaluateToolChangerAndMacros();                            // 16, 17
    g_ControllerKeysEnabled = ConfigDigit(36) > '0' && g_KeyFileLoaded;  // 18
    if (SignalAssigned("&I234"))                               // 19
        DlgEnable("wartenaufzoben", true);
    g_Input220Assigned = SignalAssigned("&I220");
    const bool collet = SignalAssigned("&Q248");               // 20
    MainEnable("Spannzangebtn", collet);
    DlgEnable("szangedefzu", collet);
    if (!collet) {
        DlgCheck("szangedefzu", false);
        ParamTable[P_SZDZ].value = 0;
    }
    g_Input219Assigned = SignalAssigned("&I219");              // 21
    EvaluateColletState();                                     // 22
    g_HasSurfaceProbe = ConfigDigit(491) == '1' && ProbeInput();  // 23
    for (const char* name : {"surfaceblock", "lTastermass", "lKoordTasterMassUnit"})
        DlgEnable(name, g_HasSurfaceProbe);
    g_HasLengthSensor = ConfigDigit(490) == '1' && ProbeInput();  // 24
    DlgCheck("CBMLaenge", g_HasLengthSensor);
    if (!g_HasLengthSensor && ParamTable[P_WLENA].value != 0) {
        LogParameterChange(P_WLENA, ParamTable[P_WLENA].value, 0);
        ParamTable[P_WLENA].value = 0;
    }
    g_Has4thAxis = ConfigDigit(489) == '1';                    // 25
    DlgCheck("CBM4Achse", g_Has4thAxis);
    g_Has4thAxisReference = SignalAssigned("&I238");
    SetFourthAxisReferenceControls(g_Has4thAxisReference);
    g_TechRotaryOn = ConfigDigit(496) == '1' && g_Has4thAxis;
    g_TechTangentialOn = ConfigDigit(497) == '1' && g_Has4thAxis;
    DlgCheck("CBMRundgravur", g_TechRotaryOn);
    DlgCheck("CBMTangential", g_TechTangentialOn);
    if (LetterValue("@O", 'O', &value))                        // 26
        g_FeedOverride = OverridePercent(value);
    EvaluateExtendedIo();                                      // 27
    if (SignalAssigned("&I251"))                               // 28
        DlgEnable("sensorautomatik", true);
    if (SignalAssigned("&I250"))
        DlgEnable("sensorreferenzfahrt", true);
    if (const char* text = ConfigText(488)) {                  // 29
        g_ParamStoreMode = *text - '0';
        if (g_ParamStoreMode == 0)
            MainEnable("paramreset", false);
    }
    EvaluateReferenceSwitches();                               // 30
    if (const char* text = ConfigText(487)) {                  // 31
        g_DoubleHeadAvailable = *text != '0';
        DlgCheck("CBMDoppelkopf", g_DoubleHeadAvailable);
    }
    char query[16];
    for (int k = 0; k < 10; ++k) {                             // 32
        std::snprintf(query, sizeof query, "&I%d", 201 + k);
        g_GeneralInputAssigned[k] = SignalAssigned(query);
    }
    EvaluateDigitizing();                                      // 33
    g_ChangerFourthAxis = g_Has4thAxis && !g_TechRotaryOn && !g_TechTangentialOn && !g_DoubleHeadAvailable &&
                          DlgChecked("cbAutomatischerWechslerMitAchse4") && g_AtcAvailable;  // 34
    if (g_ChangerFourthAxis) {
        DlgShow("gbWechslerMagazinPosition4", true);
        DlgShow("lAchsbezeichnungWechslerAchse4", true);
    }
    g_GuardHoodMonitored = SignalAssigned("&I222");            // 35
    g_GuardHoodOpen = g_GuardHoodMonitored && ImmediateDigit("@I222") == '1';
    if (g_ControllerFirmwareVersion >= 16000)                  // 36
        TakeSettings(kAxisSpeeds);
    EvaluateSerialAndLogo();                                   // 37
    MainEnable("rehoming", g_ControllerFirmwareVersion >= 12000 && ConfigDigit(12) == '1' &&
                               g_HasReferenceSwitches);        // 38
    EvaluateInputMessages();                                   // 39, 40, 41
    SetSilently(P_TAKTINV, ConfigDigit(45) == '1' ? 1 : 0);    // 42
    g_Output218Assigned = SignalAssigned("&Q218");             // 43
    g_ThcInputAssigned = SignalAssigned("&I200");
    if (Param(P_POSANZ)) {                                     // 44
        CallService(g_SequencerHooks.ShowPosInfo);
        if (g_Has4thAxis)
            CallService(g_Services.PosInfoUpdate, 4, FourthAxisLetter());
        if (Param(P_STOPUHR))
            CallService(g_SequencerHooks.ShowStopwatch);
        if (WelcomeForm)
            WelcomeForm->raise();
    }
    ClampAxisSpeeds();                                         // 45
    g_ControllerStatus = 0;
}
