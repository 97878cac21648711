// The main window's joystick component and key grabber: the set-up from the
// joystick parameters, the stick's readings on their way to manual operation,
// and F1 on the grabber.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "FakeJoystickDevice.h"
#include "Joystick.h"
#include "KeyGrabber.h"
#include "MainWindowFixture.h"
#include "ui/manual/ManualMode.h"

namespace {

class MainWindowJoystick : public MainWindowTest {
protected:
    FakeJoystickDevice stick;

    void OpenWithStick()
    {
        Open();
        form->Joystick->SetDevice(&stick);
    }

    void SetJoystickParams(int kind, int jcx, int jcy, int delta)
    {
        ParamTable[P_JSTCK].value = kind;
        ParamTable[P_JCX].value = jcx;
        ParamTable[P_JCY].value = jcy;
        for (int p : {P_DPX, P_DPY, P_DNX, P_DNY})
            ParamTable[p].value = delta;
    }
};

TEST_F(MainWindowJoystick, SetupAppliesPortRangeRateAndTheStoredCalibration)
{
    OpenWithStick();
    ParamTable[P_JSNR].value = 25;
    ParamTable[P_JSPR].value = 0;
    SetJoystickParams(1, 30000, 31000, 0);
    form->Joystick->InUse = true;
    SetupJoystick(form);
    EXPECT_TRUE(form->Joystick->Active());
    EXPECT_FALSE(form->Joystick->InUse);
    EXPECT_EQ(form->Joystick->GamePort(), One);
    EXPECT_EQ(form->Joystick->NotifyRange(), 25);
    EXPECT_EQ(form->Joystick->PollRate(), 50);  // a stored 0 would never poll
    EXPECT_EQ(form->Joystick->GetValue(0), 30000);
    EXPECT_EQ(form->Joystick->GetValue(1), 31000);
    for (int no = 2; no <= 5; ++no)
        EXPECT_EQ(form->Joystick->GetValue(no), 1) << no;
    const QStringList log = ProtocolTexts();
    for (const char* line : {"(Set joystick parameters)", "(Center 30000 31000)", "(DeltaP 0 0)", "(DeltaN 0 0)"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;

    // A second set-up after a parameter change takes the new values.
    ParamTable[P_JSNR].value = 40;
    ParamTable[P_JSPR].value = 20;
    SetJoystickParams(2, 0, 0, 0);
    SetupJoystick(form);
    EXPECT_TRUE(form->Joystick->Active());
    EXPECT_EQ(form->Joystick->GamePort(), Two);
    EXPECT_EQ(form->Joystick->NotifyRange(), 40);
    EXPECT_EQ(form->Joystick->PollRate(), 20);
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(No joystick parameters set)")));
}

TEST_F(MainWindowJoystick, TheKindChoosesThePortOrNoJoystickAtAll)
{
    OpenWithStick();
    struct Case {
        int kind;
        TGamePort port;
        bool active;
    };
    const Case cases[] = {{1, One, true}, {3, One, true}, {2, Two, true}, {0, None, false}};
    for (const Case& c : cases) {
        SetJoystickParams(c.kind, 0, 0, 0);
        SetupJoystick(form);
        EXPECT_EQ(form->Joystick->GamePort(), c.port) << c.kind;
        EXPECT_EQ(form->Joystick->Active(), c.active) << c.kind;
    }
}

TEST_F(MainWindowJoystick, TheStickReachesManualOperationExceptWithThe3dMouse)
{
    OpenWithStick();
    SetJoystickParams(1, 0, 0, 0);
    SetupJoystick(form);
    ASSERT_TRUE(form->Joystick->Active());
    g_JoystickX = g_JoystickY = 0;
    g_JoystickButton1 = g_JoystickButton2 = false;

    stick.Rest(0, 0, 0b11);
    form->Joystick->Poll();
    EXPECT_EQ(g_JoystickX, -4);
    EXPECT_EQ(g_JoystickY, 4);
    EXPECT_TRUE(g_JoystickButton1);
    EXPECT_TRUE(g_JoystickButton2);

    ParamTable[P_JSTCK].value = 4;
    stick.Rest(65535, 65535, 0);
    form->Joystick->Poll();
    EXPECT_EQ(g_JoystickX, -4);
    EXPECT_EQ(g_JoystickY, 4);
    EXPECT_TRUE(g_JoystickButton1);

    // The component's own timer delivers the readings too.
    ParamTable[P_JSTCK].value = 1;
    stick.Rest(65535, 32768, 0);
    EXPECT_TRUE(RunUntil([] { return g_JoystickX == 3; }, 5000));
    g_JoystickX = g_JoystickY = 0;
    g_JoystickButton1 = g_JoystickButton2 = false;
}

TEST_F(MainWindowJoystick, F1OnTheGrabberAsksQuestion17WithoutTheHelpFile)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form, 2000))
        GTEST_SKIP() << "this platform does not activate windows";
    form->KeyGrabber1->setFocus();
    ASSERT_EQ(form->focusWidget(), form->KeyGrabber1);
    EXPECT_EQ(form->KeyGrabber1->size(), QSize(0, 0));
    QStringList opened;
    g_Services.ShellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    // The manual is there: the form's own F1 (it sees the key first) opens it,
    // the grabber asks at once.
    const QString manual = g_ProgramDir + QStringLiteral("Korvant.pdf");
    const QString page = g_HelpDir + QStringLiteral("10200.pdf");
    QDir().mkpath(QFileInfo(manual).absolutePath());
    WriteWholeFile(manual, "%PDF-1.4\n%%EOF\n");
    QFile::remove(page);
    struct Case {
        bool pagePresent;
        QStringList opened;
        int questions;
    };
    const Case cases[] = {{false, {manual}, 1}, {true, {page, page}, 0}};
    for (const Case& c : cases) {
        if (c.pagePresent) {
            QDir().mkpath(QFileInfo(page).absolutePath());
            WriteWholeFile(page, "%PDF-1.4\n%%EOF\n");
        }
        boxes.asked.clear();
        opened.clear();
        QTest::keyClick(form->windowHandle(), Qt::Key_F1);
        int questions = 0;
        for (const OperatorRequest& r : boxes.asked)
            if (r.kind == OperatorBoxKind::Question && r.number == 17)
                ++questions;
        EXPECT_EQ(questions, c.questions) << c.pagePresent;
        EXPECT_EQ(opened, c.opened) << c.pagePresent;
        EXPECT_EQ(form->focusWidget(), form->KeyGrabber1);
    }
    g_Services.ShellOpen = nullptr;
}

} // namespace
