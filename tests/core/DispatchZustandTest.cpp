/*
 * Ticks DispatchZustand by hand and checks what one tick does: it runs handlers for the mode on
 * top of the stack, reports mode changes in REG_STATE and passes REG_ERROR_QUIT on to an open box.
 * Several tests tick once before they push a mode, so that the first report is out of the way.
 * Where a box opens, boxes.pump or boxes.answers ends it, and the number of ticks decides whether
 * the mode is still there or already popped. BackupTest adds a backup folder and a fake writer to
 * the same fixture.
 */
#include <QDir>
#include <QRegularExpression>

#include "CoreFixture.h"
#include "CoreModes.h"
#include "Frage.h"
#include "Home.h"
#include "MachineState.h"
#include "link/MachineStatus.h"

namespace {

class DispatchTest : public CoreTest {
protected:
    void TearDown() override
    {
        // The handlers capture locals of the test by reference and the registry outlives the test,
        // so the whole range is cleared, MODE_LAST included.
        for (int mode = 0; mode <= MODE_LAST; ++mode)
            RegisterModeHandler(mode, nullptr);
        CoreTest::TearDown();
    }
};

TEST_F(DispatchTest, FirstTickWritesState0)
{
    RegistryWrite(REG_STATE, 77);
    DispatchZustand();
    EXPECT_EQ(ReadInt(REG_STATE), 0);
    EXPECT_EQ(TheModes().lastReportedMode, 0);
}

TEST_F(DispatchTest, StoppedDispatcherRunsNoHandlerButReportsModeChanges)
{
    int runs = 0;
    RegisterModeHandler(MODE_JOB_RUN, [&] { ++runs; });
    DispatchZustand();
    TheModes().dispatchStopped = 1;
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    DispatchZustand();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(ReadInt(REG_STATE), MODE_JOB_RUN);
}

TEST_F(DispatchTest, ModesRunTheirHandlersInTheTableOrder)
{
    QStringList calls;
    RegisterModeHandler(MODE_IDLE, [&] { calls << "idle polls"; });
    RegisterModeHandler(MODE_JOB_LOADED, [&] { calls << "load job"; });
    RegisterModeHandler(MODE_JOB_RUN, [&] { calls << "job run"; });
    DispatchZustand();
    // One tick in MODE_JOB_LOADED runs two handlers, its own and then the idle one, while
    // MODE_JOB_RUN runs only its own. The four ticks therefore add 1, 2, 1 and 0 calls.
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    DispatchZustand();
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    DispatchZustand();
    Zustand(ZUSTAND_PUSH, MODE_HOMING);  // not built: runs nothing
    DispatchZustand();
    EXPECT_EQ(calls, (QStringList{"idle polls", "load job", "idle polls", "job run"}));
    EXPECT_EQ(ReadInt(REG_STATE), MODE_HOMING);
}

TEST_F(DispatchTest, PendingJobReloadHoldsState19)
{
    DispatchZustand();
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    // While the reload is pending, 19 is reported instead of the mode number, and it is written
    // once. After the end, the next tick writes MODE_JOB_RUN although the mode itself never
    // changed.
    RequestJobReload();
    DispatchZustand();
    EXPECT_EQ(ReadInt(REG_STATE), 19);
    RegistryWrite(REG_STATE, 55);  // someone else wrote: nothing is rewritten while pending
    DispatchZustand();
    EXPECT_EQ(ReadInt(REG_STATE), 55);
    EndJobReload();
    DispatchZustand();
    EXPECT_EQ(ReadInt(REG_STATE), MODE_JOB_RUN);
}

TEST_F(DispatchTest, IntegrationVariantSavesParametersOnceAfterAJobRunOrToolChange)
{
    struct Case {
        int oem;
        int from, to;
        int saves;
    };
    // Variants 6 and 7 save, 0 does not. The target counts too: leaving MODE_JOB_RUN for MODE_IDLE
    // saves nothing even with 6.
    const Case cases[] = {
        {6, MODE_JOB_RUN, MODE_JOB_LOADED, 1},
        {7, MODE_TOOL_CHANGE, MODE_IDLE, 1},
        {0, MODE_JOB_RUN, MODE_JOB_LOADED, 0},
        {6, MODE_JOB_RUN, MODE_IDLE, 0},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        ParamTable[P_OEM].value = c.oem;
        int saves = 0;
        TestViews().on.ParamSichernClick = [&] { ++saves; };
        Zustand(ZUSTAND_REPLACE, c.from);
        // Lets the dispatcher note the starting mode. The next tick sees the change and may save;
        // the one after finds no change and must not save again.
        DispatchZustand();
        Zustand(ZUSTAND_REPLACE, c.to);
        DispatchZustand();
        DispatchZustand();
        EXPECT_EQ(saves, c.saves) << "OEM " << c.oem << " from " << c.from << " to " << c.to;
    }
}

TEST_F(DispatchTest, ErrorQuitClosesTheErrorBoxWithinOneTick)
{
    DispatchZustand();
    int ticks = 0;
    // Runs inside ShowErrorMessage while the box is up. The tick hands the 1 to the box, which
    // closes after this pump, hence a single tick. The error number is 11 while the box is open
    // and 0 afterwards.
    boxes.pump = [&] {
        ++ticks;
        EXPECT_EQ(ReadInt(REG_ERROR_NO), 11);
        RegistryWrite(REG_ERROR_QUIT, 1);
        DispatchZustand();
        EXPECT_EQ(ReadInt(REG_STATE), MODE_ERROR_BOX);
    };
    ShowErrorMessage(11, 0, 0);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(ReadInt(REG_ERROR_NO), 0);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
}

TEST_F(DispatchTest, ErrorQuitPressesTheButtonOfTheOpenQuestion)
{
    struct Case {
        int errorQuit;
        int answer;
    };
    for (const Case c : {Case{1, OPERATOR_OK}, Case{2, OPERATOR_NO}, Case{3, OPERATOR_CANCEL},
                         Case{5, OPERATOR_OK}}) {
        boxes.pump = [&] {
            RegistryWrite(REG_ERROR_QUIT, c.errorQuit);
            DispatchZustand();
        };
        TFrage box;
        TheQuestionBoxes().frage = &box;
        EXPECT_EQ(box.Frage(26), c.answer) << "ErrorQuit " << c.errorQuit;
        TheQuestionBoxes().frage = nullptr;
        EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    }
}

TEST_F(DispatchTest, NewVersionNoticeAsksOnceAndPopsOnTheNextTick)
{
    WriteWholeFile(home.file("NeueVersion.pdf"), "%PDF");
    ParamTable[P_SHOWUPDNEWS].value = 1;
    QStringList opened;
    int saves = 0;
    TestViews().on.ShellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    TestViews().on.SaveParameterFiles = [&](const QString&) { ++saves; };
    boxes.answers = {OPERATOR_OK};
    // This tick reports MODE_IDLE. The next one asks, opens the file, clears P_SHOWUPDNEWS and
    // saves, but leaves the mode on the stack; only the third pops it.
    DispatchZustand();
    Zustand(ZUSTAND_PUSH, MODE_NEWS);
    DispatchZustand();
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 26);
    EXPECT_EQ(opened, QStringList{home.file("NeueVersion.pdf")});
    EXPECT_EQ(Param(P_SHOWUPDNEWS), 0);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(TheModes().currentMode, MODE_NEWS);
    EXPECT_EQ(ReadInt(REG_STATE), MODE_IDLE);  // the asking tick skips the report
    DispatchZustand();
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
}

TEST_F(DispatchTest, NewVersionNoticeWithoutItsFilePopsAtOnce)
{
    ParamTable[P_SHOWUPDNEWS].value = 1;
    Zustand(ZUSTAND_PUSH, MODE_NEWS);
    DispatchZustand();
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_TRUE(boxes.asked.empty());
    EXPECT_EQ(Param(P_SHOWUPDNEWS), 1);
}

TEST_F(DispatchTest, FirmwarePromptAsksAndPopsWhateverTheAnswer)
{
    // Even a Cancel pops the mode, and in the asking tick itself, unlike the new version notice,
    // which needs one more.
    boxes.answers = {OPERATOR_CANCEL};
    Zustand(ZUSTAND_PUSH, MODE_FIRMWARE_PROMPT);
    DispatchZustand();
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 27);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_TRUE(ProtocolTexts().contains("(Aufforderung FirmwareUpdate)"));
}

class BackupTest : public DispatchTest {
protected:
    QString folder;
    QStringList written;

    void SetUp() override
    {
        DispatchTest::SetUp();
        LinkMachineStatus().controllerIdNumber = 4711;
        TheMachineState().controllerFamily = 0;
        ParamTable[P_BACKENA].value = 1;
        ParamTable[P_MAXBACK].value = 2;
        folder = home.file("Backup/4711");
        TestViews().on.SaveMachineSetup = [this](const QString& path) {
            written << path;
            WriteWholeFile(path, "setup");
        };
    }
};

TEST_F(BackupTest, WritesUnderTheHomeFolderAndRemovesOnlyItsOwnOldestBackup)
{
    // Three of the names have a date, a time and the .KVMS extension and count as backups; with
    // P_MAXBACK at 2 the oldest of them goes. The other two miss the pattern, one by its name and
    // one by its extension, and must stay.
    for (const char* name : {"20240101-080000.KVMS", "20240102-080000.KVMS",
                             "20240103-080000.KVMS", "notes.KVMS", "20240101-080000.KMS"})
        WriteWholeFile(folder + '/' + name, "x");
    Zustand(ZUSTAND_PUSH, MODE_BACKUP);
    DispatchZustand();
    ASSERT_EQ(written.size(), 1);
    // The folder is escaped because a path may hold characters that have a meaning in a pattern.
    // The name must be eight digits starting with 20, a dash and six digits, as in
    // 20240101-080000.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(folder) + "/20\\d{6}-\\d{6}\\.KVMS$")
                    .match(written[0])
                    .hasMatch())
        << written[0].toStdString();
    const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(left.contains("20240101-080000.KVMS"));
    EXPECT_TRUE(left.contains("notes.KVMS"));
    EXPECT_TRUE(left.contains("20240101-080000.KMS"));
    EXPECT_TRUE(left.contains("20240102-080000.KVMS"));
    const QStringList log = ProtocolTexts();
    EXPECT_TRUE(log.contains("(Backup wird erstellt)"));
    EXPECT_TRUE(log.contains("(3 Backups)"));
    EXPECT_TRUE(log.contains(QString::fromUtf8("(Backup 20240101-080000.KVMS gelöscht)")));
    EXPECT_EQ(TheModes().currentMode, MODE_BACKUP);

    DispatchZustand();  // the next tick pops; a second backup is never made
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    // The note that a backup was made outlasts the pop, so this push is popped on its first tick
    // without writing.
    Zustand(ZUSTAND_PUSH, MODE_BACKUP);
    DispatchZustand();
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
}

TEST_F(BackupTest, OtherFamilyUsesItsOwnExtension)
{
    // Replaces the values from SetUp: the number becomes the folder name even when it is -1, and
    // family 2 gives .KMS instead of .KVMS.
    LinkMachineStatus().controllerIdNumber = -1;
    TheMachineState().controllerFamily = 2;
    Zustand(ZUSTAND_PUSH, MODE_BACKUP);
    DispatchZustand();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].startsWith(home.file("Backup/-1/")));
    EXPECT_TRUE(written[0].endsWith(".KMS"));
}

// The version is only logged: a 5.x kernel backs up like any other, and only
// BACKENA switches the backup off.
TEST_F(BackupTest, VersionIsLoggedAndOnlyTheSwitchTurnsTheBackupOff)
{
    TestViews().on.GetWindowsVersion = [] { return 51; };
    Zustand(ZUSTAND_PUSH, MODE_BACKUP);
    DispatchZustand();
    EXPECT_EQ(written.size(), 1);
    EXPECT_TRUE(ProtocolTexts().contains("(Windows Version: 5.1)"));

    // Without this reset the count would stay at 1 merely because a backup was already made, and
    // the switch would not be tested.
    ResetBackupMode();
    ResetProgramModes();
    ParamTable[P_BACKENA].value = 0;
    Zustand(ZUSTAND_PUSH, MODE_BACKUP);
    DispatchZustand();
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
}

TEST_F(DispatchTest, AngleScalingStepsAskForTwoPointsAndGiveTheWindowBack)
{
    QStringList calls;
    RegisterModeHandler(MODE_MANUAL, [&] { calls << "manual"; });
    TestViews().on.ClearAngleOptions = [&] { calls << "clear options"; };
    TestViews().on.posbtnClick = [&] { calls << "pick"; };
    TestViews().on.SetAngleInstruction = [&](const QString& t) { calls << "instruction " + t; };
    TestViews().on.EndAngleScalingUi = [&] { calls << "end"; };
    TheTexts().table[6][171][0] = "first";
    TheTexts().table[6][172][0] = "second";
    Zustand(ZUSTAND_PUSH, MODE_ANGLE_SCALING);
    const struct {
        int step, after;
    } steps[] = {{1, 1}, {2, 98}, {98, 98}, {3, 3}, {4, 99}, {5, 0}};
    for (const auto& s : steps) {
        // Steps 2 and 4 move on by themselves to 98 and 99, while 1, 3 and 98 stay as they are.
        // Step 5 goes to 0, and afterwards the mode is off the stack. The manual handler runs
        // although only MODE_ANGLE_SCALING was pushed.
        TheModes().angleScalingStep = s.step;
        DispatchZustand();
        EXPECT_EQ(TheModes().angleScalingStep, s.after) << "step " << s.step;
    }
    EXPECT_EQ(calls, (QStringList{"clear options", "manual", "pick", "instruction first", "manual",
                                  "pick", "instruction second", "end"}));
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    // The fixture does not reset the text table, so the planted texts are removed by hand.
    TheTexts().table[6][171][0].clear();
    TheTexts().table[6][172][0].clear();
}

} // namespace
