// What the parameter files ask of the rest of the program: the error box of a
// bad value and the store request for controllers that keep the parameters.
#include <vector>

#include "FilesFixture.h"

#include "files/MacroFiles.h"
#include "files/ParamFiles.h"

#include "core/CommandRequest.h"
#include "core/OperatorSeam.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "link/MachineStatus.h"


// `seam` takes the address of `boxes`, so `boxes` must be declared first: it is then built before
// the seam and destroyed after it. Modes, the current request and the firmware version are shared
// by the whole program, which is why SetUp clears them and TearDown puts modes and version back
// for later tests.
class ParamFileServices : public FilesTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};

    void SetUp() override
    {
        FilesTest::SetUp();
        ResetProgramModes();
        TheCommandRequests().current = CMD_NONE;
        LinkMachineStatus().controllerFirmwareVersion = 0;
        Define(P_MA, 0, 6, PARAM_CAT_WORK);
        Define(P_PCC, 0, 1, PARAM_CAT_MACHINE);
    }
    void TearDown() override
    {
        ResetProgramModes();
        LinkMachineStatus().controllerFirmwareVersion = 0;
        FilesTest::TearDown();
    }
};

TEST_F(ParamFileServices, BadValueShowsErrorSevenWithTheKey)
{
    // The value starts with a digit but is no number as a whole, so it is refused with a single
    // box. The key was read in lower case and is reported in capitals.
    ReadFromText("ma=1x\n", ReadParameterFile);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 7);
    EXPECT_TRUE(boxes.asked[0].text.contains(QStringLiteral("MA")) ||
                boxes.asked[0].heading.contains(QStringLiteral("MA")))
        << boxes.asked[0].text.toStdString();
}

TEST_F(ParamFileServices, SavingForAControllerThatKeepsParametersStartsNoTransfer)
{
    // The store in the controller is the caller's request, not the file's.
    std::vector<int32_t> requested;
    // The sink only records the request and never calls the completion callback, so a transfer
    // started by mistake would show in `requested`.
    SetCommandSink([&](int32_t request, CommandDone) { requested.push_back(request); });
    ParamTable[P_PCC].value = 1;
    LinkMachineStatus().controllerFirmwareVersion = 20000;
    SaveParameterFiles();
    // The sink refers to the local vector and must be removed before that goes out of scope.
    SetCommandSink(nullptr);
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(TheCommandRequests().current, CMD_NONE);
    EXPECT_EQ(TheModes().stackDepth, 0);
    EXPECT_EQ(Zustand(ZUSTAND_REQUEST), MODE_IDLE);
}

TEST_F(ParamFileServices, MacroTraceNamesCommandsInTheCurrentLanguage)
{
    ShippedTexts texts;
    // An empty text would weaken the searches below: without its name, the last part of a trace
    // line such as " 7" could match almost anywhere.
    for (int id : {149, 155, 143, 244, 248})
        ASSERT_FALSE(GetText(4, id).isEmpty()) << id;
    ProtocolStart(homeFile("KORVANT.PRO"), QStringLiteral("test"));
    // Lengths are stored in thousandths and traced with three decimals, so 4,1000,2500 appears as
    // 1.000 2.500, while the 7 of 35,7 stays a plain number.
    write("korvant.MAC", "P1\n4,1000,2500\n35,243\n35,7\n18,1000\n19,2000\n99,1\n0\nP40\n49,0\n0\n");
    LoadMacroFiles();
    // The protocol is flushed and then restarted with an empty path, so that its lines are in the
    // file before it is read.
    ProtocolFlush();
    ProtocolStart(QString(), QString());
    const QString log = QString::fromUtf8(read("KORVANT.PRO"));
    EXPECT_TRUE(log.contains("- Macro session start"));
    EXPECT_TRUE(log.contains("- Macro unknown"));
    EXPECT_TRUE(log.contains(GetText(4, 149) + " 1.000 2.500"));
    EXPECT_TRUE(log.contains("(" + GetText(4, 155) + ")"));
    EXPECT_TRUE(log.contains(GetText(4, 143) + " 7"));
    // the fourth axis: a relative and an absolute move
    EXPECT_TRUE(log.contains(GetText(4, 244) + " 1.000"));
    EXPECT_TRUE(log.contains(GetText(4, 248) + " 2.000"));
    EXPECT_TRUE(log.contains("(dummy)"));
}
