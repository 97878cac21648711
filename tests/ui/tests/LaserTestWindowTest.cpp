// The two laser test windows over the laser tests against a played controller:
// what opening shows and changes, the line number and best-cut speeds, the
// grey-level limits, the buttons the sequence sets and what Übernehmen and
// Ende store.
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "MotionFixture.h"
#include "components/VarEdit.h"
#include "core/ParamTable.h"
#include "core/Startup.h"
#include "sequences/special/Sonder.h"
#include "ui/tests/LaserTestWindows.h"

namespace {

class LaserTestWindowTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        StartLog();
        // Axes fast enough for every test speed: the speed takers hold to them.
        for (int i : {P_GMX, P_GMY})
            ParamTable[i].value = ParamTable[i].working = 100000;
    }
    void TearDown() override
    {
        ResetSonder();
        MotionTest::TearDown();
    }
    // Types `value` into `edit` and leaves it, as the operator would.
    static void Type(TVarEdit* edit, const QVariant& value)
    {
        edit->SetInitialWert(value);
        if (edit->OnExit)
            edit->OnExit(edit);
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }
};

TEST_F(LaserTestWindowTest, OpeningLowersTheTestMaximumToTheAxesAndStartsTheSpeedTestSetUp)
{
    ParamTable[P_LASERTGMAX].value = 30000;
    ParamTable[P_GMX].value = 20000;
    ParamTable[P_GMY].value = 25000;
    TFormLaserTest w(nullptr);
    EXPECT_EQ(Param(P_LASERTGMAX), 20000);
    EXPECT_DOUBLE_EQ(w.vTestGMax->GetErgebnis().toDouble(), 20.0);
    EXPECT_EQ(w.vGeschwindigkeitTest2->GetErgebnis().toInt(), 0);
    EXPECT_EQ(TheModes().currentMode, MODE_SPECIAL_FUNCTION);
    Ticks(5);
    EXPECT_EQ(controller->lines.first(), "@M2");
    // Set up, prepared: it waits for Fahren in its ready step.
    EXPECT_EQ(GetSonderState(), 216);
    EXPECT_TRUE(w.FahrBtn->isEnabled());
    EXPECT_FALSE(w.StopBtn->isEnabled());
}

// F1 in an edit of either window opens the window's help page once.
TEST_F(LaserTestWindowTest, F1InAnEditOpensTheHelpPageOnce)
{
    QTemporaryDir help;
    TheStartup().helpDir = help.path() + '/';
    QFile page(TheStartup().helpDir + "30062.pdf");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    QStringList opened;
    TestViews().on.ShellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    {
        TFormLaserTest w(nullptr);
        w.show();
        w.vWeg->setFocus();
        QTest::keyClick(w.vWeg, Qt::Key_F1);
        EXPECT_EQ(opened, QStringList{page.fileName()});
        w.EndeBtn->click();
    }
    EXPECT_TRUE(RunUntilMode(MODE_IDLE, 200));
    opened.clear();
    {
        TFormLaserSchneidTest w(nullptr);
        w.show();
        w.vAbstandschnitte->setFocus();
        QTest::keyClick(w.vAbstandschnitte, Qt::Key_F1);
        EXPECT_EQ(opened, QStringList{page.fileName()});
        w.EndeBtn->click();
    }
    EXPECT_TRUE(RunUntilMode(MODE_IDLE, 200));
}

// The window system's close request is no way out of a running test: while
// a run keeps Ende disabled it does nothing, otherwise it ends the test as Ende
// does, so that the special-function mode does not outlive its window.
TEST_F(LaserTestWindowTest, ACloseRequestActsAsEndeAndNeverLeavesTheTestBehind)
{
    ParamTable[P_LASERTFWEG].value = 0;
    ParamTable[P_LASERTWEGY].value = 0;
    {
        TFormLaserTest w(nullptr);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        Ticks(5);
        w.FahrBtn->click();
        for (int i = 0; i < 200 && !w.StopBtn->isEnabled(); ++i)
            Tick();
        ASSERT_FALSE(w.EndeBtn->isEnabled());
        w.windowHandle()->close();
        EXPECT_TRUE(w.isVisible()) << "a run is going on";
        for (int i = 0; i < 3000 && !w.EndeBtn->isEnabled(); ++i)
            Tick();
        ASSERT_TRUE(w.EndeBtn->isEnabled());
        w.windowHandle()->close();
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_TRUE(RunUntilMode(MODE_IDLE, 200));
    EXPECT_EQ(controller->lines.last(), "@M1");
    {
        TFormLaserSchneidTest w(nullptr);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        Ticks(5);
        w.windowHandle()->close();
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_TRUE(RunUntilMode(MODE_IDLE, 200));
}

TEST_F(LaserTestWindowTest, TheLineNumberShowsThatLinesSpeedAndStopsAtEleven)
{
    ParamTable[P_LASERTGMIN].value = 10000;
    ParamTable[P_LASERTGMAX].value = 20000;
    TFormLaserTest w(nullptr);
    w.vGeschwindigkeitTest2->SetInitialWert(3);

    EXPECT_DOUBLE_EQ(w.vGeschwindigkeitTest2a->GetErgebnis().toDouble(), 12.0);
    w.vGeschwindigkeitTest2->SetInitialWert(15);
    EXPECT_EQ(w.vGeschwindigkeitTest2->GetErgebnis().toInt(), 11);
    EXPECT_DOUBLE_EQ(w.vGeschwindigkeitTest2a->GetErgebnis().toDouble(), 20.0);
    EXPECT_TRUE(w.FahrBtnGraustufen->isEnabled());
}

TEST_F(LaserTestWindowTest, GreyLevelsStayWithinThePowerRange)
{
    ParamTable[P_LASERMAXPWM].value = ParamTable[P_LASERMAXPWM].working = 80;
    ParamTable[P_LASERMINPWM].value = ParamTable[P_LASERMINPWM].working = 10;
    TFormLaserTest w(nullptr);
    // The black thumb dragged to the top stops at 80 %.
    w.tbSchwarz->setValue(10);
    EXPECT_EQ(w.tbSchwarz->value(), 20);
    EXPECT_EQ(w.vSchwarz->GetErgebnis().toInt(), 80);
    // A grey typed below the lowest power is stored as the lowest at once.
    Type(w.vGrau, 5);
    EXPECT_EQ(w.vGrau->GetErgebnis().toInt(), 10);
    EXPECT_EQ(ParamTable[P_LASERB50].value, 10);
    EXPECT_EQ(ParamTable[P_LASERB50].working, 10);
    EXPECT_EQ(w.tbGrau->value(), 90);
    // White can not pass grey.
    w.tbWeiss->setValue(50);
    EXPECT_LE(w.vWeiss->GetErgebnis().toInt(), w.vGrau->GetErgebnis().toInt());
}

TEST_F(LaserTestWindowTest, UebernehmenStoresTheGreyLevelsAndTheLaserSpeedWithoutLogLines)
{
    TFormLaserTest w(nullptr);
    w.vWeiss->SetInitialWert(5);
    w.vGeschwindigkeitTest2a->SetInitialWert(15.0);
    w.bbUebernehmen->click();
    EXPECT_EQ(Param(P_LASERB0), 5);
    EXPECT_EQ(Param(P_GESLASER), 15000);
    EXPECT_EQ(ParamTable[P_GESLASER].sendFlag, 0);
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("Lasergeschwindigkeit == 15000"));
    EXPECT_FALSE(log.contains("Param "));
}

TEST_F(LaserTestWindowTest, FahrenRunsTheSpeedTestAndTheSequenceSetsTheButtons)
{
    ParamTable[P_LASERTFWEG].value = 0;
    ParamTable[P_LASERTWEGY].value = 0;
    TFormLaserTest w(nullptr);
    Ticks(5);
    w.FahrBtn->click();
    for (int i = 0; i < 200 && !w.StopBtn->isEnabled(); ++i)
        Tick();
    EXPECT_TRUE(w.StopBtn->isEnabled());
    EXPECT_FALSE(w.FahrBtn->isEnabled());
    for (int i = 0; i < 3000 && controller->Count("G99,") < 11; ++i)
        Tick();
    Ticks(50);
    EXPECT_EQ(controller->Count("G99,"), 11);
    EXPECT_TRUE(w.FahrBtn->isEnabled());
    w.EndeBtn->click();
    EXPECT_TRUE(RunUntilMode(MODE_IDLE, 200));
    EXPECT_EQ(controller->lines.last(), "@M1");
}

TEST_F(LaserTestWindowTest, CuttingWindowBestCutPassesAndUebernehmen)
{
    ParamTable[P_LASERTGMIN].value = 10000;
    ParamTable[P_LASERTGMAX].value = 20000;
    ParamTable[P_NUMDRPCUT].value = 0;
    TFormLaserSchneidTest w(nullptr);
    // Passes 0 are shown as 1.
    EXPECT_EQ(w.vAnzahlFahrtProSchnitt->GetErgebnis().toInt(), 1);
    w.vGeschwindigkeitTest2->SetInitialWert(3);
    EXPECT_DOUBLE_EQ(w.vGeschwindigkeitTest2a->GetErgebnis().toDouble(), 12.0);
    w.vAnzahlFahrtProSchnitt->SetInitialWert(4);
    w.bbUebernehmen->click();
    for (int i = P_WPW1; i < P_WPW1 + 10; ++i) {
        EXPECT_EQ(Param(i), 3) << i;
        EXPECT_EQ(ParamTable[i].sendFlag, 1) << i;
    }
    EXPECT_EQ(Param(P_GESLASER), 12000);
    EXPECT_TRUE(Log().contains("Param 379"));
}

TEST_F(LaserTestWindowTest, CuttingWindowEndeStoresTheSettingsButNotRepetitionsOrSpeed)
{
    TFormLaserSchneidTest w(nullptr);
    const int32_t speed = Param(P_GESLASER);
    w.vTestGMax->SetInitialWert(30.0);
    w.vGeschwindigkeitTest2a->SetInitialWert(25.0);
    w.vAnzahlFahrtProSchnitt->SetInitialWert(5);
    w.EndeBtn->click();
    EXPECT_EQ(Param(P_LASERTGMAX), 30000);
    EXPECT_EQ(Param(P_GESLASER), speed);
    EXPECT_EQ(Param(P_WPW1), 0);
    EXPECT_TRUE(RunUntilMode(MODE_IDLE, 200));
    EXPECT_EQ(controller->Count("@M1"), 0);
}

} // namespace
