// Each demo job, run by the built program offscreen from start to end, driven
// through the remote-control values as another program would drive it.
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <vector>
#include <gtest/gtest.h>

#include "KorvantProcess.h"
#include "ProgramMode.h"
#include "TestHome.h"

namespace {

struct Demo {
    const char* file;
    double endX, endY;  // where the job leaves the machine, millimetres
};
void PrintTo(const Demo& demo, std::ostream* os) { *os << demo.file; }

// Generous: the machines that run the tests are often busy, and the runs
// take their real machine time (about two minutes for the longest demo).
constexpr int kStartLimitMs = 120000;
constexpr int kRunLimitMs = 420000;
constexpr int kEndLimitMs = 60000;

class EndToEnd : public ::testing::TestWithParam<Demo> {
protected:
    TestHome home{true};

    void SetUp() override
    {
        // The shipped template as a new user gets it, with only the remote
        // control and the live-status export switched on.
        WriteParameterFile(home, "korvant.KVI", {{"REGCONTROL", "1"}, {"POSTOREGISTRY", "50"}});
    }

    std::string Protocol() const { return ProtocolTail(home); }
};

double Millimetres(const char* name) { return StatusNumber(name) / 1000.0; }

TEST_P(EndToEnd, DemoJobRunsToItsEnd)
{
    const Demo demo = GetParam();
    const QString job = home.file(QStringLiteral("demo/") + QLatin1String(demo.file));
    ASSERT_TRUE(QFile::exists(job));

    KorvantProcess program({"pro", job});
    ASSERT_TRUE(program.waitForStarted());

    const auto alive = [&] { return program.state() == QProcess::Running; };
    ASSERT_TRUE(ReachJobLoaded(program, job, kStartLimitMs)) << Protocol();
    EXPECT_NE(StatusNumber("CurrentJobProgress", 0), 100);

    SetRemoteValue("Stat", "3");
    std::vector<int> progress;  // as another program sees it, each change
    const auto ended = [&] {
        const int p = StatusNumber("CurrentJobProgress", 0);
        if (progress.empty() || progress.back() != p)
            progress.push_back(p);
        return (StatusNumber("CurrentJobProgress") == 100 && StatusNumber("State") == 1)
               || StatusNumber("ErrorNo", 0) != 0 || StatusNumber("State") == MODE_QUESTION || !alive();
    };
    ASSERT_TRUE(WaitUntil(ended, kRunLimitMs)) << "State " << StatusNumber("State") << ", progress "
                                               << StatusNumber("CurrentJobProgress") << "\n" << Protocol();
    ASSERT_TRUE(alive());
    ASSERT_NE(StatusNumber("State"), MODE_QUESTION) << "a question box asks\n" << Protocol();
    EXPECT_EQ(StatusNumber("ErrorNo"), 0) << Protocol();
    EXPECT_EQ(StatusNumber("CurrentJobProgress"), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "the progress went back";
    EXPECT_GE(progress.size(), 3u) << "the progress rose during the run, not only at its end";
    // The live position follows the export period: give it a moment to settle.
    EXPECT_TRUE(WaitUntil([&] {
        return std::abs(Millimetres("Pos_X") - demo.endX) < 0.01 && std::abs(Millimetres("Pos_Y") - demo.endY) < 0.01;
    }, 5000)) << "X " << Millimetres("Pos_X") << " Y " << Millimetres("Pos_Y");

    // Told to end through the command value, the program ends cleanly.
    SetRemoteValue("Stat", "99");
    ASSERT_TRUE(program.waitForFinished(kEndLimitMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(StatusNumber("State"), 999);
    EXPECT_TRUE(ReadWholeFile(home.file("korvant.PRO")).contains("End job")) << Protocol();
}

// Where each job leaves the machine, from the files: the template takes a
// job's coordinates as they stand, relative to the zero point ("zero point in
// file"), which is machine zero, and no move follows the job. So the end is
// the last point the file moves to.
INSTANTIATE_TEST_SUITE_P(
    Demos, EndToEnd,
    ::testing::Values(Demo{"demo.plt", 20, 40},      // PD800,1600 at 40 units/mm
                      Demo{"demo_z3.plt", 50, 35},   // PU2000,1400,200
                      Demo{"demo_zdu.plt", 50, 25},  // CI400 around 2000,1000 returns to its centre
                      Demo{"demo.nc", 20, 50},       // G0 X20 Y50
                      Demo{"demo.dxf", 30, 35},      // the last entity, an arc ending at (30, 35)
                      Demo{"demo.drl", 40, 40},      // X40000Y40000, metric
                      Demo{"demo_lz.drl", 40, 40},   // X15748Y15748, inch
                      Demo{"demo.knc", 35, 35},      // CCWABS X35.0 Y35.0
                      // In points of 1/72 inch from the file's origin.
                      Demo{"demo.eps", 85 * 25.4 / 72, 99 * 25.4 / 72},
                      Demo{"demo.kdt", 80, 35}),     // D 80000 35000 in micrometres
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param.file);
        name.replace('.', '_');
        return name.toStdString();
    });

} // namespace
