// The machine-type choice run as program mode 17 without a window: the list,
// the preset sent line by line, the type's parameter file, the language, the
// retired hand-over file and the fresh start-up check.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "SequencerFixture.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/ModeRegistry.h"
#include "core/PathHelpers.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "link/MachineTypeChoice.h"
#include "link/SequencerSteps.h"
#include "FakeViews.h"
#include "link/MachineStatus.h"
#include "files/ParamFiles.h"

namespace {

// A failed open ends this helper only; the calling test records the failure and goes on.
// ASSERT_TRUE also requires the void return type.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

// Lays out a program folder with a list of two types, Mill and Lathe, and the preset, parameter
// file and picture of Mill. The files of Lathe are not created, so tests that load a type choose
// Mill. Offer brings the choice up, a test then calls Choose or Cancel, and RunToFinish ticks
// until the mode has left the stack.
class MachineTypeChoiceTest : public SequencerTest {
protected:
    void SetUp() override
    {
        SequencerTest::SetUp();
        TheMachineTypeChoice().Reset();
        settingNames.clear();
        boxes.asked.clear();
        script = nullptr;
        sentLines.clear();
        scanned = 0;
        TestViews().on = FakeViews::Entries();
        TestViews().on.MachineSettingNamed = [this](const QString& name) { settingNames << name; };
        folder = QFileInfo(TheStartup().programPath).absolutePath();
        // The list lies beside the program as .MAT. A finished or cancelled choice leaves it as
        // .MA, while one that broke off leaves the .MAT in place.
        mat = ReplaceExtension(TheStartup().programPath, QStringLiteral("MAT"));
        ma = ReplaceExtension(TheStartup().programPath, QStringLiteral("MA"));
        savedTop = ParamTable[P_TOP].value;
        savedFirmware = LinkMachineStatus().controllerFirmwareVersion;
        // The time a sent line may wait for its answer. The silent controller test runs into this
        // limit.
        ParamTable[P_TOP].value = 300;
        TheMachineState().controllerFamily = 2;
        // The type's parameter file sets MX to its largest value and points
        // the link at another port.
        mxValue = ParamTable[P_MX].maxValue;
        // If MX already had its largest value, a loaded parameter file could not be told from one
        // that was ignored.
        ASSERT_NE(ParamTable[P_MX].value, mxValue);
        portBefore = ParamTable[P_CC].value;
        // CC is set one above the present port, so a test can see whether the port was taken from
        // the file.
        WriteFile(QDir(folder).filePath("MILL.KVI"),
                  "MX=" + QByteArray::number(mxValue) + "\nCC=" + QByteArray::number(portBefore + 1) + "\n");
        // With family 2, A0 gives three lines and R2 gives two, "#D0Z,5" and "#OZ,1" from its last
        // two values. XYZ is no known key and adds no line, which makes five in all.
        WriteFile(QDir(folder).filePath("MILL.SYS"), "A0=100,200,300,400\nR2=0,0,0,5,1\nXYZ=1\n");
        WriteFile(QDir(folder).filePath("MILL.JPG"), "picture");
        // Lathe names a preset but leaves the parameter file and the picture empty.
        WriteFile(mat, "Mill,MILL.SYS,MILL.KVI,MILL.JPG\r\nLathe,LATHE.SYS,,\r\n");
    }
    void TearDown() override
    {
        ParamTable[P_TOP].value = savedTop;
        LinkMachineStatus().controllerFirmwareVersion = savedFirmware;
        TheMachineTypeChoice().Reset();
        TestViews().on = FakeViews::Entries();
        SequencerTest::TearDown();
    }

    // Puts mode 17 on an idle stack, as the parameter reset does, and ticks
    // until the choice waits for the operator.
    void Offer()
    {
        TheConnectionStatus().linkOffline = false;
        Zustand(ZUSTAND_PUSH, MODE_MACHINE_TYPE);
        Tick();
        ASSERT_TRUE(TheMachineTypeChoice().Active());
    }
    // True once mode 17 is off the stack. The check that the finish asks for may still be waiting
    // or running then, so callers that need an idle stack must run on until MODE_COMMANDS is gone
    // too.
    bool RunToFinish()
    {
        return RunUntil([] { return !ModeOnStack(MODE_MACHINE_TYPE); }, 20000);
    }
    // Counts the error boxes with this number only, so boxes of other kinds or numbers don't
    // disturb the result.
    int ErrorBoxes(int code) const
    {
        int n = 0;
        for (const OperatorRequest& r : boxes.asked)
            n += r.kind == OperatorBoxKind::Error && r.number == code;
        return n;
    }

    QString folder, mat, ma;
    int32_t savedTop = 0;
    int32_t savedFirmware = 0;
    int32_t mxValue = 0;
    int32_t portBefore = 0;
    QStringList settingNames;
};

TEST_F(MachineTypeChoiceTest, TheListOffersSelectStandardAndEveryType)
{
    UseScript(FakeController());
    Offer();
    // The position in this list is the number passed to Choose: 0 is the prompt and can't be
    // confirmed, 1 is Standard, and the types follow from 2 in the order of the file.
    EXPECT_EQ(TheMachineTypeChoice().Entries(), (QStringList{"Wählen/Select", "Standard", "Mill", "Lathe"}));
    EXPECT_TRUE(TheMachineTypeChoice().HasList());
    EXPECT_FALSE(MachineTypeChoice::MayConfirm(0));
    EXPECT_TRUE(MachineTypeChoice::MayConfirm(1));

    QFile::remove(mat);
    // Begin looks for the list again. With the file gone only the prompt is left, so Standard
    // isn't offered either.
    TheMachineTypeChoice().Begin();
    EXPECT_EQ(TheMachineTypeChoice().Entries(), QStringList{"Wählen/Select"});
    EXPECT_FALSE(TheMachineTypeChoice().HasList());
}

TEST_F(MachineTypeChoiceTest, AChosenTypeSendsItsPresetLoadsItsFilesAndAsksForTheCheck)
{
    UseScript(FakeController());
    Offer();
    TheMachineTypeChoice().Choose(1, 2, QStringLiteral("Mill"));
    int highest = 0;
    bool backwards = false;
    // The condition runs during the wait, so it also samples the progress bar. The window exists
    // for part of the run only, hence the test for null before each reading.
    ASSERT_TRUE(RunUntil([&] {
        if (TheMachineTypeChoice().WaitWindow()) {
            const int value = TheMachineTypeChoice().WaitWindow()->ProgressBar1.value();
            backwards = backwards || value < highest;
            highest = std::max(highest, value);
        }
        return !ModeOnStack(MODE_MACHINE_TYPE);
    }));
    EXPECT_FALSE(backwards);
    EXPECT_EQ(highest, 100);

    const QStringList sent = sentLines;
    ASSERT_GE(sent.size(), 186);
    // Index 0 is "@M0", 1 to 180 are the clearing lines from "#I255" to "#Q100", 181 to 185 the
    // five lines of MILL.SYS, and 186 the store command "#W".
    EXPECT_EQ(sent[0], "@M0");
    EXPECT_EQ(sent[1], "#I255,0,0,0");
    EXPECT_EQ(sent[180], "#Q100,0,0,0");
    EXPECT_EQ(sent.mid(181, 5), (QStringList{"#ZX,100", "#NX,200", "#YX,400", "#D0Z,5", "#OZ,1"}))
        << "family 2 takes no #UX";
    EXPECT_EQ(sent[186], "#W");

    EXPECT_EQ(ParamTable[P_MX].value, mxValue);
    // The file asked for portBefore + 1. MX from the same file was taken, so the port was held
    // back on its own and not because loading failed.
    EXPECT_EQ(ParamTable[P_CC].value, portBefore) << "the port survives the type's file";
    EXPECT_EQ(ParamTable[P_TX].value, 1);
    // The list is renamed and not deleted, so that it can be put back and the choice offered
    // again.
    EXPECT_FALSE(QFile::exists(mat));
    EXPECT_TRUE(QFile::exists(ma));
    EXPECT_TRUE(QFile::exists(TheStartup().logoPicturePath));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("MILL.JPG"))) << "the picture stays for the next choice";
    EXPECT_EQ(TheMachineTypeChoice().WaitWindow(), nullptr);
    EXPECT_EQ(settingNames, QStringList{"default"});
    QString stored;
    EXPECT_TRUE(RegistryRead(REG_LAST_OPENED_PROFILE, nullptr, nullptr, &stored));
    EXPECT_EQ(stored, "default");
    // The saved machine file holds the type's value.
    QFile kvi(ReplaceExtension(TheStartup().programPath, QStringLiteral("KVI")));
    // Read from disk, because the value in ParamTable alone would not show that the machine file
    // was saved.
    ASSERT_TRUE(kvi.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kvi.readAll().contains("MX=" + QByteArray::number(mxValue) + "\n"));
    // The check runs again after the choice.
    EXPECT_TRUE(ModeOnStack(MODE_COMMANDS));
    // The finish only asks for the check. Whether it has started depends on the tick at which the
    // run above ended, so both states count.
    EXPECT_TRUE(ControllerCommands().Running() == CMD_CHECK || ControllerCommands().IsWaiting(CMD_CHECK));
}

TEST_F(MachineTypeChoiceTest, StandardAndCancelSendNothing)
{
    struct Case {
        const char* name;
        bool ok;
        int32_t language;
        int32_t expectedLanguage;
        bool saved;
    };
    // Standard takes over language 2 and saves the machine file. Cancel never gets a language, so
    // P_TX stays at 0, and it writes no machine file.
    const Case cases[] = {
        {"Standard", true, 2, 2, true},
        {"Cancel", false, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh list, because the one before it renamed the .MAT. The framework
        // has already called SetUp once, so TearDown comes first to keep the calls in pairs.
        TearDown();
        SetUp();
        ParamTable[P_TX].value = 0;
        // Removed so that a machine file found at the end was written by this case.
        QFile::remove(ReplaceExtension(TheStartup().programPath, QStringLiteral("KVI")));
        const int32_t mx = ParamTable[P_MX].value;
        UseScript(FakeController());
        Offer();
        if (c.ok)
            TheMachineTypeChoice().Choose(c.language, 1, QStringLiteral("Standard"));
        else
            TheMachineTypeChoice().Cancel();
        // The finish asks for the check at once; what went out before it is the choice's.
        ASSERT_TRUE(RunToFinish());
        EXPECT_FALSE(sentLines.contains("@M0"));
        EXPECT_FALSE(sentLines.contains("#W"));
        EXPECT_EQ(ParamTable[P_MX].value, mx);
        EXPECT_EQ(ParamTable[P_TX].value, c.expectedLanguage);
        EXPECT_EQ(QFile::exists(ReplaceExtension(TheStartup().programPath, QStringLiteral("KVI"))), c.saved);
        // Cancel retires the list as well, so the operator isn't asked again at the next start.
        EXPECT_FALSE(QFile::exists(mat));
        EXPECT_TRUE(QFile::exists(ma));
        // Neither way out belongs to a type, so no picture is installed.
        EXPECT_FALSE(QFile::exists(TheStartup().logoPicturePath));
        EXPECT_EQ(settingNames, QStringList{"default"});
        EXPECT_TRUE(ControllerCommands().Running() == CMD_CHECK || ControllerCommands().IsWaiting(CMD_CHECK));
    }
}

TEST_F(MachineTypeChoiceTest, ASilentControllerOrALinkStopEndsTheChoiceAndKeepsTheList)
{
    struct Case {
        const char* name;
        bool silent;  // no answer to the fifth line; else a link stop while it waits
        int errors;
    };
    const Case cases[] = {{"silent controller", true, 1}, {"link stop", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const int32_t mx = ParamTable[P_MX].value;
        int lines = 0;
        // The first four lines, "@M0" and "#I255" to "#I253", are answered. The fifth, "#I252",
        // gets nothing, so the sender is left waiting early in the clearing lines with most of the
        // preset still unsent.
        UseScript([&lines](const QByteArray& line) -> QByteArray {
            ++lines;
            if (lines >= 5 && line.startsWith("#I"))
                return QByteArray();
            return FakeController()(line);
        });
        Offer();
        TheMachineTypeChoice().Choose(1, 2, QStringLiteral("Mill"));
        ASSERT_TRUE(RunUntil([&] { return lines >= 5; }));
        // In the silent case the wait simply runs out and error 100 is shown. In the other the
        // link stop comes first, after one more tick, and ends the choice without a box.
        if (!c.silent) {
            Tick();
            StopCurrentMode(StopCause::LinkStop);
        }
        ASSERT_TRUE(RunToFinish());
        EXPECT_EQ(ErrorBoxes(100), c.errors);
        EXPECT_EQ(lines, 5) << "no further preset line";
        // The parameter file is loaded only after the preset has been answered, so a preset that
        // broke off leaves the table as it was.
        EXPECT_EQ(ParamTable[P_MX].value, mx) << "no parameter file loaded";
        EXPECT_TRUE(QFile::exists(mat)) << "the choice comes again";
        EXPECT_FALSE(QFile::exists(TheStartup().logoPicturePath));
        EXPECT_TRUE(ControllerCommands().Running() == CMD_CHECK || ControllerCommands().IsWaiting(CMD_CHECK));
    }
}

TEST_F(MachineTypeChoiceTest, EscapeTheWaitWindowsStopAndARemoteStopDoNotReachTheChoice)
{
    // The mode's record decides what can reach the choice: it has no key handler, ignores the
    // remote and polls neither remote nor hand-over. Changing one of these flags can let a stop
    // in.
    const ModeRecord* record = FindModeRecord(MODE_MACHINE_TYPE);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->flags.operation);
    EXPECT_FALSE(record->flags.pollsRemote);
    EXPECT_FALSE(record->flags.pollsHandover);
    EXPECT_FALSE(record->flags.machineMessages);
    EXPECT_FALSE(record->flags.locksRunControls);
    EXPECT_FALSE(record->keys);
    EXPECT_EQ(record->remote, RemoteRole::Ignore);

    // No "#I" line is answered, so the choice can't get past the first clearing line.
    UseScript([](const QByteArray& line) -> QByteArray {
        return line.startsWith("#I") ? QByteArray() : FakeController()(line);
    });
    Offer();
    TheMachineTypeChoice().Choose(0, 2, QStringLiteral("Mill"));
    ASSERT_TRUE(RunUntil([] { return TheMachineTypeChoice().State() == MachineTypeChoice::kAwaitAnswer; }));
    // No tick runs between the stops and the checks, so the answer time can't run out and a
    // changed state could only come from one of the stops.
    for (StopCause cause : {StopCause::Escape, StopCause::StopButton, StopCause::Remote})
        StopCurrentMode(cause);
    EXPECT_EQ(TheMachineTypeChoice().State(), MachineTypeChoice::kAwaitAnswer);
    EXPECT_EQ(TheModes().currentMode, MODE_MACHINE_TYPE);
}

TEST_F(MachineTypeChoiceTest, TheStartupCheckOffersTheChoiceAndTheEngineTakesThePreset)
{
    UseEngine();
    // Replaces the preset from SetUp. For family 2, TZ=1 becomes "#C23,1", and the first and last
    // values of A1 become "#ZY,100" and "#YY,400".
    WriteFile(QDir(folder).filePath("MILL.SYS"), "TZ=1\nA1=100,200,300,400\n");
    // Here the start-up check brings up the choice by itself, where Offer would push the mode
    // directly. The check therefore stays on the stack below it.
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_MACHINE_TYPE && TheMachineTypeChoice().Active(); }, 30000));
    EXPECT_TRUE(ModeOnStack(MODE_COMMANDS)) << "the check waits under the choice";
    TheMachineTypeChoice().Choose(0, 2, QStringLiteral("Mill"));
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_MACHINE_TYPE); }, 60000));
    const QStringList log = ProtocolTexts();
    const int end = log.indexOf("(SelectMachineType End)");
    ASSERT_GE(end, 0);
    const QStringList preset = {"@M0 ", "#I255,0,0,0 ", "#C23,1 ", "#ZY,100 ", "#YY,400 ", "#W "};
    // Each search starts behind the previous hit, so the lines must appear in this order. Other
    // log lines may lie between them.
    int at = 0;
    for (const QString& line : preset) {
        const int found = log.indexOf(line, at);
        ASSERT_GE(found, 0) << "missing in order: " << line.toStdString();
        at = found + 1;
    }
    // The position after "#W" lies before the end text, so the whole preset went out while the
    // choice was still running.
    EXPECT_LT(at, end);
    EXPECT_EQ(ErrorBoxes(100), 0);
    EXPECT_EQ(ParamTable[P_MX].value, mxValue) << "every preset line was answered";
    EXPECT_FALSE(QFile::exists(mat));

    // The check runs again to its end.
    EXPECT_TRUE(ControllerCommands().Running() == CMD_CHECK || ControllerCommands().IsWaiting(CMD_CHECK));
    // Cleared so that the 1 expected below comes from the check after the choice and not from an
    // earlier one.
    LinkSession().startupDone = 0;
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }, 60000));
    EXPECT_EQ(LinkSession().startupDone, 1);
    EXPECT_FALSE(TheConnectionStatus().linkOffline);
}

// The save asks the queue to store the parameters in the controller; that
// request runs above the choice, and the finish pops the choice only after it,
// then asks for the check.
TEST_F(MachineTypeChoiceTest, TheStoreRequestOfTheSaveRunsBeforeTheFinishAsksForTheCheck)
{
    UseScript(FakeController());
    ParamTable[P_PCC].value = 1;
    LinkMachineStatus().controllerFirmwareVersion = 10010;
    Offer();
    TheMachineTypeChoice().Choose(0, 1, QStringLiteral("Standard"));
    // The store request is on top for a short time only, so the flag stays true once a tick has
    // seen it. All three conditions must hold in the same tick: commands on top, the store
    // running, and the choice still on the stack.
    bool storeAboveChoice = false;
    ASSERT_TRUE(RunUntil([&] {
        storeAboveChoice = storeAboveChoice ||
                           (TheModes().currentMode == MODE_COMMANDS && ControllerCommands().Running() == CMD_WRITE_PARAMETERS &&
                            ModeOnStack(MODE_MACHINE_TYPE));
        return !ModeOnStack(MODE_MACHINE_TYPE);
    }));
    EXPECT_TRUE(storeAboveChoice);
    const QStringList log = ProtocolTexts();
    const int store = log.indexOf("(Commands : Parameter schreiben)");
    const int end = log.indexOf("(SelectMachineType End)");
    // A missing text gives -1, and the comparison below would then pass for any end text found.
    // This line rules that out.
    ASSERT_GE(store, 0);
    EXPECT_GT(end, store);
    EXPECT_EQ(ControllerCommands().Running(), CMD_CHECK);
    // Once the check has ended too, nothing of the choice or the store may be left on the stack.
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_EQ(TheModes().stackDepth, 0);
}

// The parameter reset renames <program>.MA back to <program>.MAT to offer the
// choice again: the type's picture is still there to be installed once more.
TEST_F(MachineTypeChoiceTest, TheChoiceOfferedAgainStillFindsThePicture)
{
    UseScript(FakeController());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) {
            // Without the installed picture, the second round passes only if it is copied from
            // MILL.JPG again. Renaming the list does by hand what the parameter reset does.
            QFile::remove(TheStartup().logoPicturePath);
            ASSERT_TRUE(QFile::rename(ma, mat));
        }
        Offer();
        TheMachineTypeChoice().Choose(0, 2, QStringLiteral("Mill"));
        ASSERT_TRUE(RunToFinish());
        // The check has to end before the next round, because Offer expects an idle stack.
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        EXPECT_EQ(ReadWholeFile(TheStartup().logoPicturePath), "picture");
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath("MILL.JPG")));
        EXPECT_FALSE(QFile::exists(mat));
    }
}

// A supplier's list names files of the program folder only, and a type's
// parameter file sets the machine's values, never what program, path or
// device this computer uses.
TEST_F(MachineTypeChoiceTest, AListNamesNoFileOutsideTheProgramFolderAndNoProgram)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The contents are markers: 77, MX=1 and "evil" would show up in the sent lines, the table or
    // the installed picture if one of these files were used.
    WriteFile(elsewhere.filePath("EVIL.SYS"), "MG1=77\n");
    WriteFile(elsewhere.filePath("EVIL.KVI"), "MX=1\n");
    WriteFile(elsewhere.filePath("EVIL.JPG"), "evil");
    const QString up = QDir(folder).relativeFilePath(elsewhere.path());
    // Makes sure that the relative path really leads out of the program folder, since the first
    // case would otherwise prove nothing.
    ASSERT_TRUE(up.startsWith("../"));
    const QString editor = QDir(folder).filePath("payload.sh");
    WriteFile(editor, "#!/bin/sh\n");
    // The file can be run, so an empty editor path afterwards isn't owed to its permissions.
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Mixes one value of the machine, MY, with four settings of this computer. Only MY may change.
    WriteFile(QDir(folder).filePath("SAFE.KVI"),
              "MY=1000\nEXTEDIT=" + editor.toLocal8Bit() + "\nEXTPROG=1\nLPT1PORT=1\nCB=1\n");
    // Read once before the loop, so every case is compared with the values from before any list
    // was used.
    const int32_t mx = ParamTable[P_MX].value;
    const int32_t rate = ParamTable[P_CB].value;
    struct Case {
        const char* name;
        QByteArray line;
    } cases[] = {
        {"Up", "Up," + (up + "/EVIL.SYS," + up + "/EVIL.KVI," + up + "/EVIL.JPG").toLocal8Bit()},
        {"Absolute", "Absolute," + (elsewhere.path() + "/EVIL.SYS," + elsewhere.path() + "/EVIL.KVI").toLocal8Bit()},
        {"Programs", "Programs,,SAFE.KVI,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Overwrites the two-type list that SetUp has just written.
        WriteFile(mat, c.line + "\r\n");
        UseScript(FakeController());
        Offer();
        TheMachineTypeChoice().Choose(0, 2, QString::fromLatin1(c.name));
        ASSERT_TRUE(RunToFinish());
        EXPECT_FALSE(sentLines.contains("#MX,77"));
        EXPECT_EQ(ParamTable[P_MX].value, mx);
        EXPECT_NE(ReadWholeFile(TheStartup().logoPicturePath), "evil");
        EXPECT_TRUE(TheParamFiles().externalEditorPath.isEmpty());
        EXPECT_EQ(ParamTable[P_EXTPROG].value, 0);
        EXPECT_EQ(ParamTable[P_LPT1PORT].value, 0);
        EXPECT_EQ(ParamTable[P_CB].value, rate);
    }
    // Belongs to the last case, the only one that loads SAFE.KVI. It shows that the file was read,
    // so the other settings were skipped one by one.
    EXPECT_EQ(ParamTable[P_MY].value, 1000) << "the type's own values are taken";
}
