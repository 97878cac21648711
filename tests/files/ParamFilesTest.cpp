/*
 * Checks how parameter and tool files are read into ParamTable and written back, all below the
 * fixture's home directory. Some tests feed lines straight to the parser through ReadText; others
 * call LoadParameterFiles and SaveParameterFiles, with or without a job path, to see which file is
 * used and which records it gets. Define sets a record's limits and category, and the category
 * decides where a record is saved and whether a job may set it. The table, the error count and the
 * file paths are shared state, so start values are set before each step that depends on them.
 */
#include "FilesFixture.h"
#include "FakeViews.h"

#include "files/FileLines.h"
#include "files/ParamFiles.h"
#include "files/StandIns.h"

#include "core/MachineState.h"
#include "core/ProtocolLog.h"
#include "core/SpindleTool.h"
#include "core/MachineMessages.h"
#include "core/Startup.h"
#include "core/ProgramRoot.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
QByteArray Join(std::initializer_list<const char*> lines)
{
    QByteArray out;
    for (const char* l : lines)
        out += QByteArray(l) + '\n';
    return out;
}

void ReadText(const QByteArray& text) { ReadFromText(text, ReadParameterFile); }
} // namespace

class ParamFiles : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        Define(P_SP, 0, 9, PARAM_CAT_WORK);
        Define(P_MA, 0, 6, PARAM_CAT_WORK);
        Define(P_EINH, 0, 2, PARAM_CAT_WORK);
        Define(P_GMX, 10, 9999999, PARAM_CAT_MACHINE);
        Define(P_CC, 0, 16, PARAM_CAT_PC);
        Define(P_WE1, 10, 9999999, PARAM_CAT_TOOL);
        Define(P_WLEN5, -1000000, 1000000, PARAM_CAT_TOOL);
        Define(P_WLSICHERN, 0, 1, PARAM_CAT_MACHINE);
        Define(P_KMFANG, 0, 100000, PARAM_CAT_OPTIONS);
        // WB1 to WB30 follow one another in the table. Their content is text kept in toolNames, so
        // they get a category here but no limits.
        for (int i = 0; i < 30; ++i)
            ParamTable[P_WB1 + i].category = PARAM_CAT_TOOL;
    }
};

TEST_F(ParamFiles, ReadsTheLineFormsAndSavesThemBack)
{
    // Each start value differs from what the file gives, so a line that was skipped would be
    // noticed. WE1 is in no file yet and can reach the tool file only through the save.
    ParamTable[P_SP].value = 3;
    ParamTable[P_MA].value = 0;
    ParamTable[P_GMX].value = 7;
    ParamTable[P_EINH].value = 2;
    ParamTable[P_WE1].value = 1234;
    // The last line has no line end and is read all the same.
    write("korvant.KVI", "* t\nSP=0\nma 1\nGMX = 50000\nEINH=");
    LoadParameterFiles();
    EXPECT_EQ(Param(P_SP), 0);
    EXPECT_EQ(Param(P_MA), 1);
    EXPECT_EQ(Param(P_GMX), 50000);
    EXPECT_EQ(Param(P_EINH), 0);
    EXPECT_EQ(TheParamFiles().valueErrors, 0);

    // Without korvant.TMP the file is written anew from the table. Records it never named, such as
    // CC, are added, and its comment is lost.
    SaveParameterFiles();
    const QByteArray kvi = read("korvant.KVI");
    for (const char* line : {"SP=0", "MA=1", "GMX=50000", "EINH=0", "CC=0", "KMFANG=0"})
        EXPECT_TRUE(HasLine(kvi, line)) << line;
    EXPECT_FALSE(kvi.contains("WE1=")) << "tool records belong to the tool file";
    EXPECT_FALSE(kvi.contains("* t"));
    const QByteArray kvw = read("korvant.KVW");
    EXPECT_TRUE(HasLine(kvw, "WE1=1234"));
    EXPECT_FALSE(kvw.contains("GMX="));
}

TEST_F(ParamFiles, KeyAndValueSeparators)
{
    // MA starts at 4, so an expected 4 means that the line was ignored or refused. "MA=" is a
    // valid 0, but "MA" without a separator is an error; comments, blank lines and unknown keys
    // count no error. Leading separators are skipped, which is why "=MA=3" still sets 3.
    struct Case {
        const char* line;
        int32_t value;  // MA afterwards (starts at 4)
        int errors;
    } cases[] = {
        {"MA=1", 1, 0},   {"ma 1", 1, 0},     {"  Ma\t1", 1, 0}, {"MA = 1", 1, 0},
        {"MA=", 0, 0},    {"MA = ", 0, 0},    {"MA=+2", 2, 0},   {"MA=1x", 4, 1},
        {"MA", 4, 1},     {"MA=1.5", 4, 1},   {"*MA=1", 4, 0},   {"", 4, 0},
        {"NOKEY=1", 4, 0}, {"MA=1\r", 1, 0},  {"=MA=3", 3, 0},
    };
    for (const Case& c : cases) {
        ParamTable[P_MA].value = 4;
        // The count adds up over reads, so it is cleared for each line.
        TheParamFiles().valueErrors = 0;
        ReadText(QByteArray(c.line) + "\n");
        EXPECT_EQ(Param(P_MA), c.value) << c.line;
        EXPECT_EQ(TheParamFiles().valueErrors, c.errors) << c.line;
    }
}

TEST_F(ParamFiles, TextGroups)
{
    // Keys count from 1 and the arrays from 0: WB7 is toolNames[6] and MMELD3 is
    // machineMessages[2]. The old contents are put in to tell apart what an empty value does: a
    // message text becomes "---", a picture path is cleared, and a tool name is kept.
    std::strcpy(TheParamFiles().toolNames[6], "keep me");
    std::strcpy(TheMachineMessageBoxes().machineMessages[2].picture, "/old.png");
    ReadText(Join({"MMELD3=", "MMELD4=Door open, stop!", "MBILD3=", "MBILD4=/pics/door 1.png",
                   "WB7=", "WB8=A tool name that is far too long", "WB9=Flat 6 mm"}));
    EXPECT_STREQ(TheMachineMessageBoxes().machineMessages[2].text, "---");
    EXPECT_STREQ(TheMachineMessageBoxes().machineMessages[3].text, "Door open, stop!");
    EXPECT_STREQ(TheMachineMessageBoxes().machineMessages[2].picture, "");
    EXPECT_STREQ(TheMachineMessageBoxes().machineMessages[3].picture, "/pics/door 1.png");
    EXPECT_STREQ(TheParamFiles().toolNames[6], "keep me");
    EXPECT_STREQ(TheParamFiles().toolNames[7], "A tool name that is");  // 19 characters
    EXPECT_STREQ(TheParamFiles().toolNames[8], "Flat 6 mm");

    // These records are formatted from their text arrays, not from the number in ParamTable, so
    // the strings come back with their blanks and commas.
    const QByteArray saved = FormatParameterLine(P_WB9) + FormatParameterLine(P_MMELD4) +
                             FormatParameterLine(P_MBILD4);
    EXPECT_EQ(saved, "WB9=Flat 6 mm\nMMELD4=Door open, stop!\nMBILD4=/pics/door 1.png\n");
}

TEST_F(ParamFiles, MessageFlagsTakeNumbersOnly)
{
    // The flag starts at 1 so that a refused "abc" can be told from one read as 0. The good lines
    // after it are still applied, and only the bad one is counted.
    TheMachineMessageBoxes().machineMessages[0].stopFlag = 1;
    ReadText(Join({"MSTOP1=abc", "MQUIT1=1", "MSTOP2=1"}));
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[0].stopFlag, 1);
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[0].quitFlag, 1);
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[1].stopFlag, 1);
    EXPECT_EQ(TheParamFiles().valueErrors, 1);
    EXPECT_EQ(FormatParameterLine(P_MQUIT1), "MQUIT1=1\n");
}

TEST_F(ParamFiles, ExternalEditorMustBeAnExecutableFile)
{
    const QString exe = homeFile("editor");
    write("editor", "#!/bin/sh\n");
    // The permission decides, not the name: "editor" is accepted once its owner may execute it,
    // while notes.exe is plain text and is turned down.
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write("notes.exe", "text");
    ReadText("EXTEDIT=" + exe.toLocal8Bit() + "\n");
    EXPECT_EQ(TheParamFiles().externalEditorPath, exe);
    EXPECT_EQ(FormatParameterLine(P_EXTEDIT), "EXTEDIT=" + exe.toLocal8Bit() + "\n");
    ReadText("EXTEDIT=" + homeFile("notes.exe").toLocal8Bit() + "\n");
    // A refused path also clears the one set before, so the old editor does not stay in use.
    EXPECT_TRUE(TheParamFiles().externalEditorPath.isEmpty()) << "not executable";
    // The path is put back first, because it is already empty here and clearing it would otherwise
    // prove nothing.
    TheParamFiles().externalEditorPath = exe;
    ReadText("EXTEDIT=\n");
    EXPECT_TRUE(TheParamFiles().externalEditorPath.isEmpty());
}

TEST_F(ParamFiles, ToolLengthsOnlyWhileTheyAreKept)
{
    ParamTable[P_WLEN5].value = 777;
    // At 0 a well-formed length is passed over silently, so WLEN5 stays 777. The value is still
    // parsed, though: "10x" counts as an error even while lengths are not kept.
    ParamTable[P_WLSICHERN].value = 0;
    ReadText(Join({"WLEN5=1000"}));
    EXPECT_EQ(Param(P_WLEN5), 777);
    EXPECT_EQ(TheParamFiles().valueErrors, 0);
    ReadText(Join({"WLEN5=10x"}));
    EXPECT_EQ(Param(P_WLEN5), 777);
    EXPECT_EQ(TheParamFiles().valueErrors, 1);
    ParamTable[P_WLSICHERN].value = 1;
    ReadText(Join({"WLEN5=1000"}));
    EXPECT_EQ(Param(P_WLEN5), 1000);
}

TEST_F(ParamFiles, OutOfRangeValuesAreClampedAfterTheFileButNotWhileStarting)
{
    // During the start the table holds the raw numbers, and GetClampedParameter limits only what
    // it returns. Code that reads ParamTable directly at that time may see 99999999 in GMX.
    TheStartup().mainFormStarting = 1;
    ReadText(Join({"GMX=99999999", "MA=-3"}));
    EXPECT_EQ(Param(P_GMX), 99999999);
    EXPECT_EQ(GetClampedParameter(P_GMX), 9999999);
    EXPECT_EQ(GetClampedParameter(P_MA), 0);
    TheStartup().mainFormStarting = 0;
    // The text names only SP, yet GMX drops to 9999999 and MA rises from -3 to 0: the limits are
    // applied to the table after a read, not just to the records that were read.
    ReadText("SP=1\n");
    EXPECT_EQ(Param(P_GMX), 9999999);
    EXPECT_EQ(Param(P_MA), 0);
}

TEST_F(ParamFiles, ChangeOfASetupValueIsMarkedOncePerRead)
{
    int marks = 0;
    TestViews().on.MachineSettingChanged = [&] { ++marks; };
    // Two flagged records change in the first read, but the view is told once for the whole read,
    // not once for each record.
    ParamTable[P_GMX].setupFlag = 1;
    ParamTable[P_MA].setupFlag = 1;
    ReadText(Join({"GMX=100", "MA=2"}));
    EXPECT_EQ(marks, 1);
    ReadText(Join({"GMX=100", "SP=2"}));  // same value, and SP is no setup value
    EXPECT_EQ(marks, 1);
    // With this flag set a real change, GMX from 100 to 200, is not reported to the view.
    TheParamFiles().reloadQuiet = 1;
    ReadText(Join({"GMX=200"}));
    EXPECT_EQ(marks, 1);
}

TEST_F(ParamFiles, StartsFromTheTemplatesWhenTheFilesAreMissing)
{
    // With neither files nor templates the table keeps its values and both paths stay empty, which
    // tells this case from a file that was read.
    ParamTable[P_MA].value = 5;
    LoadParameterFiles();
    EXPECT_EQ(Param(P_MA), 5) << "nothing to read";
    EXPECT_TRUE(TheParamFiles().paramFilePath.isEmpty());
    EXPECT_TRUE(TheParamFiles().toolParamFilePath.isEmpty());

    // KTI and KTW stand in for the absent KVI and KVW. The paths then name the templates
    // themselves, and the tool values are marked as changed.
    write("korvant.KTI", "MA=2\nWTAST=7\n");
    write("korvant.KTW", "WE1=500\n");
    LoadParameterFiles();
    EXPECT_EQ(Param(P_MA), 2);
    EXPECT_EQ(Param(P_WE1), 500);
    EXPECT_EQ(TheParamFiles().paramFilePath, homeFile("korvant.KTI"));
    EXPECT_EQ(TheParamFiles().toolParamFilePath, homeFile("korvant.KTW"));
    EXPECT_EQ(TheParamFiles().toolParamsChanged, 1);
}

TEST_F(ParamFiles, UpdateFileIsMergedSavedAndRemoved)
{
    // The update file is read after the parameter file, so its GMX=2000 wins over 1000. The merged
    // result is saved to korvant.KVI, and KVJ is removed.
    write("korvant.KVI", "GMX=1000\nMA=1\nWTAST=5\n");
    write("korvant.KVJ", "GMX=2000\n");
    Define(P_WTAST, 0, 100, PARAM_CAT_MACHINE);
    LoadParameterFiles();
    EXPECT_EQ(Param(P_GMX), 2000);
    EXPECT_EQ(Param(P_WTAST), 0) << "a start-up ignores WTAST of the parameter file";
    EXPECT_FALSE(QFile::exists(homeFile("korvant.KVJ")));
    EXPECT_TRUE(HasLine(read("korvant.KVI"), "GMX=2000"));
}

TEST_F(ParamFiles, UpdateFileStaysWhenTheSaveFails)
{
    write("korvant.KVI", "GMX=1000\n");
    write("korvant.KVJ", "GMX=2000\n");
    {
        // At most 64 bytes can be written, too few for the parameter file, so the save after the
        // merge fails. The braces end the limit before the checks. KVJ must outlive the failure,
        // since it is still the only file that holds 2000.
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        LoadParameterFiles();
    }
    EXPECT_EQ(Param(P_GMX), 2000);
    EXPECT_TRUE(QFile::exists(homeFile("korvant.KVJ"))) << "merged again at the next start";
}

TEST_F(ParamFiles, MergeModeKeepsJobLinesAndRenewsMachineLines)
{
    // The presence of korvant.TMP switches the save to merge mode, which goes through the existing
    // file line by line.
    write("korvant.TMP", "hand-over");
    // The work lines SP=4 and MA=3 stay although the table holds 1 and 2, while the machine line
    // GMX=10 takes the 3000 from the table. The unknown key is copied with its blanks, the comment
    // and the empty line are dropped, and the last line gains its missing line end.
    write("korvant.KVI", "* comment\n\nSP=4\nGMX=10\nUNKNOWN = as it was\nMA=3");
    ParamTable[P_SP].value = 1;
    ParamTable[P_GMX].value = 3000;
    ParamTable[P_CC].value = 5;
    ParamTable[P_MA].value = 2;
    SaveParameterFiles();
    // Machine and PC records after the last key found are appended; CC comes
    // before MA in the table and is not.
    QByteArray expected = "SP=4\nGMX=3000\nUNKNOWN = as it was\nMA=3\n";
    for (int i = P_MA + 1; ParamTable[i].key; ++i)
        if (ParamTable[i].category == PARAM_CAT_MACHINE || ParamTable[i].category == PARAM_CAT_PC)
            expected += FormatParameterLine(i);
    EXPECT_EQ(read("korvant.KVI"), expected);
    EXPECT_FALSE(QFile::exists(homeFile("korvant.KVW"))) << "merge mode leaves the tool file";
}

TEST_F(ParamFiles, ProjectFilesHoldWorkAndToolRecords)
{
    const QString job = homeFile("jobs/part.nc");
    WriteWholeFile(job, "G0 X0\n");
    write("korvant.KVI", "GMX=1000\n");
    ParamTable[P_SP].value = 3;
    ParamTable[P_WE1].value = 800;
    // A job path puts the files beside the job under its base name: work records go to part.KVI,
    // tool records to part.KVW. Machine records such as GMX are left out, and paramFilePath then
    // points to the job's file.
    SaveParameterFiles(job);
    const QByteArray kvi = ReadWholeFile(homeFile("jobs/part.KVI"));
    EXPECT_TRUE(HasLine(kvi, "SP=3"));
    EXPECT_FALSE(kvi.contains("GMX="));
    EXPECT_TRUE(HasLine(ReadWholeFile(homeFile("jobs/part.KVW")), "WE1=800"));
    EXPECT_EQ(TheParamFiles().paramFilePath, homeFile("jobs/part.KVI"));

    Define(P_WTAST, 0, 100, PARAM_CAT_WORK);
    WriteWholeFile(homeFile("jobs/part.KVI"), "SP=5\nWTAST=9\n");
    LoadParameterFiles(job);
    EXPECT_EQ(Param(P_SP), 5);
    EXPECT_EQ(Param(P_WTAST), 9) << "a project file may set WTAST";
    // This version no longer names WTAST, and loading must bring it back to 0 instead of keeping
    // the 9 from the load before.
    WriteWholeFile(homeFile("jobs/part.KVI"), "SP=6\n");
    LoadParameterFiles(job);
    EXPECT_EQ(Param(P_WTAST), 0);

    // A project zero point Z other than the current one re-derives Z from the tool.
    Define(P_UZ, -19999999, 19999999, PARAM_CAT_WORK);
    // These values, the sensor and a current tool are what the derivation of Z needs. UZ=0 equals
    // the current zero point, so at first nothing is derived. UZ=-5000 differs, and Z is then not
    // taken from the file but worked out as tool length plus SURBL2: 42000 + 5000 = 47000.
    ParamTable[P_WW].value = 2;
    ParamTable[P_WLNULL].value = 1;
    ParamTable[P_WLEN1].value = 42000;
    ParamTable[P_SURBL2].value = 5000;
    TheMachineState().hasLengthSensor = true;
    ProgramRoot::Current().Part<SpindleTool>().currentTool = 1;
    WriteWholeFile(homeFile("jobs/part.KVI"), "UZ=0\n");
    LoadParameterFiles(job);
    EXPECT_EQ(Param(P_UZ), 0);
    WriteWholeFile(homeFile("jobs/part.KVI"), "UZ=-5000\nWW=2\nWLNULL=1\nSURBL2=5000\n");
    WriteWholeFile(homeFile("jobs/part.KVW"), "WLEN1=42000\n");
    LoadParameterFiles(job);
    EXPECT_EQ(Param(P_UZ), 42000 + 5000);
    // Sensor flag and current tool belong to the whole program and are put back for the tests that
    // follow.
    TheMachineState().hasLengthSensor = false;
    ProgramRoot::Current().Part<SpindleTool>().currentTool = 0;
}

TEST_F(ParamFiles, OnlyTheMachinesOwnFileChoosesTheControllerPort)
{
    Define(P_CB, 0, 5, PARAM_CAT_PC);
    const QString job = homeFile("jobs/part.nc");
    WriteWholeFile(job, "G0 X0\n");
    write("korvant.KVI", "CC=0\nCB=5\n");
    LoadParameterFiles();
    ASSERT_EQ(Param(P_CC), 0);

    // Whichever file beside the job names a port, the machine's stays.
    const struct {
        const char* file;
        const char* text;
    } jobFiles[] = {
        {"jobs/part.KVI", "CC=5\nCB=1\nSP=4\n"},
        {"jobs/part.KVW", "CC=9\nCB=0\nWE1=900\n"},
        {"jobs/part.KTI", "CC=1\nCB=2\nSP=4\n"},
    };
    for (const auto& f : jobFiles) {
        SCOPED_TRACE(f.file);
        // The folder is emptied for each pass so that only one of the three files lies beside the
        // job. A KVI left from an earlier pass would keep the KTI template from being used.
        QDir(homeFile("jobs")).removeRecursively();
        WriteWholeFile(job, "G0 X0\n");
        WriteWholeFile(homeFile(f.file), f.text);
        LoadParameterFiles(job);
        EXPECT_EQ(Param(P_CC), 0);
        EXPECT_EQ(Param(P_CB), 5);
    }
    // The 4 comes from the template of the last pass. That file was therefore read, and only its
    // port lines were passed over.
    EXPECT_EQ(Param(P_SP), 4) << "the job's own settings still apply";
    SaveParameterFiles();
    EXPECT_TRUE(HasLine(read("korvant.KVI"), "CC=0"));

    // The same two keys do take effect when they stand in the machine's own file and no job is
    // given.
    write("korvant.KVI", "CC=5\nCB=1\n");
    LoadParameterFiles();
    EXPECT_EQ(Param(P_CC), 5);
    EXPECT_EQ(Param(P_CB), 1);
}

// A write that fails half-way (the file-size limit of the process) must leave
// the old parameter file whole.
TEST_F(ParamFiles, FailedWriteLeavesTheOldFileWhole)
{
    QByteArray old;
    // 400 lines of 9 bytes make 3600 bytes, well above the 512 that may be written below. A save
    // that wrote straight into the file would leave it cut short.
    for (int i = 0; i < 400; ++i)
        old += "GMX=1000\n";
    write("korvant.KVI", old);
    ParamTable[P_GMX].value = 2000;

    {
        FileSizeLimit limit(512);
        ASSERT_TRUE(limit.ok());
        SaveParameterFiles();
    }
    EXPECT_EQ(read("korvant.KVI"), old);
    // The pattern matches names that extend the file's own name, where a half-written temporary
    // file would show.
    EXPECT_EQ(QDir(home.path()).entryList({"korvant.KVI.*"}, QDir::Files), QStringList())
        << "no temporary file is left behind";
}

TEST_F(ParamFiles, CustomerVariantMovesRapidSpeedsToTheJob)
{
    Define(P_QUOR, 0, 1, PARAM_CAT_MACHINE);
    Define(P_GEX, 10, 9999999, PARAM_CAT_MACHINE);
    Define(P_GMX, 10, 9999999, PARAM_CAT_MACHINE);
    write("korvant.KVI", "QUOR=1\nGMX=90000\nGEX=1000\n");
    LoadParameterFiles();
    // Reading QUOR=1 moves GEX from the machine records to the work records, so the category set
    // by Define holds only until the load.
    EXPECT_EQ(ParamTable[P_GEX].category, PARAM_CAT_WORK);

    const QString job = homeFile("part.nc");
    ParamTable[P_GEX].value = 2000;
    // Saving for a job writes GEX=2000 to part.KVI and also updates korvant.KVI in merge mode.
    // There GEX now counts as a work line and keeps its 1000.
    SaveParameterFiles(job);
    EXPECT_TRUE(HasLine(ReadWholeFile(homeFile("part.KVI")), "GEX=2000"));
    EXPECT_TRUE(HasLine(read("korvant.KVI"), "GEX=1000")) << "merge mode keeps work lines";
}

TEST_F(ParamFiles, NoProjectFilesForTheMachinesOwnFile)
{
    Define(P_NOPRJPAR, 0, 1, PARAM_CAT_MACHINE);
    write("korvant.KVI", "SP=1\n");
    ParamTable[P_SP].value = 2;
    SaveParameterFiles(homeFile("korvant.KVI"));  // treated as no job at all: full mode
    // SP is a work record, which merge mode would have left at 1. The 2, together with the new
    // tool file, shows that the full mode ran.
    EXPECT_TRUE(HasLine(read("korvant.KVI"), "SP=2"));
    EXPECT_TRUE(QFile::exists(homeFile("korvant.KVW")));

    // With this parameter at 1 even a real job path gets no files of its own, and SP=3 goes to the
    // machine's file.
    ParamTable[P_NOPRJPAR].value = 1;
    ParamTable[P_SP].value = 3;
    SaveParameterFiles(homeFile("jobs/x.nc"));
    EXPECT_FALSE(QFile::exists(homeFile("jobs/x.KVI")));
    EXPECT_TRUE(HasLine(read("korvant.KVI"), "SP=3"));
}

TEST_F(ParamFiles, MergeModeRewritesTextRecordsAsText)
{
    write("korvant.TMP", "hand-over");
    write("korvant.KVI", "MMELD1=Door\nEXTEDIT=\nMSTOP1=0\n");
    // The message text and the stop flag live in the message boxes, not in the table's value
    // field. A merge that wrote that field would replace "Door open" with a number.
    std::strcpy(TheMachineMessageBoxes().machineMessages[0].text, "Door open");
    TheMachineMessageBoxes().machineMessages[0].stopFlag = 1;
    SaveParameterFiles();
    const QByteArray kvi = read("korvant.KVI");
    EXPECT_TRUE(HasLine(kvi, "MMELD1=Door open")) << kvi.left(200).constData();
    EXPECT_TRUE(HasLine(kvi, "MSTOP1=1"));
    EXPECT_TRUE(HasLine(kvi, "EXTEDIT="));
}

// A job's project files are written by whoever can write the job's folder:
// they may set the job's own records, never the machine's limits or what
// program the editor button runs, and what they set holds only for the job.
TEST_F(ParamFiles, JobFilesSetJobRecordsOnlyAndOnlyForTheirJob)
{
    Define(P_PX, -19999999, 19999999, PARAM_CAT_WORK);
    const QString editor = homeFile("editor");
    write("editor", "#!/bin/sh\n");
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write("korvant.KVI", "GMX=1000\nSP=1\nPX=0\nCC=2\nEXTEDIT=" + editor.toLocal8Bit() + "\n");
    write("korvant.KVW", "WE1=500\n");
    LoadParameterFiles();
    ASSERT_EQ(Param(P_GMX), 1000);
    ASSERT_EQ(TheParamFiles().externalEditorPath, editor);

    // The protocol runs during the load because each refused key has to leave a line in it.
    ProtocolStart(homeFile("KORVANT.PRO"), QStringLiteral("test"));
    const QString job = homeFile("shared/part.nc");
    WriteWholeFile(job, "G0 X0\n");
    WriteWholeFile(homeFile("shared/part.KVI"),
                   "GMX=9999999\nSP=5\nPX=250\nCC=7\nEXTEDIT=/bin/sh\n");
    WriteWholeFile(homeFile("shared/part.KVW"), "WE1=700\nWB1=Schlichter\n");
    // The job's files mix both kinds of records. GMX, CC and EXTEDIT are refused and logged, while
    // SP, PX, WE1 and the tool name are taken over.
    LoadParameterFiles(job);
    EXPECT_EQ(Param(P_GMX), 1000);
    EXPECT_EQ(Param(P_CC), 2);
    EXPECT_EQ(TheParamFiles().externalEditorPath, editor);
    EXPECT_EQ(Param(P_SP), 5);
    EXPECT_EQ(Param(P_PX), 250);
    EXPECT_EQ(Param(P_WE1), 700);
    EXPECT_STREQ(TheParamFiles().toolNames[0], "Schlichter");
    ProtocolFlush();
    const QByteArray log = read("KORVANT.PRO");
    for (const char* key : {"GMX", "CC", "EXTEDIT"})
        EXPECT_TRUE(log.contains(QByteArray("Job parameter ignored: ") + key)) << key;
    ProtocolStart(QString(), QString());

    // The operator changes one of the job's values while the job is loaded:
    // that change is the operator's and may be kept.
    ParamTable[P_PX].value = 300;
    // This save goes to the machine's own files while the job's values are active. SP holds the
    // job's 5 but is written as the machine's 1, and WE1 as 500, not 700. PX was changed from the
    // job's 250 to 300 afterwards, so the 300 is written.
    SaveParameterFiles();
    const QByteArray kvi = read("korvant.KVI");
    EXPECT_TRUE(HasLine(kvi, "SP=1")) << kvi.constData();
    EXPECT_TRUE(HasLine(kvi, "GMX=1000"));
    EXPECT_TRUE(HasLine(kvi, "PX=300"));
    EXPECT_TRUE(HasLine(kvi, "EXTEDIT=" + editor.toLocal8Bit()));
    const QByteArray kvw = read("korvant.KVW");
    EXPECT_TRUE(HasLine(kvw, "WE1=500")) << kvw.constData();
    EXPECT_TRUE(HasLine(kvw, "WB1="));
    EXPECT_EQ(Param(P_SP), 5) << "saving leaves the loaded job's values in place";

    // Another job without files of its own works with the machine's values.
    const QString other = homeFile("shared/other.nc");
    WriteWholeFile(other, "G0 X0\n");
    // Loading the next job first takes back what the last one set: SP goes from 5 to 1, WE1 from
    // 700 to 500, and the tool name is emptied. PX stays at 300, since that value came from the
    // operator.
    LoadParameterFiles(other);
    EXPECT_EQ(Param(P_SP), 1);
    EXPECT_EQ(Param(P_WE1), 500);
    EXPECT_STREQ(TheParamFiles().toolNames[0], "");
    EXPECT_EQ(Param(P_PX), 300);

    // A pipe in place of a project file is passed over, not waited on.
    const QString piped = homeFile("shared/piped.nc");
    WriteWholeFile(piped, "G0 X0\n");
    // Opening a pipe for reading normally blocks until someone writes to it. If the loader tried
    // that, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(homeFile("shared/piped.KVI")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(homeFile("shared/piped.KVW")).constData(), 0600), 0);
    LoadParameterFiles(piped);
    EXPECT_EQ(Param(P_SP), 1);
}
