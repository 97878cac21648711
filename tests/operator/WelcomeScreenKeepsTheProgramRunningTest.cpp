// The welcome screen of a home that holds WINLOGO.BMP, as the operator sees it
// in the real program: the picture stands over the main window while the
// start-up check runs, the main tick, the display timers and the remote
// interface go on behind it, and a click on the picture lets the check take it
// off.
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "GuiOperatorSeam.h"
#include "MainWindowFixture.h"
#include "WelcomeForm.h"
#include "WelcomeScreen.h"

namespace {

// Long enough for a busy machine.
constexpr int kLimitMs = 15000;

QWidget* ShownWelcomeWindow(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// The welcome screen's window is the real one, however it is shown; the other
// boxes that ask (the start-up's questions, error 9 of the built-in engine)
// are answered by the fixture's script, at once.
class RealWelcomeWindow : public GuiOperatorSeam {
public:
    explicit RealWelcomeWindow(OperatorSeam& answers) : m_answers(answers) {}
    int Ask(OperatorRequest& request) override
    {
        return Welcome(request) ? GuiOperatorSeam::Ask(request) : m_answers.Ask(request);
    }
    void Close(OperatorRequest& request, int result) override
    {
        if (Welcome(request))
            GuiOperatorSeam::Close(request, result);
        else
            m_answers.Close(request, result);
    }

private:
    static bool Welcome(const OperatorRequest& request) { return dynamic_cast<TWelcomeForm*>(request.box) != nullptr; }
    OperatorSeam& m_answers;
};

class WelcomeScreenKeepsTheProgramRunning : public MainWindowTest {
protected:
    RealWelcomeWindow windows{boxes};
    std::unique_ptr<ScopedOperatorSeam> shown;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        ASSERT_TRUE(picture.save(home.file("WINLOGO.BMP"), "BMP"));
        shown = std::make_unique<ScopedOperatorSeam>(&windows);
    }

    void TearDown() override
    {
        Close();
        shown.reset();
        MainWindowTest::TearDown();
    }
};

TEST_F(WelcomeScreenKeepsTheProgramRunning, TheMainTickAndTheRemoteInterfaceRunWhileThePictureIsUp)
{
    Open();
    ParamTable[P_POSTOREGISTRY].value = 100;  // the live status goes out every 100 ms
    int displayTicks = 0;
    QObject::connect(form->ShowTimerW2, &QTimer::timeout, [&] { ++displayTicks; });
    // The picture's five seconds must not run out before the test has looked,
    // however busy the machine: each event-loop pass puts its start forward.
    QTimer hold;
    QObject::connect(&hold, &QTimer::timeout, [] {
        if (Welcome().shown)
            Welcome().startTick = static_cast<uint32_t>(TheProtocolLog().msClock);
    });
    hold.start(20);
    // A picture that holds up whoever showed it would stand for ever: after a
    // limit long enough for a busy machine the test lets it go, and fails.
    bool forced = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        forced = true;
        hold.stop();
        ExpireWelcomeScreen();
    });
    watchdog.start(kLimitMs);

    ASSERT_TRUE(RunUntil([] { return ShownWelcomeWindow("WelcomeForm") != nullptr; }, kLimitMs));
    const QPointer<QWidget> picture = ShownWelcomeWindow("WelcomeForm");

    // Behind the picture: another program clears IsLive and sees it set again
    // (the main tick's export), and the display timer keeps coming round.
    RegistryWrite(REG_IS_LIVE, 0);
    const int ticksAtShow = displayTicks;
    EXPECT_TRUE(RunUntil([&] { return ReadInt(REG_IS_LIVE) == 1 && displayTicks >= ticksAtShow + 3; }, kLimitMs))
        << "IsLive " << ReadInt(REG_IS_LIVE) << ", display ticks " << displayTicks - ticksAtShow;
    EXPECT_TRUE(picture && picture->isVisible()) << "the picture went before the test looked";
    EXPECT_FALSE(CheckOver()) << "the check waits for the picture";

    watchdog.stop();
    EXPECT_FALSE(forced) << "showing the picture waited for it to close";

    // The operator clicks the picture: the check takes it off and ends.
    hold.stop();
    auto* image = picture ? picture->findChild<QLabel*>(QStringLiteral("Image1")) : nullptr;
    ASSERT_NE(image, nullptr);
    QTest::mouseClick(image, Qt::LeftButton);
    EXPECT_TRUE(RunUntil([&] { return CheckOver() && !picture; }, 20000));
    EXPECT_EQ(Welcome().form, nullptr);
    EXPECT_EQ(Sequencer().startupWindowPending, 0);
    EXPECT_FALSE(TheConnectionStatus().linkOffline);
}

} // namespace
