// Two programs in one process, each built at a root of its own and linked to a
// built-in engine of its own: a job run in one ends on its own machine, and the
// other program's link, modes, run, protocol log and machine status are its own
// before, during and after. They take turns on this thread: the loaded job's
// model is the thread's, so each program runs its job before the other loads.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "Engine.h"
#include "EngineParams.h"
#include "JobRunFixture.h"
#include "TestHome.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProgramRoot.h"
#include "core/ProtocolLog.h"
#include "core/Settings.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobReader.h"
#include "job/RunCursor.h"
#include "link/ByteRoute.h"
#include "link/Conversation.h"
#include "link/LinkState.h"
#include "link/MachineStatus.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"
#include "sequences/jobrun/JobRun.h"

namespace {

// One program: its root, its engine in a folder of its own, and its link.
class Program {
public:
    explicit Program(const char* name) : m_name(name), m_outer(&ProgramRoot::Current()) {}
    ~Program()
    {
        Enter();
        if (m_link)
            m_link->Close();
        LinkSession().serialLink = nullptr;
        ProtocolStart(QString(), QString());
        m_link.reset();
        ProgramRoot::Install(m_outer);
    }

    // This program's parts answer the accessors from here on.
    void Enter() { ProgramRoot::Install(&m_root); }

    void Start()
    {
        Enter();
        ASSERT_TRUE(m_dir.isValid());
        m_engine.SetEngineWorkDir(m_dir.path().toStdString());
        m_engine.RestoreEngineParamDefaults();
        m_engine.EngineParamTable[EP_DEBUG].value = 1;  // the engine writes what it executes
        ASSERT_EQ(m_engine.SaveControllerParameters(), 1);
        m_engine.EngineSetHostClosing(false);
        ASSERT_TRUE(m_engine.SetEngineClockDriven(true));
        m_link = std::make_unique<Serial>(std::make_unique<EngineRoute>(m_engine));
        LinkSession().serialLink = m_link.get();
        ASSERT_TRUE(m_link->Open(0, 0));
        ProtocolStart(m_dir.filePath("KORVANT.PRO"), "1.0");
        TheProtocolLog().msClock = 1000;
        LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 1000;
        TheConnectionStatus().linkOffline = false;
        InstallJobRun();
        PrepareQuickMachineSpeeds();
        LinkMachineStatus().controllerFirmwareVersion = Firmware();
        // The machine counts as homed: path mode needs it.
        Ask("@D01\r");
    }

    void LoadAndRun(const QByteArray& job)
    {
        Enter();
        const QString path = m_dir.filePath("job.txt");
        WriteWholeFile(path, job);
        ParamTable[P_MA].value = 3;
        ParamTable[P_SP].value = DATA_FORMAT_DATAFILE;
        ASSERT_TRUE(OpenJobFile(path.toLocal8Bit().constData()));
        PrepareImport();
        ImportContext& ctx = CurrentImport();
        ctx.importer.init(ctx);
        for (int guard = 0; guard < 1000000 && !ctx.abort && ctx.importer.parse(ctx); ++guard) {}
        CloseJobFile();
        ASSERT_TRUE(ctx.importEndOfInput);
        RewindJobCursor();
        Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
        ASSERT_TRUE(PlayUntil([] { return TheModes().currentMode != MODE_JOB_RUN && JobRunStateNumber() == 0; }, 60000))
            << m_name << ": the run did not end, state " << JobRunStateNumber();
    }

    // Where this program's machine stands, as its controller answers (micrometres).
    int32_t Position(const char* query, int32_t MachineState::*axis)
    {
        Enter();
        Controller().ForgetPosition();
        m_link->SendString(query);
        EXPECT_TRUE(PlayUntil([] { return Controller().PositionAnswered() != 0; }, 3000));
        return TheMachineState().*axis;
    }

    QByteArray Log()
    {
        Enter();
        ProtocolFlush();
        QFile f(m_dir.filePath("KORVANT.PRO"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    Engine& TheEngine() { return m_engine; }
    ProgramRoot& Root() { return m_root; }

private:
    // One millisecond for this program and its engine alike.
    void Tick()
    {
        TheProtocolLog().msClock += 1;
        m_engine.AdvanceEngineClock(1);
        PollMachineInput();
        DispatchZustand();
        if (TheProtocolLog().msClock - m_lastDisplay >= 100) {
            m_lastDisplay = TheProtocolLog().msClock;
            CloseJobMessage();
        }
    }
    bool PlayUntil(const std::function<bool()>& done, int limitMs)
    {
        for (int ms = 0; ms < limitMs && !done(); ++ms)
            Tick();
        return done();
    }
    void Ask(const char* line)
    {
        Controller().Forget();
        m_link->SendString(line);
        EXPECT_TRUE(PlayUntil([] { return Controller().Answered() != 0; }, 3000)) << m_name << ": " << line;
    }
    // major * 10000 + minor * 100 + build from the "@V1" answer.
    int32_t Firmware()
    {
        Ask("@V1\r");
        int major = 0, minor = 0, build = 0;
        std::sscanf(GetReplyLine(), "@V%d.%d/%d", &major, &minor, &build);
        return major * 10000 + minor * 100 + build;
    }

    const char* m_name;
    ProgramRoot* m_outer;  // current again when this program goes
    ProgramRoot m_root;
    Engine m_engine;
    QTemporaryDir m_dir;
    std::unique_ptr<Serial> m_link;
    uint32_t m_lastDisplay = 0;
};

class TwoRoots : public HomeTest {
protected:
    void SetUp() override
    {
        SetOperatorSeam(&boxes);
        // The command sequencer's position queries are not part of these runs.
        RegisterModeHandler(MODE_COMMANDS, [] {
            TheCommandRequests().current = CMD_NONE;
            Zustand(ZUSTAND_POP);
        });
    }
    void TearDown() override
    {
        RegisterModeHandler(MODE_COMMANDS, nullptr);
        SetOperatorSeam(nullptr);
    }
    int ErrorBoxes() const
    {
        int n = 0;
        for (const OperatorRequest& box : boxes.asked)
            n += box.kind == OperatorBoxKind::Error;
        return n;
    }

    ScriptedOperatorSeam boxes;
};

TEST_F(TwoRoots, EachProgramRunsItsJobOnItsOwnEngineAndKeepsItsOwnState)
{
    Program first("first"), second("second");
    first.Start();
    second.Start();
    EXPECT_NE(&first.Root(), &second.Root());

    first.LoadAndRun("* KORVANT DATA\nT 1\nM 10000 10000\nL 20000 10000\nL 20000 20000\nT 0\n");
    first.Enter();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    const int32_t firstX = first.Position("@PX\r", &MachineState::machinePosX);
    EXPECT_EQ(firstX, 20000);
    EXPECT_EQ(first.Position("@PY\r", &MachineState::machinePosY), 20000);

    // The second program has run nothing yet: its run, its machine and its log
    // are as the first program's were before its job.
    second.Enter();
    EXPECT_FALSE(TheJobRun().jobCompleted);
    EXPECT_EQ(TheMachineState().machinePosX, 0);
    EXPECT_FALSE(second.Log().contains("(End job)"));
    EXPECT_EQ(second.TheEngine().GetEngineAxisPosition(0), 0) << "the first job moved the second engine";

    second.LoadAndRun("* KORVANT DATA\nT 1\nM 5000 7000\nL 30000 7000\nL 30000 35000\nT 0\n");
    second.Enter();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    EXPECT_EQ(second.Position("@PX\r", &MachineState::machinePosX), 30000);
    EXPECT_EQ(second.Position("@PY\r", &MachineState::machinePosY), 35000);
    EXPECT_TRUE(second.Log().contains("(End job)"));

    // The first program is where its own job left it, on its own engine.
    first.Enter();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    EXPECT_EQ(TheMachineState().machinePosX, firstX);
    EXPECT_EQ(first.Position("@PY\r", &MachineState::machinePosY), 20000);
    EXPECT_EQ(first.Log().count("(End job)"), 1) << "the second run reached the first program's log";
    EXPECT_EQ(ErrorBoxes(), 0);
}

}  // namespace
