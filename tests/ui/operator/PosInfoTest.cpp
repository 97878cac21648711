// The position window: what it shows of a machine position on its two sheets,
// its rows, its place from one opening to the next and the entries through
// which the headless layers reach it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>

#include "components/ScreenMetrics.h"
#include "CoreFixture.h"
#include "FakeViews.h"
#include "MachineState.h"
#include "WindowCheck.h"
#include "WorkOffsets.h"
#include "ui/operator/PosInfo.h"

namespace {

// Checks what the position window shows by setting parameters and machine state, opening it and
// reading its labels back as text. PosInfoUpdate carries an item number and a value: 0 to 2 are X,
// Y and Z, 3 is the fourth axis and 4 its letter. Positions arrive in thousandths, so 12345 reads
// 12.345. TheForms().PosInfo is null while the window is closed, so tests fetch it after
// ShowPosInfo. The machine position and the current zero are program-wide, which is why the
// fixture clears them before each test.
class PosInfoWindow : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        TheMachineState().machinePosX = TheMachineState().machinePosY = TheMachineState().machinePosZ = TheMachineState().machinePosU = 0;
        SetCurrentZero(0, 0, 0);
    }
    void TearDown() override
    {
        // Closing saves the window's place, so it happens while the base fixture still stands.
        // Some tests have closed the window already, so this call must also cope with none being
        // open.
        ClosePosInfo();
        CoreTest::TearDown();
    }
    // Asks for the label's own hidden flag, not isVisible(): a label on the sheet that is not in
    // front is invisible but still counts as shown.
    static bool Shown(QLabel* l) { return !l->isHidden(); }
};

// The screen as the settings store last saw it: stored places count.
void KeepStoredPlaces()
{
    StoreScreenMetrics();
    TheScreenCheck().screenChanged = false;
    const int metrics[4] = {SCREEN_VIRTUAL_WIDTH, SCREEN_VIRTUAL_HEIGHT, SCREEN_VIRTUAL_LEFT, SCREEN_VIRTUAL_TOP};
    // Same order as in metrics: width, height, left, top. With the stored screen equal to the
    // present one and screenChanged off, a saved place is used again.
    for (int i = 0; i < 4; ++i)
        TheScreenCheck().storedVirtualScreen[i] = TheScreenMetrics().values[metrics[i]];
}

TEST_F(PosInfoWindow, ARotaryFourthAxisShowsItsMachineAngleWithinOneTurnOnBothSheets)
{
    struct Case {
        int32_t value;
        const char* text;
    };
    ParamTable[P_UT].value = 1;
    // A linear axis would subtract these 45 units on the workpiece sheet; here both sheets must
    // read the same.
    ParamTable[P_X4U].value = 45000;  // not applied to an angle
    ShowPosInfo();
    // Whole turns depend on the sign: 360000 and 720000 read 360.000, while -720000 reads 0.000.
    // Otherwise the angle is brought into one turn: -90000 + 360000 gives 270.000, and 360001 -
    // 360000 gives 0.001. Short numbers are padded on the left to six characters, hence the
    // leading blanks.
    for (const Case& c : {Case{-90000, "270.000"}, Case{720000, "360.000"}, Case{360000, "360.000"},
                          Case{360001, " 0.001"}, Case{-720000, " 0.000"}, Case{123456, "123.456"}}) {
        PosInfoUpdate(3, c.value);
        EXPECT_EQ(TheForms().PosInfo->Pos4->text(), c.text) << c.value;
        EXPECT_EQ(TheForms().PosInfo->RPos4->text(), c.text) << c.value;
    }
}

TEST_F(PosInfoWindow, ALinearFourthAxisShowsMillimetresLessItsZero)
{
    ParamTable[P_UT].value = 0;
    // Only the workpiece sheet subtracts this zero: 12345 - 2345 = 10000, shown as 10.000, while
    // the machine sheet keeps 12.345.
    ParamTable[P_X4U].value = 2345;
    ShowPosInfo();
    PosInfoUpdate(3, 12345);
    EXPECT_EQ(TheForms().PosInfo->Pos4->text(), "12.345");
    EXPECT_EQ(TheForms().PosInfo->RPos4->text(), "10.000");
}

// The workpiece value is measured from the selected work offset when several
// zero points are in use, else from UX to UZ.
TEST_F(PosInfoWindow, TheWorkpieceValueIsMeasuredFromTheZeroInUse)
{
    struct Case {
        int useMultiple;
        const char* x;
        const char* y;
        const char* z;
    };
    // The six zeros all differ, so a value taken from the wrong axis or the wrong set shows up in
    // the text.
    ParamTable[P_UX].value = 1000;
    ParamTable[P_UY].value = 2000;
    ParamTable[P_UZ].value = -3000;
    SetCurrentZero(5000, 6000, 7000);
    ShowPosInfo();
    // With 0 the parameters count: 10000 - 1000 gives 9.000, and for Z 10000 - (-3000) gives
    // 13.000. With 1 the current zero counts: 10000 - 5000 gives 5.000.
    for (const Case& c : {Case{0, " 9.000", " 8.000", "13.000"}, Case{1, " 5.000", " 4.000", " 3.000"}}) {
        // Switched while the window stays open, so the choice of zero has to be made at each
        // update and not once at opening.
        ParamTable[P_USEMULTIPLE0].value = c.useMultiple;
        PosInfoUpdate(0, 10000);
        PosInfoUpdate(1, 10000);
        PosInfoUpdate(2, 10000);
        EXPECT_EQ(TheForms().PosInfo->RPosX->text(), c.x) << c.useMultiple;
        EXPECT_EQ(TheForms().PosInfo->RPosY->text(), c.y) << c.useMultiple;
        EXPECT_EQ(TheForms().PosInfo->RPosZ->text(), c.z) << c.useMultiple;
        // The machine sheet ignores both sets of zeros.
        for (QLabel* machine : {TheForms().PosInfo->PosX, TheForms().PosInfo->PosY, TheForms().PosInfo->PosZ})
            EXPECT_EQ(machine->text(), "10.000") << c.useMultiple;
    }
}

TEST_F(PosInfoWindow, InchMachinesShowInches)
{
    ParamTable[P_EINH].value = 2;
    ShowPosInfo();
    // 25400 thousandths of a millimetre are 25.4 mm, exactly one inch.
    PosInfoUpdate(0, 25400);
    EXPECT_EQ(TheForms().PosInfo->PosX->text(), " 1.000");
}

TEST_F(PosInfoWindow, TheFourthAxisLetterShowsOrHidesItsRows)
{
    ShowPosInfo();
    // For item 4 the value is a character code, not a position: 0 hides the value and letter
    // labels on both sheets, and a letter brings them back.
    PosInfoUpdate(4, 0);
    const TPosInfo* w = TheForms().PosInfo;
    for (QLabel* l : {w->Pos4, w->RPos4, w->Label13, w->Label19})
        EXPECT_FALSE(Shown(l)) << l->objectName().toStdString();
    PosInfoUpdate(4, 'A');
    for (QLabel* l : {w->Pos4, w->RPos4, w->Label13, w->Label19})
        EXPECT_TRUE(Shown(l)) << l->objectName().toStdString();
    EXPECT_EQ(TheForms().PosInfo->Label13->text(), "A");
    EXPECT_EQ(TheForms().PosInfo->Label19->text(), "A");
    // Other items change nothing.
    const QString shown = TheForms().PosInfo->Pos4->text();
    // Items run from 0 to 4. If a number outside that range fell through to a row, 99.000 would
    // appear there.
    PosInfoUpdate(5, 99000);
    PosInfoUpdate(-1, 99000);
    EXPECT_EQ(TheForms().PosInfo->Pos4->text(), shown);
    EXPECT_EQ(TheForms().PosInfo->RPosX->text(), " 0.000");
}

TEST_F(PosInfoWindow, AMachineWithoutAFourthAxisGetsNoRowForIt)
{
    for (bool fourth : {false, true}) {
        // Set before the opening, and the window is closed after each pass, so each value is tried
        // on a fresh window.
        TheMachineState().has4thAxis = fourth;
        ShowPosInfo();
        const TPosInfo* w = TheForms().PosInfo;
        for (QLabel* l : {w->Pos4, w->RPos4, w->Label13, w->Label19})
            EXPECT_EQ(Shown(l), fourth) << l->objectName().toStdString() << " fourth axis " << fourth;
        ClosePosInfo();
    }
    // The loop ends with the flag on, and this fixture's SetUp does not reset it.
    TheMachineState().has4thAxis = false;
}

TEST_F(PosInfoWindow, AnUpdateWhileClosedChangesNothing)
{
    EXPECT_EQ(TheForms().PosInfo, nullptr);
    // Neither update may open the window or be kept for later: the opening below shows 1.500 from
    // the machine state, not 77.000, and the letter label reads 4, not B.
    PosInfoUpdate(0, 77000);
    PosInfoUpdate(4, 'B');
    EXPECT_EQ(TheForms().PosInfo, nullptr);
    EXPECT_FALSE(TheMachineState().posInfoOpen);
    TheMachineState().machinePosX = 1500;
    ShowPosInfo();
    EXPECT_TRUE(TheMachineState().posInfoOpen);
    EXPECT_EQ(TheForms().PosInfo->PosX->text(), " 1.500") << "opening shows the machine positions";
    EXPECT_EQ(TheForms().PosInfo->Label13->text(), "4");
    ClosePosInfo();
    EXPECT_EQ(TheForms().PosInfo, nullptr);
    EXPECT_FALSE(TheMachineState().posInfoOpen);
}

TEST_F(PosInfoWindow, AMachineWithoutZAndFourthAxisHidesTheirRows)
{
    // This one parameter takes away the Z row and the fourth-axis row together, on both sheets.
    ParamTable[P_PRELLO].value = 1;
    ShowPosInfo();
    const TPosInfo* w = TheForms().PosInfo;
    for (QLabel* l : {w->PosZ, w->RPosZ, w->Label12, w->Label18, w->Pos4, w->RPos4, w->Label13, w->Label19})
        EXPECT_FALSE(Shown(l)) << l->objectName().toStdString();
    for (QLabel* l : {w->PosX, w->RPosY, w->Label10, w->Label16})
        EXPECT_TRUE(Shown(l)) << l->objectName().toStdString();
}

TEST_F(PosInfoWindow, TheWindowReopensWhereItWas)
{
    // Has to come before the first opening, so that the places saved below are accepted when the
    // window is opened again.
    KeepStoredPlaces();
    ShowPosInfo();
    EXPECT_EQ(TheForms().PosInfo->pos(), QPoint(1, 100)) << "the first place";
    EXPECT_GE(TheForms().PosInfo->width(), 234);
    EXPECT_GE(TheForms().PosInfo->height(), 353);
    TheForms().PosInfo->move(321, 234);
    // Opening over an open window must first save the old one's place, or the new one would start
    // at 1, 100 again.
    ShowPosInfo();  // replaces the open window
    EXPECT_EQ(ReadInt(REG_POS_INFO_LEFT), 321);
    EXPECT_EQ(ReadInt(REG_POS_INFO_TOP), 234);
    EXPECT_EQ(TheForms().PosInfo->pos(), QPoint(321, 234));
    // A second place, this time saved by an explicit close, must replace the first.
    TheForms().PosInfo->move(50, 60);
    ClosePosInfo();
    ShowPosInfo();
    EXPECT_EQ(TheForms().PosInfo->pos(), QPoint(50, 60));
}

TEST_F(PosInfoWindow, TheSheetsTakeTheirCaptionsFromTheTexts)
{
    ShippedTexts texts;
    ShowPosInfo();
    EXPECT_EQ(TheForms().PosInfo->windowTitle(), "Positionsanzeige");
    EXPECT_EQ(TheForms().PosInfo->PageControl2->tabText(0), GetText(TEXT_MESSAGES, 4));
    EXPECT_EQ(TheForms().PosInfo->PageControl1->tabText(0), GetText(TEXT_MESSAGES, 5));
    // The comparisons with GetText would also hold if both sides were empty; the literal caption
    // rules that out.
    EXPECT_EQ(TheForms().PosInfo->PageControl2->tabText(0), "Maschine");
}

TEST_F(PosInfoWindow, TheWindowStyleColoursTheSheets)
{
    struct Case {
        int style;
        QColor machine;
        QColor workpiece;
    };
    ShowPosInfo();
    // Taken from the running palette because this colour depends on the desktop, unlike the fixed
    // greys in the table.
    const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
    for (const Case& c : {Case{0, QColor(160, 160, 164), QColor(192, 192, 192)},
                          Case{16, QColor(160, 160, 164), QColor(192, 192, 192)},
                          Case{2, buttonText, QColor(128, 128, 128)},
                          Case{13, buttonText, QColor(128, 128, 128)}}) {
        ApplyPosInfoStyle(TheForms().PosInfo, c.style);
        EXPECT_EQ(TheForms().PosInfo->TabSheet2->palette().color(QPalette::Window), c.machine) << c.style;
        EXPECT_EQ(TheForms().PosInfo->TabSheet1->palette().color(QPalette::Window), c.workpiece) << c.style;
    }
}

TEST_F(PosInfoWindow, StyleSeventeenSwitchesTheApplicationToThePlainStyle)
{
    // The style belongs to the whole application and would outlast this test, so its name is kept
    // and set again at the end.
    const QString before = QApplication::style()->name();
    ShowPosInfo();
    ApplyPosInfoStyle(TheForms().PosInfo, 17);
    EXPECT_EQ(QApplication::style()->name().toLower(), "windows");
    QApplication::setStyle(before);
}

// The start-up check, core and the reply parser reach the window through the
// program's views, which call these (tests/ui/main covers the views).
TEST_F(PosInfoWindow, TheHeadlessLayersReachItThroughTheirEntries)
{
    ShowPosInfo();
    ASSERT_NE(TheForms().PosInfo, nullptr);
    PosInfoUpdate(1, 42000);
    EXPECT_EQ(TheForms().PosInfo->PosY->text(), "42.000");
    PosInfoUpdate(4, 'C');
    EXPECT_EQ(TheForms().PosInfo->Label13->text(), "C");
    // Changing the state alone does not touch the label; PosInfoUpdateAll has to fetch the value
    // and show it.
    TheMachineState().machinePosZ = -5000;
    PosInfoUpdateAll();
    EXPECT_EQ(TheForms().PosInfo->PosZ->text(), "-5.000");
}

} // namespace
