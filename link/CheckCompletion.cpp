// CMD_CHECK, second half: overrides, fixed configuration lines, the signal map
// read back into the dialog's signal tables, firmware adjustments and the I/O
// card; then the controller's stored parameters (CmdReadSpecialParameters.cpp).
//   AskOverride -> AwaitOverride -> ResetOverrides -> AwaitSpindleReset -> AwaitFeedReset
//     -> AwaitFamily1Setting -> QueueSignals -> SendSignalQuery <-> AwaitSignalAnswer
//     -> AdjustToFirmware -> RecogniseIoCard -> AwaitIoCard -> the stored set read back
//   (old firmware: AskOverride -> the stored set read back)
// And the completion sequence, with which the check, the configuration download
// and every time-out end:
//   Complete -> AwaitStartupWindow -> AwaitEnd -> end of the request
//   (machine-type hand-over file: AwaitStartupWindow -> state 0 under the pushed mode)
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ControllerIdentity.h"
#include "LinkChoice.h"
#include "LinkState.h"
#include "MessageQueue.h"
#include "Views.h"
#include "SequencerSteps.h"
#include "WelcomeScreen.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/MachineSettings.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PathHelpers.h"
#include "core/ProgramMode.h"
#include "core/RecentFiles.h"
#include "core/SignalTables.h"
#include "core/Startup.h"
#include "core/TextHelpers.h"
#include "engine/EngineCore.h"
#include "files/MacroFiles.h"
#include "core/SafeWrite.h"
#include "core/MachineStatusView.h"
#include "link/MachineStatus.h"
#include "core/ControllerFlags.h"

namespace {

// States of CheckSetupStep. They start at 1, which leaves 0 free as a state in which no step runs.
enum CheckSetupState : int32_t {
    kAskOverride = 1,
    kAwaitOverride,
    kResetOverrides,
    kAwaitSpindleReset,
    kAwaitFeedReset,
    kAwaitFamily1Setting,
    kQueueSignals,
    kSendSignalQuery,
    kAwaitSignalAnswer,
    kAdjustToFirmware,
    kRecogniseIoCard,
    kAwaitIoCard,
};

// States of CompletionStep. TryHandOver sets 0, which matches none of them, so the step then does
// nothing.
enum CompletionState : int32_t { kComplete = 1, kAwaitStartupWindow, kAwaitEnd };

// Firmware older than `below` (family 0) lacks what the row switches off.
struct FirmwareAdjustment {
    // Exclusive bound: a row for 16022 applies to 16021 but no longer to 16022 itself.
    int32_t below;
    void (*apply)();
};

MachineSettings& Settings() { return TheMachineSettings(); }

// The fallback when the selected kind of height control is withdrawn, so that no disabled choice
// stays selected.
void SelectNoTorchHeightControl() { Settings().SetOn(Setting::TorchHeightNone, true); }

// The rows are tested one by one and add up, so an old version collects several. Version 16050
// gets the rows for 16056 and 16060 and none of the first three; a version below 16012 gets all
// five.
constexpr FirmwareAdjustment kFamily0Adjustments[] = {
    {16012, [] {
         Settings().SetShown(Setting::PathFactor, false);
         ChangeSettings().Value(P_BAHNFAKTOR, 0);
         LinkMachineStatus().pathFactorAvailable = 0;
     }},
    {16022, [] {
         Settings().SetEnabled(Setting::HeightCorrection, false);
         ChangeSettings().Value(P_OLZKORR, 0);
         ChangeSettings().Value(P_ZHKENA, 0);
         LinkMachineStatus().torchHeightControlOn = false;
     }},
    {16047, [] {
         Settings().SetEnabled(Setting::TorchHeightAnalog, false);
         if (Settings().On(Setting::TorchHeightAnalog))
             SelectNoTorchHeightControl();
     }},
    {16056, [] {
         Settings().SetEnabled(Setting::TorchHeightBrannow, false);
         Settings().SetEnabled(Setting::TorchHeightBrannowPro, false);
         if (Settings().On(Setting::TorchHeightBrannow) || Settings().On(Setting::TorchHeightBrannowPro))
             SelectNoTorchHeightControl();
     }},
    {16060, [] {
         Settings().SetEnabled(Setting::TwoRamps, false);
         Settings().SetOn(Setting::TwoRamps, false);
         ChangeSettings().Value(P_ZWEIRAMP, 0);
     }},
};

// Fills the queue for the signal read-back. The order is a contract with TakeSignalAnswers: one
// leading line, the inputs, the outputs, and only then the configuration lines.
void QueueSignalReadBack()
{
    ClearQueue();
    // Takes answer place 0, which is why TakeSignalAnswers starts counting at 1. Another line
    // before the signal queries would shift every answer to the wrong record.
    QueueLine("@M0\r");
    // A record without a signal number (its text is missing) is not asked
    // for; TakeSignalAnswers skips it the same way.
    for (int i = 0; i < SignalTableLength(TheSignalTables().inputs); ++i)
        if (TheSignalTables().inputs[i].number != 0)
            QueueLineF("&I%d\r", static_cast<int>(TheSignalTables().inputs[i].number));
    for (int i = 0; i < SignalTableLength(TheSignalTables().outputs); ++i)
        if (TheSignalTables().outputs[i].number != 0)
            QueueLineF("&Q%d\r", static_cast<int>(TheSignalTables().outputs[i].number));
    // These lines stand behind the signal queries, so their varying number does not move the
    // answers that are read back.
    if (FirmwareTakesProbeConfig()) {
        QueueLine("#C40,2\r");
        QueueLine("#C35,7\r");
        QueueLine("#W\r");
    }
    QueueLine(Param(P_NOGRAFIKECHTZ) == 1 ? "#C52,153\r" : "#C52,53\r");
    QueueLine("#W\r");
}

// "&I221,3F8h,2,1": port (hexadecimal, its 'h' dropped), bit and inversion.
// A missing piece leaves the fields after it at 0.
SignalPin SignalAnswer(const char* answer)
{
    SignalPin pin;
    const char* port = std::strchr(answer, ',');
    if (!port)
        return pin;
    // For the answer above, port now points at "3F8h,2,1" and the next comma gives a length of 4.
    // The buffer receives "3F8h", loses its last character and is read as 3F8 hexadecimal, 1016
    // decimal.
    ++port;
    const char* bit = std::strchr(port, ',');
    char hex[16] = {};
    // Without a second comma the port text ends at the CR or at the end of the string.
    const size_t portLength = bit ? size_t(bit - port) : std::strcspn(port, "\r");
    // At most 15 characters go into the zeroed buffer of 16, so the text stays terminated however
    // long the answer is.
    std::strncpy(hex, port, std::min(portLength, sizeof hex - 1));
    if (const size_t n = std::strlen(hex); n > 0)
        hex[n - 1] = 0;
    pin.port = static_cast<int32_t>(HexToInt(hex));
    if (!bit)
        return pin;
    ++bit;
    // Takes a single digit: '2' becomes 2, and anything after it up to the comma is passed over.
    pin.bit = *bit - '0';
    const char* inverted = std::strchr(bit, ',');
    if (!inverted)
        return pin;
    ++inverted;
    // Any character other than '0' counts as inverted and is stored as 1; an empty field, ended by
    // CR or the string's end, gives 0.
    pin.inverted = *inverted != '0' && *inverted != '\r' && *inverted != 0 ? 1 : 0;
    return pin;
}

void TakeSignalAnswers()
{
    // The answers follow the queries, one per record that was asked for.
    int answer = 1;
    // Inputs before outputs, with the same skipping of unnumbered records as in
    // QueueSignalReadBack; the answer counter runs on across both tables. With 3 numbered inputs
    // the first output's answer is number 4.
    for (const EZSignalTyp* table : {TheSignalTables().inputs, TheSignalTables().outputs}) {
        const int rows = SignalTableLength(table);
        for (int i = 0; i < rows; ++i)
            if (table[i].number != 0)
                TakeSignalPin(table, i, SignalAnswer(Sequencer().answers[answer++]));
    }
    TheViews().CBEinAusAlleClick();
}

void AdjustToFirmware()
{
    // Set before the rows run, because the row for versions below 16012 takes it back to 0.
    LinkMachineStatus().pathFactorAvailable = 1;
    switch (TheMachineState().controllerFamily) {
    case 0:
        if (TheMachineState().machineReferenced)
            TheMachineState().homingCompleted = true;
        for (const FirmwareAdjustment& row : kFamily0Adjustments)
            if (TheMachineStatus().controllerFirmwareVersion < row.below)
                row.apply();
        // For this family the flag is only ever raised here; without output 218 it keeps the value
        // it had.
        if (LinkMachineStatus().output218Assigned)
            LinkMachineStatus().extendedIoAvailable = true;
        break;
    case 1:
    case 3:
        // Only adds to what the check found: a USB controller of family 3 has
        // the extended I/O without a second port or output 218.
        if (Param(P_LPT2PORT) != 0 || LinkMachineStatus().output218Assigned)
            LinkMachineStatus().extendedIoAvailable = true;
        break;
    // Families 2 and 4 overwrite the flag whatever was found earlier, unlike the cases above.
    case 2: LinkMachineStatus().extendedIoAvailable = false; break;
    case 4: LinkMachineStatus().extendedIoAvailable = true; break;
    default: break;
    }
    if (Param(P_STOPUHR))
        TheViews().ShowStopwatch();
}

bool HasPort(const EZSignalTyp* table, std::initializer_list<int32_t> ports)
{
    // A record without a signal number does not count, even when its port field matches.
    for (int i = 0; i < SignalTableLength(table); ++i)
        for (int32_t port : ports)
            if (table[i].number != 0 && table[i].port == port)
                return true;
    return false;
}

void SelectIoCard()
{
    Settings().SetOn(Setting::IoCard, true);
    ChangeSettings().Value(P_EAKARTE, 4);
}

// The I/O card on ports 300h/301h (inputs) or 305h (outputs).
void RecogniseIoCard()
{
    // The inputs decide first. The outputs are looked at only when the inputs gave nothing and the
    // card is not already selected.
    bool found = HasPort(TheSignalTables().inputs, {0x300, 0x301});
    if (!found && !Settings().On(Setting::IoCard))
        found = HasPort(TheSignalTables().outputs, {0x305});
    if (found)
        SelectIoCard();
    // The next state waits for a reply even when no line is sent below, so the exchange is marked
    // as answered first.
    Controller().TakeAsAnswered();
    Sequencer().state = kAwaitIoCard;
    // Sent only while no extended configuration is known. Storing 770 afterwards keeps a later
    // pass from sending the line again.
    if ((found || Settings().On(Setting::IoCard)) && LinkMachineStatus().extendedIoConfig == 0) {
        LinkMachineStatus().extendedIoAvailable = true;
        SendAndGo("#C30,770\r", kAwaitIoCard);
        LinkMachineStatus().extendedIoConfig = 770;
    }
}

// --- completion -----------------------------------------------------------------

void StartMacroOnce()
{
    // Needs a start macro and a connected controller. The flag in the link session, set below,
    // lets it run once; while the link is offline the flag stays clear, so a later completion can
    // still start it.
    if (TheMacros().heads[MAKRO_SESSION_START] && !TheConnectionStatus().linkOffline && !LinkSession().startMacroRun) {
        RequestMacroProgram(MAKRO_SESSION_START);
        Zustand(ZUSTAND_PUSH, MODE_MACRO);
        LinkSession().startMacroRun = 1;
    }
}

bool StartupWindowMayClose()
{
    // A pending startup window blocks closing, however long the welcome screen has been up.
    if (Sequencer().startupWindowPending)
        return false;
    // The welcome screen stays until 5000 ticks have passed since startTick; when it is not shown
    // there is nothing to wait for.
    return !Welcome().shown || SequencerTimePassed(Welcome().startTick, 5000);
}

// Closes whichever of the two is in use, the welcome screen or the wait box, and marks the startup
// as done.
void CloseStartupWindow()
{
    if (Welcome().shown) {
        CloseWelcomeForm();
        Welcome().shown = 0;
    } else {
        CloseWaitBox();
    }
    LinkSession().startupDone = 1;
}

void WriteReadyFile()
{
    WriteCompanionFile(TheStartup().rdyPath, "ready\n");
}

// None sends FinishStartupWindow on to its second place; Made and Choose both end the search.
enum class HandOver { None, Made, Choose };

// The machine-type hand-over: <program>.MAT asks for the machine-type choice
// (which ends by asking for a fresh check), <program>.MA tells that it was made.
HandOver TryHandOver(const QString& mat, const QString& ma)
{
    // Tested first, so the choice is asked for when both files exist. Neither file has an effect
    // while the link is offline.
    if (FileReadable(mat) && !TheConnectionStatus().linkOffline) {
        Zustand(ZUSTAND_PUSH, MODE_MACHINE_TYPE);
        // Stops the completion sequence: CompletionStep has no case for 0, and EndCheck is not
        // reached from here.
        Sequencer().state = 0;
        return HandOver::Choose;
    }
    if (FileReadable(ma) && !TheConnectionStatus().linkOffline) {
        Settings().SetEnabled(Setting::FactoryResetCommand, true);
        return HandOver::Made;
    }
    return HandOver::None;
}

void FinishStartupWindow()
{
    CloseStartupWindow();
    ClearMessages();
    if (Param(P_OEM) == 6)
        WriteReadyFile();
    LinkSession().matFilePath = ReplaceExtension(TheStartup().programPath, QStringLiteral("MAT"));
    LinkSession().maFilePath = ReplaceExtension(TheStartup().programPath, QStringLiteral("MA"));
    Zustand(ZUSTAND_PUSH, MODE_BACKUP);
    Zustand(ZUSTAND_PUSH, MODE_NEWS);
    // Without a controller there is no firmware to judge.
    if (TheMachineState().controllerFamily == 0 && TheMachineStatus().controllerFirmwareVersion < 16078 && !TheConnectionStatus().linkOffline)
        Zustand(ZUSTAND_PUSH, MODE_FIRMWARE_PROMPT);
    LoadOperatingCounters();

    // Has to come before TryHandOver, which may set the state to 0. Setting it afterwards would
    // undo that and let the check end under the machine-type mode.
    Sequencer().state = kAwaitEnd;
    if (TryHandOver(LinkSession().matFilePath, LinkSession().maFilePath) == HandOver::None) {
        // The second place is the MAT directory below the program's. "MAT/" is appended directly,
        // so programDir has to end with a separator.
        const QString sub = TheStartup().programDir + QStringLiteral("MAT/") + SplitPath(TheStartup().programPath).name;
        TryHandOver(sub + QStringLiteral(".MAT"), sub + QStringLiteral(".MA"));
    }
}

void EndCheck()
{
    Controller().Forget();
    EndRequest(true);
    ClearMessages();
    // Raised only from 0, so a selection already pending in another stage is not overwritten.
    if (!TheConnectionStatus().linkOffline && Param(P_PROFILVERW) == 1 && LinkSession().settingSelectPending == 0)
        LinkSession().settingSelectPending = 2;
    LinkSession().linkTimeoutShown = false;
    if (Zustand(ZUSTAND_REQUEST) == MODE_JOB_LOADED)
        TheViews().AcceptLoadedFile();
    // Shows the message that ReportNoController put off. The flag is cleared first, so one report
    // leads to one message.
    if (LinkSession().noControllerPending) {
        LinkSession().noControllerPending = false;
        const NoControllerReport report = NoControllerFound();
        ShowErrorMessage(report.code, 0, report.detail);
    }
}

// Does the work of one state per call and returns. The waiting states leave the state unchanged
// until AwaitReply gives true, so the function has to be called repeatedly.
void CheckSetupStep()
{
    int32_t value = 0;
    switch (Sequencer().state) {
    case kAskOverride:
        // Family 0 below version 14001 skips the whole setup, signal map and I/O card included,
        // and goes straight to the stored parameters.
        if (TheMachineState().controllerFamily != 0 || TheMachineStatus().controllerFirmwareVersion >= 14001)
            SendAndGo("@C\r", kAwaitOverride);
        else
            ContinueInStoredParameterRead();
        break;
    case kAwaitOverride:
        if (!AwaitReply())
            break;
        // A reply without a C leaves the spindle override as it was, and the sequence goes on all
        // the same.
        if (const char* c = std::strchr(Reply(), 'C')) {
            value = AsciiToLong(c + 1);
            LinkMachineStatus().spindleOverride = OverridePercent(value);
        }
        Sequencer().state = kResetOverrides;
        break;
    case kResetOverrides:
        if (Param(P_OVRRESET) == 1) {
            LinkMachineStatus().spindleOverride = 100;
            SendAndGo("@C0\r", kAwaitSpindleReset);
        } else {
            // Nothing is sent on this path. The waiting state that follows relies on AwaitReply
            // still accepting the command answered before, as does the step past @D80 for families
            // other than 1.
            Sequencer().state = kAwaitFeedReset;
        }
        break;
    case kAwaitSpindleReset:
        if (AwaitReply()) {
            // Noted as 100 percent together with the command that resets it, in the same way as
            // the spindle override above.
            LinkMachineStatus().feedOverride = 100;
            SendAndGo("@O0\r", kAwaitFeedReset);
        }
        break;
    case kAwaitFeedReset:
        if (!AwaitReply())
            break;
        if (TheMachineState().controllerFamily == 1)
            SendAndGo("@D80\r", kAwaitFamily1Setting);
        else
            Sequencer().state = kAwaitFamily1Setting;
        break;
    case kAwaitFamily1Setting:
        if (AwaitReply())
            Sequencer().state = kQueueSignals;
        break;
    case kQueueSignals:
        QueueSignalReadBack();
        Sequencer().state = kSendSignalQuery;
        break;
    case kSendSignalQuery:
        SendQueueEntry(kAwaitSignalAnswer);
        break;
    case kAwaitSignalAnswer:
        if (!AwaitReply())
            break;
        // While entries are left the sequence goes back to send the next one, so a single query is
        // under way at a time. The answers are evaluated only after the last.
        if (!AdvanceQueue(true)) {
            Sequencer().state = kSendSignalQuery;
            break;
        }
        TakeSignalAnswers();
        Sequencer().state = kAdjustToFirmware;
        break;
    case kAdjustToFirmware:
        // Runs before RecogniseIoCard, which may raise extendedIoAvailable again after family 2
        // has cleared it here. Swapping the two would lose a card found on such a controller.
        AdjustToFirmware();
        Sequencer().state = kRecogniseIoCard;
        break;
    case kRecogniseIoCard:
        // Sets the following state itself, with or without a line sent.
        RecogniseIoCard();
        break;
    case kAwaitIoCard:
        if (AwaitReply())
            ContinueInStoredParameterRead();
        break;
    default:
        break;
    }
}

void CompletionStep()
{
    switch (Sequencer().state) {
    case kComplete:
        // Moved on before the macro is started, so this step is not repeated when the macro mode
        // is pushed on top.
        Sequencer().state = kAwaitStartupWindow;
        if (Welcome().shown)
            SetWelcomeStatus(QString());
        StartMacroOnce();
        break;
    case kAwaitStartupWindow:
        if (StartupWindowMayClose())
            FinishStartupWindow();
        break;
    case kAwaitEnd:
        // Asked again, because the startup window may have become pending since the last state.
        if (!Sequencer().startupWindowPending)
            EndCheck();
        break;
    default:
        break;
    }
}

// Carries no command of its own; ContinueInCheckSetup is the way in.
const RequestMachine kCheckSetupMachine = {CMD_NONE, nullptr, CheckSetupStep, kAskOverride};

} // namespace

// A const object at namespace scope is local to its source file by default; extern makes this one
// reachable from others.
extern const RequestMachine kCheckCompletionMachine = {CMD_NONE, nullptr, CompletionStep, kComplete};

// Writes the error to stderr at once and only sets a flag for the message box, which EndCheck
// shows when the completion sequence ends.
void ReportNoController()
{
    const NoControllerReport report = NoControllerFound();
    const ErrorTexts texts = ErrorTextsFor(report.code, 0, report.detail);
    std::fprintf(stderr, "korvant: %s\n", texts.box.toLocal8Bit().constData());
    std::fflush(stderr);
    LinkSession().noControllerPending = true;
}

void ContinueInCheckSetup() { ContinueIn(kCheckSetupMachine, kCheckSetupMachine.firstState); }

void ContinueInCheckCompletion() { ContinueIn(kCheckCompletionMachine, kCheckCompletionMachine.firstState); }

// Tells whether QueueSignalReadBack adds the #C40 and #C35 lines. The version limits depend on the
// family and, for family 3, on the USB connection; family 1 gets false at any version.
bool FirmwareTakesProbeConfig()
{
    const int32_t fw = TheMachineStatus().controllerFirmwareVersion;
    const int32_t family = TheMachineState().controllerFamily;
    const bool usb = TheMachineStatus().controllerUsb != 0;
    if ((family == 4 || (family == 3 && usb)) && fw >= 18046)
        return true;
    // Two separate ranges: 16099 and 19050 are accepted, 16100 and 19049 are not. A USB controller
    // of family 3 below 18046 matches neither condition and ends up false in the last line.
    if (family == 2 || (family == 3 && !usb))
        return fw >= 19050 || (fw >= 16045 && fw <= 16099);
    return family == 0 && fw >= 16064;
}
