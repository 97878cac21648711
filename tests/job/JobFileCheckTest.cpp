#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

// The check expects a large G-code job to take what its lines make (elements,
// the preview's recording and buffers), not a multiple of its bytes: a job
// that fits is taken, one that does not is refused before it is read. Jobs
// short enough for the listing, and formats without a measured rate, keep the
// estimate per byte.
TEST_F(JobFileCheckTest, TheMemoryEstimateFollowsALargeJobsLinesWhereTheyAreKnown)
{
    const auto file = [&](const char* name) { return home.file(QString::fromLatin1(name)); };
    // Lines of 20 bytes each, so that the head's lines stand for the file's.
    const auto gcodeLines = [](int lines) {
        std::string text;
        text.reserve(size_t(lines) * 20);
        char line[32];
        for (int i = 0; i < lines; ++i) {
            std::snprintf(line, sizeof line, "G1 X%02d.2500 Y%02d.75\n", i % 97, i % 89);
            text += line;
        }
        return text;
    };
    constexpr int kLargeLines = 520000;
    const std::string large = gcodeLines(kLargeLines), small = gcodeLines(2000);
    WriteWholeFile(file("large.nc"), QByteArray::fromStdString(large));
    WriteWholeFile(file("small.nc"), QByteArray::fromStdString(small));
    std::string hpgl = "IN;SP1;";
    for (int i = 0; i < 2000; ++i)
        hpgl += "PD" + std::to_string(i % 97) + "," + std::to_string(i % 89) + ";";
    WriteWholeFile(file("plot.plt"), QByteArray::fromStdString(hpgl));

    const JobFileSample nc = SampleJobFile(file("large.nc"));
    EXPECT_EQ(nc.format, DATA_FORMAT_NC);
    EXPECT_EQ(nc.headBytes, int64_t(1) << 20);
    const int64_t largeBytes = int64_t(large.size());
    const int64_t estimate = JobMemoryEstimate(largeBytes, nc);
    EXPECT_NEAR(double(estimate), 96.0 * kLargeLines, 96.0 * kLargeLines * 0.001);
    ASSERT_LT(estimate, largeBytes * kJobMemoryPerFileByte / 2);
    EXPECT_EQ(JobMemoryEstimate(int64_t(small.size()), SampleJobFile(file("small.nc"))),
              int64_t(small.size()) * kJobMemoryPerFileByte);
    EXPECT_EQ(JobMemoryEstimate(int64_t(hpgl.size()), SampleJobFile(file("plot.plt"))),
              int64_t(hpgl.size()) * kJobMemoryPerFileByte);

    struct Case {
        const char* name;
        int64_t memory;
        JobFileProblem problem;
    };
    const int64_t plotNeeds = int64_t(hpgl.size()) * kJobMemoryPerFileByte;
    const Case cases[] = {
        // Room for the large job's lines, though not for 16 times its bytes.
        {"large.nc", estimate + estimate / 100, JobFileProblem::None},
        {"large.nc", estimate - estimate / 100, JobFileProblem::TooLarge},
        {"plot.plt", plotNeeds, JobFileProblem::None},
        {"plot.plt", plotNeeds - 1, JobFileProblem::TooLarge},
    };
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
