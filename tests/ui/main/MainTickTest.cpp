/*
 * Checks what the main tick does: the clock, the guard against re-entry, the click guards, the
 * periodic export of the live status and the deferred controller errors. The fixture stops the
 * window's timers once the start-up check is over, and the tests then call TimerFunc() through
 * Tick() or call one of its jobs directly, such as ExportLiveStatus() or RunPeriodicTasks().
 * Inputs are written into the shared status objects, and results are read back from the settings
 * store, the protocol or the scripted boxes. Some values are exported on a change and not on every
 * call, so the order of assignments and calls matters.
 */
#include <QToolButton>

#include "FahrMeldung.h"
#include "MachineState.h"
#include "MainWindowFixture.h"
#include "link/LinkState.h"
#include "link/MachineStatus.h"
#include "sequences/jobrun/JobPanel.h"
#include "ui/dialogs/UiForms.h"

uint32_t GetMilliClock();

namespace {

class MainTick : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        EXPECT_TRUE(RunUntil(CheckOver));
        // From here the test drives the ticks itself.
        StopTimers(form);
    }

    void Tick()
    {
        // A non-zero `act` makes TimerFunc() skip the link and the modes, so it is cleared to get
        // a full tick.
        form->act = 0;
        form->TimerFunc(nullptr);
    }
};

TEST_F(MainTick, AClosingWindowTicksNoMore)
{
    form->Closing = true;
    // A tick that runs sets this clock, as the next test shows, so an unchanged 5 means that the
    // tick returned before reaching it.
    TheProtocolLog().msClock = 5;
    Tick();
    EXPECT_EQ(TheProtocolLog().msClock, 5);
    form->Closing = false;
}

TEST_F(MainTick, AReenteredTickSkipsOnlyTheLinkAndTheModes)
{
    int runs = 0;
    RegisterModeHandler(MODE_FILES_LOAD, [&] { ++runs; });
    Zustand(ZUSTAND_PUSH, MODE_FILES_LOAD);
    TheProtocolLog().msClock = 0;
    // TimerFunc() is called directly here because Tick() would set `act` back to 0 and hide the
    // re-entry.
    form->act = 1;
    form->TimerFunc(nullptr);
    EXPECT_EQ(runs, 0);
    EXPECT_GT(TheProtocolLog().msClock, 0) << "the clock still runs";
    EXPECT_TRUE(ProtocolTexts().contains("(TimerFunc blockiert, act=1)"));
    Tick();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form->act, 0);
    Zustand(ZUSTAND_POP);
    // The handler refers to the local `runs`, so it must be gone before the test returns and
    // TearDown() processes events again.
    RegisterModeHandler(MODE_FILES_LOAD, nullptr);
}

TEST_F(MainTick, ClickGuardsLiftMoreThan200MsAfterTheDialogClick)
{
    TheMainTick().lastDialogClickTick = GetMilliClock();
    form->SuppressClicks = form->SuppressStopClicks = true;
    Tick();
    EXPECT_TRUE(form->SuppressClicks);
    // 201 is the first whole number of milliseconds beyond the limit. The cast keeps the
    // subtraction signed: with the clock at 100 the result is -101, where unsigned arithmetic
    // would wrap to a huge value.
    TheMainTick().lastDialogClickTick = static_cast<int64_t>(GetMilliClock()) - 201;
    Tick();
    EXPECT_FALSE(form->SuppressClicks);
    EXPECT_FALSE(form->SuppressStopClicks);
}

TEST_F(MainTick, NoExportWhilePeriodIsZero)
{
    ParamTable[P_POSTOREGISTRY].value = 0;
    RegistryWrite(REG_IS_LIVE, 0);
    LinkMachineStatus().livePosX = 1234;
    for (int i = 0; i < 5; ++i) {
        Tick();
        RunFor(20);
    }
    EXPECT_EQ(ReadInt(REG_IS_LIVE), 0);
    EXPECT_EQ(StoredText("Pos_X"), "<none>");
}

TEST_F(MainTick, ExportPublishesTheLiveStatus)
{
    TheLinkLoss().latched = false;
    LinkMachineStatus().drivesNotReady = false;
    TheConnectionStatus().machineBusy = false;
    // The stored value is the inverse: machineReferenced 0 is published as RefNeeded "1", and 1 as
    // "0" further down.
    TheMachineState().machineReferenced = 0;
    LinkMachineStatus().livePosX = 1500;
    LinkMachineStatus().livePosZ = -20;
    RegistryWrite(REG_IS_LIVE, 0);
    ExportLiveStatus();
    EXPECT_EQ(ReadInt(REG_IS_LIVE), 1) << "another program cleared it to see the program live";
    EXPECT_EQ(StoredText("CurrentMove"), "0");
    EXPECT_EQ(StoredText("RefNeeded"), "1");
    EXPECT_EQ(StoredText("Pos_X"), "1500");
    EXPECT_EQ(StoredText("Pos_Z"), "-20");
    // Edges only: a changed value in the store is not written back while the
    // state stays.
    RegistryWrite(REG_CURRENT_MOVE, 7);
    ExportLiveStatus();
    EXPECT_EQ(StoredText("CurrentMove"), "7");
    TheMachineState().machineReferenced = 1;
    ExportLiveStatus();
    EXPECT_EQ(StoredText("RefNeeded"), "0");
}

TEST_F(MainTick, ExportFollowsTheValuesDownToZero)
{
    // The machine stops at Z 0 after the last report said 0.138 mm: the export
    // must carry the 0, as it carries any other value.
    for (const int32_t z : {138, 0, -5, 0}) {
        // Zero follows once after 138 and once after -5. An export that skipped it would leave the
        // old number in the store and fail here.
        LinkMachineStatus().livePosZ = z;
        ExportLiveStatus();
        EXPECT_EQ(StoredText("Pos_Z"), QString::number(z));
    }
    // The progress is published while the job panel is shown; without this flag neither 37 nor 0
    // would arrive.
    form->JobPanelShown = true;
    for (const int32_t p : {37, 0}) {
        form->JobProgress = p;
        ExportLiveStatus();
        EXPECT_EQ(StoredText("CurrentJobProgress"), QString::number(p));
    }
    form->JobPanelShown = false;
}

TEST_F(MainTick, IsLiveWaitsForAConfirmedLink)
{
    RegistryWrite(REG_IS_LIVE, 0);
    // Each obstacle is tried alone, first the latched link loss, then the drives that are not
    // ready. REG_IS_LIVE turns to 1 once both are gone.
    TheLinkLoss().latched = true;
    ExportLiveStatus();
    EXPECT_EQ(ReadInt(REG_IS_LIVE), 0);
    TheLinkLoss().latched = false;
    LinkMachineStatus().drivesNotReady = true;
    ExportLiveStatus();
    EXPECT_EQ(ReadInt(REG_IS_LIVE), 0);
    LinkMachineStatus().drivesNotReady = false;
    ExportLiveStatus();
    EXPECT_EQ(ReadInt(REG_IS_LIVE), 1);
}

TEST_F(MainTick, JobValuesArePublishedOnlyWhileTheJobPanelIsShown)
{
    form->JobProgress = 42;
    ExportLiveStatus();
    EXPECT_EQ(StoredText("CurrentJobProgress"), "0") << "as FormShow published it";
    form->JobPanelShown = true;
    ExportLiveStatus();
    EXPECT_EQ(StoredText("CurrentJobProgress"), "42");
    form->JobPanelShown = false;
}

// A run's panel whose window is up before the run controls are locked (or
// after they are let go) still has its values published, as long as the
// window exists.
TEST_F(MainTick, JobValuesArePublishedWhileTheJobPanelsWindowExists)
{
    // With the flag off, the panel's window is the one thing left that can let the values through.
    ASSERT_FALSE(form->JobPanelShown);
    form->JobProgress = 42;
    {
        JobPanel panel;
        ASSERT_NE(TheForms().PlottenPanel, nullptr) << "the panel made its window";
        ExportLiveStatus();
        EXPECT_EQ(StoredText("CurrentJobProgress"), "42");
    }
    EXPECT_EQ(TheForms().PlottenPanel, nullptr) << "the window went with its panel";
    // With neither flag nor window the 7 is held back, and the store keeps the 42 published last.
    form->JobProgress = 7;
    ExportLiveStatus();
    EXPECT_EQ(StoredText("CurrentJobProgress"), "42");
}

TEST_F(MainTick, MachineReadyFollowsTheDrivesEveryHundredMs)
{
    // 5 is neither of the two values the export writes, so reading "1" later proves a write. The
    // remembered drive state below is set opposite to the real one to make the first run see a
    // change.
    RegistryWrite(REG_MACHINE_READY, 5);
    LinkMachineStatus().drivesNotReady = false;
    TheMainTick().lastDrivesNotReady = true;
    TheMainTick().last100msTick = 0;
    TheProtocolLog().msClock = 1000;
    RunPeriodicTasks();
    EXPECT_EQ(StoredText("MachineReady"), "1");
    LinkMachineStatus().drivesNotReady = true;
    TheProtocolLog().msClock = 1050;
    RunPeriodicTasks();
    EXPECT_EQ(StoredText("MachineReady"), "1") << "not yet 100 ms later";
    // 1101 - 1000 = 101 ms, so the check is due. This also requires that the early run at 1050
    // left the remembered time alone; counted from there just 51 ms would have passed.
    TheProtocolLog().msClock = 1101;
    RunPeriodicTasks();
    EXPECT_EQ(StoredText("MachineReady"), "0");
    LinkMachineStatus().drivesNotReady = false;
}

TEST_F(MainTick, ControllerStateOf402TakesTheLinkOfflineWithoutABox)
{
    // Status 402 is handled by the link's state: online it takes the link down, offline it raises
    // a box, as the second half shows.
    ASSERT_FALSE(TheConnectionStatus().linkOffline);
    const size_t before = boxes.asked.size();
    LinkMachineStatus().controllerStatus = 402;
    ShowDeferredControllerError();
    EXPECT_TRUE(TheConnectionStatus().linkOffline);
    EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
    // With the link down it is an error like the others.
    LinkMachineStatus().controllerStatus = 402;
    ShowDeferredControllerError();
    ASSERT_GT(boxes.asked.size(), before);
    EXPECT_EQ(boxes.asked.back().number, 402);
}

TEST_F(MainTick, ControllerErrorWaitsForTheMessageWindow)
{
    LinkMachineStatus().controllerStatus = 405;
    TheMessageWindows().messageBoxOpen = true;
    ShowDeferredControllerError();
    // While a message box is open the status is kept, not dropped, so the next call after it
    // closes can still report 405.
    EXPECT_EQ(TheMachineStatus().controllerStatus, 405);
    TheMessageWindows().messageBoxOpen = false;
    ShowDeferredControllerError();
    EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
    EXPECT_EQ(boxes.asked.back().number, 405);
}

TEST_F(MainTick, ParametersOutsideTheirLimitsAreClampedAndLogged)
{
    ParamTable[P_SCREEN].value = 99;
    ParamTable[P_OEM].value = -3;
    ClampAllParameters();
    // The expected values come from the table itself, so the limits may change as long as 99 stays
    // above this maximum and -3 below the other minimum.
    EXPECT_EQ(Param(P_SCREEN), ParamTable[P_SCREEN].maxValue);
    EXPECT_EQ(Param(P_OEM), ParamTable[P_OEM].minValue);
}

} // namespace
