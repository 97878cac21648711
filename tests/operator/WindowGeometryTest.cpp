// The operator's windows at every form scale the parameter allows: each
// window shows its controls inside it, none covering another, each at least a
// text line high, and the window on the screen. The screen is the one of the
// first start that ships SCREEN 5 (1600 x 1000 under the main window's
// 1024 x 720 design), played for the forms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QTabWidget>
#include <functional>
#include <memory>

#include "TestHome.h"
#include "WindowGeometryCheck.h"
#include "core/KeyState.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/PathHelpers.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/WindowCheck.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/MachineTypeChoice.h"
#include "sequences/manual/Manual.h"
#include "ui/dialogs/FormTexts.h"
#include "sequences/jobrun/JobPanel.h"
#include "ui/about/AboutBox.h"
#include "ui/cam/ContourDialog.h"
#include "ui/editor/EditForm.h"
#include "ui/jobpanel/PlottenPanel.h"
#include "ui/machine/FProfilSelect.h"
#include "ui/machine/ProfilForm.h"
#include "ui/main/FMakroOffsetXYZ.h"
#include "ui/main/Werkwaehlenform.h"
#include "ui/manual/JoyCal.h"
#include "ui/operator/StartFrom.h"
#include "ui/teachin/TeachinForm.h"
#include "ui/tests/LaserTestWindows.h"
#include "ui/texteditor/TextEditForm.h"
#include "ui/machine/TypwahlForm.h"
#include "ui/main/Korvant.h"
#include "ui/manual/ManualMode.h"
#include "ui/manual/ManuellPanel.h"
#include "ui/operator/PosInfo.h"
#include "ui/operator/Stopwatch.h"
#include "ui/tests/MessForm.h"
#include "ui/tests/SonderWindows.h"

using window_geometry::GeometryFaults;

namespace {

// The values of SCREEN a template may hold (its row's range).
std::vector<int> ScreenValues()
{
    std::vector<int> out;
    for (int v = ParamTable[P_SCREEN].minValue; v <= ParamTable[P_SCREEN].maxValue; ++v)
        out.push_back(v);
    return out;
}

// The screen of the first start that set SCREEN to 5.
const QRect kShippedScreen(0, 0, 1600, 1000);

class WindowGeometryTest : public HomeTest {
protected:
    void SetUp() override
    {
        SetWorkingPaths(home.file("korvant"));
        ResetParamTable();
        TheMachineSettings().Reset();
        ResetManual();
        TheManualPanelHooks() = ManualPanelHooks();
        TheManualPanel() = ManualPanelState();
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().hasProbeInput = LinkMachineStatus().hasSurfaceProbe = TheMachineState().has4thAxis = false;
        TheKeyState().handwheelPresent = false;
        appFont = QApplication::font();
        savedDesignFontSize = DesignFontSize();
        texts = std::make_unique<ShippedTexts>();
        const FormScreen shipped{kShippedScreen, kShippedScreen};
        PlayFormScreen(&shipped);
    }
    void TearDown() override
    {
        SetLanguageIndex(0);
        texts.reset();
        PlayFormScreen(nullptr);
        TheFormScaling().on = false;
        SetDesignFontSize(savedDesignFontSize);
        QApplication::setFont(appFont);
        TheManualPanelHooks() = ManualPanelHooks();
        ResetManual();
        ResetParamTable();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Forms scale as they do once the main window is up at `screen`, on the
    // screen of the first start: the main window's design size and the
    // application font the main window's scaling leaves.
    void ScaleAs(int screen)
    {
        ParamTable[P_SCREEN].value = screen;
        FormScaling& scaling = TheFormScaling();
        scaling.designWidth = scaling.fromWidth = 1024;
        scaling.designHeight = scaling.fromHeight = 720;
        scaling.on = true;
        // The forms' design font: the platform's 9 points, whatever an
        // earlier main window left the application font at.
        QFont font = appFont;
        const int design = 9;
        SetDesignFontSize(design);
        double scale = 1.0, reduction = 0.0;
        if (!ScreenScaleFor(screen, scale, reduction))
            scale = 1.0, reduction = 0.0;
        ComputeScaleTarget();
        const double height = scaling.toHeight == scaling.fromHeight ? scaling.designHeight * scale : scaling.toHeight;
        font.setPointSize(std::max(1, int((design - reduction) * height / scaling.designHeight)));
        QApplication::setFont(font);
    }

    // The faults, one a line, on the shipped screen.
    static std::string Faults(QWidget* w)
    {
        window_geometry::GeometryCheckOptions o;
        o.screenArea = kShippedScreen;
        return GeometryFaults(w, o).join(QStringLiteral("\n")).toStdString();
    }

    // Every value of SCREEN in German and in English, forms scaling as
    // they do once the main window is up.
    void ForEachScaleAndLanguage(const std::function<void()>& check)
    {
        for (int language : {0, 1}) {
            SetLanguageIndex(language);
            for (int screen : ScreenValues()) {
                SCOPED_TRACE((language == 0 ? "German, SCREEN " : "English, SCREEN ") + std::to_string(screen));
                ScaleAs(screen);
                check();
            }
        }
    }

    QFont appFont;
    int32_t savedDesignFontSize = 0;
    std::unique_ptr<ShippedTexts> texts;
};

// The manual panel on each of its pages.
TEST_F(WindowGeometryTest, TheManualPanelFitsOnEveryPageAtEveryScale)
{
    ForEachScaleAndLanguage([&] {
        TManuellPanel p;
        p.show();
        for (int page = 0; page < 6; ++page) {
            p.ShowFunctionPage(page);
            QApplication::processEvents();
            EXPECT_EQ(Faults(&p), "") << "page " << page;
        }
    });
}

// The 2D-CAM dialog on each of its pages, the settings page with its ten
// rows.
TEST_F(WindowGeometryTest, TheContourDialogFitsOnEveryPageAtEveryScale)
{
    ForEachScaleAndLanguage([&] {
        TKonturform d;
        d.show();
        for (int page = 0; page < d.PageControl1->count(); ++page) {
            d.PageControl1->setCurrentIndex(page);
            QApplication::processEvents();
            EXPECT_EQ(Faults(&d), "") << "page " << page;
        }
    });
}

TEST_F(WindowGeometryTest, TheMachineTypeFormFitsAtEveryScale)
{
    WriteWholeFile(ReplaceExtension(TheStartup().programPath, QStringLiteral("MAT")), "Mill,MILL.SYS,MILL.KVI,\r\n");
    ControllerCommands().Reset();
    TheMachineTypeChoice().Reset();
    ForEachScaleAndLanguage([&] {
        TTypwahlForm form(TheMachineTypeChoice(), {});
        form.MTTimer->stop();
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(Faults(&form), "");
        // The machine type box shows its entry, not a line.
        EXPECT_GE(form.CBMaschine->height(), form.CBMaschine->fontMetrics().height());
        TheMachineTypeChoice().Reset();
    });
    ControllerCommands().Reset();
}

TEST_F(WindowGeometryTest, TheDigitizingWindowFitsAtEveryScale)
{
    ForEachScaleAndLanguage([&] {
        TMessForm form;
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(Faults(&form), "");
    });
}

TEST_F(WindowGeometryTest, TheTestWindowsFitAtEveryScale)
{
    ForEachScaleAndLanguage([&] {
        SignalTestModel signalModel;
        MotorTestModel motors;
        StatusWindowModel status;
        struct Case {
            const char* what;
            std::unique_ptr<SonderWindow> window;
        };
        Case cases[] = {{"signal test", NewSignaltestWindow(signalModel)},
                        {"motor test", NewMotortestWindow(motors)},
                        {"status", NewSteuerungWindow(status)}};
        for (Case& c : cases) {
            auto* w = dynamic_cast<QWidget*>(c.window.get());
            ASSERT_NE(w, nullptr) << c.what;
            w->show();
            QApplication::processEvents();
            EXPECT_EQ(Faults(w), "") << c.what;
            w->hide();
        }
    });
}

// The other windows that scale themselves, each as the program opens it.
TEST_F(WindowGeometryTest, TheOtherScaledWindowsFitAtEveryScale)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QWidget>()> open;
    };
    JobPanel jobPanel;
    const Case cases[] = {
        {"start from", [] { return std::make_unique<Tstartab>(); }},
        {"profile choice", [] { return std::make_unique<TFProfilSelect>(); }},
        {"profiles", [] { return std::make_unique<TProfilform>(); }},
        {"teach-in", [] { return std::make_unique<TTeachinForm>(); }},
        {"macro offsets", [] { return std::make_unique<TFMakroOffsetXYZ>(); }},
        {"tool choice", [] { return std::make_unique<Twerkwaehlenform>(); }},
        {"about", [] { return std::make_unique<TAboutBox>(); }},
        {"editor", [] { return std::make_unique<TEditForm>(); }},
        {"language editor", [] { return std::make_unique<TFTextEdit>(); }},
        {"job panel", [&jobPanel] { return std::make_unique<TPlottenPanel>(jobPanel); }},
        {"joystick calibration", [] { return std::make_unique<Tjoycal>(); }},
        {"laser test", [] { return std::make_unique<TFormLaserTest>(nullptr); }},
        {"laser cutting test", [] { return std::make_unique<TFormLaserSchneidTest>(nullptr); }},
    };
    ForEachScaleAndLanguage([&] {
        for (const Case& c : cases) {
            std::unique_ptr<QWidget> w = c.open();
            w->show();
            QApplication::processEvents();
            EXPECT_EQ(Faults(w.get()), "") << c.what;
            w->hide();
        }
    });
}

// The position window and the stopwatch open at their design sizes, whatever
// the scale (they are not scaled), with everything in them shown.
TEST_F(WindowGeometryTest, ThePositionWindowAndTheStopwatchOpenAtTheirDesignSizes)
{
    ForEachScaleAndLanguage([&] {
        ShowPosInfo();
        ShowStopwatch();
        ASSERT_NE(TheForms().PosInfo, nullptr);
        ASSERT_NE(TheForms().uhrform, nullptr);
        QApplication::processEvents();
        // The design size, or what the texts of a larger application font
        // need (the position window is laid out).
        EXPECT_EQ(TheForms().PosInfo->size(), QSize(234, 353).expandedTo(TheForms().PosInfo->minimumSizeHint()));
        EXPECT_EQ(TheForms().uhrform->size(), QSize(248, 124));
        EXPECT_EQ(Faults(TheForms().PosInfo), "");
        EXPECT_EQ(Faults(TheForms().uhrform), "");
        ClosePosInfo();
        CloseStopwatch();
    });
}

// A frame around the client area (title bar and borders, which a window
// manager adds only once the window is shown) stays on the screen's free
// area: the window shrinks by what does not fit and moves inside.
TEST(FrameFit, TheWholeFrameLiesOnTheFreeArea)
{
    const QRect screen(0, 0, 1600, 1000);
    const QMargins frame(2, 22, 2, 2);
    struct Case {
        const char* what;
        QRect client, fitted;
    };
    for (const Case& c : {
             Case{"client as large as the screen", QRect(0, 0, 1600, 1000), QRect(2, 22, 1596, 976)},
             Case{"fits where it stands", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
             Case{"below the bottom", QRect(100, 500, 800, 600), QRect(100, 398, 800, 600)},
             Case{"above the top", QRect(-50, 0, 800, 600), QRect(2, 22, 800, 600)},
             Case{"wider than the screen", QRect(300, 100, 1700, 600), QRect(2, 100, 1596, 600)},
         }) {
        SCOPED_TRACE(c.what);
        const QRect fitted = FitFrameToScreen(c.client, frame, screen);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_TRUE(screen.contains(fitted.marginsAdded(frame)));
    }
    // No frame known (no window manager): the client area is the frame.
    EXPECT_EQ(FitFrameToScreen(QRect(0, 0, 1600, 1000), QMargins(), screen), QRect(0, 0, 1600, 1000));
}

} // namespace
