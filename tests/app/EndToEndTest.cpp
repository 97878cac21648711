// Each demo job, run by the built program offscreen from start to end, driven
// through the remote-control values as another program would drive it.
#include <QFile>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>

#include "KorvantProcess.h"
#include "TestHome.h"

namespace {

struct Demo {
    const char* file;
    double endX, endY;  // where the job leaves the machine, millimetres
};

// Generous: the machines that run the tests are often busy.
constexpr int kStartLimitMs = 120000;
constexpr int kRunLimitMs = 240000;
constexpr int kEndLimitMs = 60000;

class EndToEnd : public ::testing::TestWithParam<Demo> {
protected:
    TestHome home{true};

    void SetUp() override
    {
        // The shipped template with the remote control and the live-status
        // export on, a work area that holds every demo, and the data format
        // taken from the file.
        WriteParameterFile(home, "korvant.KVI",
                           {{"REGCONTROL", "1"}, {"POSTOREGISTRY", "50"}, {"AI", "1"}, {"MX", "200000"}, {"MY", "200000"}});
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
    const auto ended = [&] {
        return (StatusNumber("CurrentJobProgress") == 100 && StatusNumber("State") == 1)
               || StatusNumber("ErrorNo", 0) != 0 || !alive();
    };
    ASSERT_TRUE(WaitUntil(ended, kRunLimitMs)) << "State " << StatusNumber("State") << ", progress "
                                               << StatusNumber("CurrentJobProgress") << "\n" << Protocol();
    ASSERT_TRUE(alive());
    EXPECT_EQ(StatusNumber("ErrorNo"), 0) << Protocol();
    EXPECT_EQ(StatusNumber("CurrentJobProgress"), 100);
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

// The end points as the files give them: the last position each job moves to,
// in the file's own units turned into millimetres (machine zero is the work
// zero in the template, and no move follows the job).
INSTANTIATE_TEST_SUITE_P(
    Demos, EndToEnd,
    ::testing::Values(Demo{"demo.plt", 20, 40},       // PD800,1600 at 40 units/mm
                      Demo{"demo_z3.plt", 50, 35},    // PU2000,1400,200
                      Demo{"demo_zdu.plt", 50, 25},   // CI400 around 2000,1000
                      Demo{"demo.nc", 20, 50},        // G0 X20 Y50
                      Demo{"demo.dxf", 30, 35},       // the arc's end at 180 degrees
                      Demo{"demo.drl", 40, 40},       // X40000Y40000, metric
                      Demo{"demo_lz.drl", 40, 40},    // X15748Y15748, inch
                      Demo{"demo.knc", 35, 35},       // CCWABS X35.0 Y35.0
                      Demo{"demo.eps", 85 * 25.4 / 72, 99 * 25.4 / 72},  // 85 99 in points
                      Demo{"demo.kdt", 80, 35}),      // D 80000 35000
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param.file);
        name.replace('.', '_');
        return name.toStdString();
    });

} // namespace
