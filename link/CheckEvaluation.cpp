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
#include "Views.h"
#include "SequencerSteps.h"
#include "WelcomeForm.h"
#include "WelcomeScreen.h"
#include "core/ErrorReporter.h"
#include "core/MachineMessages.h"
#include "core/MachineSettings.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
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
    ChangeSettings().Value(param, value);
    ChangeSettings().LastSent(param, value);
}

bool ProbeBit() { return (ConfigDigit(35) - '0') & 1; }
bool ProbeInput() { return SignalAssigned("&I221") && ProbeBit(); }

MachineSettings& Settings() { return TheMachineSettings(); }

void DisableMessageRow(int k) { Settings().SetEnabled(MessageRowSetting(k), false); }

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

void DisableLptControls(bool withNote)
{
    Settings().SetEnabled(Setting::ParallelPort, false);
    if (withNote)
        Settings().SetEnabled(Setting::ParallelPortNote, false);
}

// The settings of the families that talk over their own interface ('E').
void AsFamilyE()
{
    Settings().SetEnabled(Setting::OwnInterfacePorts, false);
    Settings().SetShown(Setting::SensorAutomatic, false);
    Settings().SetShown(Setting::SensorHoming, false);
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
        Settings().SetShown(Setting::SensorAutomatic, false);
        Settings().SetShown(Setting::SensorHoming, false);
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
        Settings().SetShown(Setting::TangentialSettings, true);
        break;
    }

    // Controllers of the other families answer slowly and ramp at most 700.
    const bool rampLimit = g_ControllerFamily != 0 || g_ControllerFirmwareVersion < 16016;
    if (g_ControllerFamily != 0) {
        for (int param : {P_TOP, P_TOF})
            ChangeSettings().Value(param, std::min<int32_t>(ParamTable[param].value * 10, 5000));
    }
    if (rampLimit) {
        for (int param : {P_RMPX, P_RMPY, P_RMPZ, P_X4RMP}) {
            ChangeSettings().Maximum(param, 700);
            if (ParamTable[param].value > 700)
                ChangeSettings().Value(param, 700);
        }
    }

    if (g_TechPlasmaOn) {
        Settings().SetOn(Setting::Plasma, true);
        if (!g_HasProbeInput) {
            Settings().SetOn(Setting::TorchHeightOffset, false);
            Settings().SetEnabled(Setting::TorchHeightOffset, false);
        } else {
            Settings().SetEnabled(Setting::TorchHeightOffset, true);
        }
    } else {
        Settings().SetOn(Setting::Plasma, false);
    }
    g_TorchHeightControlOn = Param(P_ZHKENA) > 0;
    g_3DPrintMode = Param(P_U3) != 0 && Param(P_MC3) != 0;
    TheViews().UpdateParamPageVisibility();
    TheViews().UpdateTechnologyButton();
}

// --- the single steps ---------------------------------------------------------------

void EvaluateColletState()
{
    const char digit = ImmediateDigit("@Q248");
    const bool closed = (digit == '0' && Param(P_SZDZ)) || (digit == '1' && !Param(P_SZDZ));
    if (closed) {
        g_SpindleWasOn = true;
        TheViews().SetJobOutputBit(7);
        int32_t tool = 0;
        if (RegistryRead(REG_LAST_TOOL, &tool))
            TheViews().SelectTool(static_cast<int>(tool));
        else
            tool = 0;
        TheViews().SetStatusPanel(1, QString::number(tool), false);
        ChangeSettings().Value(P_WLENR, tool);
    } else {
        g_SpindleWasOn = false;
        TheViews().SetJobOutputBit(-7);
        TheViews().SelectTool(0);
        ChangeSettings().Value(P_WLDONE, 0);
        ProtocolLog(QStringLiteral("Tool meas. delete"));
    }
}

void EvaluateToolChangerAndMacros()
{
    MachineSettings& settings = Settings();
    settings.SetOn(Setting::ToolChanger, true);
    settings.SetOn(Setting::ToolChangerOnFourthAxis, false);
    const char changer = ConfigDigit(495);
    if (changer)
        g_AtcAvailable = changer != '0';
    if (changer == '0') {
        settings.SetShown(Setting::ChangerToolChoice, false);
        settings.SetOn(Setting::ToolChanger, false);
    } else if (changer == '2') {
        settings.SetOn(Setting::ToolChangerOnFourthAxis, true);
    }

    settings.SetOn(Setting::Macros, true);
    g_MacrosEnabled = true;
    if (ConfigDigit(492) == '0' && !g_AtcAvailable) {
        ClearAllMacros();
        g_MacrosEnabled = false;
        settings.SetShown(Setting::MacroPage, false);
        settings.SetShown(Setting::MacroCommand, false);
        settings.SetOn(Setting::Macros, false);
    }
    if (Param(P_OMAK)) {
        settings.SetShown(Setting::MacroPage, false);
        settings.SetShown(Setting::MacroCommand, false);
        settings.SetEnabled(Setting::Macros, false);
        settings.SetOn(Setting::Macros, false);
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
    Settings().SetEnabled(Setting::HomingCommand, any);
}

void EvaluateDigitizing()
{
    if (!ConfigText(486))
        return;
    if (ProbeInput()) {
        const bool on = ConfigDigit(486) == '1';
        Settings().SetEnabled(Setting::DigitizingCommand, on);
        Settings().SetOn(Setting::Digitizing, on);
        if (on)
            Settings().SetEnabled(Setting::Digitizing, true);
    } else {
        Settings().SetEnabled(Setting::DigitizingCommand, false);
        Settings().SetOn(Setting::Digitizing, false);
        Settings().SetEnabled(Setting::Digitizing, false);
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
                TheViews().ShowLogo(true);
            g_LogoShown = true;
        } else {
            g_LogoShown = false;
        }
    } else {
        g_ControllerSerial = 0;
    }
    RegistryWrite(REG_OEM_PIC, g_LogoShown ? 1 : 0);
    Settings().SetShown(Setting::LogoPanel, g_LogoShown);
}

void EvaluateInputMessages()
{
    if (const char* text = ConfigText(47)) {
        g_InputMessagesEnabled = *text != '0';
        if (g_InputMessagesEnabled)
            for (int k = 0; k < MACHINE_MESSAGE_COUNT; ++k)
                MachineMessage[k].input = 181 + k;
        Settings().SetShown(Setting::MessagePage, g_InputMessagesEnabled);
        Settings().SetOn(Setting::InputMessages, g_InputMessagesEnabled);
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
    MachineSettings& settings = Settings();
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
        settings.SetEnabled(Setting::WaitForStart, true);
        settings.SetEnabled(Setting::Repeat, true);
    }
    if (SignalAssigned("&I233"))
        settings.SetEnabled(Setting::WaitForZ, true);
    if (SignalAssigned("&I228"))
        settings.SetEnabled(Setting::WaitForSpindle, true);
    if (SignalAssigned("&I227"))
        settings.SetEnabled(Setting::WaitForClamping, true);
    if (!SignalAssigned("&Q244")) {                            // 8
        g_TechDosingOn = false;
        settings.SetEnabled(Setting::Dosing, false);
    }
    g_ControllerNumber = IdentityValue("@V4", &value) ? value : 0;  // 9
    g_ControllerIdNumber = g_ControllerNumber;
    TakeSettings(kFourthAxis);                                 // 10
    g_HasProbeInput = ProbeInput();                            // 11
    settings.SetEnabled(Setting::Probe, g_HasProbeInput);
    settings.SetEnabled(Setting::ProbePlate, g_HasProbeInput);
    g_TechPlasmaOn = true;                                     // 12
    const char timer = ConfigDigit(482);                       // 13
    g_ControllerLptTimer = timer > '0' ? timer - '0' : 0;
    EvaluateVersion();                                         // 14
    LinkMachineStatus().configWarning = 0;                                       // 15
    for (int number : {38, 494}) {
        const char* text = ConfigText(number);
        if (text && AsciiToLong(text) == 1) {
            LinkMachineStatus().configWarning = 1;
            ShowErrorMessage(9, 0, 0);
        }
    }
    EvaluateToolChangerAndMacros();                            // 16, 17
    g_ControllerKeysEnabled = ConfigDigit(36) > '0' && TheKeyAssignments().keyFileLoaded;  // 18
    if (SignalAssigned("&I234"))                               // 19
        settings.SetEnabled(Setting::WaitForZUp, true);
    g_Input220Assigned = SignalAssigned("&I220");
    const bool collet = SignalAssigned("&Q248");               // 20
    settings.SetEnabled(Setting::ColletCommand, collet);
    settings.SetEnabled(Setting::ColletClosedByDefault, collet);
    if (!collet) {
        settings.SetOn(Setting::ColletClosedByDefault, false);
        ChangeSettings().Value(P_SZDZ, 0);
    }
    g_Input219Assigned = SignalAssigned("&I219");              // 21
    EvaluateColletState();                                     // 22
    g_HasSurfaceProbe = ConfigDigit(491) == '1' && ProbeInput();  // 23
    settings.SetEnabled(Setting::SurfaceProbe, g_HasSurfaceProbe);
    g_HasLengthSensor = ConfigDigit(490) == '1' && ProbeInput();  // 24
    settings.SetOn(Setting::LengthSensor, g_HasLengthSensor);
    if (!g_HasLengthSensor && ParamTable[P_WLENA].value != 0) {
        LogParameterChange(P_WLENA, ParamTable[P_WLENA].value, 0);
        ChangeSettings().Value(P_WLENA, 0);
    }
    g_Has4thAxis = ConfigDigit(489) == '1';                    // 25
    settings.SetOn(Setting::FourthAxis, g_Has4thAxis);
    g_Has4thAxisReference = SignalAssigned("&I238");
    settings.SetEnabled(Setting::FourthAxisReference, g_Has4thAxisReference);
    g_TechRotaryOn = ConfigDigit(496) == '1' && g_Has4thAxis;
    g_TechTangentialOn = ConfigDigit(497) == '1' && g_Has4thAxis;
    settings.SetOn(Setting::RotaryEngraving, g_TechRotaryOn);
    settings.SetOn(Setting::Tangential, g_TechTangentialOn);
    if (LetterValue("@O", 'O', &value))                        // 26
        g_FeedOverride = OverridePercent(value);
    EvaluateExtendedIo();                                      // 27
    if (SignalAssigned("&I251"))                               // 28
        settings.SetEnabled(Setting::SensorAutomatic, true);
    if (SignalAssigned("&I250"))
        settings.SetEnabled(Setting::SensorHoming, true);
    if (const char* text = ConfigText(488)) {                  // 29
        g_ParamStoreMode = *text - '0';
        if (g_ParamStoreMode == 0)
            settings.SetEnabled(Setting::FactoryResetCommand, false);
    }
    EvaluateReferenceSwitches();                               // 30
    if (const char* text = ConfigText(487)) {                  // 31
        g_DoubleHeadAvailable = *text != '0';
        settings.SetOn(Setting::DoubleHead, g_DoubleHeadAvailable);
    }
    char query[16];
    for (int k = 0; k < 10; ++k) {                             // 32
        std::snprintf(query, sizeof query, "&I%d", 201 + k);
        g_GeneralInputAssigned[k] = SignalAssigned(query);
        g_ToolPlaceSensorAssigned[1 + k] = g_GeneralInputAssigned[k];
    }
    for (int t = 11; t <= 30; ++t)
        g_ToolPlaceSensorAssigned[t] = false;
    EvaluateDigitizing();                                      // 33
    g_AtcWithFourthAxis = g_Has4thAxis && !g_TechRotaryOn && !g_TechTangentialOn && !g_DoubleHeadAvailable &&
                          settings.On(Setting::ToolChangerOnFourthAxis) && g_AtcAvailable;  // 34
    if (g_AtcWithFourthAxis)
        settings.SetShown(Setting::ChangerFourthAxisPosition, true);
    g_GuardHoodMonitored = SignalAssigned("&I222");            // 35
    LinkMachineStatus().guardHoodOpen = g_GuardHoodMonitored && ImmediateDigit("@I222") == '1';
    if (g_ControllerFirmwareVersion >= 16000)                  // 36
        TakeSettings(kAxisSpeeds);
    EvaluateSerialAndLogo();                                   // 37
    settings.SetEnabled(Setting::RehomingCommand, g_ControllerFirmwareVersion >= 12000 &&
                                                      ConfigDigit(12) == '1' && g_HasReferenceSwitches);  // 38
    EvaluateInputMessages();                                   // 39, 40, 41
    SetSilently(P_TAKTINV, ConfigDigit(45) == '1' ? 1 : 0);    // 42
    g_Output218Assigned = SignalAssigned("&Q218");             // 43
    g_ThcInputAssigned = SignalAssigned("&I200");
    if (Param(P_POSANZ)) {                                     // 44
        TheViews().ShowPosInfo();
        if (g_Has4thAxis)
            TheViews().PosInfoUpdate(4, FourthAxisLetter());
        if (Param(P_STOPUHR))
            TheViews().ShowStopwatch();
        if (WelcomeForm)
            WelcomeForm->raise();
    }
    ClampAxisSpeeds();                                         // 45
    LinkMachineStatus().controllerStatus = 0;
}
