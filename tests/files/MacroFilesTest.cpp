/*
 * Runs the macro lists through real files in the fixture's home directory and checks what comes
 * back. Lists are built with AppendMacroCommand or loaded from text, and Commands copies one
 * slot's linked list into a vector, so a whole list is compared in one step. The lists, the
 * modified flag and the file path live in the shared TheMacros(), so a test that needs an empty
 * start between saving and loading has to call ClearAllMacros itself.
 */
#include "FilesFixture.h"

#include "files/MacroFiles.h"

#include "core/JobFile.h"
#include "core/Startup.h"

#include <vector>

namespace {
struct Cmd {
    uint32_t type;
    int32_t v1, v2, v3;
    bool operator==(const Cmd&) const = default;
};

std::vector<Cmd> Commands(int slot)
{
    std::vector<Cmd> out;
    for (const MacroCommandNode* n = TheMacros().heads[slot]; n; n = n->next)
        out.push_back({n->type, n->value1, n->value2, n->value3});
    return out;
}
} // namespace

class MacroFiles : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        Define(P_MURDAN, 0, 1, PARAM_CAT_MACHINE);
        Define(P_MAK2P, 0, 1, PARAM_CAT_MACHINE);
    }
};

TEST_F(MacroFiles, EveryWrittenTypeSurvivesARoundTrip)
{
    std::vector<Cmd> expected;
    for (uint32_t type = 0; type < 60; ++type) {
        const int values = MacroValuesWritten(type);
        // A negative count marks a type that the file does not hold. Its command goes into the
        // list but not into `expected`, so the comparison fails if saving lets it through.
        if (values < 0) {
            AppendMacroCommand(7, type, 1, 2, 3);  // kept in memory only
            continue;
        }
        // Positions the type does not write are set to 0, because loading fills them with 0. A
        // type 4 with two values becomes {4, -4000, 2000000, 0}.
        const Cmd c{type, -int32_t(type) * 1000, values >= 2 ? 2000000 : 0, values >= 3 ? -7 : 0};
        AppendMacroCommand(7, c.type, c.v1, c.v2, c.v3);
        expected.push_back(c);
    }
    AppendMacroCommand(99, 30, 255);
    TheMacros().modified = 1;
    SaveMacroFile();
    EXPECT_EQ(TheMacros().modified, 0);

    ClearAllMacros();
    LoadMacroFiles();
    EXPECT_EQ(TheMacros().filePath, homeFile("korvant.MAC"));
    EXPECT_EQ(Commands(7), expected);
    EXPECT_EQ(Commands(99), (std::vector<Cmd>{{30, 255, 0, 0}}));
    // Slots 1, 8 and 98 are neighbours of the filled ones and 0 lies below the valid range, so a
    // slot number off by one shows up here.
    for (int slot : {0, 1, 8, 98})
        EXPECT_EQ(TheMacros().heads[slot], nullptr) << slot;
}

TEST_F(MacroFiles, FileForms)
{
    write("korvant.MAC",
          "1,5\n"            // before any header: ignored
          "P5\n4,10,20\n0\n"
          "P120\n1,9\n"      // outside 1..99: belongs to no macro
          "P5\n7 1 2 3\n"    // a second header for 5 appends
          "P6\n2=8\n4,1\n"   // fewer values than the type uses: 0
          "P7\n0\n");
    LoadMacroFiles();
    EXPECT_EQ(Commands(5), (std::vector<Cmd>{{4, 10, 20, 0}, {7, 1, 2, 3}}));
    EXPECT_EQ(Commands(6), (std::vector<Cmd>{{2, 8, 0, 0}, {4, 1, 0, 0}}));
    EXPECT_EQ(TheMacros().heads[7], nullptr);
    EXPECT_EQ(TheMacros().heads[99], nullptr);
}

TEST_F(MacroFiles, SecondFileReplacesTheMacrosItNames)
{
    write("korvant.MAC", "P3\n1,1\n0\nP4\n1,4\n0\n");
    write("korvant.MAC2", "P3\n2,33\n0\n");
    // With this parameter at 1 the second file is read after the first. Slot 3 then holds only {2,
    // 33}, not both commands, while slot 4, which the second file does not name, keeps its {1, 4}.
    ParamTable[P_MURDAN].value = 1;
    LoadMacroFiles();
    EXPECT_EQ(Commands(3), (std::vector<Cmd>{{2, 33, 0, 0}}));
    EXPECT_EQ(Commands(4), (std::vector<Cmd>{{1, 4, 0, 0}}));
    EXPECT_EQ(TheMacros().filePath, homeFile("korvant.MAC2"));
}

TEST_F(MacroFiles, MissingFileKeepsTheLists)
{
    AppendMacroCommand(2, 1, 5);
    LoadMacroFiles();
    EXPECT_TRUE(TheMacros().filePath.isEmpty());
    EXPECT_EQ(Commands(2), (std::vector<Cmd>{{1, 5, 0, 0}}));
}

TEST_F(MacroFiles, EmptyListsWriteNothing)
{
    AppendMacroCommand(2, 25, 5);  // a type that is not written
    SaveMacroFile();
    // The header and the closing 0 depend on the list having a node, not on a command being
    // written.
    EXPECT_EQ(read("korvant.MAC"), "P2\n0\n");
    ClearAllMacros();
    SaveMacroFile();
    EXPECT_EQ(read("korvant.MAC"), "");
}

TEST_F(MacroFiles, JobMacrosWhenAskedFor)
{
    WriteWholeFile(homeFile("jobs/a.nc"), "");
    WriteWholeFile(homeFile("jobs/a.MAC"), "P1\n1,77\n0\n");
    write("korvant.MAC", "P1\n1,11\n0\n");
    SetJobFilePath(homeFile("jobs/a.nc"));
    ParamTable[P_MAK2P].value = 1;
    // Both files fill slot 1, so its value tells which one was read: 77 from beside the job, 11
    // from the machine's own file.
    LoadMacroFiles(true);
    EXPECT_EQ(Commands(1), (std::vector<Cmd>{{1, 77, 0, 0}}));
    LoadMacroFiles(false);
    EXPECT_EQ(Commands(1), (std::vector<Cmd>{{1, 11, 0, 0}}));
}
