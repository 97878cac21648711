// The link to the controller is down (the status bar says Offline): the main
// window's buttons that would move the machine say so with a box and move
// nothing; no job panel counts through a run that never happens.
#include <QTest>
#include <QToolButton>

#include "MainWindowFixture.h"

namespace {

constexpr int kControllerOffline = 122;

class OfflineMoves : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ParamTable[P_AI].value = 1;  // the format from the file
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        const QString path = home.file("short.kdt");
        WriteWholeFile(path, "* KORVANT DATA\nT 1\nM 1000 1000\nL 3000 1000\nL 3000 3000\nT 0\n");
        OpenJobFile(form, path);
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
        ASSERT_TRUE(RunUntil([&] { return form->StartBtn->isEnabled(); }));
        SetConnectionOffline();  // its error 100 is answered by the script
        boxes.asked.clear();
    }

    int Refusals() const
    {
        int n = 0;
        for (const OperatorRequest& box : boxes.asked)
            n += box.kind == OperatorBoxKind::Error && box.number == kControllerOffline ? 1 : 0;
        return n;
    }
};

TEST_F(OfflineMoves, ButtonsThatMoveTheMachineAreRefusedWithABox)
{
    ASSERT_TRUE(TheConnectionStatus().linkOffline);
    struct Case {
        const char* what;
        QToolButton* TKorvant::*button;
    };
    const Case cases[] = {
        {"start", &TKorvant::StartBtn},
        {"homing", &TKorvant::RefBtn},
        {"zero point", &TKorvant::sbNullFahren},
        {"park position", &TKorvant::sbParkPosition},
        {"collet", &TKorvant::Spannzangebtn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QToolButton* button = form->*c.button;
        ASSERT_TRUE(button);
        if (!button->isVisible() || !button->isEnabled())
            continue;  // nothing to press
        const int before = Refusals();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(RunUntil([&] { return Refusals() > before; })) << "no box said why";
        RunFor(300);
        EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED);
        EXPECT_FALSE(form->JobPanelShown) << "a job panel for a run that cannot happen";
        EXPECT_FALSE(ModeOnStack(MODE_JOB_RUN));
        EXPECT_FALSE(ModeOnStack(MODE_HOMING));
        EXPECT_FALSE(ModeOnStack(MODE_MOVE_TO_POSITION));
    }
}

} // namespace
