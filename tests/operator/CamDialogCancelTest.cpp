// The 2D-CAM dialog opened from the main window's tool bar on a machine with
// two tools: opening it changes no setting, Cancel keeps none of what was
// typed, and only Start takes the dialog's values, each through the logged
// parameter commit.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "CamDialogSupport.h"
#include "MainWindowFixture.h"
#include "components/VarEdit.h"
#include "core/MachineState.h"
#include "ui/cam/ContourDialog.h"

namespace {

class CamDialogCancel : public MainWindowTest {
protected:
    // Clicks the tool bar's 2D-CAM button; `act` gets the dialog once it is up.
    void OpenCam(const std::function<void(TKonturform*)>& act) { OpenCamDialog(form, act); }
    static void TypeInto(TVarEdit* edit, const char* text)
    {
        edit->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(edit->window()));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    int ParamLines()
    {
        int n = 0;
        for (const QString& t : ProtocolTexts())
            n += t.startsWith(QLatin1String("(Param "));
        return n;
    }
};

TEST_F(CamDialogCancel, OpeningAndCancelChangeNothingStartCommitsWithALogLine)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    const int family = TheMachineState().controllerFamily;
    TheMachineState().controllerFamily = 4;  // two tools
    // Rows the dialog shows as tools 1 and 2 of this machine.
    const int32_t stored[] = {3, 4, 5, 6};
    const int params[] = {P_KMWERK1, P_KMWERK1 + 1, P_KMREIHE1, P_KMREIHE1 + 1};
    for (int i = 0; i < 4; ++i)
        ParamTable[params[i]].value = ParamTable[params[i]].working = stored[i];
    const int logged = ParamLines();

    int32_t whileOpen[4] = {};
    QString shownRow1;
    OpenCam([&](TKonturform* d) {
        for (int i = 0; i < 4; ++i)
            whileOpen[i] = Param(params[i]);
        shownRow1 = d->KMWerk[1]->GetErgebnis().toString();
        TypeInto(d->KMWerk[2], "1");
        QTest::mouseClick(d->KMCancelBtn, Qt::LeftButton);
    });
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(whileOpen[i], stored[i]) << "opening changed parameter " << params[i];
        EXPECT_EQ(Param(params[i]), stored[i]) << "Cancel kept a change of parameter " << params[i];
    }
    EXPECT_EQ(shownRow1, "1") << "tool 3 is tool 1 of a two-tool machine";
    EXPECT_EQ(ParamLines(), logged) << "nothing committed";

    // Start takes the dialog's values: tool 3 becomes 1 and the typed 1 in
    // row 2 stands, each with its protocol line.
    OpenCam([&](TKonturform* d) {
        TypeInto(d->KMWerk[2], "1");
        QTest::mouseClick(d->KMOkBtn, Qt::LeftButton);
        QTest::mouseClick(d->KMCancelBtn->isEnabled() ? d->KMCancelBtn : d->KMFertigBtn, Qt::LeftButton);
        if (d->isVisible())
            d->reject();
    });
    EXPECT_EQ(Param(P_KMWERK1), 1);
    EXPECT_EQ(Param(P_KMWERK1 + 1), 1);
    EXPECT_GT(ParamLines(), logged) << "Start commits through the logged path";
    TheMachineState().controllerFamily = family;
}

} // namespace
