/*
 * Checks how key files fill the action table, where the name on a line selects the slot and the
 * number after it becomes the code. Single lines go straight to ReadKeyAssignments; the later
 * tests write files to the home folder and go through ReadKeysFile and LoadParameterFiles.
 * ReadKeysFile starts from the default codes, index + 1, and P_SS selects the section it applies.
 */
#include "FilesFixture.h"

#include "files/KeyFiles.h"
#include "files/ParamFiles.h"



namespace {
void ReadAssignments(const QByteArray& text) { ReadFromText(text, ReadKeyAssignments); }
} // namespace

class KeyFiles : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        Define(P_SS, 0, 10, PARAM_CAT_MACHINE);
        // None of the lines read below sets the code -1, so a slot that still holds it was not
        // written.
        for (int32_t& slot : TheKeyAssignments().actionTable)
            slot = -1;
    }
};

TEST_F(KeyFiles, AssignmentLines)
{
    // Leading white space and the case of the name do not matter. One separator is skipped and the
    // number ends at the first character that does not belong to it, so "quit=12 trailing" gives
    // 12.
    struct Case {
        const char* line;
        int slot;
        int32_t code;  // -1: unchanged
    } cases[] = {
        {"stop = 5", 3, 0},   // the code is the "=" after one separator
        {"stop=5", 3, 5},
        {"STOP 7", 3, 7},
        {"\tstart\t9", 2, 9},
        {"stop", 3, -1},      // no code
        {"*stop=5", 3, -1},
        {"nosuch=5", 3, -1},
        {"moveparkxyz=66", 64, 66},
        {"quit=12 trailing", 63, 12},
        {"alt=-3", 0, -3},
    };
    for (const Case& c : cases) {
        TheKeyAssignments().actionTable[c.slot] = -1;
        ReadAssignments(QByteArray(c.line) + "\n");
        EXPECT_EQ(TheKeyAssignments().actionTable[c.slot], c.code) << c.line;
    }
}

TEST_F(KeyFiles, StopsAtASectionLineAndLaterCodesWin)
{
    ReadAssignments("stop=1\nstart=2\nstop=3\n[next]\nstart=9\n");
    EXPECT_EQ(TheKeyAssignments().actionTable[3], 3);
    EXPECT_EQ(TheKeyAssignments().actionTable[2], 2);
}

TEST_F(KeyFiles, SectionChosenByKeypadType)
{
    write("korvant.KEYS", "start=50\n[one]\nstop=11\n[two]\nSTOP=22\nmovexp=23\n[three]\nstop=33\n");
    // P_SS counts section lines, so 2 selects [two]. The start=50 above the first section is not
    // applied, and slot 2 keeps its default of 3.
    ParamTable[P_SS].value = 2;
    ReadKeysFile();
    EXPECT_EQ(TheKeyAssignments().actionTable[3], 22);
    EXPECT_EQ(TheKeyAssignments().actionTable[4], 23);
    EXPECT_EQ(TheKeyAssignments().actionTable[2], 3) << "default: index + 1";
    EXPECT_EQ(TheKeyAssignments().actionTable[99], 100);
    EXPECT_EQ(TheKeyAssignments().keyFileLoaded, 1);

    ParamTable[P_SS].value = 0;
    ReadKeysFile();
    EXPECT_EQ(TheKeyAssignments().actionTable[3], 4);
    EXPECT_EQ(TheKeyAssignments().keyFileLoaded, 0);

    // The file still counts as loaded although none of its sections is used, unlike P_SS 0 above,
    // which leaves both the defaults and the flag at 0.
    ParamTable[P_SS].value = 7;  // more than there are sections
    ReadKeysFile();
    EXPECT_EQ(TheKeyAssignments().actionTable[3], 4);
    EXPECT_EQ(TheKeyAssignments().keyFileLoaded, 1);
}

TEST_F(KeyFiles, StartUpLoadsTheKeyFileThenTheKeysFile)
{
    // Set beforehand, so that the 0 expected below must come from the load.
    TheKeyAssignments().controllerKeysEnabled = 1;
    LoadParameterFiles();
    EXPECT_EQ(TheKeyAssignments().keyFileLoaded, 0);
    EXPECT_EQ(TheKeyAssignments().controllerKeysEnabled, 0);
    EXPECT_EQ(TheKeyAssignments().actionTable[3], 4);

    write("korvant.KEY", "stop=40\n");
    LoadParameterFiles();
    EXPECT_EQ(TheKeyAssignments().keyFileLoaded, 1);
    EXPECT_EQ(TheKeyAssignments().actionTable[3], 4) << "the keys file starts again from the defaults";
}
