// CMD_READ_SPECIAL_PARAMETERS: the whole parameter set read back from a
// controller that keeps one. The start-up check enters at StopMode.
//   OpenWindow -> AwaitWindow -> StopMode -> AwaitStopMode -> AskStored -> AwaitStored
//     -> AskValue <-> AwaitValue -> MarkStored -> AwaitMark -> AwaitStore -> the completion sequence
//   OpenWindow, offline -> EndOffline -> end of the request
//   StopMode or AwaitStored, no stored set -> the completion sequence
#include <cstring>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "MessageQueue.h"
#include "Views.h"
#include "SequencerSteps.h"
#include "core/ConnectionStatus.h"
#include "core/MachineSettings.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "engine/EngineCore.h"
#include "files/ParamFiles.h"

namespace {

// There are two ways in: kOpenWindow for the request itself, and kStopMode for the start-up check,
// which skips the wait box.
enum ReadSpecialParametersState : int32_t {
    kOpenWindow = 1,
    kAwaitWindow,
    kEndOffline,
    kStopMode,
    kAwaitStopMode,
    kAskStored,
    kAwaitStored,
    kAskValue,
    kAwaitValue,
    kMarkStored,
    kAwaitMark,
    kAwaitStore,
};

// While the controller holds the parameters, the host's files do not.
void EnableFileCommands(bool on)
{
    TheMachineSettings().SetEnabled(Setting::DialogSave, on);
    TheMachineSettings().SetEnabled(Setting::ParameterFileCommands, on);
}

// Leaves for the completion sequence and notes that the controller holds no set. Callers still run
// the rest of their step after this returns.
void NoStoredSet()
{
    TheViews().SetOEMMode();
    ContinueInCheckCompletion();
    LinkMachineStatus().controllerHoldsParameters = 0;
}

// The number after the first comma of the reply, its last character dropped;
// 0 without a comma.
int32_t ReplyValue()
{
    // The reply is copied so that its last character can be cut off without touching the original.
    // An empty reply is left as it is and gives 0.
    char reply[COMMAND_LINE_SIZE];
    std::strncpy(reply, Reply(), sizeof reply - 1);
    reply[sizeof reply - 1] = 0;
    if (const size_t n = std::strlen(reply); n > 0)
        reply[n - 1] = 0;
    const char* comma = std::strchr(reply, ',');
    return comma ? AsciiToLong(comma + 1) : 0;
}

void TakeStoredValue(int index)
{
    const ParamEntry& p = ParamTable[index];
    // Parameters of this category belong to the host: the controller's reply is read but not taken
    // over.
    if (p.category == PARAM_CAT_PC)
        return;
    const char* comma = std::strchr(Reply(), ',');
    if (!comma)
        return;
    const int32_t value = AsciiToLong(comma + 1);
    // Both limits are allowed. With a range of 0 to 100, a reply of 100 is stored while 101 leaves
    // the present value in place, as does a reply without a comma.
    if (value >= p.minValue && value <= p.maxValue)
        ChangeSettings().Value(index, value);
}

// Runs one state per call. After the entry checks it asks "&V22" to learn whether a set is stored,
// reads the values one by one, marks the set with C488 and saves the files.
void ReadSpecialParametersStep()
{
    switch (Sequencer().state) {
    case kOpenWindow:
        if (TheConnectionStatus().linkOffline) {
            Sequencer().state = kEndOffline;
        } else {
            OpenWaitBox(18);
            Sequencer().state = kAwaitWindow;
        }
        break;
    case kEndOffline:
        // Even offline, the request stays open until the start-up window is no longer pending.
        if (!Sequencer().startupWindowPending) {
            EndRequest(true);
            ClearMessages();
        }
        break;
    case kAwaitWindow:
        if (!Sequencer().startupWindowPending)
            Sequencer().state = kStopMode;
        break;
    case kStopMode:
        // Sent before the tests below. Where one of them applies, ContinueInCheckCompletion
        // replaces the wait state chosen here.
        SendAndGo("@M0\r", kAwaitStopMode);
        // Reading goes on only for family 0, and only if P_PCC is set or the store mode is 2.
        if (!((Param(P_PCC) || LinkMachineStatus().paramStoreMode == 2) && TheMachineState().controllerFamily == 0)) {
            TheViews().SetOEMMode();
            ContinueInCheckCompletion();
        }
        if (TheMachineStatus().configWarning) {
            SetConnectionOffline();
            ContinueInCheckCompletion();
        }
        break;
    case kAwaitStopMode:
        if (AwaitReply())
            Sequencer().state = kAskStored;
        break;
    case kAskStored:
        // Zeroed before asking, so that a status other than 0 in the next state stems from this
        // query.
        LinkMachineStatus().controllerStatus = 0;
        SendAndGo("&V22\r", kAwaitStored);
        break;
    case kAwaitStored:
        if (!AwaitReply())
            break;
        // Only a number above 0 means a stored set; 0 or a reply without a comma goes the other
        // way.
        if (ReplyValue() > 0) {
            Sequencer().state = kAskValue;
            // The read-back may overwrite P_CC in the table, so the port in use is kept here and
            // restored at the end.
            LinkSession().savedComPort = Param(P_CC);
            Sequencer().queueIndex = 0;
            LinkMachineStatus().controllerHoldsParameters = 1;
            EnableFileCommands(false);
        } else {
            NoStoredSet();
            EnableFileCommands(true);
        }
        // Checked after both branches, so a refusal overrides a kAskValue set just above and ends
        // the read-back.
        if (TheMachineStatus().controllerStatus != 0) {
            // The controller refused the query.
            NoStoredSet();
            TheMachineSettings().SetEnabled(Setting::DialogSave, true);
        }
        LinkMachineStatus().controllerStatus = 0;
        break;
    case kAskValue:
        // The controller counts from 1 and the table from 0: index 0 is asked as "&V1", index 21
        // as "&V22".
        SendAndGoF(kAwaitValue, "&V%d\r", static_cast<int>(Sequencer().queueIndex + 1));
        break;
    case kAwaitValue:
        if (!AwaitReply())
            break;
        TakeStoredValue(Sequencer().queueIndex);
        ++Sequencer().queueIndex;
        // Ends at PARAM_COUNT or at the first entry without a key, whichever comes first. The size
        // is tested first so that the table is not read past its end.
        Sequencer().state = Sequencer().queueIndex < PARAM_COUNT && ParamTable[Sequencer().queueIndex].key ? kAskValue : kMarkStored;
        break;
    case kMarkStored:
        SendAndGo("#C488,1\r", kAwaitMark);
        break;
    case kAwaitMark:
        if (AwaitReply())
            SendAndGo("#W\r", kAwaitStore);
        break;
    case kAwaitStore:
        if (!AwaitReply())
            break;
        // Only selects what runs next; the lines below still belong to this step.
        ContinueInCheckCompletion();
        // Must precede SaveParameterFiles, so that the files are written with the port in use and
        // not one read from the controller.
        ChangeSettings().Value(P_CC, LinkSession().savedComPort);
        TheViews().SetOEMMode();
        TheViews().ApplyOemBrandToTexts();
        SaveParameterFiles();
        break;
    default:
        break;
    }
}

} // namespace

extern const RequestMachine kReadSpecialParametersRequest = {CMD_READ_SPECIAL_PARAMETERS,
                                                             "Commands : Sonderparameter lesen",
                                                             ReadSpecialParametersStep, kOpenWindow};

// Enters behind the window states, so neither the offline test nor the wait for the start-up
// window is made here.
void ContinueInStoredParameterRead() { ContinueIn(kReadSpecialParametersRequest, kStopMode); }
