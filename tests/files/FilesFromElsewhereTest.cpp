// Files that come from someone else (a machine setup or template file, a job's
// options file, a job's tool template) and what they may change: no program,
// path or device of this computer, nothing beyond their own kind of values,
// and nothing at all when they are cut short.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <unistd.h>

#include "FilesFixture.h"
#include "core/CommandRequest.h"
#include "core/CoreModes.h"
#include "core/JobFile.h"
#include "core/ProgramMode.h"
#include "core/OperatorSeam.h"
#include "core/ParamIndex.h"
#include "core/ProtocolLog.h"
#include "files/AxisLimits.h"
#include "files/MachineSetupFiles.h"
#include "files/OptionsFile.h"
#include "files/ParamFiles.h"
#include "core/Startup.h"
#include "files/MacroFiles.h"
#include "core/MachineMessages.h"

namespace {

class FilesFromElsewhere : public FilesTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};
    std::vector<int32_t> requests;
    QString editor, script;

    void SetUp() override
    {
        FilesTest::SetUp();
        ProtocolStart(homeFile("KORVANT.PRO"), QStringLiteral("test"));
        ResetProgramModes();
        TheMachineSetup() = MachineSetupState();
        SetCommandSink([this](int32_t r, CommandDone) { requests.push_back(r); });
        // The operator's own editor, and a script someone else would like run.
        editor = MakeExecutable("editor");
        script = MakeExecutable("payload.sh");
    }
    void TearDown() override
    {
        SetCommandSink(nullptr);
        ProtocolStart(QString(), QString());
        ResetProgramModes();
        FilesTest::TearDown();
    }
    QString MakeExecutable(const char* name)
    {
        write(name, "#!/bin/sh\ntouch pwned\n");
        QFile::setPermissions(homeFile(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return homeFile(name);
    }
    QByteArray Log()
    {
        ProtocolFlush();
        return read("KORVANT.PRO");
    }
    std::vector<int> Errors() const
    {
        std::vector<int> codes;
        for (const OperatorRequest& r : boxes.asked)
            if (r.kind == OperatorBoxKind::Error)
                codes.push_back(r.number);
        return codes;
    }
    // The machine as it stands: its own files, read as at a start.
    void MachineFiles()
    {
        write("korvant.KVI", "EINH=1\nEXTEDIT=" + editor.toLocal8Bit() +
                                 "\nEXTPROG=0\nCC=2\nCB=5\nLPT1PORT=888\nMBILD1=door.bmp\nDREH=2000\n");
        write("korvant.KVW", "WT1=1000\n");
        write("korvant.MAC", "M1 first\n");
        write("korvant.KEYS", "K1=a\n");
        write("DRALBEX.SYS", "SPORT=888\nX=1\n");
        LoadParameterFiles();
        ASSERT_EQ(TheParamFiles().externalEditorPath, editor);
    }
};

// Part of every machine setup file up to the given section: what a copy that
// stopped half-way leaves.
const QByteArray kHostileSetup =
    "Korvant Machine Setup File\nid\nVersion: 10000\n"
    "--- KVI ---\nEINH=2\nEXTEDIT=@SCRIPT@\nEXTPROG=1\nCC=9\nCB=1\nLPT1PORT=1\nMBILD1=/etc/shadow\nDREH=3000\n"
    "--- KVW ---\nWT1=7\nEXTEDIT=@SCRIPT@\n"
    "--- MAC ---\nM9 other\n"
    "--- KEYS ---\nK9=z\n"
    "--- SYS ---\nSPORT=1\nX=2\n"
    "--- END ---\nKorvant_gZeit: 1\n";

TEST_F(FilesFromElsewhere, ASetupFileLoadKeepsTheProgramsPathsAndDevicesOfThisComputer)
{
    MachineFiles();
    write("hostile.KMS", QByteArray(kHostileSetup).replace("@SCRIPT@", script.toLocal8Bit()));
    LoadMachineSetup(homeFile("hostile.KMS"));
    ASSERT_EQ(TheMachineSetup().setupLoadFailed, 0);
    ASSERT_EQ(requests, std::vector<int32_t>{CMD_RESTART});

    // The restart reads the machine's files again.
    LoadParameterFiles();
    EXPECT_EQ(TheParamFiles().externalEditorPath, editor) << "the Editor button starts the operator's editor";
    EXPECT_EQ(Param(P_EXTPROG), 0);
    EXPECT_EQ(Param(P_CC), 2);
    EXPECT_EQ(Param(P_CB), 5);
    EXPECT_EQ(Param(P_LPT1PORT), 888);
    EXPECT_STREQ(TheMachineMessageBoxes().machineMessages[0].picture, "door.bmp");
    // The machine's own values come from the file.
    EXPECT_EQ(Param(FindParamIndex("EINH")), 2);
    EXPECT_EQ(Param(FindParamIndex("DREH")), 3000);
    EXPECT_FALSE(read("korvant.KVW").contains(script.toLocal8Bit()));
    EXPECT_TRUE(Log().contains("Setup parameter kept: EXTEDIT"));
}

TEST_F(FilesFromElsewhere, ATemplateSetsNoProgramPathOrDevice)
{
    MachineFiles();
    write("hostile.KMTS", "SelectiveFile\nname\nA description\nKorvant Template File\nid\nVersion: 10000\n"
                          "--- KVI ---\nEXTPROG=1\nLPT1PORT=1\nDREH=3000\n"
                          "--- KVW ---\nCB=1\n--- MAC ---\n--- KEYS ---\n--- SYS ---\n--- END ---\n");
    LoadMachineSetup(homeFile("hostile.KMTS"));
    EXPECT_EQ(TheMachineSetup().setupLoadFailed, 0);
    EXPECT_EQ(Param(P_EXTPROG), 0);
    EXPECT_EQ(Param(P_LPT1PORT), 888);
    EXPECT_EQ(Param(P_CB), 5);
    EXPECT_EQ(Param(FindParamIndex("DREH")), 3000);
}

TEST_F(FilesFromElsewhere, ASetupFileCutShortOrIncompleteChangesNothing)
{
    MachineFiles();
    const QByteArray whole = QByteArray(kHostileSetup).replace("@SCRIPT@", "x");
    const QStringList machineFiles = {"korvant.KVI", "korvant.KVW", "korvant.MAC", "korvant.KEYS", "DRALBEX.SYS"};
    QList<QByteArray> before;
    for (const QString& f : machineFiles)
        before << ReadWholeFile(homeFile(f.toLatin1().constData()));
    struct Case {
        const char* what;
        QByteArray content;
        const char* said;
    } cases[] = {
        {"cut in the KVI section", whole.left(whole.indexOf("EXTPROG")), "cut short"},
        {"cut in the middle of a line", whole.left(whole.indexOf("--- KVW") - 3), "cut short"},
        {"cut before the end line", whole.left(whole.indexOf("--- END")), "cut short"},
        {"a template without its KVW section",
         "SelectiveFile\nname\nd\nKorvant Template File\nid\nVersion: 1\n--- KVI ---\nDREH=3000\n"
         "--- MAC ---\n--- KEYS ---\n--- SYS ---\n--- END ---\n",
         "missing section KVW"},
        {"a template cut short",
         "SelectiveFile\nname\nd\nKorvant Template File\nid\nVersion: 1\n--- KVI ---\nDREH=3000\n--- KVW ---\n",
         "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.asked.clear();
        requests.clear();
        write("cut.KMS", c.content);
        LoadMachineSetup(homeFile("cut.KMS"));
        EXPECT_EQ(TheMachineSetup().setupLoadFailed, 1);
        EXPECT_EQ(Errors(), std::vector<int>{56});
        EXPECT_TRUE(requests.empty());
        for (int i = 0; i < machineFiles.size(); ++i)
            EXPECT_EQ(ReadWholeFile(homeFile(machineFiles[i].toLatin1().constData())), before[i]) << machineFiles[i].toStdString();
        EXPECT_FALSE(QFile::exists(homeFile("korvant.KVI.1st")));
        EXPECT_EQ(Param(FindParamIndex("DREH")), 2000);
        ASSERT_FALSE(boxes.asked.empty());
        EXPECT_TRUE(boxes.asked.back().text.contains(QLatin1String(c.said))) << boxes.asked.back().text.toStdString();
    }
}

// The options file lies beside the job: it carries the optimiser's options.
TEST_F(FilesFromElsewhere, AJobsOptionsFileSetsTheOptimisersOptionsOnly)
{
    MachineFiles();
    const int32_t mx = Param(P_MX);
    write("job.KVO", "MX=1\nGMX=1\nEXTPROG=1\nWBD1=45\nKMANFAHR=1200\n");
    ReadOptionsFile(homeFile("job.HPG"));
    EXPECT_EQ(Param(P_MX), mx) << "the work area stays";
    EXPECT_EQ(Param(P_GMX), ParamDefault(P_GMX).value);
    EXPECT_EQ(Param(P_EXTPROG), 0);
    EXPECT_EQ(Param(P_WBD1), ParamDefault(P_WBD1).value);
    EXPECT_EQ(Param(P_KMANFAHR), 1200);
    const QByteArray log = Log();
    for (const char* key : {"MX", "GMX", "EXTPROG", "WBD1"})
        EXPECT_TRUE(log.contains(QByteArray("Job parameter ignored: ") + key)) << key;
    EXPECT_EQ(TheParamFiles().valueErrors, 0);
}

// A job's tool template (NAME.KTW, read when there is no NAME.KVW) is held to
// the machine's speeds as the tool file is.
TEST_F(FilesFromElsewhere, AJobsToolTemplateIsHeldToTheMachinesSpeeds)
{
    write("korvant.KVI", "GMX=20000\nGMY=20000\nGMZ=10000\n");
    LoadParameterFiles();
    ASSERT_EQ(Param(P_GMZ), 10000);
    for (const char* ext : {"KVW", "KTW"}) {
        SCOPED_TRACE(ext);
        const QString job = homeFile("jobs/part.nc");
        WriteWholeFile(job, "G0 X0\n");
        QFile::remove(homeFile("jobs/part.KVW"));
        QFile::remove(homeFile("jobs/part.KTW"));
        WriteWholeFile(homeFile("jobs/part.") + QLatin1String(ext), "WE1=90000\nWV1=90000\nWAU1=90000\n");
        LoadParameterFiles(job);
        EXPECT_EQ(Param(P_WE1), 10000);
        EXPECT_EQ(Param(P_WAU1), 10000);
        EXPECT_EQ(Param(P_WV1), 20000);
        LoadParameterFiles();
    }
}

// A file saved beside a job through a link: a link inside the job's folder
// is followed (the file it names is written), a link out of the folder is
// replaced by a file of its own, and a link that points nowhere makes no file
// appear there.
TEST_F(FilesFromElsewhere, ASaveThroughALinkStaysInTheJobsFolder)
{
    WriteWholeFile(homeFile("jobs/part.nc"), "G0 X0\n");
    QDir().mkpath(homeFile("elsewhere"));
    const QString options = homeFile("jobs/part.KVO");
    ASSERT_EQ(::symlink(QFile::encodeName(homeFile("elsewhere/planted.txt")).constData(),
                        QFile::encodeName(options).constData()), 0);
    ASSERT_TRUE(SaveOptionsFile(homeFile("jobs/part.nc")));
    EXPECT_FALSE(QFile::exists(homeFile("elsewhere/planted.txt")));
    EXPECT_FALSE(QFileInfo(options).isSymLink());
    EXPECT_TRUE(read("jobs/part.KVO").contains("KMANFAHR="));

    QFile::remove(options);
    write("shared.KVO", "old\n");
    ASSERT_EQ(::symlink("../shared.KVO", QFile::encodeName(options).constData()), 0);
    ASSERT_TRUE(SaveOptionsFile(homeFile("jobs/part.nc")));
    EXPECT_FALSE(QFileInfo(options).isSymLink()) << "a link out of the job's folder became a file";
    EXPECT_EQ(read("shared.KVO"), "old\n") << "the file outside stays as it was";
    EXPECT_TRUE(read("jobs/part.KVO").contains("KMANFAHR="));

    QFile::remove(options);
    write("jobs/common.KVO", "old\n");
    ASSERT_EQ(::symlink("common.KVO", QFile::encodeName(options).constData()), 0);
    ASSERT_TRUE(SaveOptionsFile(homeFile("jobs/part.nc")));
    EXPECT_TRUE(QFileInfo(options).isSymLink()) << "a link within the folder stays";
    EXPECT_TRUE(read("jobs/common.KVO").contains("KMANFAHR="));
    EXPECT_EQ(QDir(homeFile("jobs")).entryList(QDir::Files | QDir::System),
              (QStringList{"common.KVO", "part.KVO", "part.nc"}));
}

// The files the program reads and writes by itself beside a job, each planted
// as a link to a file outside the job's folder: the load refuses to read it
// and says so, the save replaces the link by a file of its own, and the file
// outside keeps every byte.
TEST_F(FilesFromElsewhere, CompanionLinksOutOfTheFolderAreNeitherReadNorWrittenThrough)
{
    Define(P_MAK2P, 0, 1, PARAM_CAT_MACHINE);
    ParamTable[P_MAK2P].value = 1;
    struct Case {
        const char* ext;
        std::function<void(const QString& job)> load;
        std::function<void(const QString& job)> save;
    };
    const Case cases[] = {
        {"KVI", [](const QString& job) { LoadParameterFiles(job); }, [](const QString& job) { SaveParameterFiles(job); }},
        {"KVW", [](const QString& job) { LoadParameterFiles(job); }, [](const QString& job) { SaveParameterFiles(job); }},
        {"KVO", [](const QString& job) { ReadOptionsFile(job); }, [](const QString& job) { SaveOptionsFile(job); }},
        {"MAC", [](const QString&) { LoadMacroFiles(true); },
         [](const QString&) {
             TheMacros().modified = 1;
             SaveMacroFile();
         }},
    };
    QDir().mkpath(homeFile("elsewhere"));
    QDir().mkpath(homeFile("jobs"));
    const QByteArray secret = "WE1=12345\nKMANFAHR=1\nP1\n30,255\n0\nsecret\n";
    write("elsewhere/secret.txt", secret);
    const QString job = homeFile("jobs/part.nc");
    WriteWholeFile(job, "G0 X0\n");
    SetJobFilePath(job);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const QString companion = homeFile("jobs/part.") + QLatin1String(c.ext);
        QFile::remove(companion);
        ASSERT_EQ(::symlink(QFile::encodeName(homeFile("elsewhere/secret.txt")).constData(),
                            QFile::encodeName(companion).constData()), 0);
        c.load(job);
        EXPECT_TRUE(Log().contains("Not read, a link out of its folder: " + QFile::encodeName(companion)))
            << Log().right(2000).constData();
        c.save(job);
        EXPECT_FALSE(QFileInfo(companion).isSymLink()) << "the link became a file of its own";
        EXPECT_TRUE(QFileInfo(companion).isFile());
        EXPECT_EQ(read("elsewhere/secret.txt"), secret) << "the file outside keeps every byte";
    }
    SetJobFilePath(QString());
}

} // namespace
