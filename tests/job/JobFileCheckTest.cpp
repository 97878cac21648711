#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestHome.h"
#include "job/DataFormats.h"
#include "job/JobFileCheck.h"

namespace {

using JobFileCheckTest = HomeTest;

TEST_F(JobFileCheckTest, OnlyRegularReadableFilesOfALoadableSizeAreJobs)
{
    const auto file = [&](const char* name) { return home.file(QString::fromLatin1(name)); };
    WriteWholeFile(file("part.nc"), "G0 X1\n");
    QDir().mkpath(file("folder.nc"));
    QFile::link(file("loop-b.nc"), file("loop-a.nc"));
    QFile::link(file("loop-a.nc"), file("loop-b.nc"));
    QFile::link(file("nowhere.nc"), file("dangling.nc"));
    QFile::link(file("part.nc"), file("link.nc"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.nc")).constData(), 0600), 0);
    {
        QFile sparse(file("big.nc"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(qint64(2) << 30));  // 2 GB that take no room
    }
    const QString longName = home.path() + '/' + QString(300, 'x') + ".nc";

    constexpr int64_t kPlenty = int64_t(1) << 40;
    constexpr int64_t kFourGb = int64_t(4) << 30;
    struct Case {
        QString path;
        int64_t memory;
        JobFileProblem problem;
    };
    const Case cases[] = {
        {file("part.nc"), kPlenty, JobFileProblem::None},
        {file("link.nc"), kPlenty, JobFileProblem::None},
        {file("gone.nc"), kPlenty, JobFileProblem::Missing},
        {file("dangling.nc"), kPlenty, JobFileProblem::Missing},
        {file("part.nc/inner.nc"), kPlenty, JobFileProblem::Missing},
        {file("folder.nc"), kPlenty, JobFileProblem::NotRegular},
        {file("loop-a.nc"), kPlenty, JobFileProblem::LinkLoop},
        {file("pipe.nc"), kPlenty, JobFileProblem::NotRegular},
        {QStringLiteral("/dev/zero"), kPlenty, JobFileProblem::NotRegular},
        {longName, kPlenty, JobFileProblem::Unreadable},  // ENAMETOOLONG
        {file("big.nc"), kPlenty, JobFileProblem::None},
        {file("big.nc"), kFourGb, JobFileProblem::TooLarge},
        {file("big.nc"), 0, JobFileProblem::None},  // memory unknown: no limit
        {QString(), kPlenty, JobFileProblem::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto start = std::chrono::steady_clock::now();
        const JobFileVerdict v = CheckJobFile(c.path, c.memory);
        // A check that blocks (a FIFO opened for reading) never returns; the bound
        // only has to be finite, and wide enough for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(v.problem, c.problem) << v.reason.toStdString();
        EXPECT_EQ(v.reason.isEmpty(), c.problem == JobFileProblem::None);
    }

    // A file its reader has no right to: only where the rights are enforced.
    if (::geteuid() != 0) {
        QFile::setPermissions(file("part.nc"), QFileDevice::Permissions());
        EXPECT_EQ(CheckJobFile(file("part.nc"), kPlenty).problem, JobFileProblem::Unreadable);
    }
}

// The check expects a G-code job to take what its lines make (elements, the
// preview's recording and buffers), not a multiple of its bytes: a job that fits
// is taken, one that does not is refused before it is read. Formats without
// a measured rate keep the estimate per byte.
TEST_F(JobFileCheckTest, TheMemoryEstimateFollowsTheJobsLinesWhereTheyAreKnown)
{
    const auto file = [&](const char* name) { return home.file(QString::fromLatin1(name)); };
    std::string gcode = "G21 G90\nG0 X0 Y0\n";
    for (int i = 0; i < 2000; ++i)
        gcode += "G1 X" + std::to_string(i % 97) + ".2500 Y" + std::to_string(i % 89) + ".7500\n";
    gcode += "M30\n";
    WriteWholeFile(file("part.nc"), gcode.c_str());
    std::string hpgl = "IN;SP1;";
    for (int i = 0; i < 2000; ++i)
        hpgl += "PD" + std::to_string(i % 97) + "," + std::to_string(i % 89) + ";";
    WriteWholeFile(file("plot.plt"), hpgl.c_str());

    const int64_t gcodeBytes = int64_t(gcode.size()), hpglBytes = int64_t(hpgl.size());
    const JobFileSample nc = SampleJobFile(file("part.nc"));
    EXPECT_EQ(nc.format, DATA_FORMAT_NC);
    EXPECT_EQ(nc.headLines, 2003);
    const int64_t ncEstimate = JobMemoryEstimate(gcodeBytes, nc);
    EXPECT_EQ(ncEstimate, 2003 * 96);
    const JobFileSample plot = SampleJobFile(file("plot.plt"));
    EXPECT_EQ(JobMemoryEstimate(hpglBytes, plot), hpglBytes * kJobMemoryPerFileByte);
    // A file larger than its head: its lines counted in proportion.
    EXPECT_EQ(JobMemoryEstimate(gcodeBytes * 10, nc), 10 * ncEstimate);

    struct Case {
        const char* name;
        int64_t memory;
        JobFileProblem problem;
    };
    const Case cases[] = {
        // Room for the G-code job's lines, though not for 16 times its bytes.
        {"part.nc", ncEstimate + 1, JobFileProblem::None},
        {"part.nc", ncEstimate - 1, JobFileProblem::TooLarge},
        {"plot.plt", hpglBytes * kJobMemoryPerFileByte, JobFileProblem::None},
        {"plot.plt", hpglBytes * kJobMemoryPerFileByte - 1, JobFileProblem::TooLarge},
    };
    ASSERT_LT(ncEstimate + 1, gcodeBytes * kJobMemoryPerFileByte);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.memory));
        const JobFileVerdict v = CheckJobFile(file(c.name), c.memory);
        EXPECT_EQ(v.problem, c.problem) << v.reason.toStdString();
    }
}

TEST(AvailableMemory, IsKnownOnThisSystem)
{
    EXPECT_GT(AvailableMemory(), int64_t(0));
}

} // namespace
