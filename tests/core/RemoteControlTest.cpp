#include <gtest/gtest.h>

#include <QProcess>
#include <climits>

#include "core/JobFile.h"
#include "CoreFixture.h"
#include "ModeRegistry.h"
#include "RemoteControl.h"
#include "WorkOffsets.h"

namespace {

// The other program: the documented shell script, in its own process.
void ExternalSet(const char* name, const QString& value)
{
    QProcess p;
    p.start(QStringLiteral("bash"),
            {TestHome::sourceDir() + QStringLiteral("/scripts/korvant-set"), QString::fromLatin1(name), value});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

class RemoteControl : public CoreTest {
protected:
    QVector<int> pushed;
    int parkClicks = 0, zeroMoves = 0, closes = 0;
    bool jobPanelShown = false;

    void SetUp() override
    {
        CoreTest::SetUp();
        SetJobFilePath(QString());
        TheWorkOffsets().selectedZeroPoint = 0;
        TestViews().on.PushBackMessage = [this](int m) { pushed.append(m); };
        TestViews().on.ParkPositionClick = [this] { ++parkClicks; };
        TestViews().on.NullFahrenClick = [this] { ++zeroMoves; };
        TestViews().on.CloseMainWindow = [this] { ++closes; };
        TestViews().on.JobPanelShown = [this] { return jobPanelShown; };
        // The commands act on a live link unless a case takes it down.
        TheConnectionStatus().linkOffline = false;
        // The sequences register these; a remote stop reaches them as the
        // controller's stop message.
        for (int mode : {MODE_HOMING, MODE_JOB_RUN}) {
            ModeFlags flags;
            flags.pollsRemote = true;
            ModeRecord record(mode, "sequence", flags, ModeHandler([] {}), [](StopCause cause) {
                if (cause == StopCause::Remote)
                    SendStopMessage();
            });
            record.remote = RemoteRole::Stoppable;
            RegisterMode(std::move(record));
        }
    }
    void TearDown() override
    {
        for (int mode : {MODE_HOMING, MODE_JOB_RUN})
            UnregisterMode(mode);
        TestViews().on.JobPanelShown = nullptr;
        SetJobFilePath(QString());
        CoreTest::TearDown();
    }

    int Remote(const char* name) { return StoredInt(name); }
    int RegistryLines()
    {
        int n = 0;
        for (const QString& line : ProtocolTexts())
            n += line.startsWith(QLatin1String("(Registry Command="));
        return n;
    }
};

} // namespace

TEST_F(RemoteControl, ParkCommandFromAnotherProcessIsAnsweredAndSettles)
{
    ParamTable[P_REGCONTROL].value = 1;
    ExternalSet("Stat", QStringLiteral("9"));
    DispatchZustand();
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(Registry Command=9)")));
    EXPECT_EQ(Remote("Stat"), 2);
    EXPECT_EQ(Remote("Command"), 2);
    EXPECT_EQ(parkClicks, 1);

    // The move runs in mode 6: the answer stays 2 there.
    Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION);
    DispatchZustand();
    DispatchZustand();
    EXPECT_EQ(Remote("Stat"), 2);
    EXPECT_EQ(parkClicks, 1);

    // Back in idle the 2 is answered once more with 0, then nothing happens.
    Zustand(ZUSTAND_POP);
    DispatchZustand();
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(Registry Command=2)")));
    EXPECT_EQ(Remote("Stat"), 0);
    const int lines = RegistryLines();
    for (int i = 0; i < 5; ++i)
        DispatchZustand();
    EXPECT_EQ(RegistryLines(), lines);
    EXPECT_EQ(parkClicks, 1);
}

// The program writes its status values into the same file while the accepted
// start waits for the run to begin (on a busy machine for several ticks): the
// supervisor still reads "accepted", and the run's end still turns it into 1.
TEST_F(RemoteControl, AnAcceptedStartRestsWhileTheProgramWritesItsStatusValues)
{
    ParamTable[P_REGCONTROL].value = 1;
    SetJobFilePath(QStringLiteral("job.nc"));
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    ExternalSet("Stat", QStringLiteral("3"));
    DispatchZustand();
    ASSERT_EQ(pushed, QVector<int>{552});
    for (int tick = 0; tick < 3; ++tick) {
        RegistryWrite(REG_STATE, MODE_JOB_LOADED + tick);
        DispatchZustand();
        EXPECT_EQ(Remote("Stat"), REMOTE_ANSWER_ACCEPTED) << "tick " << tick;
    }
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    DispatchZustand();
    EXPECT_EQ(Remote("Stat"), REMOTE_ANSWER_ACCEPTED);
    Zustand(ZUSTAND_POP);
    DispatchZustand();
    EXPECT_EQ(Remote("Stat"), REMOTE_ANSWER_JOB_LOADED);
    EXPECT_EQ(pushed, QVector<int>{552}) << "started once";
}

TEST_F(RemoteControl, OffWithoutRegcontrolOrIntegrationVariant)
{
    for (int oem : {0, 5}) {
        ParamTable[P_OEM].value = oem;
        ExternalSet("Stat", QStringLiteral("9"));
        for (int i = 0; i < 3; ++i)
            DispatchZustand();
        EXPECT_EQ(Remote("Stat"), 9);
        EXPECT_EQ(parkClicks, 0);
        EXPECT_EQ(RegistryLines(), 0);
    }
    // The integration variants switch it on without REGCONTROL.
    ParamTable[P_OEM].value = 7;
    DispatchZustand();
    EXPECT_EQ(parkClicks, 1);
    EXPECT_EQ(Remote("Stat"), 2);
}

TEST_F(RemoteControl, CommandsByModeAsTable)
{
    ParamTable[P_REGCONTROL].value = 1;
    struct Case {
        int mode, command, answer, message;
    } cases[] = {
        {MODE_IDLE, 5, 2, 550},          {MODE_IDLE, 3, 0, 0},
        {MODE_IDLE, 77, 0, 0},           {MODE_JOB_LOADED, 3, 2, 552},
        {MODE_JOB_LOADED, 77, 1, 0},     {MODE_JOB_RUN, 4, 2, 553},
        {MODE_JOB_RUN, 5, REMOTE_ANSWER_REFUSED, 0},
        {MODE_HOMING, 4, 2, 553},        {MODE_IDLE, 7, 0, 0},
        {MODE_JOB_LOADED, 7, 1, 0},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        if (c.mode != MODE_IDLE)
            Zustand(ZUSTAND_PUSH, c.mode);
        pushed.clear();
        RegistryWrite(REG_COMMAND, c.command);
        DispatchZustand();
        EXPECT_EQ(ReadInt(REG_COMMAND), c.answer) << c.mode << "/" << c.command;
        EXPECT_EQ(pushed, c.message ? QVector<int>{c.message} : QVector<int>{}) << c.mode << "/" << c.command;
    }
}

TEST_F(RemoteControl, SelpingReadsCommandNotStat)
{
    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_SELPING].value = 1;
    RegistryWrite(REG_COMMAND, 0);
    ExternalSet("Stat", QStringLiteral("9"));
    DispatchZustand();
    EXPECT_EQ(parkClicks, 0);
    ExternalSet("Command", QStringLiteral("9"));
    DispatchZustand();
    EXPECT_EQ(parkClicks, 1);
}

TEST_F(RemoteControl, WorkOffsetSelection)
{
    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_USEMULTIPLE0].value = 1;
    ParamTable[P_N3X].value = 3000;
    RegistryWrite(REG_COMMAND, 56);
    DispatchZustand();
    EXPECT_EQ(TheWorkOffsets().selectedZeroPoint, 2);
    EXPECT_EQ(Param(P_NULLC), 2);
    EXPECT_TRUE(ParamsChanged());
    EXPECT_EQ(Param(P_UX), 3000);
    EXPECT_EQ(CurrentZero().x, 3000);
    EXPECT_EQ(zeroMoves, 1);
    EXPECT_EQ(ReadInt(REG_COMMAND), 0);

    // Without USEMULTIPLE0 the command is answered and does nothing else.
    // (With a job loaded the window's button selects it: the main-window tests.)
    ParamTable[P_USEMULTIPLE0].value = 0;
    RegistryWrite(REG_COMMAND, 157);
    DispatchZustand();
    EXPECT_EQ(TheWorkOffsets().selectedZeroPoint, 2);
    EXPECT_EQ(ReadInt(REG_COMMAND), 0);
    RegistryWrite(REG_COMMAND, 54);
    DispatchZustand();
    EXPECT_EQ(TheWorkOffsets().selectedZeroPoint, 2);
    EXPECT_EQ(zeroMoves, 1);
    ChangeSettings().Changed(false);
}

TEST_F(RemoteControl, CloseCommandEndsTheProgram)
{
    ParamTable[P_REGCONTROL].value = 1;
    RegistryWrite(REG_COMMAND, 99);
    DispatchZustand();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(ReadInt(REG_COMMAND), 2);
}


// Close while a job runs: refused (-2) and nothing closes; the refusal
// rests while the run goes on and after it.
TEST_F(RemoteControl, CloseDuringAJobRunIsRefused)
{
    ParamTable[P_REGCONTROL].value = 1;
    SetJobFilePath(QStringLiteral("job.nc"));
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    jobPanelShown = true;
    RegistryWrite(REG_COMMAND, 99);
    for (int tick = 0; tick < 3; ++tick)
        DispatchZustand();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(ReadInt(REG_COMMAND), REMOTE_ANSWER_REFUSED);
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(Registry Command=99 refused: a job runs)")));
    Zustand(ZUSTAND_POP);
    jobPanelShown = false;
    for (int tick = 0; tick < 3; ++tick)
        DispatchZustand();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(ReadInt(REG_COMMAND), REMOTE_ANSWER_REFUSED);
}

// Written as a run ends, while the job panel is still up: accepted, and the
// program closes as soon as the panel has gone.
TEST_F(RemoteControl, CloseAsARunEndsWaitsForTheJobPanel)
{
    ParamTable[P_REGCONTROL].value = 1;
    SetJobFilePath(QStringLiteral("job.nc"));
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    jobPanelShown = true;
    RegistryWrite(REG_COMMAND, 99);
    DispatchZustand();
    EXPECT_EQ(ReadInt(REG_COMMAND), REMOTE_ANSWER_ACCEPTED);
    DispatchZustand();
    EXPECT_EQ(closes, 0);
    jobPanelShown = false;
    DispatchZustand();
    EXPECT_EQ(closes, 1);
}

// With the link down, the commands that move the machine are refused; the
// others still work, and a stop is never refused.
TEST_F(RemoteControl, MovesAreRefusedWhileTheLinkIsDown)
{
    ParamTable[P_REGCONTROL].value = 1;
    TheConnectionStatus().linkOffline = true;
    SetJobFilePath(QStringLiteral("job.nc"));
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    for (int command : {3, 5, 9}) {
        RegistryWrite(REG_COMMAND, command);
        DispatchZustand();
        EXPECT_EQ(ReadInt(REG_COMMAND), REMOTE_ANSWER_REFUSED) << command;
        DispatchZustand();
        EXPECT_EQ(ReadInt(REG_COMMAND), REMOTE_ANSWER_REFUSED) << "the refusal rests";
    }
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_EQ(parkClicks, 0);
    RegistryWrite(REG_COMMAND, 50);
    DispatchZustand();
    EXPECT_EQ(ReadInt(REG_COMMAND), 0) << "a reload moves nothing";
}

// A command that would move the machine, written while another mode runs it,
// is refused at once and never carried out when that mode has ended: no
// second run of the job, no park after the run, no homing, no zero-point move.
// The commands that move nothing wait for the mode's end as before.
TEST_F(RemoteControl, MovesReadWhileTheMachineIsBusyAreRefusedAndNeverCarriedOutLater)
{
    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_USEMULTIPLE0].value = 1;
    SetJobFilePath(QStringLiteral("job.nc"));
    for (int mode : {MODE_JOB_RUN, MODE_HOMING}) {
        for (int command : {3, 5, 9, 54, 59}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", command " << command);
            ResetProgramModes();
            Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
            Zustand(ZUSTAND_PUSH, mode);
            DispatchZustand();
            pushed.clear();
            parkClicks = zeroMoves = 0;
            ExternalSet("Stat", QString::number(command));
            DispatchZustand();
            EXPECT_EQ(Remote("Stat"), REMOTE_ANSWER_REFUSED);
            EXPECT_EQ(Remote("Command"), REMOTE_ANSWER_REFUSED);
            EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(Registry Command=%1 refused: busy in sequence)")
                                                     .arg(command)))
                << ProtocolTexts().join('\n').toStdString();
            // The mode ends; the program is back with the job loaded.
            Zustand(ZUSTAND_POP);
            for (int tick = 0; tick < 5; ++tick)
                DispatchZustand();
            EXPECT_TRUE(pushed.isEmpty()) << pushed.value(0);
            EXPECT_EQ(parkClicks, 0);
            EXPECT_EQ(zeroMoves, 0);
            EXPECT_EQ(TheWorkOffsets().selectedZeroPoint, 0);
            EXPECT_EQ(Remote("Stat"), REMOTE_ANSWER_REFUSED) << "the refusal rests until the next command";
        }
    }
    ChangeSettings().Changed(false);
}

// The refusal is no command: 7 is a command like any other now, answered and
// logged, and the refusal's own value is never read back as one.
TEST_F(RemoteControl, SevenIsAnsweredAndTheRefusalIsNoCommandNumber)
{
    ParamTable[P_REGCONTROL].value = 1;
    ExternalSet("Stat", QStringLiteral("7"));
    DispatchZustand();
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(Registry Command=7)")));
    EXPECT_EQ(Remote("Stat"), 0);
    EXPECT_LT(int(REMOTE_ANSWER_REFUSED), 0);
    ExternalSet("Stat", QString::number(REMOTE_ANSWER_REFUSED));
    const int lines = RegistryLines();
    for (int tick = 0; tick < 3; ++tick)
        DispatchZustand();
    EXPECT_EQ(RegistryLines(), lines);
    EXPECT_EQ(Remote("Stat"), REMOTE_ANSWER_REFUSED);
}

// Another program that rewrites the settings file without the command value
// (as the documented writer does, under the lock, a new file renamed over the
// old one): the missing value is an unknown command, answered 0 while idle and
// 1 with a job loaded, and left alone in the other modes.
TEST_F(RemoteControl, AMissingCommandValueIsAnUnknownCommand)
{
    ParamTable[P_REGCONTROL].value = 1;
    const auto rewriteWithoutCommand = [] {
        const QString ini = SettingsFilePath();
        QProcess p;
        p.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("( flock 9 && t=$(mktemp \"$0.XXXXXX\") && chmod 600 \"$t\" && "
                                "printf '[Korvant]\\nErrorNo=0\\n' > \"$t\" && mv -f \"$t\" \"$0\" ) 9>>\"$0.lock\""),
                 ini});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    struct Case {
        int mode;
        int answer;  // INT32_MIN: nothing is answered
    };
    for (const Case& c : {Case{MODE_IDLE, REMOTE_ANSWER_IDLE}, Case{MODE_JOB_LOADED, REMOTE_ANSWER_JOB_LOADED},
                          Case{MODE_HOMING, INT32_MIN}}) {
        SCOPED_TRACE(c.mode);
        ResetProgramModes();
        if (c.mode != MODE_IDLE)
            Zustand(ZUSTAND_PUSH, c.mode);
        FlushSettings();
        rewriteWithoutCommand();
        const int lines = RegistryLines();
        DispatchZustand();
        if (c.answer == INT32_MIN) {
            EXPECT_EQ(RegistryLines(), lines);
            EXPECT_EQ(Remote("Stat"), -12345) << "nothing written";
        } else {
            EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(Registry Command=-1)")));
            EXPECT_EQ(Remote("Stat"), c.answer);
        }
        EXPECT_TRUE(pushed.isEmpty());
        EXPECT_EQ(parkClicks, 0);
    }
}
