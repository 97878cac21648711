// Machine setup and template files: what the writer puts in, what the reader
// does with it, and what bad files do to the machine's files.
#include <QDir>
#include <QFile>
#include <vector>

#include "FilesFixture.h"
#include "core/CommandRequest.h"
#include "core/CoreModes.h"
#include "FakeViews.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/RecentFiles.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/SignalTables.h"
#include "core/Texts.h"
#include "files/MacroFiles.h"
#include "files/MachineSetupFiles.h"
#include "files/ParamFiles.h"
#include "files/ProfileTemplates.h"
#include "link/MachineStatus.h"

namespace {

// Splitting a text that ends in a line feed leaves an empty last piece, which is dropped: "a\nb\n"
// gives two lines and an empty text gives none. Blank lines inside the text are kept, so an index
// still matches the line's place in the file.
QList<QByteArray> Lines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Fills a signal record as a test needs it; a name too long for the field is cut to fit. The
// changed flag starts at 0, so a 1 found later was set by the code under test.
void SetSignal(EZSignalTyp& s, const char* name, int number, int port, int bit, int inverted, bool setup)
{
    std::snprintf(s.name, sizeof s.name, "%s", name);
    s.number = number;
    s.port = port;
    s.bit = bit;
    s.inverted = inverted;
    s.setup = setup;
    s.changed = 0;
}

} // namespace

class MachineSetupTest : public FilesTest {
protected:
    ScriptedOperatorSeam boxes;
    // Declared after boxes because it is given the address of boxes: members are destroyed in
    // reverse order, so the seam goes first.
    ScopedOperatorSeam seam{&boxes};
    std::vector<int32_t> requests;
    QString status;

    void SetUp() override
    {
        FilesTest::SetUp();
        ProtocolStart(homeFile("KORVANT.PRO"), QStringLiteral("test"));
        ResetProgramModes();
        ClearSignalTables();
        TheMachineSetup() = MachineSetupState();
        // The fresh set of entries drops hooks left by an earlier test, so it has to come before
        // the hook assigned next.
        TestViews().on = FakeViews::Entries();
        TestViews().on.ShowProfileStatus = [this](const QString& t) { status = t; };
        SetCommandSink([this](int32_t r, CommandDone) { requests.push_back(r); });
        // Family 2 writes KMS and KMTS files with a SYS section. Tests of family 0, which has KVMS
        // and KVMTS files and controller sections such as CSYS, switch over themselves.
        TheMachineState().controllerFamily = 2;
        TheMacros().filePath = homeFile("korvant.MAC");
        ResetOperatingCounters();
    }
    void TearDown() override
    {
        // The command sink and the status hook hold a pointer to this fixture, so both have to be
        // gone before it is destroyed.
        SetCommandSink(nullptr);
        TestViews().on = FakeViews::Entries();
        ProtocolStart(QString(), QString());
        ResetProgramModes();
        ClearSignalTables();
        TheMachineState().controllerFamily = 0;
        FilesTest::TearDown();
    }
    void WriteMachineFiles()
    {
        write("korvant.KVI", "EINH=1\nDREH=2000\nN3X=500\nMNPNOT2PROF=0\n");
        write("korvant.KVW", "WT1=1000\n");
        // The missing line end at the close of the macro file is deliberate: the writer has to add
        // one, or the next section header would be joined to the last macro line.
        write("korvant.MAC", "M1 first\nM2 last without line end");
        write("korvant.KEYS", "K1=a\nK2=b\n");
        write("DRALBEX.SYS", "SPORT=888\nX=1\n");
    }
    QStringList Log()
    {
        // Flushing first brings entries that are still waiting into the file before it is read.
        ProtocolFlush();
        return ProtocolLogTexts(homeFile("KORVANT.PRO"));
    }
    // Gives the numbers of the error boxes in the order they were shown. Other boxes are left out,
    // such as the one after a successful save, and the list grows until a test clears boxes.asked.
    std::vector<int> Errors() const
    {
        std::vector<int> codes;
        for (const OperatorRequest& r : boxes.asked)
            if (r.kind == OperatorBoxKind::Error)
                codes.push_back(r.number);
        return codes;
    }
    void LoadText(const QByteArray& content, const char* name = "in.KMTS")
    {
        write(name, content);
        LoadMachineSetup(homeFile(name));
    }
    // Builds a template file with the given parameter lines. The second argument takes the place
    // of the signal section, so an empty one gives a file without SYS. Both are joined directly to
    // the next header and therefore have to end with a line feed unless they are empty.
    static QByteArray Template(const QByteArray& kvi, const QByteArray& rest = "--- SYS ---\n")
    {
        return "SelectiveFile\nname\nA description\nKorvant Template File\nid\nVersion: 10000\n--- KVI ---\n" + kvi +
               "--- KVW ---\n--- MAC ---\n--- KEYS ---\n" + rest + "--- END ---\n";
    }
};

TEST_F(MachineSetupTest, SetupFileHoldsEveryFileAndTheCounters)
{
    WriteMachineFiles();
    SetOperatingCounter(902, 77);
    QDir().mkpath(homeFile("PROFILE"));
    // The extension given is replaced by the one for the kind of file, so mill.xyz is saved as
    // mill.KMS.
    SaveMachineSetup(homeFile("PROFILE/mill.xyz"), false);
    const QByteArray text = read("PROFILE/mill.KMS");
    const QList<QByteArray> lines = Lines(text);
    ASSERT_GE(lines.size(), 20);
    EXPECT_EQ(lines[0], "Korvant Machine Setup File");
    EXPECT_TRUE(lines[2].startsWith("Version:"));
    const QByteArray body = "--- KVI ---\nEINH=1\nDREH=2000\nN3X=500\nMNPNOT2PROF=0\n--- KVW ---\nWT1=1000\n"
                            "--- MAC ---\nM1 first\nM2 last without line end\n--- KEYS ---\nK1=a\nK2=b\n"
                            "--- SYS ---\nSPORT=888\nX=1\n--- END ---\n";
    EXPECT_TRUE(text.contains(body)) << text.toStdString();
    // The counters follow the end line, whose 11 characters and line feed make the 12 skipped
    // here. Counter 902, set to 77 above, appears as the third of the eight lines.
    const QList<QByteArray> counters = Lines(text.mid(text.indexOf("--- END ---\n") + 12));
    ASSERT_EQ(counters.size(), 8);
    EXPECT_EQ(counters[0], "Korvant_gZeit: 0");
    EXPECT_EQ(counters[2], "Spindel_gZeit: 77");
    EXPECT_EQ(counters[7], "Dosieren_gKlicks: 0");
    // The name with eight blanks in the status bar and the registry, then the box.
    EXPECT_EQ(status, GetText(1, 132) + " mill        ");
    QString stored;
    RegistryRead(REG_LAST_OPENED_PROFILE, nullptr, nullptr, &stored);
    EXPECT_EQ(stored, "mill        ");
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].heading, GetText(6, 120));
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_TRUE(Log().contains("(KORVANT.KVI saved)"));
}

TEST_F(MachineSetupTest, ControllerFilesBySaveResult)
{
    TheMachineState().controllerFamily = 0;
    WriteMachineFiles();
    // A missing keys file does not stop the save: its section stays empty and the log says so.
    QFile::remove(homeFile("korvant.KEYS"));
    struct Case {
        // One result for each file asked for. 1 delivers the file and 3 says there is none, which
        // leaves an empty section and lets the save go on. 2, 4 and 6 end the save at once, so {1,
        // 4} stands for two requests and the last two files are not asked for.
        std::vector<int32_t> results;  // SYS, PLO, AWL, STR
        bool written;
        const char* logLine;
    } cases[] = {
        {{1, 3, 1, 1}, true, "(TAVRIX.PLO nicht vorhanden)"},
        {{1, 4}, false, "(TAVRIX.PLO Abbruch-Timeout)"},
        {{6}, false, "(TAVRIX.SYS Abbruch-Benutzer)"},
        {{2}, false, "(TAVRIX.SYS keine Tmp-Datei angelegt)"},
    };
    for (const Case& c : cases) {
        boxes.asked.clear();
        std::vector<int32_t> kinds;
        // Plays the controller: on result 1 it leaves the file's content in korvant.CCC, from
        // where the save copies it into the section. The results are used in order of the calls,
        // so a call beyond the list would read past its end.
        TestViews().on.TransferControllerFile = [&](int32_t kind) {
            kinds.push_back(kind);
            const int32_t r = c.results[kinds.size() - 1];
            if (r == 1)
                write("korvant.CCC", "file " + QByteArray::number(kind) + "\n");
            return r;
        };
        // A setting saved before under the same name: replaced by a whole
        // save, kept by a failed one.
        write("set.KVMS", "earlier setting\n");
        SaveMachineSetup(homeFile("set"), false);
        // As many requests as results means that the save stopped at the failing file and not
        // later.
        EXPECT_EQ(kinds.size(), c.results.size());
        EXPECT_EQ(read("set.KVMS") == "earlier setting\n", !c.written);
        // The transfer file has to be gone after a failed save too, or a later section could pick
        // up old content.
        EXPECT_FALSE(QFile::exists(homeFile("korvant.CCC")));
        EXPECT_TRUE(Log().contains(c.logLine)) << c.logLine;
        EXPECT_EQ(Errors(), c.written ? std::vector<int>{} : std::vector<int>{56});
        if (c.written) {
            const QByteArray text = read("set.KVMS");
            EXPECT_TRUE(text.contains("--- KEYS ---\n--- CSYS ---\nfile 0\n--- CPLO ---\n--- CAWL ---\nfile 2\n"
                                      "--- CSTR ---\nfile 3\n--- END ---\n"))
                << text.toStdString();
            EXPECT_FALSE(text.contains("--- SYS ---"));
            EXPECT_TRUE(Log().contains("(KORVANT.KEYS not found)"));
        }
    }
}

TEST_F(MachineSetupTest, TemplateHoldsOnlySetupMembersAndSortedSignals)
{
    TheMachineSetup().machineFileMode = 1;
    TheMachineSetup().templateDescription = QStringLiteral("Router 600");
    TheMachineSetup().templateName = QStringLiteral("router");
    // The mark decides whether a value is written, and the record decides where: DREH goes to KVI,
    // WT2 to KVW and CB to KEYS.
    ParamTable[FindParamIndex("DREH")].setupFlag = 1;
    ParamTable[FindParamIndex("DREH")].value = 999999;  // above its maximum: written clamped
    ParamTable[FindParamIndex("WT2")].setupFlag = 1;
    ParamTable[FindParamIndex("CB")].setupFlag = 1;
    SetSignal(TheSignalTables().inputs[0], "I7", 7, 0x378, 3, 1, true);
    // With port 0 the signal has no pin, and family 2 writes it as 000h,0,0 whatever its bit and
    // inversion are; family 0 writes the same record as 0h,4,1. I9 below is unmarked and appears
    // in neither file.
    SetSignal(TheSignalTables().inputs[1], "I5", 5, 0, 4, 1, true);
    SetSignal(TheSignalTables().inputs[2], "I9", 9, 0x379, 1, 0, false);
    SetSignal(TheSignalTables().outputs[0], "Q12", 12, 0x37a, 2, 0, true);
    // Placed after Q12 to show that family 2 sorts by number: 3 comes before 12, while sorting by
    // text would put Q12 first.
    SetSignal(TheSignalTables().outputs[1], "Q3", 3, 0x37a, 5, 1, true);
    SaveMachineSetup(homeFile("t.any"), false);
    const QByteArray text = read("t.KMTS");
    EXPECT_TRUE(text.startsWith("SelectiveFile\nt\nRouter 600\nKorvant Template File\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("--- KVI ---\nDREH=120000\n--- KVW ---\nWT2=1000\n--- MAC ---\n--- KEYS ---\nCB=5\n"
                              "--- SYS ---\nI5=000h,0,0\nI7=378h,3,1\nQ3=37Ah,5,1\nQ12=37Ah,2,0\n--- END ---\n"))
        << text.toStdString();
    QString stored;
    RegistryRead(REG_LAST_USED_TEMPLATE, nullptr, nullptr, &stored);
    EXPECT_EQ(stored, "router") << "the template by its name, not its description";
    EXPECT_EQ(status, GetText(1, 132) + " t        ");

    // Family 0 lists the signals in the dialog's order, in plain hexadecimal.
    TheMachineState().controllerFamily = 0;
    SaveMachineSetup(homeFile("t"), false);
    EXPECT_TRUE(read("t.KVMTS").endsWith("--- CSYS ---\nI7=378h,3,1\nI5=0h,4,1\nQ12=37ah,2,0\nQ3=37ah,5,1\n"
                                         "--- END ---\n"))
        << read("t.KVMTS").toStdString();
}

TEST_F(MachineSetupTest, BackupModeWritesASetupOnAnyKernel)
{
    // The version is the major number followed by one digit for the minor number, which is held at
    // 9: 6.12 gives 69 and 4.19 gives 49, but 5.4 gives 54. The log puts a point between the two
    // digits.
    const struct {
        const char* release;
        int version;
        const char* logged;
    } kernels[] = {{"6.12.0-1-amd64", 69, "(Windows Version: 6.9)"},
                   {"5.4.0", 54, "(Windows Version: 5.4)"},
                   {"4.19", 49, "(Windows Version: 4.9)"}};
    ParamTable[P_BACKENA].value = 1;
    // The controller's number names the folder the backup goes to, Backup/321.
    LinkMachineStatus().controllerIdNumber = 321;
    WriteMachineFiles();
    // The backup mode saves the setup as the program's views do.
    TestViews().on.SaveMachineSetup = [](const QString& path) { SaveMachineSetup(path, true); };
    for (const auto& k : kernels) {
        EXPECT_EQ(GetWindowsVersion(k.release), k.version);
        // Copied out of the loop's record and captured by value, because the hook stays in place
        // after this round.
        const char* release = k.release;
        TestViews().on.GetWindowsVersion = [release] { return GetWindowsVersion(release); };
        // The backup mode keeps its progress between runs, so it is reset for the next kernel; the
        // two dispatches below then take it through to idle.
        ResetBackupMode();
        Zustand(ZUSTAND_PUSH, MODE_BACKUP);
        DispatchZustand();
        DispatchZustand();
        EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
        EXPECT_TRUE(Log().contains(k.logged)) << k.release;
        const QStringList backups =
            QDir(homeFile("Backup/321")).entryList({QStringLiteral("*.KMS")}, QDir::Files);
        // The folder is not emptied between the rounds, so the count has a lower bound and no
        // exact value.
        EXPECT_GE(backups.size(), 1) << k.release;
    }
    EXPECT_TRUE(boxes.asked.empty()) << "a backup shows no box";
    EXPECT_GT(GetWindowsVersion(), 0);
}

TEST_F(MachineSetupTest, LoadingASetupTwiceKeepsTheFirstBackupsAndRoundTrips)
{
    WriteMachineFiles();
    const QByteArray before = read("korvant.KVI");
    SaveMachineSetup(homeFile("a"), false);
    // The machine's files now differ from the setup just saved, so what is found after the load
    // must have come from a.KMS.
    write("korvant.KVI", "EINH=2\n");
    write("korvant.KEYS", "K9=z\n");
    write("DRALBEX.SYS", "SPORT=999\nX=2\n");
    LoadMachineSetup(homeFile("a.KMS"));
    EXPECT_EQ(read("korvant.KVI"), before);
    // The .1st file holds what the machine had before the load, not what the setup brought.
    EXPECT_EQ(read("korvant.KVI.1st"), QByteArray("EINH=2\n"));
    EXPECT_EQ(read("korvant.KEYS"), QByteArray("K1=a\nK2=b\n"));
    EXPECT_EQ(read("korvant.MAC"), QByteArray("M1 first\nM2 last without line end\n"));
    // The engine file keeps this computer's port line.
    EXPECT_EQ(read("DRALBEX.SYS"), QByteArray("SPORT=999\nX=1\n"));
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_RESTART});
    EXPECT_EQ(TheMachineSetup().setupLoadFailed, 0);
    EXPECT_EQ(ParamTable[FindParamIndex("EINH")].setupFlag, 1);

    // On the second load a .1st file exists already. It has to keep EINH=2 from before the first
    // load and must not take EINH=0, or the original state would be lost.
    write("korvant.KVI", "EINH=0\n");
    LoadMachineSetup(homeFile("a.KMS"));
    EXPECT_EQ(read("korvant.KVI.1st"), QByteArray("EINH=2\n"));
    EXPECT_EQ(read("korvant.KVI"), before);

    // Saved again, the same files come out.
    SaveMachineSetup(homeFile("b"), false);
    // The comparison starts at the first section and leaves out the header lines. The port line
    // differs by design: a.KMS holds 888, while this machine kept 999 when it loaded the setup, so
    // b.KMS has 999.
    const QByteArray a = read("a.KMS"), b = read("b.KMS");
    EXPECT_EQ(a.mid(a.indexOf("--- KVI")), b.mid(b.indexOf("--- KVI")).replace("SPORT=999", "SPORT=888"));
}

// The macros a setup brings are the ones that run, and an edited macro saved
// afterwards goes into the file the setup brought.
TEST_F(MachineSetupTest, ASetupsMacrosReplaceTheListsInUse)
{
    WriteMachineFiles();
    // A macro is its P line, its commands as type and value, and a 0 that ends it. The setup thus
    // carries macro 1 with value 77 and macro 5 with type 30.
    write("korvant.MAC", "P1\n1,77\n0\nP5\n30,250\n0\n");
    LoadMacroFiles();
    SaveMachineSetup(homeFile("a"), false);
    // The machine now has a different macro 1 and no macro 5. The check that list 5 is empty makes
    // sure that the lists found after the load are not left over from the first read.
    write("korvant.MAC", "P1\n1,11\n0\n");
    LoadMacroFiles();
    ASSERT_EQ(TheMacros().heads[5], nullptr);

    LoadMachineSetup(homeFile("a.KMS"));
    ASSERT_EQ(TheMachineSetup().setupLoadFailed, 0);
    ASSERT_NE(TheMacros().heads[1], nullptr);
    EXPECT_EQ(TheMacros().heads[1]->value1, 77);
    ASSERT_NE(TheMacros().heads[5], nullptr);
    EXPECT_EQ(TheMacros().heads[5]->type, 30u);

    // Macro 6 is added to the lists in memory, and the save writes those lists whole. Had the load
    // replaced the file alone, the old macro 1 with value 11 would be written back over the
    // setup's macros.
    AppendMacroCommand(6, 30, 100);
    TheMacros().modified = 1;
    ASSERT_TRUE(SaveMacroFile());
    EXPECT_EQ(read("korvant.MAC"), QByteArray("P1\n1,77\n0\nP5\n30,250\n0\nP6\n30,100\n0\n"));
}

TEST_F(MachineSetupTest, SetupKeepsThisComputersValues)
{
    WriteMachineFiles();
    SaveMachineSetup(homeFile("a"), false);
    // The setup file holds N3X=500 and MNPNOT2PROF=0. With MNPNOT2PROF at 1 in the table, the load
    // writes this computer's two values into korvant.KVI in place of the ones from the file.
    ParamTable[FindParamIndex("N3X")].value = 4242;
    ParamTable[FindParamIndex("MNPNOT2PROF")].value = 1;
    LoadMachineSetup(homeFile("a.KMS"));
    EXPECT_TRUE(HasLine(read("korvant.KVI"), "N3X=4242"));
    EXPECT_TRUE(HasLine(read("korvant.KVI"), "MNPNOT2PROF=1"));

    // The file on disk still says MNPNOT2PROF=1 from the load above. The setup's 500 is taken all
    // the same, which shows that the value in the table decides.
    ParamTable[FindParamIndex("MNPNOT2PROF")].value = 0;
    ParamTable[FindParamIndex("N3X")].value = 1;
    LoadMachineSetup(homeFile("a.KMS"));
    EXPECT_TRUE(HasLine(read("korvant.KVI"), "N3X=500"));
}

TEST_F(MachineSetupTest, TemplateValuesFollowTheJobAndTheLimits)
{
    const int einh = FindParamIndex("EINH"), ma = FindParamIndex("MA"), dreh = FindParamIndex("DREH");
    // While a job is open, the lines for EINH and MA are skipped and the defaults 0 and 1 stay.
    // Without a job they are taken and held to the record's limits: MA=9 becomes 6 and DREH=0
    // becomes 100. A value out of range is logged and is no error.
    struct Case {
        bool job;
        QByteArray kvi;
        int index;
        int32_t expected;
        const char* logged;  // nullptr: nothing clamped
    } cases[] = {
        {true, "EINH=2\n", einh, 0, nullptr},
        {false, "EINH=2\n", einh, 2, nullptr},
        {false, "DREH=0\n", dreh, 100, "(Profile-Parameter DREH=0 clamped to 100)"},
        {false, "DREH=500000\n", dreh, 120000, "(Profile-Parameter DREH=500000 clamped to 120000)"},
        {false, "MA=9\n", ma, 6, "(Profile-Parameter MA=9 clamped to 6)"},
        {true, "MA=9\n", ma, 1, nullptr},
    };
    for (const Case& c : cases) {
        // Brings the values back to their defaults, because the cases with a job open expect to
        // find them.
        ResetParamTable();
        requests.clear();
        TheMachineSetup().jobFileOpened = c.job;
        LoadText(Template(c.kvi));
        EXPECT_EQ(Param(c.index), c.expected) << c.kvi.toStdString() << " job " << c.job;
        EXPECT_EQ(TheMachineSetup().setupLoadFailed, 0);
        // A template asks for a parameter sync, where a whole setup asks for a restart.
        EXPECT_EQ(requests, std::vector<int32_t>{CMD_PARAMETER_SYNC});
        if (c.logged) {
            EXPECT_TRUE(Log().contains(c.logged)) << c.logged;
        }
    }
    // The last case ran with a job open, so its MA line was passed over, and DREH did not occur in
    // it.
    EXPECT_EQ(ParamTable[ma].setupFlag, 0) << "a skipped line makes no setup member";
    EXPECT_EQ(ParamTable[dreh].setupFlag, 0);
    LoadText(Template("DREH=3000\n"));
    EXPECT_EQ(ParamTable[dreh].setupFlag, 1);
    EXPECT_EQ(TheMachineSetup().templateDescription, "A description");
    // The profile name keeps its line feed while the description above has lost it, so code that
    // uses the name has to cut it off.
    EXPECT_EQ(TheMachineSetup().selectiveProfileName, "name\n");
}

TEST_F(MachineSetupTest, BadFilesEndWithTheirErrorAndLeaveTheMachinesFiles)
{
    WriteMachineFiles();
    const QByteArray kvi = read("korvant.KVI");
    // The error tells how far the reader came: 54 when the header lines are not those of a setup
    // or a template, 56 when a section is missing or the file stops early, and 7 when a value is
    // not a number. The last field is the expected setupLoadFailed.
    struct Case {
        const char* what;
        QByteArray content;
        int error;
        uint8_t failed;
    } cases[] = {
        {"not a number", Template("DREH=12a\n"), 7, 1},
        {"no SYS section", Template("", ""), 56, 1},
        {"neither header", "Something else\n--- KVI ---\nEINH=2\n", 54, 1},
        {"template line missing", "SelectiveFile\nn\nd\nKorvant Setup\n", 54, 1},
        {"empty", "", 54, 1},
        {"truncated setup", "Korvant Machine Setup File\nid\nVersion: 1\n--- KVI ---\nEINH=", 56, 1},
    };
    for (const Case& c : cases) {
        boxes.asked.clear();
        requests.clear();
        // A mark set as a probe. It has to survive a file that is refused for its header; for the
        // other errors the test makes no demand on the marks.
        ParamTable[FindParamIndex("DREH")].setupFlag = 1;
        // The name ends in KMS even when the content is a template, so the kind is recognised by
        // the first lines and not by the extension.
        LoadText(c.content, "bad.KMS");
        EXPECT_EQ(Errors(), c.error ? std::vector<int>{c.error} : std::vector<int>{}) << c.what;
        EXPECT_EQ(TheMachineSetup().setupLoadFailed, c.failed) << c.what;
        EXPECT_TRUE(requests.empty()) << c.what;
        if (c.error == 54) {
            EXPECT_EQ(ParamTable[FindParamIndex("DREH")].setupFlag, 1) << "nothing changed: " << c.what;
        }
    }
    // The value 12a is refused as a whole: its leading 12 does not reach the table, nor does the
    // limit 100 that 12 would have been raised to.
    EXPECT_EQ(Param(FindParamIndex("DREH")), ParamDefault(FindParamIndex("DREH")).value);
    // A truncated setup is refused as a whole: the machine's file stays.
    EXPECT_EQ(read("korvant.KVI"), kvi);
    EXPECT_FALSE(QFile::exists(homeFile("korvant.KVI.1st")));
}

TEST_F(MachineSetupTest, TemplateMergesKeysAndSignals)
{
    // The template lists CD, NEW and CB. Keys the file has already get their new value in their
    // old place, OLD and TAIL stay, and NEW goes to the end, so the file's own order is kept.
    write("korvant.KEYS", "CB=1\nOLD=7\nCD=2\nTAIL=9\n");
    // The record starts with number 0 and is found by its name; the load has to fill in the 7.
    SetSignal(TheSignalTables().inputs[0], "I7", 0, 0, 0, 0, false);
    SetSignal(TheSignalTables().outputs[0], "Q12", 12, 0, 0, 0, false);
    // Holds port 378h bit 2, the pin that the template gives to Q12. Two outputs on one pin would
    // switch together, so this one has to give it up.
    SetSignal(TheSignalTables().outputs[1], "Q13", 13, 0x378, 2, 0, true);
    // X=1 names no signal in the tables and is passed over without an error. The replace puts
    // three key lines under the KEYS header that Template leaves empty.
    LoadText(Template("", "--- SYS ---\nI7=379h,4,1\nQ12=378h,2,1\nX=1\n").replace(
        "--- KEYS ---\n", "--- KEYS ---\nCD=5\nNEW=1\nCB=3\n"));
    EXPECT_EQ(read("korvant.KEYS"), QByteArray("CB=3\nOLD=7\nCD=5\nTAIL=9\nNEW=1\n"));
    EXPECT_EQ(read("korvant.KEYS.1st"), QByteArray("CB=1\nOLD=7\nCD=2\nTAIL=9\n"));
    const EZSignalTyp& in = TheSignalTables().inputs[0];
    EXPECT_EQ(in.number, 7);
    EXPECT_EQ(in.port, 0x379);
    EXPECT_EQ(in.bit, 4);
    EXPECT_EQ(in.inverted, 1);
    EXPECT_EQ(in.setup, 1);
    EXPECT_EQ(TheSignalTables().outputs[0].port, 0x378);
    EXPECT_EQ(TheSignalTables().outputs[0].inverted, 1);
    // The pin it took is released by the output that had it.
    EXPECT_EQ(TheSignalTables().outputs[1].port, 0);
    EXPECT_EQ(TheSignalTables().outputs[1].setup, 0);
    EXPECT_EQ(TheSignalTables().outputs[1].changed, 1);
    EXPECT_TRUE(requests == std::vector<int32_t>{CMD_PARAMETER_SYNC});
}

namespace {

// A snapshot of the marked records by their index, so that two states can be compared as a whole
// and an unexpected mark shows up as well as a missing one.
struct Marks {
    std::vector<int> params;
    std::vector<int> inputs, outputs;
    bool operator==(const Marks&) const = default;
};

// The parameter table ends at the record without a key, while the signal tables have a fixed size.
// The indices come out in ascending order, so an expected list has to be sorted before it is
// compared.
Marks CurrentMarks()
{
    Marks m;
    for (int i = 0; ParamTable[i].key; ++i)
        if (ParamTable[i].setupFlag)
            m.params.push_back(i);
    for (int i = 0; i < SIGNAL_TABLE_SIZE; ++i) {
        if (TheSignalTables().inputs[i].setup)
            m.inputs.push_back(i);
        if (TheSignalTables().outputs[i].setup)
            m.outputs.push_back(i);
    }
    return m;
}

} // namespace

TEST_F(MachineSetupTest, ATemplateOfASelectiveProfileGivesBackItsMarks)
{
    ASSERT_TRUE(QDir().mkpath(homeFile("TEMPLATE")));
    write("korvant.MAC", "M1 first\nM2 second\n");
    for (int family : {0, 2}) {
        SCOPED_TRACE(family);
        TheMachineState().controllerFamily = family;
        ClearSignalTables();
        ApplyProfileTemplate(homeFile("no such template"));  // every mark clear
        ParamTable[FindParamIndex("DREH")].setupFlag = 1;
        ParamTable[FindParamIndex("N3X")].setupFlag = 1;
        ParamTable[FindParamIndex("WT2")].setupFlag = 1;
        SetSignal(TheSignalTables().inputs[0], "I7", 7, 0x378, 3, 1, true);
        // Filled in but not marked, as is Q3 below: a round trip that marked whatever signal it
        // finds would be noticed.
        SetSignal(TheSignalTables().inputs[1], "I5", 5, 0x379, 4, 1, false);
        SetSignal(TheSignalTables().inputs[2], "I9", 9, 0x379, 1, 0, true);
        SetSignal(TheSignalTables().outputs[0], "Q12", 12, 0x37a, 2, 0, true);
        SetSignal(TheSignalTables().outputs[1], "Q3", 3, 0x37a, 5, 1, false);
        TheMachineSetup().machineFileMode = 1;
        TheMachineSetup().macroSectionInProfile = true;
        // Taken before the save, so that a change the save itself made to the marks would also
        // show.
        const Marks saved = CurrentMarks();
        SaveMachineSetup(homeFile("sel"), false);
        const QString profile = homeFile(family == 0 ? "sel.KVMTS" : "sel.KMTS");
        ASSERT_TRUE(QFile::exists(profile));

        const QString templ = homeFile("TEMPLATE/sel.Template");
        ASSERT_TRUE(WriteProfileTemplateFile(profile, templ));
        // Sets every mark, so the template has to clear the ones it does not list as well as set
        // its own. The macro flag is turned off next for the same reason: the true expected at the
        // end must come from the template.
        ApplyProfileTemplate(QStringLiteral("0"));
        TheMachineSetup().macroSectionInProfile = false;
        ApplyProfileTemplate(templ);
        EXPECT_EQ(CurrentMarks(), saved) << read("TEMPLATE/sel.Template").toStdString();
        EXPECT_TRUE(TheMachineSetup().macroSectionInProfile);
    }
}

TEST_F(MachineSetupTest, TheTemplateKeepsEverySectionAndLeavesTheKeysOut)
{
    ASSERT_TRUE(QDir().mkpath(homeFile("TEMPLATE")));
    struct Case {
        const char* name;
        QByteArray sections;
        QByteArray expected;
    };
    // The first three lines belong to the profile and are dropped; the template starts at the
    // fourth.
    const QByteArray head = "SelectiveFile\nname\ndescription\nKorvant Template File\nid line\nversion line\n";
    // A line is cut at its "=", so DREH=2000 leaves DREH. The macro lines shrink to one word, true
    // if there were some and false if not. The KEYS section disappears with its header, and a last
    // line without a line end gets one.
    const Case cases[] = {
        {"macros with lines", "--- KVI ---\nDREH=2000\n--- MAC ---\nM1 a\nM2 b\n--- KEYS ---\nCB=5\n--- SYS ---\nI7=378h,3,1\n--- END ---\nlast=1",
         "--- KVI ---\nDREH\n--- MAC ---\ntrue\n--- SYS ---\nI7\n--- END ---\nlast\n"},
        {"empty macros", "--- KVI ---\n--- KVW ---\nWT2=1\n--- MAC ---\n--- KEYS ---\nCB=5\n--- CSYS ---\nQ12=37ah,2,0\n",
         "--- KVI ---\n--- KVW ---\nWT2\n--- MAC ---\nfalse\n--- CSYS ---\nQ12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("p.KMTS", head + c.sections);
        ASSERT_TRUE(WriteProfileTemplateFile(homeFile("p.KMTS"), homeFile("TEMPLATE/p.Template")));
        EXPECT_EQ(read("TEMPLATE/p.Template"),
                  "Korvant Template File\nid line\nversion line\n" + c.expected);
    }

    // Whole and selective setup files get no template; a file that is not a
    // selective profile leaves none behind.
    for (const char* name : {"p.KMS", "p.KVMSS", "p.KMSS", "p.KVMS"}) {
        SCOPED_TRACE(name);
        // The content begins like a selective profile, so here the refusal comes from the
        // extension.
        write(name, head + "--- KVI ---\nDREH=1\n");
        EXPECT_FALSE(WriteProfileTemplateFile(homeFile(name), homeFile("TEMPLATE/q.Template")));
        EXPECT_FALSE(QFile::exists(homeFile("TEMPLATE/q.Template")));
    }
    // p.Template still exists from the loop above. The failed attempt has to remove it, or the old
    // marks would be taken for those of this file.
    write("plain.KMTS", "Korvant Setup\n--- KVI ---\nDREH=1\n");
    EXPECT_FALSE(WriteProfileTemplateFile(homeFile("plain.KMTS"), homeFile("TEMPLATE/p.Template")));
    EXPECT_FALSE(QFile::exists(homeFile("TEMPLATE/p.Template")));
}

TEST_F(MachineSetupTest, ApplyingATemplateSetsOnlyTheMarksItLists)
{
    SetSignal(TheSignalTables().inputs[0], "I7", 7, 0x378, 3, 1, false);
    SetSignal(TheSignalTables().outputs[0], "Q12", 12, 0x37a, 2, 0, false);
    ApplyProfileTemplate(QStringLiteral("0"));
    for (int i = 0; ParamTable[i].key; ++i)
        ASSERT_EQ(ParamTable[i].setupFlag, 1) << ParamTable[i].key;
    for (int i = 0; i < SIGNAL_TABLE_SIZE; ++i)
        ASSERT_TRUE(TheSignalTables().inputs[i].setup && TheSignalTables().outputs[i].setup);

    // An empty file lists no marks and therefore clears all of them, which also undoes the full
    // marking above.
    write("empty.Template", "");
    ApplyProfileTemplate(homeFile("empty.Template"));
    EXPECT_EQ(CurrentMarks(), Marks{});

    // DREH lies before N3X in the table: the search wraps round to find it.
    write("t.Template", "Korvant Template File\nid\nversion\n--- KVI ---\nN3X\nDREH\nNOSUCHKEY\nDREH\n--- KVW ---\n"
                        "WT2\n--- MAC ---\nfalse\n--- SYS ---\nI7\nQ12\nI99\n");
    // Starts as true, so that the false expected below must come from the template's MAC section.
    TheMachineSetup().macroSectionInProfile = true;
    ApplyProfileTemplate(homeFile("t.Template"));
    Marks expected;
    expected.params = {FindParamIndex("DREH"), FindParamIndex("N3X"), FindParamIndex("WT2")};
    std::sort(expected.params.begin(), expected.params.end());
    expected.inputs = {0};
    expected.outputs = {0};
    EXPECT_EQ(CurrentMarks(), expected);
    EXPECT_FALSE(TheMachineSetup().macroSectionInProfile);
}

// A record without number inside the rows the signal page built (a signal
// whose text is missing) is left out of the CSYS section and of the marking,
// and the signals after it are still written and marked.
TEST_F(MachineSetupTest, ASignalWithoutNumberDoesNotEndTheSignalSections)
{
    SetSignal(TheSignalTables().inputs[0], "I7", 7, 0x378, 3, 1, true);
    // Has no number but is marked and has a port, so it is the missing number that keeps it out of
    // the file.
    SetSignal(TheSignalTables().inputs[1], "", 0, 0x379, 6, 0, true);
    SetSignal(TheSignalTables().inputs[2], "I9", 9, 0x379, 1, 0, true);
    SetSignal(TheSignalTables().outputs[0], "", 0, 0, 0, 0, true);
    SetSignal(TheSignalTables().outputs[1], "Q12", 12, 0x37a, 2, 0, true);
    // The lengths say how many rows are in use. With them a number of 0 inside the rows does not
    // count as the end of the table, and I9 and Q12 behind it are still reached.
    SetSignalTableLength(TheSignalTables().inputs, 3);
    SetSignalTableLength(TheSignalTables().outputs, 2);
    TheMachineSetup().machineFileMode = 1;
    TheMachineState().controllerFamily = 0;
    SaveMachineSetup(homeFile("t"), false);
    EXPECT_TRUE(read("t.KVMTS").endsWith("--- CSYS ---\nI7=378h,3,1\nI9=379h,1,0\nQ12=37ah,2,0\n--- END ---\n"))
        << read("t.KVMTS").toStdString();

    // Clears the marks that served for the save, so that those checked below come from the
    // template files.
    for (EZSignalTyp* table : {TheSignalTables().inputs, TheSignalTables().outputs})
        for (int i = 0; i < 3; ++i)
            table[i].setup = 0;
    write("s.TEMPLATE", "Korvant Template File\nid\nversion\n--- KVI ---\n--- KVW ---\n--- MAC ---\nfalse\n"
                        "--- CSYS ---\nI9\nQ12\n");
    EXPECT_FALSE(ApplySelectiveSetup(homeFile("s.TEMPLATE")));
    EXPECT_EQ(TheSignalTables().inputs[2].setup, 1);
    EXPECT_EQ(TheSignalTables().outputs[1].setup, 1);
    EXPECT_EQ(TheSignalTables().inputs[1].setup, 0);
    // The same lists with a SYS header for the other function. The family is still 0 here, so the
    // header is accepted whatever the family is.
    write("t.Template", "Korvant Template File\nid\nversion\n--- KVI ---\n--- KVW ---\n--- MAC ---\nfalse\n"
                        "--- SYS ---\nI9\nQ12\n");
    TheSignalTables().inputs[2].setup = TheSignalTables().outputs[1].setup = 0;
    ApplyProfileTemplate(homeFile("t.Template"));
    EXPECT_EQ(TheSignalTables().inputs[2].setup, 1);
    EXPECT_EQ(TheSignalTables().outputs[1].setup, 1);
}

TEST_F(MachineSetupTest, ASelectiveTemplateAddsItsMarksAndReportsAMisplacedSection)
{
    SetSignal(TheSignalTables().inputs[0], "I7", 7, 0x378, 3, 1, false);
    SetSignal(TheSignalTables().outputs[0], "Q12", 12, 0x37a, 2, 0, false);
    const int dreh = FindParamIndex("DREH"), n3x = FindParamIndex("N3X"), wt2 = FindParamIndex("WT2");
    // The sections are expected in the order KVI, KVW, MAC and then SYS or CSYS. A missing one is
    // reported as a fault, yet what was found around it still counts: without KVW, both DREH and
    // the signals are marked. Without KVI the signals are not marked either.
    struct Case {
        const char* name;
        QByteArray text;
        bool fault;
        std::vector<int> params;
        bool macros;
        bool signalsMarked;
    };
    const QByteArray head = "Korvant Template File\nid\nversion\n";
    const Case cases[] = {
        {"whole", head + "--- KVI ---\nN3X\nDREH\nDREH\nNOSUCHKEY\n--- KVW ---\nWT2\n--- MAC ---\ntrue\n--- SYS ---\nI7\nQ12\nI99\n",
         false, {dreh, n3x, wt2}, true, true},
        {"family 0 signals", head + "--- KVI ---\n--- KVW ---\n--- MAC ---\nfalse\n--- CSYS ---\nI7\nQ12\n", false, {},
         false, true},
        {"no signal section", head + "--- KVI ---\nDREH\n--- KVW ---\nWT2\n--- MAC ---\ntrue\n", true, {dreh, wt2}, true,
         false},
        {"no tool section", head + "--- KVI ---\nDREH\n--- MAC ---\ntrue\n--- SYS ---\nI7\nQ12\n", true, {dreh}, true,
         true},
        {"no parameter section", head + "--- SYS ---\nI7\n", true, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A template that does not exist clears the marks here, which gives each case an empty
        // start.
        ApplyProfileTemplate(homeFile("no such template"));
        TheMachineSetup().macroSectionInProfile = false;
        write("s.TEMPLATE", c.text);
        EXPECT_EQ(ApplySelectiveSetup(homeFile("s.TEMPLATE")), c.fault);
        Marks expected;
        expected.params = c.params;
        std::sort(expected.params.begin(), expected.params.end());
        if (c.signalsMarked) {
            expected.inputs = {0};
            expected.outputs = {0};
        }
        EXPECT_EQ(CurrentMarks(), expected);
        EXPECT_EQ(TheMachineSetup().macroSectionInProfile, c.macros);
    }

    // A second template adds to the marks of the first; a missing one is no fault.
    ApplyProfileTemplate(homeFile("no such template"));
    write("a.TEMPLATE", head + "--- KVI ---\nDREH\n--- KVW ---\n--- MAC ---\nfalse\n--- SYS ---\n");
    write("b.TEMPLATE", head + "--- KVI ---\n--- KVW ---\nWT2\n--- MAC ---\nfalse\n--- SYS ---\nI7\n");
    EXPECT_FALSE(ApplySelectiveSetup(homeFile("a.TEMPLATE")));
    EXPECT_FALSE(ApplySelectiveSetup(homeFile("b.TEMPLATE")));
    // For this function a missing file leaves the marks of the two templates in place, whereas
    // ApplyProfileTemplate would clear them.
    EXPECT_FALSE(ApplySelectiveSetup(homeFile("missing.TEMPLATE")));
    Marks both;
    // The smaller index goes first, as CurrentMarks collects in table order.
    both.params = {std::min(dreh, wt2), std::max(dreh, wt2)};
    both.inputs = {0};
    EXPECT_EQ(CurrentMarks(), both);
}

TEST(SelectiveSave, ProposesTheTemplateNameForTheSelectiveProfileAndTheTimeOtherwise)
{
    // The time is passed in, so the proposed name does not depend on the clock. Month, day, hour
    // and minute are filled to two digits: 7 March, 9:05 gives 20260307-0905.
    const QDateTime now(QDate(2026, 3, 7), QTime(9, 5));
    struct Case {
        int mode;
        const char* templateName;
        const char* proposed;
    };
    // Mode 2 takes the template name up to its first line feed, and an empty name stays empty
    // instead of falling back to the time. The other modes ignore the template name.
    const Case cases[] = {{2, "Router 600\nsecond line", "Router 600"},
                          {2, "", ""},
                          {1, "Router 600", "20260307-0905"},
                          {0, "Router 600", "20260307-0905"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(SelectiveSaveDefaultName(c.mode, QString::fromLatin1(c.templateName), now),
                  QString::fromLatin1(c.proposed));
    }
}

// The selection dialog's confirmation: the marks start clear, each template
// adds to them and becomes the description, and only the last one's fault counts.
TEST_F(MachineSetupTest, SelectedTemplatesAreAppliedInTurnAndTheLastOneDecides)
{
    SetSignal(TheSignalTables().inputs[0], "I7", 7, 0x378, 3, 1, false);
    const int dreh = FindParamIndex("DREH"), wt2 = FindParamIndex("WT2");
    const QByteArray head = "Korvant Template File\nid\nversion\n";
    write("good.TEMPLATE", head + "--- KVI ---\nDREH\n--- KVW ---\n--- MAC ---\nfalse\n--- SYS ---\nI7\n");
    // Ends without a signal section, which is the fault, but its WT2 mark is still applied.
    write("bad.TEMPLATE", head + "--- KVI ---\n--- KVW ---\nWT2\n--- MAC ---\nfalse\n");
    struct Case {
        const char* first;
        const char* second;
        bool fault;
    };
    // Both orders give the same marks, because marks add up; only the reported fault depends on
    // which file comes last.
    const Case cases[] = {{"bad.TEMPLATE", "good.TEMPLATE", false}, {"good.TEMPLATE", "bad.TEMPLATE", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Every mark is set beforehand, so a result with three marks shows that the function
        // cleared them itself.
        ApplyProfileTemplate(QStringLiteral("0"));
        EXPECT_EQ(ApplySelectedTemplates({homeFile(c.first), homeFile(c.second)}), c.fault);
        Marks expected;
        expected.params = {std::min(dreh, wt2), std::max(dreh, wt2)};
        expected.inputs = {0};
        EXPECT_EQ(CurrentMarks(), expected);
        EXPECT_EQ(TheMachineSetup().templateDescription, homeFile(c.second));
    }
}

// The stored template name: a name in the template folder whatever the case
// of its extension, a path into that folder by its name, and nothing for a
// path elsewhere (the value came from a file) or what is not there.
TEST_F(MachineSetupTest, AStoredTemplateNameFindsItsFile)
{
    const QString savedDir = TheStartup().templateDir;
    // The folder ends in a slash because file names are appended to it directly. It is a global
    // that the base fixture does not reset, so the test puts the old value back at its end.
    TheStartup().templateDir = homeFile("TEMPLATE/");
    QDir().mkpath(TheStartup().templateDir);
    WriteWholeFile(TheStartup().templateDir + "Router.Template", "x\n");
    write("other.TEMPLATE", "x\n");
    struct Case {
        QString stored;
        QString expected;
    };
    // 0 stands for no particular template and is handed through. Both ../other.TEMPLATE and the
    // full path of that file name something that exists, and are refused because it lies outside
    // the folder. "Router" gets its extension, and router.TEMPLATE finds Router.Template, so case
    // does not matter in the name either.
    const Case cases[] = {
        {"0", "0"},
        {homeFile("other.TEMPLATE"), ""},
        {TheStartup().templateDir + "Router.Template", QDir(TheStartup().templateDir).filePath("Router.Template")},
        {"../other.TEMPLATE", ""},
        {"..", ""},
        {"Router", QDir(TheStartup().templateDir).filePath("Router.Template")},
        {"router.TEMPLATE", QDir(TheStartup().templateDir).filePath("Router.Template")},
        {"Lathe", ""},
        {"", ""},
        {homeFile("gone.Template"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveTemplatePath(c.stored), c.expected) << c.stored.toStdString();
    EXPECT_EQ(FilesMatching(TheStartup().templateDir, {"*.TEMPLATE"}), QStringList{"Router.Template"});
    TheStartup().templateDir = savedDir;
}

// The backup made at every start is a copy: the setting shown, its stored
// name and the template whose marks are in effect stay as they were.
TEST_F(MachineSetupTest, ABackupKeepsTheSettingShownAndItsTemplate)
{
    WriteMachineFiles();
    // Values that a save would not produce by itself, so that an overwrite of the registry or the
    // status bar is noticed.
    RegistryWrite(REG_LAST_OPENED_PROFILE, 0, 0, QStringLiteral("shop mill        "));
    RegistryWrite(REG_LAST_USED_TEMPLATE, 0, 0, QStringLiteral("Router 600"));
    status = QStringLiteral("unchanged");
    QDir().mkpath(homeFile("Backup"));
    // The backup mode saves the setup as the program's views do.
    TestViews().on.SaveMachineSetup = [](const QString& path) { SaveMachineSetup(path, true); };
    TestViews().on.SaveMachineSetup(homeFile("Backup/20260307-0905"));
    EXPECT_TRUE(QFile::exists(homeFile("Backup/20260307-0905.KMS")));
    QString profile, templateName;
    RegistryRead(REG_LAST_OPENED_PROFILE, nullptr, nullptr, &profile);
    RegistryRead(REG_LAST_USED_TEMPLATE, nullptr, nullptr, &templateName);
    EXPECT_EQ(profile, "shop mill        ");
    EXPECT_EQ(templateName, "Router 600");
    EXPECT_EQ(status, "unchanged");
}

// A template loaded from a selective profile is stored by the name its marks'
// file has; the next start finds it, and the next selective save holds them.
TEST_F(MachineSetupTest, ALoadedTemplateIsFoundAgainAfterARestart)
{
    const QString savedDir = TheStartup().templateDir;
    TheStartup().templateDir = homeFile("TEMPLATE/");
    QDir().mkpath(TheStartup().templateDir);
    const int dreh = FindParamIndex("DREH"), einh = FindParamIndex("EINH");
    // The name and the description differ, so the test can tell which of them is stored. The
    // description would not lead back to the template's file.
    write("shop.KMTS", "SelectiveFile\nRouter 600\nThe shop's router, all axes\nKorvant Template File\nid\nVersion: 1\n"
                       "--- KVI ---\nDREH=3000\n--- KVW ---\n--- MAC ---\n--- KEYS ---\n--- SYS ---\n--- END ---\n");
    // The menu's load and the profile dialog.
    LoadMachineSetup(homeFile("shop.KMTS"));
    // Turns the profile into a template file in the template folder; without it the stored name
    // would have nothing to find.
    WriteProfileTemplate(homeFile("shop.KMTS"));
    ASSERT_EQ(TheMachineSetup().setupLoadFailed, 0);

    // The next start looks the stored template up and sets its marks.
    ResetParamTable();
    QString stored;
    ASSERT_TRUE(RegistryRead(REG_LAST_USED_TEMPLATE, nullptr, nullptr, &stored));
    EXPECT_EQ(stored, "Router 600");
    const QString path = ResolveTemplatePath(stored);
    EXPECT_FALSE(path.isEmpty()) << "\"not found\"";
    ApplyProfileTemplate(path);
    EXPECT_EQ(ParamTable[dreh].setupFlag, 1);
    EXPECT_EQ(ParamTable[einh].setupFlag, 0);

    // A selective save writes the records marked now, so the DREH line shows that the marks came
    // back. Its value is the one in the table after the reset and not the 3000 from the profile.
    TheMachineSetup().machineFileMode = 2;
    SaveMachineSetup(homeFile("next"), false);
    EXPECT_TRUE(HasLine(read("next.KMTS"), "DREH=" + QByteArray::number(Param(dreh)))) << read("next.KMTS").constData();
    ASSERT_TRUE(RegistryRead(REG_LAST_USED_TEMPLATE, nullptr, nullptr, &stored));
    EXPECT_EQ(stored, "Router 600");
    TheStartup().templateDir = savedDir;
}
