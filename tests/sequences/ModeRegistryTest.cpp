// The mode records: every mode has a handler and a stop once the program's
// subsystems have registered theirs, and the four ways to stop (Escape, the
// message window's Stop, the guard hood reported by the link, remote command
// 4) reach every mode that runs the machine.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <QVector>
#include <climits>
#include <memory>
#include <optional>

#include "TestHome.h"
#include "core/ConnectionStatus.h"
#include "FakeViews.h"
#include "core/FahrMeldung.h"
#include "core/JobFile.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/RemoteControl.h"
#include "core/Startup.h"
#include "core/WorkOffsets.h"
#include "job/JobLoader.h"
#include "link/ByteRoute.h"
#include "link/CommandSequencer.h"
#include "link/ControllerFileTransfer.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"
#include "files/MacroFiles.h"
#include "sequences/Homing.h"
#include "sequences/Makro.h"
#include "sequences/SequenceModes.h"


namespace {

struct QuietRoute : ByteRoute {
    QByteArray incoming;
    bool Open(int, int) override { return true; }
    bool Close() override { return true; }
    bool Write(const char*, int) override { return true; }
    bool BytesAvailable() override { return !incoming.isEmpty(); }
    bool Read(uint8_t* byte) override
    {
        *byte = static_cast<uint8_t>(incoming.at(0));
        incoming.remove(0, 1);
        return true;
    }
};

constexpr StopCause kCauses[] = {StopCause::Escape, StopCause::StopButton, StopCause::LinkStop,
                                 StopCause::Remote};

const char* CauseName(StopCause c)
{
    switch (c) {
    case StopCause::Escape: return "Escape";
    case StopCause::StopButton: return "Stop button";
    case StopCause::LinkStop: return "guard hood";
    case StopCause::Remote: return "remote command 4";
    }
    return "?";
}

class ModeRecords : public HomeTest {
protected:
    QuietRoute* route = nullptr;
    std::unique_ptr<Serial> link;
    QVector<int> messages;

    void SetUp() override
    {
        ResetParamTable();
        TestViews().on = FakeViews::Entries();
        TestViews().on.PushBackMessage = [this](int m) { messages.append(m); };
        SetWorkingPaths(home.file("korvant"));
        auto r = std::make_unique<QuietRoute>();
        route = r.get();
        link = std::make_unique<Serial>(std::move(r));
        LinkSession().serialLink = link.get();
        ResetReplyParser();
        ResetProgramModes();
        TheConnectionStatus().linkOffline = false;
        ParamTable[P_REGCONTROL].value = 1;
        InstallSequenceModes();
        RegisterCommandSequencer();
        RegisterControllerFileTransfer();
        InstallJobLoader();
    }
    void TearDown() override
    {
        RemoveSequenceModes();
        UnregisterMode(MODE_COMMANDS);
        UnregisterMode(MODE_FILES_SAVE);
        UnregisterMode(MODE_FILES_LOAD);
        RegisterModeHandler(MODE_JOB_LOADED, nullptr);
        LinkSession().serialLink = nullptr;
        TheConnectionStatus().linkOffline = true;
        LinkMachineStatus().guardHoodOpen = 0;
        ResetProgramModes();
        TestViews().on = FakeViews::Entries();
    }

    // Fires one of the four stops the way the program meets it.
    void Fire(StopCause cause)
    {
        switch (cause) {
        case StopCause::Escape: {
            TFahrMeldung box;
            box.FormKeyDown(27);
            break;
        }
        case StopCause::StopButton: {
            TFahrMeldung box;
            box.StopButtonClick();
            break;
        }
        case StopCause::LinkStop:
            route->incoming += "\x08";
            PollMachineInput();
            route->incoming += "\x09";
            PollMachineInput();
            break;
        case StopCause::Remote:
            ResetRemoteControl();
            RegistryWrite(REG_COMMAND, 4);
            PollRegistryCommand();
            break;
        }
    }

    static int32_t CommandValue()
    {
        int32_t v = -1;
        RegistryRead(REG_COMMAND, &v);
        return v;
    }

    // The modes that run the machine, as their records say: the program's
    // own and any registered while it runs.
    static std::vector<int> OperationModes()
    {
        std::vector<int> modes;
        for (int mode : RegisteredModes())
            if (FindModeRecord(mode) && FindModeRecord(mode)->flags.operation)
                modes.push_back(mode);
        return modes;
    }
};

TEST_F(ModeRecords, EveryModeHasAHandlerAndAStop)
{
    for (int mode : AllProgramModes()) {
        const ModeRecord* r = FindModeRecord(mode);
        ASSERT_NE(r, nullptr) << "mode " << mode;
        EXPECT_EQ(r->mode, mode);
        EXPECT_TRUE(r->tick) << "mode " << mode << " (" << r->name << ") has no handler";
        EXPECT_TRUE(r->stop) << "mode " << mode << " (" << r->name << ") has no stop";
    }
    // The modes that run the machine are the ones whose records say so, and a
    // supervising program's command 4 can stop each of them.
    ASSERT_FALSE(OperationModes().empty());
    for (int mode : OperationModes()) {
        const ModeRecord* r = FindModeRecord(mode);
        EXPECT_TRUE(r->remote == RemoteRole::Stoppable || r->remote == RemoteRole::StoppableModal)
            << "mode " << mode << " (" << r->name << ")";
        EXPECT_TRUE(r->flags.pollsRemote) << "mode " << mode << " (" << r->name << ")";
    }
}

// A mode that runs the machine but that remote command 4 could not stop is
// refused, as a record without its handler or stop is; the record before stays.
TEST_F(ModeRecords, AnOperationThatRemoteCommandFourCannotStopIsRefused)
{
    int freeMode = -1;
    for (int mode = 0; mode <= MODE_LAST && freeMode < 0; ++mode)
        if (!FindModeRecord(mode))
            freeMode = mode;
    ASSERT_GE(freeMode, 0) << "every mode number is taken";
    struct Case {
        const char* name;
        RemoteRole remote;
        bool pollsRemote;
        bool registered;
    } cases[] = {
        {"no remote role", RemoteRole::Ignore, true, false},
        {"the idle role", RemoteRole::Idle, true, false},
        {"stoppable, but the command is never polled", RemoteRole::Stoppable, false, false},
        {"stoppable", RemoteRole::Stoppable, true, true},
        {"stoppable under a window of its own", RemoteRole::StoppableModal, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModeFlags flags;
        flags.operation = true;
        flags.pollsRemote = c.pollsRemote;
        ModeRecord record(freeMode, c.name, flags, ModeHandler([] {}), [](StopCause) {});
        record.remote = c.remote;
        EXPECT_EQ(RegisterMode(record), c.registered);
        EXPECT_EQ(FindModeRecord(freeMode) != nullptr, c.registered);
        const std::vector<int> operations = OperationModes();
        EXPECT_EQ(std::find(operations.begin(), operations.end(), freeMode) != operations.end(), c.registered);
        UnregisterMode(freeMode);
        ASSERT_EQ(FindModeRecord(freeMode), nullptr);
    }
    // The same for a mode of the program: its own record stays.
    ModeRecord deaf = *FindModeRecord(MODE_HOMING);
    deaf.remote = RemoteRole::Ignore;
    deaf.name = "deaf";
    EXPECT_FALSE(RegisterMode(deaf));
    EXPECT_STRNE(FindModeRecord(MODE_HOMING)->name, "deaf");
}

TEST_F(ModeRecords, ARecordWithoutAStopOrHandlerIsRefused)
{
    const ModeRecord* before = FindModeRecord(MODE_HOMING);
    ASSERT_NE(before, nullptr);
    const std::string name = before->name;
    EXPECT_FALSE(RegisterMode(ModeRecord(MODE_HOMING, "no stop", ModeFlags{}, ModeHandler([] {}), ModeStop())));
    EXPECT_FALSE(RegisterMode(ModeRecord(MODE_HOMING, "no handler", ModeFlags{}, ModeHandler(), [](StopCause) {})));
    EXPECT_FALSE(RegisterMode(ModeRecord(MODE_LAST + 1, "no mode", ModeFlags{}, ModeHandler([] {}),
                                         [](StopCause) {})));
    EXPECT_EQ(FindModeRecord(MODE_HOMING)->name, name);
}

// Every way to stop reaches the stop of every mode that runs the machine.
TEST_F(ModeRecords, EveryStopReachesEveryOperation)
{
    for (int mode : OperationModes()) {
        const ModeRecord original = *FindModeRecord(mode);
        std::vector<StopCause> seen;
        ModeRecord spy = original;
        spy.stop = [&seen](StopCause c) { seen.push_back(c); };
        ASSERT_TRUE(RegisterMode(spy));
        for (StopCause cause : kCauses) {
            ResetProgramModes();
            Zustand(ZUSTAND_PUSH, mode);
            seen.clear();
            Fire(cause);
            EXPECT_EQ(seen, std::vector<StopCause>{cause}) << "mode " << mode << ", " << CauseName(cause);
        }
        ASSERT_TRUE(RegisterMode(original));
    }
}

// A mode whose code is not built pops at its first tick, and every stop pops
// it too: nothing that pushed it is left waiting. Every mode is built now;
// core's stand-in is what a mode goes back to when its own record is removed.
TEST_F(ModeRecords, ModesNotBuiltPopAtTheirFirstTickAndOnEveryStop)
{
    const int notBuilt[] = {MODE_SPECIAL_FUNCTION};
    for (int mode : notBuilt) {
        UnregisterMode(mode);
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
        Zustand(ZUSTAND_PUSH, mode);
        DispatchZustand();
        EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED) << "mode " << mode;
        for (StopCause cause : kCauses) {
            if (!FindModeRecord(mode)->flags.operation && cause == StopCause::Remote)
                continue;  // answers no remote command
            ResetProgramModes();
            Zustand(ZUSTAND_PUSH, mode);
            Fire(cause);
            EXPECT_EQ(TheModes().currentMode, MODE_IDLE) << "mode " << mode << ", " << CauseName(cause);
        }
    }
}

// The built sequences: a remote stop goes to their key handling as the
// controller's stop message; the other stops call their own stop.
TEST_F(ModeRecords, RemoteStopOfTheSequencesIsTheControllersStopMessage)
{
    for (int mode : {MODE_HOMING, MODE_MOVE_TO_POSITION, MODE_JOB_RUN, MODE_MACRO, MODE_TOOL_CHANGE, MODE_COMMANDS}) {
        ResetProgramModes();
        Zustand(ZUSTAND_PUSH, mode);
        messages.clear();
        Fire(StopCause::Remote);
        EXPECT_EQ(messages, QVector<int>{553}) << "mode " << mode;
        EXPECT_EQ(CommandValue(), REMOTE_ANSWER_ACCEPTED) << "mode " << mode;
    }
}

// A macro serves the mode below it. The message window's Stop and Esc go to
// the homing's stop, which ends a homing below and cancels the macro; the
// guard hood reaches only a job run or a tool change below, never the mode
// below's record (a homing keeps its macro running).
TEST_F(ModeRecords, MacroStopsGoThroughTheHomingStop)
{
    std::vector<StopCause> seen;
    ModeRecord spy = *FindModeRecord(MODE_HOMING);
    ModeRecord original = spy;
    spy.stop = [&seen](StopCause c) { seen.push_back(c); };
    TheMachineState().macrosEnabled = true;
    for (StopCause cause : {StopCause::LinkStop, StopCause::Escape, StopCause::StopButton}) {
        ResetProgramModes();
        ResetMakro();
        ResetHoming();
        ASSERT_TRUE(RegisterMode(spy));
        TheMacroRequest().program = MAKRO_TOOL_1;  // a tool macro asks "@M" first, also when empty
        Zustand(ZUSTAND_PUSH, MODE_HOMING);
        TheHoming().state = REF_MACRO_BEFORE_DONE;
        Zustand(ZUSTAND_PUSH, MODE_MACRO);
        DispatchZustand();  // the start
        DispatchZustand();  // "@M" sent
        ASSERT_EQ(MakroStateNumber(), 9);
        ASSERT_TRUE(RegisterMode(original));
        Fire(cause);
        const bool ends = cause != StopCause::LinkStop;
        EXPECT_EQ(TheModes().currentMode, ends ? MODE_HOMING : MODE_MACRO) << CauseName(cause);
        EXPECT_EQ(TheHoming().state, ends ? REF_STOP : REF_MACRO_BEFORE_DONE) << CauseName(cause);
    }
    EXPECT_TRUE(seen.empty());
    TheMachineState().macrosEnabled = false;
    ResetMakro();
    ResetHoming();
}

// The other program: the shipped writer, in a process of its own.
void ExternalCommand(int n)
{
    QProcess p;
    p.start(QStringLiteral("bash"),
            {TestHome::sourceDir() + QStringLiteral("/scripts/korvant-set"), QStringLiteral("Stat"), QString::number(n)});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// What a supervising program's command gets while a mode that runs the
// machine is current, written into the settings file by another process and
// read by the dispatcher's poll: 4 reaches the mode's stop, a command that
// would move the machine is refused at once and is not carried out once the
// mode has ended, and the close waits under a mode with a modal window of its
// own (manual, special functions, joystick, digitizing), is refused during a
// job run and accepted otherwise. A job file is named, so that a work-offset
// selection would press the main window's button. Each mode keeps its own record's flags and
// remote role; only its stop is watched and its tick kept still.
TEST_F(ModeRecords, TheRemotePollReachesEveryModeThatRunsTheMachine)
{
    struct Case {
        int mode;
        int closeAnswer;  // INT32_MIN: the close waits (the value stays 99)
    };
    // What the close gets follows from the record: it waits under a mode with
    // a modal window of its own and is refused while a job runs.
    std::vector<Case> cases;
    for (int mode : OperationModes())
        cases.push_back({mode, FindModeRecord(mode)->remote == RemoteRole::StoppableModal ? INT32_MIN
                               : mode == MODE_JOB_RUN                                       ? REMOTE_ANSWER_REFUSED
                                                                                            : REMOTE_ANSWER_ACCEPTED});
    ASSERT_GE(cases.size(), 2u);

    ParamTable[P_USEMULTIPLE0].value = 1;
    SetJobFilePath(home.file("job.nc"));
    int parks = 0, zeroMoves = 0, offsetPresses = 0, closes = 0;
    TestViews().on.ParkPositionClick = [&] { ++parks; };
    TestViews().on.NullFahrenClick = [&] { ++zeroMoves; };
    TestViews().on.MultipleZeroClick = [&] {
        ++offsetPresses;
        TheWorkOffsets().selectedZeroPoint = (TheWorkOffsets().selectedZeroPoint + 1) % 6;
    };
    TestViews().on.CloseMainWindow = [&] { ++closes; };
    const auto ticks = [] {
        for (int i = 0; i < 3; ++i)
            DispatchZustand();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FindModeRecord(c.mode)->name);
        const ModeRecord original = *FindModeRecord(c.mode);
        std::vector<StopCause> seen;
        ModeRecord watched = original;
        watched.stop = [&seen](StopCause cause) { seen.push_back(cause); };
        watched.tick = [] { return true; };
        ASSERT_TRUE(RegisterMode(watched));
        ResetProgramModes();
        ResetRemoteControl();
        Zustand(ZUSTAND_PUSH, c.mode);
        messages.clear();
        parks = zeroMoves = offsetPresses = closes = 0;

        ExternalCommand(4);
        ticks();
        EXPECT_EQ(CommandValue(), REMOTE_ANSWER_ACCEPTED) << "the stop";
        EXPECT_EQ(seen, std::vector<StopCause>{StopCause::Remote});

        ExternalCommand(99);
        ticks();
        EXPECT_EQ(CommandValue(), c.closeAnswer == INT32_MIN ? 99 : c.closeAnswer) << "the close";
        EXPECT_EQ(closes, c.closeAnswer == REMOTE_ANSWER_ACCEPTED ? 1 : 0);

        // The park comes last: the mode ends with it refused in the file.
        for (int command : {3, 5, 56, 9}) {
            ExternalCommand(command);
            ticks();
            EXPECT_EQ(CommandValue(), REMOTE_ANSWER_REFUSED) << "command " << command;
        }
        EXPECT_EQ(seen.size(), 1u) << "a refused command reached the stop";
        ASSERT_TRUE(RegisterMode(original));
        Zustand(ZUSTAND_POP);
        ASSERT_EQ(TheModes().currentMode, MODE_IDLE);
        ticks();
        EXPECT_TRUE(messages.isEmpty()) << "message " << messages.value(0) << " after the mode ended";
        EXPECT_EQ(parks + zeroMoves + offsetPresses, 0) << "a move after the mode ended";
        EXPECT_EQ(CommandValue(), REMOTE_ANSWER_REFUSED) << "the refusal rests";
    }
    SetJobFilePath(QString());
    TestViews().on = FakeViews::Entries();
    TestViews().on.PushBackMessage = [this](int m) { messages.append(m); };
}

TEST_F(ModeRecords, OnlyTheJobRunLocksTheRunControls)
{
    std::vector<bool> locks;
    SetRunControlsLock([&locks](bool locked) { locks.push_back(locked); });
    for (int mode : AllProgramModes())
        LockRunControlsFor(mode, true);
    LockRunControlsFor(MODE_JOB_RUN, false);
    SetRunControlsLock(nullptr);
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));
}

// The modes a homing that ends unreferenced takes off the stack are the ones
// whose records say they wait on it: the modes that move the machine under a
// homing they pushed, built or stand-ins, and nothing else.
TEST_F(ModeRecords, TheModesThatWaitOnAHomingAreTheOnesThatPushOne)
{
    std::vector<int> waiting;
    for (int mode : AllProgramModes())
        if (ModeWaitsOnHoming(mode))
            waiting.push_back(mode);
    EXPECT_EQ(waiting, (std::vector<int>{MODE_MANUAL, MODE_MOVE_TO_POSITION, MODE_JOB_RUN, MODE_JOYSTICK_JOG,
                                         MODE_TOOL_CHANGE, MODE_DIGITIZE, MODE_TEACH_IN}));
    // Teach-in moves the machine only through the manual mode it pushes, which
    // takes the stops; the form has its own way out.
    for (int mode : waiting)
        EXPECT_TRUE(mode == MODE_TEACH_IN || FindModeRecord(mode)->flags.operation)
            << "mode " << mode << " waits but runs nothing";
    EXPECT_FALSE(ModeWaitsOnHoming(-1));
    EXPECT_FALSE(ModeWaitsOnHoming(MODE_LAST + 1));
}

} // namespace
