// The frame of program mode 8: selecting the function, the one dispatch over
// the state groups, the checks after every step (drives-not-ready edge,
// controller status by group), the step watchdog, the stop, the end of the
// mode and the windows' life from creation to release.
//
//   0 select -> first state of the function (17 when the link is down)
//   1..16 status window | 29..45 signal test | 60..73 motor test
//   300..312 file-driven signal test | 100..192 I/O board test
//   200..261 laser speed, grey-scale and cutting tests
//   17 end: queued messages dropped, windows freed, state 0, mode popped
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdint>

#include "ProgramRoot.h"
#include "SonderRun.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/PathHelpers.h"
#include "core/Startup.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "link/ReplyParser.h"
#include "core/Views.h"
#include "sequences/SequenceSupport.h"

SonderMode::SonderMode() : run_(std::make_unique<SonderRun>()) {}
SonderMode::~SonderMode() = default;

SonderMode& TheSonder()
{
    return ProgramRoot::Current().Part<SonderMode>();
}

void StartSonderFunction(int32_t function)
{
    TheSonder().function = function;
    Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
}

namespace {

// One function's range of states: its step, what a controller status does to
// it after a step (null: discarded) and what it does before a time-out ends it.
struct SonderGroup {
    int32_t first, last;
    void (*step)();
    void (*onStatus)(int32_t status);
    void (*beforeTimeout)();
};

constexpr SonderGroup kGroups[] = {
    {1, 16, SonderStatusStep, nullptr, nullptr},
    {kSignalFirst, kSignalLast, SonderSignalStep, SonderSignalStatus, SonderSignalBeforeTimeout},
    {kMotorFirst, kMotorLast, SonderMotorStep, SonderMotorStatus, SonderMotorBeforeTimeout},
    {kFileFirst, kFileLast, SonderFileSignalStep, nullptr, nullptr},
    {kIoFirst, kIoLast, SonderIoStep, SonderIoStatus, nullptr},
    // A controller status during a laser test is dropped without a message.
    {kLaserFirst, kLaserLast, SonderLaserStep, nullptr, nullptr},
};

const SonderGroup* GroupOf(int32_t state)
{
    for (const SonderGroup& g : kGroups)
        if (state >= g.first && state <= g.last)
            return &g;
    return nullptr;
}

struct Selection {
    int32_t request;
    int32_t firstState;
    const char* protocolLine;  // written when the function starts; null: none
};
constexpr Selection kSelections[] = {
    {1, 1, nullptr},
    {2, kSignalFirst, nullptr},
    {3, kMotorFirst, nullptr},
    {4, kIoFirst, nullptr},
    {20, kLaserSpeedPrepare, "Laser Geschwindigkeitstest"},
    {21, kLaserCutPrepare, nullptr},
};

void Select()
{
    SonderRun& r = Sonder();
    r.prevDrivesNotReady = TheMachineStatus().drivesNotReady;
    SonderStepTimeout(0);
    int32_t next = -1;
    const char* protocolLine = nullptr;
    for (const Selection& s : kSelections)
        if (s.request == TheSonder().function) {
            next = s.firstState;
            protocolLine = s.protocolLine;
        }
    if (protocolLine)
        ProtocolLog(QString::fromLatin1(protocolLine));
    // The signal test runs from its file when there is one and the controller
    // takes it.
    if (TheSonder().function == 2 && (TheMachineState().controllerFamily == 0 || TheMachineState().controllerFamily == 3) &&
        FileReadable(SonderSignalFilePath())) {
        TheSonder().function = 5;
        next = kFileFirst;
    }
    if (next < 0) {
        // A request nothing here runs must not leave the mode sitting in
        // state 0 until something else pops it.
        ProtocolLogF("Special function %d not available", TheSonder().function);
        next = SONDER_END;
    }
    r.state = TheConnectionStatus().linkOffline ? int32_t(SONDER_END) : next;
}

void DropWindows()
{
    Sonder().statusWindow.Drop();
    Sonder().signalWindow.Drop();
    Sonder().motorWindow.Drop();
    Sonder().ioWindow.Drop();
}

void End()
{
    while (MessageAvailable())
        PopMessage();
    DropWindows();
    Sonder().state = SONDER_SELECT;
    Zustand(ZUSTAND_POP);
}

void AfterStep()
{
    SonderRun& r = Sonder();
    if (!r.prevDrivesNotReady && TheMachineStatus().drivesNotReady)
        ReportDrivesNotReady();
    r.prevDrivesNotReady = TheMachineStatus().drivesNotReady;
    if (TheMachineStatus().controllerStatus != 0) {
        const int32_t status = TheMachineStatus().controllerStatus;
        const SonderGroup* g = GroupOf(r.state);
        if (g && g->onStatus)
            g->onStatus(status);
        AcknowledgeControllerStatus();
    }
    SonderSignalColletLed();
}

void StopMode(StopCause)
{
    // The guard hood (and any other stop) breaks a move that is running; the
    // function decides at its own points what the stop flag means. The motor
    // test moves again after its pause by itself, so it takes the stop while
    // the axis rests as well.
    if (TheConnectionStatus().machineBusy)
        SonderStop(1);
    else if (InGroup(Sonder().state, kMotorFirst, kMotorLast))
        SonderStop(0);
}

} // namespace

SonderRun& Sonder() { return TheSonder().run(); }

QString SonderSignalFilePath() { return ReplaceExtension(TheStartup().programPath, QStringLiteral("IO")); }

void SonderWindowSlot::ShowModalAndFree()
{
    showPending = false;
    if (view) {
        inModal = true;
        view->ShowModal();
        inModal = false;
    }
    view.reset();
    exists = false;
}

void SonderWindowSlot::Drop()
{
    showPending = false;
    if (inModal) {
        view->EndModal();
        return;
    }
    view.reset();
    exists = false;
}

void SonderSend(const char* line)
{
    Controller().Ask(line);
    SonderStepTimeout(0);
}

void SonderSendF(const char* format, ...)
{
    char line[kSonderLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    SonderSend(line);
}

namespace {
void TakeReply()
{
    const char* line = GetReplyLine();
    std::size_t n = 0;
    while (n < REPLY_LINE_SIZE && line[n] && line[n] != '\r')
        ++n;
    Sonder().reply.assign(line, n);
}
} // namespace

bool SonderAwait()
{
    if (!Controller().Answered()) {
        SonderStepTimeout(Param(P_TOP));
        return false;
    }
    TakeReply();
    return true;
}

bool SonderAwaitPrefix(const char* prefix)
{
    if (!SonderAwait())
        return false;
    if (Sonder().reply.compare(0, std::strlen(prefix), prefix) == 0)
        return true;
    // Someone else's answer (a poll given up by a click): not this line's.
    Controller().Forget();
    return false;
}

bool SonderAwaitUnlimited()
{
    if (!Controller().Answered())
        return false;
    TakeReply();
    return true;
}

int32_t SonderLeadingNumber(const char* text)
{
    while (*text == ' ')
        ++text;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        if (v > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

const char* SonderFrom(const std::string& line, std::size_t from)
{
    return from <= line.size() ? line.c_str() + from : "";
}

void SonderZustand()
{
    SonderRun& r = Sonder();
    if (r.state == SONDER_SELECT)
        Select();
    else if (r.state == SONDER_END)
        End();
    else if (const SonderGroup* g = GroupOf(r.state))
        g->step();
    AfterStep();
}

int32_t GetSonderState() { return Sonder().state; }

void SonderStop(int32_t breakMove)
{
    if (breakMove)
        Controller().Tell("@B\r");
    Sonder().stopFlag = 1;
}

void SonderStepTimeout(int32_t limit)
{
    SonderRun& r = Sonder();
    if (r.state == r.watchState && limit >= 1) {
        // Unsigned elapsed time: the clock's wrap is no time-out.
        if (!SequenceElapsed(r.watchTime, static_cast<uint32_t>(limit)))
            return;
        if (const SonderGroup* g = GroupOf(r.state); g && g->beforeTimeout)
            g->beforeTimeout();
        r.state = SONDER_END;
        ShowErrorMessage(100);
        DropWindows();
        return;
    }
    r.watchState = r.state;
    r.watchTime = SequenceNow();
}

void SonderCloseFinishedForms()
{
    SonderRun& r = Sonder();
    if (r.signalWindow.showPending && TheMachineStatus().controllerStatus == 0) {
        r.signalWindow.ShowModalAndFree();
        SonderSignalWindowClosed();
    }
    if (r.motorWindow.showPending && TheMachineStatus().controllerStatus == 0) {
        r.motorWindow.ShowModalAndFree();
        SonderMotorWindowClosed();
    }
}

int32_t GetTestAnalogOutput() { return TheMachineStatus().extendedIoAvailable ? Sonder().analog : -1; }

void SetSonderViews(SonderViews views) { Sonder().views = std::move(views); }

void ResetSonder()
{
    SonderRun& run = Sonder();
    SonderViews views = std::move(run.views);
    run.statusWindow.view.reset();
    run.signalWindow.view.reset();
    run.motorWindow.view.reset();
    run.ioWindow.view.reset();
    // The laser windows belong to the main window: they outlive a reset.
    LaserTestModel laserModel = run.laserModel;
    SonderWindow* laserView = run.laserView;
    run = SonderRun();
    run.views = std::move(views);
    run.laserModel = laserModel;
    run.laserView = laserView;
}

void InstallSonder()
{
    ModeFlags flags;
    flags.operation = true;
    // A supervising program's stop must reach a test that moves the machine,
    // and a move it asks for meanwhile is refused rather than carried out
    // when the windows close.
    flags.pollsRemote = true;
    ModeRecord record(MODE_SPECIAL_FUNCTION, "special function", flags, ModeHandler(SonderZustand), StopMode);
    // Its windows are modal: the close waits until the mode has ended.
    record.remote = RemoteRole::StoppableModal;
    RegisterMode(record);
}
