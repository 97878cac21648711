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
#include "core/MachineStatusView.h"
#include "link/MachineStatus.h"

namespace {

// Pairs a query with the parameter that receives its answer. A further setting that is copied over
// unchanged needs just another row in one of the tables below, as TakeSettings walks whatever rows
// it is given.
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

// N is deduced from the table passed in, so the loop bound follows the table when rows are added
// or removed. A query without a usable answer is skipped and its parameter keeps the value it had;
// the initial 0 is never stored in its place.
template <size_t N>
void TakeSettings(const SettingRow (&rows)[N])
{
    for (const SettingRow& row : rows) {
        int32_t value = 0;
        if (SettingValue(row.query, &value))
            TakeControllerValue(row.param, value);
    }
}

// Counterpart of TakeSettings for answers read by LetterValue, which also needs the letter to look
// for. A failed read leaves the parameter alone.
void TakeLetter(const char* query, char letter, int param)
{
    int32_t value = 0;
    if (LetterValue(query, letter, &value))
        TakeControllerValue(param, value);
}

// Writes the value and the last-sent value together, so that the two agree afterwards and a value
// that came from the controller does not look like a local change still to be sent.
void SetSilently(int param, int32_t value)
{
    ChangeSettings().Value(param, value);
    ChangeSettings().LastSent(param, value);
}

// Tests the lowest bit of the digit, so '1' and '3' give true, '0' and '2' false. A null character
// gives -48, which is even, and so also counts as false.
bool ProbeBit() { return (ConfigDigit(35) - '0') & 1; }
// A probe counts as present when its input is assigned and the configuration bit is set. Steps 11,
// 23, 24 and 33 all go through this test, so a change here affects probe, surface probe, length
// sensor and digitizing together.
bool ProbeInput() { return SignalAssigned("&I221") && ProbeBit(); }

MachineSettings& Settings() { return TheMachineSettings(); }

void DisableMessageRow(int k) { Settings().SetEnabled(MessageRowSetting(k), false); }

// The fourth-axis letter of the position window: X4PROG 0..6.
int32_t FourthAxisLetter()
{
    // Indexed directly by the parameter: 0 gives 'U', 3 gives 'A', 6 gives 'E'. The range check
    // below keeps other values from reading outside the string; they give 0, meaning no letter.
    static const char kLetters[] = "UVWABCE";
    const int32_t k = Param(P_X4PROG);
    return k >= 0 && k <= 6 ? kLetters[k] : 0;
}

// --- version and family (step 14) --------------------------------------------------

// The number at `s`, and `s` moved behind the next of `stops` (null when none).
int32_t NextNumber(const char*& s, const char* stops)
{
    // A null pointer means an earlier call found no further stop character. Returning 0 here lets
    // a short version text be read with its missing parts as 0.
    if (!s)
        return 0;
    const int32_t n = AsciiToLong(s);
    // The search starts at the number itself and runs to the first stop character, skipping
    // whatever lies between. The caller's pointer then stands on the character after it, ready for
    // the next call.
    const char* stop = std::strpbrk(s, stops);
    s = stop ? stop + 1 : nullptr;
    return n;
}

// Without the note flag the note control keeps its present state; the 'L' and 'S' branch of
// EvaluateVersion uses this when the @V5 answer has a '9' in third place.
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
    // output218Assigned is refreshed near the end of the check, in step 43, so this reads the
    // state left from before the current check.
    LinkMachineStatus().extendedIoAvailable = Param(P_LPT2PORT) != 0 || LinkMachineStatus().output218Assigned;
}

// Derives version, family and the controls that depend on them from the @V1 answer. It also reads
// hasProbeInput and techPlasmaOn, so steps 11 and 12 must have run before it.
void EvaluateVersion()
{
    const char* answer = CheckAnswer("@V1");
    const char* p = std::strchr(answer, 'V');
    // Without a 'V' just the version is reset. Family, USB flag, ramp limits and the plasma
    // settings below stay as they were, and the version checks of steps 36 and 38 then fail
    // because 0 is below their thresholds.
    if (!p) {
        LinkMachineStatus().controllerFirmwareVersion = 0;
        return;
    }
    const char* s = p + 1;
    const int32_t major = NextNumber(s, "./");
    const int32_t minor = NextNumber(s, "./");
    const int32_t build = NextNumber(s, "./RD");
    // Two decimal places each for minor and build: "V1.60/16D" gives 1 * 10000 + 60 * 100 + 16 =
    // 16016. The comparisons with 12000, 16000 and 16016 in this code rely on this form.
    LinkMachineStatus().controllerFirmwareVersion = major * 10000 + minor * 100 + build;

    // The family letter is taken by position, counted from the 'V': in "V1.60/16D" index 8 is the
    // 'D'. A text of eight characters or fewer has no letter and ends in the default branch.
    const char letter = std::strlen(p) > 8 ? p[8] : 0;
    // Cleared before the switch because just some branches set it; otherwise a USB flag from a
    // previous controller would survive.
    LinkMachineStatus().controllerUsb = 0;
    const char* serialAnswer = CheckAnswer("@V5");
    const bool serialNine = std::strlen(serialAnswer) > 2 && serialAnswer[2] == '9';
    switch (letter) {
    case 'D':
        TheMachineState().controllerFamily = 1;
        DisableLptControls(true);
        Settings().SetShown(Setting::SensorAutomatic, false);
        Settings().SetShown(Setting::SensorHoming, false);
        break;
    case 'E':
    case 'e':
        TheMachineState().controllerFamily = 3;
        AsFamilyE();
        break;
    case 'U':
        TheMachineState().controllerFamily = 3;
        AsFamilyE();
        DisableLptControls(true);
        LinkMachineStatus().controllerUsb = 1;
        LinkMachineStatus().extendedIoAvailable = true;
        break;
    case 'L':
    case 'S':
        // 'S' is ambiguous: with a '9' in the @V5 answer it is handled like 'L' as family 2,
        // without it the case falls through and becomes family 4. 'L' is family 2 either way, and
        // the '9' then decides about USB.
        if (letter == 'L' || serialNine) {
            TheMachineState().controllerFamily = 2;
            AsFamilyE();
            if (serialNine) {
                LinkMachineStatus().controllerUsb = 1;
                DisableLptControls(false);
            }
            // Must follow AsFamilyE, which computes the same flag from the port parameter and
            // output 218 and would overwrite this value.
            LinkMachineStatus().extendedIoAvailable = false;
            break;
        }
        [[fallthrough]];
    case 'X':
        // 'S' arrives here by fall-through as well, and must not raise the message that is meant
        // for 'X'.
        if (letter == 'X')
            ShowErrorMessage(9, 0, 0);
        TheMachineState().controllerFamily = 4;
        AsFamilyE();
        LinkMachineStatus().extendedIoAvailable = true;
        break;
    default:
        TheMachineState().controllerFamily = 0;
        DisableLptControls(true);
        Settings().SetShown(Setting::TangentialSettings, true);
        break;
    }

    // Controllers of the other families answer slowly and ramp at most 700.
    const bool rampLimit = TheMachineState().controllerFamily != 0 || TheMachineStatus().controllerFirmwareVersion < 16016;
    if (TheMachineState().controllerFamily != 0) {
        // Ten times the value, held at 5000: 300 becomes 3000, while 600 would give 6000 and
        // becomes 5000.
        for (int param : {P_TOP, P_TOF})
            ChangeSettings().Value(param, std::min<int32_t>(ParamTable[param].value * 10, 5000));
    }
    // The limit also reaches family 0 when its version is below 16016. The maximum is lowered
    // first, then a value still above 700 is brought down to it.
    if (rampLimit) {
        for (int param : {P_RMPX, P_RMPY, P_RMPZ, P_X4RMP}) {
            ChangeSettings().Maximum(param, 700);
            if (ParamTable[param].value > 700)
                ChangeSettings().Value(param, 700);
        }
    }

    if (LinkMachineStatus().techPlasmaOn) {
        Settings().SetOn(Setting::Plasma, true);
        // The torch height offset depends on the probe input, so without one it is switched off as
        // well as locked. With one it is just unlocked, and its on/off state is left alone.
        if (!LinkMachineStatus().hasProbeInput) {
            Settings().SetOn(Setting::TorchHeightOffset, false);
            Settings().SetEnabled(Setting::TorchHeightOffset, false);
        } else {
            Settings().SetEnabled(Setting::TorchHeightOffset, true);
        }
    } else {
        Settings().SetOn(Setting::Plasma, false);
    }
    LinkMachineStatus().torchHeightControlOn = Param(P_ZHKENA) > 0;
    TheMachineState().printMode3D = Param(P_U3) != 0 && Param(P_MC3) != 0;
    TheViews().UpdateParamPageVisibility();
    TheViews().UpdateTechnologyButton();
}

// --- the single steps ---------------------------------------------------------------

void EvaluateColletState()
{
    const char digit = ImmediateDigit("@Q248");
    // P_SZDZ reverses the meaning of the output: when it is set, '0' means closed, otherwise '1'
    // does. An answer that is neither digit counts as open and so takes the branch that deselects
    // the tool.
    const bool closed = (digit == '0' && Param(P_SZDZ)) || (digit == '1' && !Param(P_SZDZ));
    if (closed) {
        LinkMachineStatus().spindleWasOn = true;
        TheViews().SetJobOutputBit(7);
        int32_t tool = 0;
        // A closed collet is taken to hold the tool last stored in the registry. If the read
        // fails, the number is set back to 0, and status panel and P_WLENR receive that 0.
        if (RegistryRead(REG_LAST_TOOL, &tool))
            TheViews().SelectTool(static_cast<int>(tool));
        else
            tool = 0;
        TheViews().SetStatusPanel(1, QString::number(tool), false);
        ChangeSettings().Value(P_WLENR, tool);
    } else {
        LinkMachineStatus().spindleWasOn = false;
        TheViews().SetJobOutputBit(-7);
        TheViews().SelectTool(0);
        ChangeSettings().Value(P_WLDONE, 0);
        ProtocolLog(QStringLiteral("Tool meas. delete"));
    }
}

void EvaluateToolChangerAndMacros()
{
    MachineSettings& settings = Settings();
    // Starts from "changer on, not on the fourth axis" and then corrects it by the digit: '0'
    // switches the changer off, '2' puts it on the fourth axis. Step 34 reads the fourth-axis
    // setting back, so it has to be settled here.
    settings.SetOn(Setting::ToolChanger, true);
    settings.SetOn(Setting::ToolChangerOnFourthAxis, false);
    const char changer = ConfigDigit(495);
    // Without a digit atcAvailable keeps its earlier value, and the macro test below works with
    // that value.
    if (changer)
        LinkMachineStatus().atcAvailable = changer != '0';
    if (changer == '0') {
        settings.SetShown(Setting::ChangerToolChoice, false);
        settings.SetOn(Setting::ToolChanger, false);
    } else if (changer == '2') {
        settings.SetOn(Setting::ToolChangerOnFourthAxis, true);
    }

    settings.SetOn(Setting::Macros, true);
    TheMachineState().macrosEnabled = true;
    // An available tool changer keeps macros alive even if the configuration says '0'. That is why
    // atcAvailable must be determined first: ClearAllMacros runs as soon as both conditions hold.
    if (ConfigDigit(492) == '0' && !LinkMachineStatus().atcAvailable) {
        ClearAllMacros();
        TheMachineState().macrosEnabled = false;
        settings.SetShown(Setting::MacroPage, false);
        settings.SetShown(Setting::MacroCommand, false);
        settings.SetOn(Setting::Macros, false);
    }
    // P_OMAK hides and locks the macro controls but leaves macrosEnabled and the loaded macros as
    // they are, unlike the branch above.
    if (Param(P_OMAK)) {
        settings.SetShown(Setting::MacroPage, false);
        settings.SetShown(Setting::MacroCommand, false);
        settings.SetEnabled(Setting::Macros, false);
        settings.SetOn(Setting::Macros, false);
    }
}

void EvaluateExtendedIo()
{
    LinkMachineStatus().extendedIoConfig = 0;
    if (const char* text = ConfigText(30)) {
        LinkMachineStatus().extendedIoAvailable = *text != '0';
        LinkMachineStatus().extendedIoConfig = AsciiToLong(text);
    }
    // The family has the last word. Family 0 keeps what configuration text 30 gave, family 2 gets
    // false, and the others use the port parameter or output 218. extendedIoConfig keeps the
    // number from the text in all cases.
    switch (TheMachineState().controllerFamily) {
    case 0: break;
    case 2: LinkMachineStatus().extendedIoAvailable = false; break;
    default: LinkMachineStatus().extendedIoAvailable = Param(P_LPT2PORT) != 0 || LinkMachineStatus().output218Assigned; break;
    }
    // Limited to family 3 on purpose of the flag's double use: family 2 can carry the USB flag
    // too, but must stay without extended I/O.
    if (TheMachineState().controllerFamily == 3 && TheMachineStatus().controllerUsb)
        LinkMachineStatus().extendedIoAvailable = true;
}

void EvaluateReferenceSwitches()
{
    // One assigned switch is enough to allow homing. The result is also kept for step 38, which
    // needs it to enable rehoming.
    const bool any = SignalAssigned("&I238") || SignalAssigned("&I235") || SignalAssigned("&I236") ||
                     SignalAssigned("&I237");
    LinkMachineStatus().hasReferenceSwitches = any;
    Settings().SetEnabled(Setting::HomingCommand, any);
}

void EvaluateDigitizing()
{
    // With no answer for this number the digitizing settings stay as they are, even if the probe
    // input has changed.
    if (!ConfigText(486))
        return;
    if (ProbeInput()) {
        const bool on = ConfigDigit(486) == '1';
        Settings().SetEnabled(Setting::DigitizingCommand, on);
        Settings().SetOn(Setting::Digitizing, on);
        // With a probe present the setting is unlocked when the digit is '1' but not locked again
        // when it is something else; locking happens in the branch without a probe.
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
    LinkMachineStatus().controllerBoard = IdentityValue("@V8", &value) ? value : 0;
    if (IdentityValue("@V5", &value)) {
        LinkMachineStatus().controllerSerial = value;
        // The logo needs both a serial number from 50000 up and a program picture. logoShown
        // remembers the state between checks, so ShowLogo is not called again while the logo is
        // already up. If @V5 gives no value, the flag keeps its last state.
        if (value >= 50000 && TheStartup().hasProgramPicture) {
            if (!LinkSession().logoShown)
                TheViews().ShowLogo(true);
            LinkSession().logoShown = true;
        } else {
            LinkSession().logoShown = false;
        }
    } else {
        LinkMachineStatus().controllerSerial = 0;
    }
    // Written on each check, so the registry matches the flag even when it was just cleared.
    RegistryWrite(REG_OEM_PIC, LinkSession().logoShown ? 1 : 0);
    Settings().SetShown(Setting::LogoPanel, LinkSession().logoShown);
}

void EvaluateInputMessages()
{
    if (const char* text = ConfigText(47)) {
        EnableInputMessages(*text != '0');
        if (TheMachineMessageBoxes().inputMessagesEnabled)
            for (int k = 0; k < MACHINE_MESSAGE_COUNT; ++k)
                SetMachineMessageInput(k, 181 + k);
        Settings().SetShown(Setting::MessagePage, TheMachineMessageBoxes().inputMessagesEnabled);
        Settings().SetOn(Setting::InputMessages, TheMachineMessageBoxes().inputMessagesEnabled);
    }
    char query[16];
    for (int k = 0; k < 10; ++k) {
        std::snprintf(query, sizeof query, "@I%d", 181 + k);
        if (ImmediateDigit(query) == '1')
            RaiseMachineMessage(k);
    }
    // Has to come after the default inputs were set above, which would otherwise overwrite the
    // zeros. Input 0 marks a message without an input, and its row is locked while input messages
    // are enabled.
    for (int k = 0; k < 10; ++k) {
        std::snprintf(query, sizeof query, "&I%d", 181 + k);
        if (!SignalAssigned(query))
            SetMachineMessageInput(k, 0);
        if (TheMachineMessageBoxes().inputMessagesEnabled && TheMachineMessageBoxes().machineMessages[k].input == 0)
            DisableMessageRow(k);
    }
}

} // namespace

// Rounds up to the next multiple of 5: 96 gives 100 / 5 * 5 = 100, 101 gives 105 / 5 * 5 = 105,
// and 100 stays 100.
int32_t OverridePercent(int32_t value)
{
    // Handled before the rounding, which would leave 0 at 0; an override of 0 is taken as 100
    // percent.
    if (value == 0)
        value = 100;
    return (value + 4) / 5 * 5;
}

// Runs the steps in their numbered order, which matters: a step moved forward would work with
// flags of the previous check. Later steps lean most on 11 (probe), 14 (version and family), 16
// (changer), 25 (fourth axis) and 30 (reference switches).
void EvaluateCheckAnswers()
{
    MachineSettings& settings = Settings();
    TakeSettings(kAxisSettings);                               // 1
    // &R and &S fill the X parameters here. With version 16000 or higher, step 36 takes &RX and
    // &SX into the same two parameters, and those later values count.
    TakeLetter("&M", 'M', P_GMAX);                             // 2
    TakeLetter("&R", 'R', P_RMPX);
    TakeLetter("&S", 'S', P_GSX);
    TakeSettings(kBacklashAndOffsets);                         // 3, 4
    int32_t value = 0;
    if (SettingValue("&C23", &value)) {                        // 5
        // The old value is saved before the write. The new one is read back from the table for the
        // log, so the entry shows what was really stored. An answer of -250 is passed on as 25.
        const int32_t old = ParamTable[P_TAKTLAENGE].value;
        SetSilently(P_TAKTLAENGE, std::abs(value) / 10);
        LogParameterChange(P_TAKTLAENGE, old, ParamTable[P_TAKTLAENGE].value);
    }
    if (SettingValue("&C50", &value))                          // 6
        SetSilently(P_LPT1PORT, std::abs(value));
    // These tests just unlock controls; an unassigned signal leaves the control as it was. Dosing
    // in step 8 works the other way round and is just locked here.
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
        TheMachineState().techDosingOn = false;
        settings.SetEnabled(Setting::Dosing, false);
    }
    LinkMachineStatus().controllerIdNumber = IdentityValue("@V4", &value) ? value : 0;  // 9
    TakeSettings(kFourthAxis);                                 // 10
    // Must precede step 14, where EvaluateVersion uses it for the torch height offset.
    LinkMachineStatus().hasProbeInput = ProbeInput();                            // 11
    settings.SetEnabled(Setting::Probe, LinkMachineStatus().hasProbeInput);
    settings.SetEnabled(Setting::ProbePlate, LinkMachineStatus().hasProbeInput);
    LinkMachineStatus().techPlasmaOn = true;                                     // 12
    const char timer = ConfigDigit(482);                       // 13
    // Turns the digit into a number, '3' into 3; '0' or a missing digit gives 0.
    LinkMachineStatus().controllerLptTimer = timer > '0' ? timer - '0' : 0;
    EvaluateVersion();                                         // 14
    LinkMachineStatus().configWarning = 0;                                       // 15
    // Either text reading 1 sets the warning. The message is shown once for each such text, so
    // twice if both read 1.
    for (int number : {38, 494}) {
        const char* text = ConfigText(number);
        if (text && AsciiToLong(text) == 1) {
            LinkMachineStatus().configWarning = 1;
            ShowErrorMessage(9, 0, 0);
        }
    }
    EvaluateToolChangerAndMacros();                            // 16, 17
    NoteControllerKeys(ConfigDigit(36) > '0' && TheKeyAssignments().keyFileLoaded);  // 18
    if (SignalAssigned("&I234"))                               // 19
        settings.SetEnabled(Setting::WaitForZUp, true);
    TheMachineState().input220Assigned = SignalAssigned("&I220");
    const bool collet = SignalAssigned("&Q248");               // 20
    settings.SetEnabled(Setting::ColletCommand, collet);
    settings.SetEnabled(Setting::ColletClosedByDefault, collet);
    // Without the output, P_SZDZ is cleared before step 22 reads it, so that EvaluateColletState
    // does not judge by a reversed meaning left from another configuration.
    if (!collet) {
        settings.SetOn(Setting::ColletClosedByDefault, false);
        ChangeSettings().Value(P_SZDZ, 0);
    }
    LinkMachineStatus().input219Assigned = SignalAssigned("&I219");              // 21
    EvaluateColletState();                                     // 22
    LinkMachineStatus().hasSurfaceProbe = ConfigDigit(491) == '1' && ProbeInput();  // 23
    settings.SetEnabled(Setting::SurfaceProbe, LinkMachineStatus().hasSurfaceProbe);
    TheMachineState().hasLengthSensor = ConfigDigit(490) == '1' && ProbeInput();  // 24
    settings.SetOn(Setting::LengthSensor, TheMachineState().hasLengthSensor);
    // Length measuring makes no sense without a sensor, so P_WLENA is reset, and logged just when
    // it was not already 0. The log call comes first because the table still holds the old value
    // then.
    if (!TheMachineState().hasLengthSensor && ParamTable[P_WLENA].value != 0) {
        LogParameterChange(P_WLENA, ParamTable[P_WLENA].value, 0);
        ChangeSettings().Value(P_WLENA, 0);
    }
    // Set before the rotary and tangential flags below, which both require a fourth axis whatever
    // their own digits say.
    TheMachineState().has4thAxis = ConfigDigit(489) == '1';                    // 25
    settings.SetOn(Setting::FourthAxis, TheMachineState().has4thAxis);
    TheMachineState().has4thAxisReference = SignalAssigned("&I238");
    settings.SetEnabled(Setting::FourthAxisReference, TheMachineState().has4thAxisReference);
    LinkMachineStatus().techRotaryOn = ConfigDigit(496) == '1' && TheMachineState().has4thAxis;
    TheMachineState().techTangentialOn = ConfigDigit(497) == '1' && TheMachineState().has4thAxis;
    settings.SetOn(Setting::RotaryEngraving, LinkMachineStatus().techRotaryOn);
    settings.SetOn(Setting::Tangential, TheMachineState().techTangentialOn);
    if (LetterValue("@O", 'O', &value))                        // 26
        LinkMachineStatus().feedOverride = OverridePercent(value);
    EvaluateExtendedIo();                                      // 27
    if (SignalAssigned("&I251"))                               // 28
        settings.SetEnabled(Setting::SensorAutomatic, true);
    if (SignalAssigned("&I250"))
        settings.SetEnabled(Setting::SensorHoming, true);
    // Mode 0 locks the factory reset. Other modes do not unlock it again here.
    if (const char* text = ConfigText(488)) {                  // 29
        LinkMachineStatus().paramStoreMode = *text - '0';
        if (LinkMachineStatus().paramStoreMode == 0)
            settings.SetEnabled(Setting::FactoryResetCommand, false);
    }
    EvaluateReferenceSwitches();                               // 30
    if (const char* text = ConfigText(487)) {                  // 31
        LinkMachineStatus().doubleHeadAvailable = *text != '0';
        settings.SetOn(Setting::DoubleHead, LinkMachineStatus().doubleHeadAvailable);
    }
    char query[16];
    // Inputs 201 to 210 serve two arrays with different bases: input 201 is general input 0 and
    // the sensor of tool place 1, input 210 is general input 9 and place 10.
    for (int k = 0; k < 10; ++k) {                             // 32
        std::snprintf(query, sizeof query, "&I%d", 201 + k);
        LinkMachineStatus().generalInputAssigned[k] = SignalAssigned(query);
        LinkMachineStatus().toolPlaceSensorAssigned[1 + k] = LinkMachineStatus().generalInputAssigned[k];
    }
    // Places 11 to 30 have no input in this scheme and are cleared, so no sensor from an earlier
    // state remains set.
    for (int t = 11; t <= 30; ++t)
        LinkMachineStatus().toolPlaceSensorAssigned[t] = false;
    EvaluateDigitizing();                                      // 33
    // The changer may use the fourth axis when nothing else claims it: no rotary engraving, no
    // tangential mode, no double head. The flags come from steps 16, 25 and 31, so this cannot
    // move ahead of them.
    LinkMachineStatus().atcWithFourthAxis = TheMachineState().has4thAxis && !LinkMachineStatus().techRotaryOn && !TheMachineState().techTangentialOn && !LinkMachineStatus().doubleHeadAvailable &&
                          settings.On(Setting::ToolChangerOnFourthAxis) && LinkMachineStatus().atcAvailable;  // 34
    if (LinkMachineStatus().atcWithFourthAxis)
        settings.SetShown(Setting::ChangerFourthAxisPosition, true);
    LinkMachineStatus().guardHoodMonitored = SignalAssigned("&I222");            // 35
    // An unmonitored hood is reported as not open, whatever the immediate answer says.
    LinkMachineStatus().guardHoodOpen = LinkMachineStatus().guardHoodMonitored && ImmediateDigit("@I222") == '1';
    // 16000 stands for version 1.60.0 in the form built by EvaluateVersion. Older versions keep
    // the values from step 2 and the tables before it.
    if (TheMachineStatus().controllerFirmwareVersion >= 16000)                  // 36
        TakeSettings(kAxisSpeeds);
    EvaluateSerialAndLogo();                                   // 37
    settings.SetEnabled(Setting::RehomingCommand, TheMachineStatus().controllerFirmwareVersion >= 12000 &&
                                                      ConfigDigit(12) == '1' && LinkMachineStatus().hasReferenceSwitches);  // 38
    EvaluateInputMessages();                                   // 39, 40, 41
    // Written on each check: anything but '1', a missing digit included, sets 0.
    SetSilently(P_TAKTINV, ConfigDigit(45) == '1' ? 1 : 0);    // 42
    // Steps 14 and 27 have already read this flag, so a changed assignment reaches
    // extendedIoAvailable with the next evaluation.
    LinkMachineStatus().output218Assigned = SignalAssigned("&Q218");             // 43
    LinkMachineStatus().thcInputAssigned = SignalAssigned("&I200");
    if (Param(P_POSANZ)) {                                     // 44
        TheViews().ShowPosInfo();
        if (TheMachineState().has4thAxis)
            TheViews().PosInfoUpdate(4, FourthAxisLetter());
        if (Param(P_STOPUHR))
            TheViews().ShowStopwatch();
        // Raised last, so that the welcome form ends up above the position and stopwatch windows
        // just shown.
        if (Welcome().form)
            Welcome().form->raise();
    }
    // Placed behind step 36, the last one here that takes axis speed parameters from the
    // controller, so that it sees their final values.
    ClampAxisSpeeds();                                         // 45
    LinkMachineStatus().controllerStatus = 0;
}
