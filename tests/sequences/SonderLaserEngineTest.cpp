// The laser tests against the built-in controller engine: every path-mode line
// a speed test, a grey track and a cutting test send is one the engine takes
// (it answers a line it cannot take with "*<code>").
#include <gtest/gtest.h>

#include "EngineMotionFixture.h"
#include "core/ConnectionStatus.h"
#include "core/ParamTable.h"
#include "link/LinkState.h"
#include "SonderLaserFixture.h"
#include "Engine.h"

namespace {

struct ReplyKeepingRoute : RecordingEngineRoute {
    QByteArray* replies;
    ReplyKeepingRoute(QList<QByteArray>* lines, QByteArray* in) : RecordingEngineRoute(lines), replies(in) {}
    bool Read(uint8_t* byte) override
    {
        const bool ok = RecordingEngineRoute::Read(byte);
        if (ok)
            replies->append(static_cast<char>(*byte));
        return ok;
    }
};

class SonderLaserEngineTest : public EngineMotionTest {
protected:
    std::unique_ptr<ByteRoute> MakeRoute() override
    {
        EngineMotionTest::MakeRoute();  // the engine's parameter file
        // The engine moves in real time: at its default top speed, start speed
        // and ramp time the three tests move for a minute and a half. A faster
        // machine takes the same lines through the same waits.
        for (const char* name : {"MG", "MG1", "MG2", "MG3", "MG4"})
            SetEngineParam(80000, FindEngineParam(name));
        for (const char* name : {"SG", "SG1", "SG2", "SG3", "SG4"})
            SetEngineParam(10000, FindEngineParam(name));
        for (const char* name : {"RZ", "RZ1", "RZ2", "RZ3", "RZ4"})
            SetEngineParam(50, FindEngineParam(name));
        EXPECT_EQ(SaveControllerParameters(), 1);
        return std::make_unique<ReplyKeepingRoute>(&sent, &replies);
    }
    void SetUp() override
    {
        EngineMotionTest::SetUp();
        ProcessEngine().g_EngineReferenced.store(true);  // path mode needs a homed machine
        LaserTestModel& m = StartLaserModel();
        m.vTestGMin = 40;  // mm/s
        m.vTestGMax = 60;
        m.vWeg = 0.5;      // mm
        m.vFreiFahrWegX = 1;
        m.vGeschwindigkeitTest2a = 60;
        m.vAbstandschnitte = 0.5;
        m.vAnzahlFahrtProSchnitt = 2;
        m.SpeedTestPrepared = true;
    }
    void TearDown() override
    {
        ResetSonder();
        EngineMotionTest::TearDown();
    }
    // The engine moves in real time and a tick takes at least a millisecond:
    // the limit leaves room for a loaded machine.
    bool RunUntilState(int32_t state, int limit = 60000)
    {
        return TickUntilSonderState([this] { Tick(); }, state, limit);
    }
    // Errors the engine answered with.
    QList<QByteArray> EngineErrors() const
    {
        QList<QByteArray> out;
        for (int i = replies.indexOf('*'); i >= 0; i = replies.indexOf('*', i + 1))
            out << replies.mid(i, 4);
        return out;
    }
    QByteArray replies;
};

TEST_F(SonderLaserEngineTest, SpeedTestGreyTrackAndCutsAreTakenByTheEngine)
{
    TheSonder().function = 20;
    Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
    ASSERT_TRUE(RunUntilState(216));
    for (int i = 0; i < 5; ++i)
        Tick();
    LaserSpeedTestContinue();
    ASSERT_TRUE(RunUntilState(205));
    ASSERT_TRUE(RunUntilState(216)) << GetSonderState() << " " << sent.mid(sent.size() - 12).join(' ').toStdString()
                                    << " | " << replies.right(60).toStdString() << " G99 " << Count("G99,") << " mode " << TheModes().currentMode << " X " << Count("@X") << " busy " << TheConnectionStatus().machineBusy << " reply " << int(Controller().Answered());
    EXPECT_EQ(Count("G99,"), 11);
    EXPECT_EQ(Count("V97,x1000,y0"), 1);

    // One grey track up the levels, then Pause while the track down is being
    // sent: the pause waits for one more track up, so three tracks run.
    LaserGreyTestPrepare();
    ASSERT_TRUE(RunUntilState(224));
    ASSERT_TRUE(RunUntilState(233));
    LaserGreyTestHalt(2);
    ASSERT_TRUE(RunUntilState(234));
    EXPECT_EQ(Count("G99,"), 11 + 1 + 3);
    EXPECT_EQ(Count("V99,y"), 11 * 3 + 3 * 11);
    LaserTestEnd();
    ASSERT_TRUE(RunUntilMode(MODE_IDLE, 3000));

    TheSonder().function = 21;
    Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
    ASSERT_TRUE(RunUntilState(254));
    for (int i = 0; i < 5; ++i)
        Tick();
    LaserCutTestStart();
    ASSERT_TRUE(RunUntilState(243));
    ASSERT_TRUE(RunUntilState(254));
    EXPECT_EQ(Count("G99,"), 11 + 1 + 3 + 11);
    LaserCutTestEnd();
    ASSERT_TRUE(RunUntilMode(MODE_IDLE, 3000));

    EXPECT_TRUE(EngineErrors().isEmpty()) << EngineErrors().join(' ').toStdString();
    EXPECT_TRUE(Errors().empty());
}

} // namespace
