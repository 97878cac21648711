// The records of the modes core owns: the two idle modes (their handlers come
// from the main window and the job loader), the question and error boxes, the
// start-up modes, angle scaling, and a stand-in for every mode whose code is
// not built yet, so that no pushed mode is left without a handler or a stop.
#include <vector>

#include "CoreModes.h"
#include "ErrorReporter.h"
#include "FahrMeldung.h"
#include "Frage.h"
#include "ModeRegistry.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "RemoteControl.h"

namespace {

void NoStop(StopCause) {}

// Another program acknowledged the open box: ErrorQuit holds 1 or more.
bool RemoteAcknowledgement(int32_t* value) { return RegistryRead(REG_ERROR_QUIT, value) && *value >= 1; }

void QuestionTick()
{
    int32_t ack = 0;
    if (RemoteAcknowledgement(&ack) && TheQuestionBoxes().frage)
        TheQuestionBoxes().frage->PressButton(ack);
    PollRemoteCloseInBox();
}

void ErrorBoxTick()
{
    int32_t ack = 0;
    if (RemoteAcknowledgement(&ack))
        CloseErrorBox();
    PollRemoteCloseInBox();
}

// A mode whose code is not built: it says so and pops at once, and its stop
// pops it too, so that whoever pushed it goes on.
ModeRecord NotBuilt(int mode, const char* name, bool operation, bool waitsOnHoming = false)
{
    ModeFlags flags;
    flags.operation = operation;
    flags.waitsOnHoming = waitsOnHoming;
    ModeRecord r(
        mode, name, flags,
        ModeHandler([mode, name] {
            if (Zustand(ZUSTAND_REQUEST) != mode)
                return;  // run for another mode (angle scaling runs the manual tick)
            ProtocolLogF("Mode %d (%s) not built", mode, name);
            Zustand(ZUSTAND_POP);
        }),
        [mode](StopCause) { PopModeIfOnTop(mode); });
    if (operation)
        r.remote = RemoteRole::Stoppable;
    return r;
}

} // namespace

std::vector<ModeRecord> CoreModeRecords()
{
    std::vector<ModeRecord> records;

    ModeFlags idle;
    idle.pollsHandover = true;
    idle.pollsRemote = true;
    ModeRecord idleRecord(MODE_IDLE, "idle", idle, ModeTick([] { return true; }), NoStop);
    idleRecord.remote = RemoteRole::Idle;
    records.push_back(idleRecord);

    ModeFlags loaded = idle;
    loaded.machineMessages = true;
    // The job loader puts its step in (RegisterModeHandler).
    ModeRecord loadedRecord(MODE_JOB_LOADED, "job loaded", loaded, ModeTick([] { return true; }), NoStop);
    loadedRecord.remote = RemoteRole::JobLoaded;
    records.push_back(loadedRecord);

    // The message window's Stop (not Escape) asks a long computation behind an
    // open question to give up.
    records.emplace_back(MODE_QUESTION, "question", ModeFlags{}, ModeHandler(QuestionTick), [](StopCause cause) {
        if (cause == StopCause::StopButton)
            RequestAbort();
    });
    records.emplace_back(MODE_ERROR_BOX, "error box", ModeFlags{}, ModeHandler(ErrorBoxTick), NoStop);
    // The measurement's Cancel: the handler finishes in its next tick. The
    // guard hood, Esc and a remote stop do not reach it.
    records.emplace_back(MODE_ANGLE_SCALING, "angle scaling", ModeFlags{}, ModeTick(AngleScalingTick),
                         [](StopCause cause) {
                             if (cause == StopCause::StopButton && TheModes().angleScalingStep != 0)
                                 TheModes().angleScalingStep = 5;
                         });
    records.emplace_back(MODE_NEWS, "new version notice", ModeFlags{}, ModeTick(NewsTick), NoStop);
    records.emplace_back(MODE_BACKUP, "backup", ModeFlags{}, ModeTick(BackupTick), NoStop);
    records.emplace_back(MODE_FIRMWARE_PROMPT, "firmware prompt", ModeFlags{}, ModeTick(FirmwarePromptTick),
                         NoStop);

    records.push_back(NotBuilt(MODE_SPECIAL_FUNCTION, "special function", true));
    return records;
}
