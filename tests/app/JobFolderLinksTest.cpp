// A job folder that carries links to files elsewhere, loaded and closed by the
// built program as an operator would: what the program reads and writes by
// itself beside the job never reaches through a link out of the job's folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

#include "KorvantProcess.h"
#include "TestHome.h"

namespace {

constexpr int kLinksLimitMs = 120000;

// Someone's file outside the job folder, which the job folder's links name.
const QByteArray kOutside = "keep these 37 bytes exactly as I am\n";

TEST(JobFolderLinks, LinksOutOfTheJobFolderAreNeitherReadNorWrittenThrough)
{
    TestHome home(true);
    // The parameters are saved when the program ends, beside the loaded job.
    WriteParameterFile(home, "korvant.KVI", {{"REGCONTROL", "1"}, {"CLOSEANDSAVE", "1"}});
    ASSERT_TRUE(QDir().mkpath(home.file("elsewhere")));
    ASSERT_TRUE(QDir().mkpath(home.file("jobs")));
    const QString outside = home.file("elsewhere/notes.txt");
    WriteWholeFile(outside, kOutside);
    const QString job = home.file("jobs/part.nc");
    WriteWholeFile(job, "G90 G21\nG1 X20 Y10 F3000\nM30\n");
    const QStringList companions = {home.file("jobs/part.KVI"), home.file("jobs/part.KVW")};
    for (const QString& link : companions)
        ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);

    KorvantProcess program({"pro", job});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(ReachJobLoaded(program, job, kLinksLimitMs)) << ProtocolTail(home);
    SetRemoteValue("Stat", "99");
    ASSERT_TRUE(program.waitForFinished(kLinksLimitMs)) << ProtocolTail(home);
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_EQ(ReadWholeFile(outside), kOutside) << "the file outside keeps every byte";
    const QByteArray protocol = ReadWholeFile(home.file("korvant.PRO"));
    for (const QString& companion : companions) {
        SCOPED_TRACE(companion.toStdString());
        EXPECT_TRUE(protocol.contains("Not read, a link out of its folder: " + QFile::encodeName(companion)))
            << ProtocolTail(home);
        EXPECT_FALSE(QFileInfo(companion).isSymLink()) << "the save replaced the link";
        EXPECT_TRUE(QFileInfo(companion).isFile());
        EXPECT_NE(ReadWholeFile(companion), kOutside);
    }
}

} // namespace
