// Parameter transfer, the signal read-back and the completion of the check.
#include <QFile>

#include "SequencerFixture.h"
#include "core/Frage.h"
#include "files/MacroFiles.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

// Checks what the sequencer sends, and what it leaves in the global tables, when parameters and
// signals pass between program and controller. Set-up puts the link online and makes the parameter
// table look fully sent, so a test alters just the values or flags it is about. It then scripts
// the fake's answers, hands a copy of the fake to UseScript and starts a request or a reconnect.
// The ticks run until the command mode is off the stack, which says that the request ended, not
// that it succeeded; sent lines, flags and outcomes are therefore read afterwards.
class SequencerParamTest : public SequencerTest {
protected:
    void SetUp() override
    {
        SequencerTest::SetUp();
        TheConnectionStatus().linkOffline = false;
        TheMachineState().controllerFamily = 4;
        LinkMachineStatus().controllerFirmwareVersion = 18063;
        // With lastSent equal to the value and no send flag, no record is pending. A value altered
        // after this loop differs from lastSent and counts as changed.
        for (int i = 0; i < PARAM_COUNT; ++i) {
            ParamTable[i].lastSent = ParamTable[i].value;
            ParamTable[i].sendFlag = 0;
        }
    }
    void TearDown() override
    {
        // The start macro test appends a macro command; clearing here keeps it from running in the
        // next test's start-up check.
        ClearAllMacros();
        SequencerTest::TearDown();
    }
    FakeController fake;
};

TEST_F(SequencerParamTest, ADownloadWithNothingChangedSendsTheFixedLinesAndStores)
{
    ParamTable[P_SS].value = 0;
    ParamTable[P_NOGRAFIKECHTZ].value = 0;
    // Raises the flag that gives the request something to download; the finished download has to
    // lower it again, as the last check shows.
    ChangeSettings().ControllerSetup();
    UseScript(fake);
    ASSERT_TRUE(RunRequest(CMD_PARAMETER_SYNC));
    const QStringList expected = {"@M0",      "#C52,53",  "#C36,0",  "#C492,0", "#C486,0", "#C496,0",
                                  "#C47,0",   "#C483,0",  "#C489,0", "#C497,0", "#C495,0", "#C490,0",
                                  "#C491,0",  "#C487,0",  "#W"};
    EXPECT_EQ(Sent(), expected);
    EXPECT_FALSE(ControllerSetupChanged());
}

TEST_F(SequencerParamTest, ADownloadSendsChangedSettingsSignalsAndTheInstallersLines)
{
    ParamTable[P_AZX].value = 4000;
    // This value is scaled on its way out: 12 is sent as "#C23,120", ten times as much, while the
    // 4000 above goes out unchanged.
    ParamTable[P_TAKTLAENGE].value = 12;
    ParamTable[P_GMY].value = ParamTable[P_GMY].lastSent + 1;
    // Ports are sent in decimal, so 0x378 appears as 888 in "#I236,888,4,1". Of the two records
    // only this one is marked as changed.
    TheSignalTables().inputs[0] = {"Ref Y", 236, 0x378, 4, 1, 0, 1, 0};
    TheSignalTables().inputs[1] = {"Ref X", 235, 0x378, 3, 0, 0, 0, 0};
    TheMachineState().machineReferenced = 1;
    ChangeSettings().Accessories();
    WriteWholeFile(home.file("korvant.dfl"), "#C99,1\nnot a setting\n#C" + QByteArray(60, '9') + "\n#C98,2");
    UseScript(fake);
    ASSERT_TRUE(RunRequest(CMD_PARAMETER_SYNC));
    const QStringList sent = Sent();
    const int c52 = sent.indexOf("#C52,53");
    // Without this stop a missing line would give -1, and mid would then take the whole list
    // instead of the part before "#C52,53".
    ASSERT_GT(c52, 0);
    EXPECT_EQ(sent.mid(0, c52), (QStringList{"@M0", "#ZX,4000", "#C23,120", "#MY," + QString::number(Param(P_GMY))}));
    EXPECT_TRUE(sent.contains("#C99,1"));
    EXPECT_FALSE(sent.contains("#C98,2")) << "a last line without its line feed";
    EXPECT_FALSE(sent.contains("not a setting"));
    const int signal = sent.indexOf("#I236,888,4,1");
    EXPECT_GT(signal, sent.indexOf("#C99,1"));
    EXPECT_FALSE(sent.contains("#I235,888,3,0")) << "unchanged signals stay";
    EXPECT_EQ(sent.last(), "#W");
    EXPECT_EQ(TheMachineState().machineReferenced, 0) << "a changed reference switch needs a new homing";
    EXPECT_TRUE(LinkMachineStatus().hasReferenceSwitches);
    EXPECT_EQ(TheSignalTables().inputs[0].changed, 0);
    EXPECT_EQ(ParamTable[P_AZX].lastSent, 4000);
}

TEST_F(SequencerParamTest, StoringParametersSendsTheFlaggedRecords)
{
    // Flagged out of table order on purpose of the check below: P_GMX still has to go out first.
    // The number in a "#V" line is the table index plus one.
    ParamTable[P_TOP].sendFlag = 1;
    ParamTable[P_GMX].sendFlag = 1;
    UseScript(fake);
    ASSERT_TRUE(RunRequest(CMD_WRITE_PARAMETERS));
    static_assert(P_GMX < P_TOP, "records go out in table order");
    const QStringList expected = {"@M0", "&V0", QString("#V%1,%2").arg(P_GMX + 1).arg(Param(P_GMX)),
                                  QString("#V%1,%2").arg(P_TOP + 1).arg(Param(P_TOP)), "#C488,2", "#W"};
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(ParamTable[P_TOP].sendFlag, 0);
    EXPECT_EQ(LinkMachineStatus().controllerHoldsParameters, 1);
}

// The download goes on in the parameter write: from its start when there is
// nothing to download, from its "&V0" query after a download to a family-0
// controller that keeps parameters. Either way the caller hears of one request.
TEST_F(SequencerParamTest, TheDownloadGoesOnInTheParameterWriteAsOneRequest)
{
    struct Case {
        const char* name;
        int32_t family;
        bool changed;
        bool writes;
    };
    const Case cases[] = {
        {"nothing to download, parameters kept", 4, false, true},
        {"a download to family 0 keeping parameters", 0, true, true},
        {"a download to family 4", 4, true, false},
    };
    ParamTable[P_PCC].value = 1;
    UseScript(fake);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is shared by the cases and its record of sent lines keeps growing, so each
        // case looks only at what comes after this count.
        const qsizetype before = Sent().size();
        TheMachineState().controllerFamily = c.family;
        ChangeSettings().ControllerSetup(c.changed);
        // Set again in each round, because a write that succeeds clears it.
        ParamTable[P_TOP].sendFlag = 1;
        std::vector<std::pair<int32_t, CommandOutcome>> heard;
        RequestCommand(CMD_PARAMETER_SYNC,
                       [&heard](int32_t request, CommandOutcome outcome) { heard.emplace_back(request, outcome); });
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        const QStringList sent = Sent().mid(before);
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.first(), "@M0");
        EXPECT_EQ(sent.count("@M0"), 1) << "the write goes on after the download's own mode line";
        const QStringList write = {"&V0", QString("#V%1,%2").arg(P_TOP + 1).arg(Param(P_TOP)), "#C488,2", "#W"};
        if (c.writes) {
            EXPECT_EQ(sent.mid(sent.size() - write.size()), write);
            EXPECT_EQ(ParamTable[P_TOP].sendFlag, 0);
        } else {
            EXPECT_FALSE(sent.contains("&V0"));
        }
        // One entry under the number first requested: the write that follows must not report an
        // outcome of its own.
        EXPECT_EQ(heard, (std::vector<std::pair<int32_t, CommandOutcome>>{{CMD_PARAMETER_SYNC, CommandOutcome::Done}}));
    }
}

TEST_F(SequencerParamTest, AControllerThatRefusesTheStoreEndsItAtOnce)
{
    ParamTable[P_TOP].sendFlag = 1;
    // A refusal in place of the plain acknowledgement. No record follows it, and the send flag
    // stays set, so the value still counts as unsent.
    fake.answers["&V0"] = "*027";
    UseScript(fake);
    ASSERT_TRUE(RunRequest(CMD_WRITE_PARAMETERS));
    EXPECT_EQ(Sent(), (QStringList{"@M0", "&V0"}));
    EXPECT_EQ(LinkMachineStatus().controllerHoldsParameters, 0);
    EXPECT_EQ(ParamTable[P_TOP].sendFlag, 1);
}

TEST_F(SequencerParamTest, ReadingTheStoredSetTakesValuesWithinTheirLimits)
{
    TheMachineState().controllerFamily = 0;
    ParamTable[P_PCC].value = 1;
    ParamTable[P_CC].value = 3;
    fake.answers["&V22"] = "&V22,1";
    fake.answers[QByteArray("&V") + QByteArray::number(P_TOP + 1)] = "&V63,1234";
    fake.answers[QByteArray("&V") + QByteArray::number(P_RMPX + 1)] = "&V,99999999";
    const int32_t ramp = Param(P_RMPX);
    // The OEM mode may be one of the values read: its rules, then the
    // window's texts, follow it.
    fake.answers[QByteArray("&V") + QByteArray::number(P_OEM + 1)] = "&V312,3";
    // The second counter rises only if the rules have already run and P_OEM already holds 3. Both
    // counters at 1 therefore mean a single text update, made after the rules.
    int rules = 0, texts = 0, textsAfterRules = 0;
    TestViews().on.SetOEMMode = [&] { ++rules; };
    TestViews().on.ApplyOemBrandToTexts = [&] {
        ++texts;
        textsAfterRules += rules > 0 && Param(P_OEM) == 3;
    };
    UseScript(fake);
    // The limit is clock time of the script, 2 ms a tick, so 60000 allows about 30000 ticks for
    // reading the set query by query.
    ASSERT_TRUE(RunRequest(CMD_READ_SPECIAL_PARAMETERS, 60000));
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(textsAfterRules, 1) << "the texts follow the rules of the mode read back";
    EXPECT_EQ(Param(P_TOP), 1234);
    EXPECT_EQ(Param(P_RMPX), ramp) << "outside its limits";
    EXPECT_EQ(Param(P_CC), 3);
    EXPECT_EQ(LinkMachineStatus().controllerHoldsParameters, 1);
    const QStringList sent = Sent();
    EXPECT_EQ(sent.mid(sent.size() - 2), (QStringList{"#C488,1", "#W"}));
}

TEST_F(SequencerParamTest, WritingTheStoredSetLeavesAnUnreferencedMachineInMode0)
{
    LinkMachineStatus().controllerHoldsParameters = 1;
    TheMachineState().machineReferenced = 0;
    ParamTable[P_GSX].sendFlag = 1;
    // The reported mode 2 is kept in savedEngineMode, but with the machine unreferenced no line
    // switching back to it may follow "#W".
    fake.answers["@M"] = "@M02";
    UseScript(fake);
    ASSERT_TRUE(RunRequest(CMD_WRITE_SPECIAL_PARAMETERS));
    EXPECT_EQ(Sent(), (QStringList{"@M", "@M0", QString("#V%1,%2").arg(P_GSX + 1).arg(Param(P_GSX)), "#W"}));
    EXPECT_EQ(LinkSession().savedEngineMode, 2);
}

TEST_F(SequencerParamTest, TheResetAsksTwiceBeforeAnythingIsSent)
{
    // A single answer is scripted. The empty list of lines means that not even the "@M0" other
    // requests begin with has gone out.
    boxes.answers = {7};
    UseScript(fake);
    ASSERT_TRUE(RunRequest(CMD_RESET_SPECIAL_PARAMETERS));
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_EQ(boxes.asked.back().number, 6);
}

TEST_F(SequencerParamTest, TheCheckReadsTheSignalMapBackAndFindsTheIoCard)
{
    TheSignalTables().inputs[0].number = 221;
    TheSignalTables().inputs[1].number = 222;
    TheSignalTables().outputs[0].number = 218;
    fake.answers["@V1"] = "@V1.80/63X";
    // The three answers get shorter: a full one, where 3F8h becomes 1016, one without its last
    // piece, and one with no data, which leaves the port at 0.
    fake.answers["&I221"] = "&I221,3F8h,2,1";
    fake.answers["&I222"] = "&I222,301h,5";
    fake.answers["&Q218"] = "&Q218";
    UseScript(fake);
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(TheSignalTables().inputs[0].port, 1016);
    EXPECT_EQ(TheSignalTables().inputs[0].bit, 2);
    EXPECT_EQ(TheSignalTables().inputs[0].inverted, 1);
    EXPECT_EQ(TheSignalTables().inputs[1].port, 0x301);
    EXPECT_EQ(TheSignalTables().inputs[1].bit, 5);
    EXPECT_EQ(TheSignalTables().inputs[1].inverted, 0) << "a missing piece stays 0";
    EXPECT_EQ(TheSignalTables().outputs[0].port, 0);
    EXPECT_EQ(Param(P_EAKARTE), 4);
    EXPECT_TRUE(sentLines.contains("#C30,770"));
    EXPECT_EQ(LinkMachineStatus().extendedIoConfig, 770);
    // The search begins at "@Y" so that an earlier query for the same signal would not be taken
    // for the read-back.
    const int readBack = sentLines.indexOf("&I221", sentLines.indexOf("@Y"));
    ASSERT_GT(readBack, 0);
    EXPECT_EQ(sentLines.mid(readBack, 7),
              (QStringList{"&I221", "&I222", "&Q218", "#C40,2", "#C35,7", "#W", "#C52,53"}));
}

// A record without signal number (its text is missing) sits inside the rows
// the signal page built: the check neither asks for it nor lets the answers
// after it slip onto the wrong record, and the download sends the rest.
TEST_F(SequencerParamTest, ASignalWithoutNumberInsideTheRowsIsSkippedNotAnEnd)
{
    TheSignalTables().inputs[0].number = 221;
    TheSignalTables().inputs[1].number = 0;
    TheSignalTables().inputs[2].number = 222;
    TheSignalTables().outputs[0].number = 0;
    TheSignalTables().outputs[1].number = 218;
    // The lengths are set by hand so that the zeros lie inside the rows: three inputs with a gap
    // in the middle, two outputs with a gap in front.
    SetSignalTableLength(TheSignalTables().inputs, 3);
    SetSignalTableLength(TheSignalTables().outputs, 2);
    fake.answers["@V1"] = "@V1.80/63X";
    fake.answers["&I221"] = "&I221,379h,6,0";
    fake.answers["&I222"] = "&I222,301h,5,1";
    fake.answers["&Q218"] = "&Q218,37Ah,2,0";
    UseScript(fake);
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    const int readBack = sentLines.indexOf("&I221", sentLines.indexOf("@Y"));
    ASSERT_GT(readBack, 0);
    EXPECT_EQ(sentLines.mid(readBack, 4), (QStringList{"&I221", "&I222", "&Q218", "#C40,2"}));
    // The entries refer to the live records, so the loop compares what the check stored. The rows
    // without a number must still be all zero, which shows that no answer slipped onto them.
    struct Want { const EZSignalTyp& s; int32_t port, bit, inverted; } wants[] = {
        {TheSignalTables().inputs[0], 0x379, 6, 0}, {TheSignalTables().inputs[1], 0, 0, 0}, {TheSignalTables().inputs[2], 0x301, 5, 1},
        {TheSignalTables().outputs[0], 0, 0, 0},    {TheSignalTables().outputs[1], 0x37A, 2, 0},
    };
    for (const Want& w : wants) {
        EXPECT_EQ(w.s.port, w.port);
        EXPECT_EQ(w.s.bit, w.bit);
        EXPECT_EQ(w.s.inverted, w.inverted);
    }

    sentLines.clear();
    // The records without a number are marked as changed too, so only the missing number can keep
    // "#I0,0,0,0" and "#Q0,0,0,0" from being sent.
    for (EZSignalTyp* s : {&TheSignalTables().inputs[1], &TheSignalTables().inputs[2], &TheSignalTables().outputs[0], &TheSignalTables().outputs[1]})
        s->changed = 1;
    ChangeSettings().ControllerSetup();
    ASSERT_TRUE(RunRequest(CMD_PARAMETER_SYNC));
    // Clearing sentLines does not touch the script's own record, so this list also holds the lines
    // of the start-up check. The wanted lines carry the ports just read back: 301h as 769, 37Ah as
    // 890.
    const QStringList sent = Sent();
    EXPECT_TRUE(sent.contains("#I222,769,5,1"));
    EXPECT_TRUE(sent.contains("#Q218,890,2,0"));
    EXPECT_FALSE(sent.contains("#I0,0,0,0"));
    EXPECT_FALSE(sent.contains("#Q0,0,0,0"));
    EXPECT_EQ(TheSignalTables().inputs[2].changed, 0);
}

TEST_F(SequencerParamTest, TheStartMacroRunsOnceInAProgramRun)
{
    int macroRuns = 0;
    // Stands in for the macro mode: it counts the call and pops itself, since a mode left on the
    // stack would be dispatched again on the next tick.
    RegisterModeHandler(MODE_MACRO, [&] {
        ++macroRuns;
        Zustand(ZUSTAND_POP);
    });
    AppendMacroCommand(MAKRO_SESSION_START, 1);
    fake.answers["&C492"] = "&C492,1";
    UseScript(fake);
    // The second reconnect repeats the whole check with the macro still in place, yet the count
    // has to stay at 1.
    for (int run = 0; run < 2; ++run) {
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    }
    EXPECT_EQ(macroRuns, 1);
    EXPECT_EQ(TheMacroRequest().program, MAKRO_SESSION_START);
    // The handler refers to the local counter, so it has to be gone before the test returns.
    RegisterModeHandler(MODE_MACRO, nullptr);
}
