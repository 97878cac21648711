// Captions an operator reads on the service, editor, job, position and
// teach-in windows: in the language of the interface, never the build number
// that stands in for a missing caption text, never a German leftover in the
// English interface.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "TestHome.h"
#include "core/Texts.h"
#include "sequences/jobrun/JobPanel.h"
#include "ui/editor/EditForm.h"
#include "ui/jobpanel/PlottenPanel.h"
#include "ui/operator/PosInfo.h"
#include "ui/teachin/TeachinForm.h"
#include "ui/tests/SonderWindows.h"

namespace {

// Checks window captions in both interface languages. Each table row pairs an expected German and
// English text with a function that builds its window, reads one caption and destroys the window
// again. The test sets the language first and only then calls these functions, so each window is
// built under the language being checked. A window or control that isn't found yields an empty
// string, which the test reports as a failure instead of crashing.
struct CaptionCase {
    const char* what;
    const char* german;
    const char* english;
    std::function<QString()> read;  // opens the window and reads the caption
};

QString SonderTitle(std::unique_ptr<SonderWindow> window)
{
    // A cross-cast: the window is held through its SonderWindow interface, and the title belongs
    // to its QWidget side. A null result, also for a null window, becomes an empty title.
    auto* dialog = dynamic_cast<QWidget*>(window.get());
    return dialog ? dialog->windowTitle() : QString();
}

std::vector<CaptionCase> Cases()
{
    return {
        {"status window", "Statusinformationen", "Status information",
         [] {
             StatusWindowModel model;
             // The model is declared before the window is made and outlives it, since the window
             // is destroyed by the end of this statement.
             return SonderTitle(NewSteuerungWindow(model));
         }},
        {"signal test window", "Signaltest", "Signal test",
         [] {
             SignalTestModel model;
             return SonderTitle(NewSignaltestWindow(model));
         }},
        {"motor test window", "Motortest", "Motor test",
         [] {
             MotorTestModel model;
             return SonderTitle(NewMotortestWindow(model));
         }},
        {"editor Undo item", "&Rückgängig", "&Undo",
         [] {
             TEditForm form;
             auto* undo = form.findChild<QAction*>("Undo1");
             // Returns the text by value, because the action dies with the form when the function
             // ends.
             return undo ? undo->text() : QString();
         }},
        {"job panel state", "Arbeitsprozeß läuft...", "Job in progress...",
         [] {
             JobPanel panel;
             TPlottenPanel window(panel);
             auto* label = window.findChild<QLabel*>("Label7");
             return label ? label->text() : QString();
         }},
        {"position window", "Positionsanzeige", "Position display",
         [] {
             TPosInfo window(nullptr);
             return window.windowTitle();
         }},
        {"teach-in raise", "Heben", "Raise",
         [] {
             TTeachinForm form;
             form.show();
             auto* b = form.findChild<QRadioButton*>("RadioButton11");
             return b ? b->text() : QString();
         }},
        {"teach-in lower", "Senken", "Lower",
         [] {
             TTeachinForm form;
             form.show();
             auto* b = form.findChild<QRadioButton*>("RadioButton12");
             return b ? b->text() : QString();
         }},
    };
}

// WithParamInterface adds only GetParam(); the gtest base comes from HomeTest, and TestWithParam
// would bring in a second one.
class WindowCaptionsTest : public HomeTest, public ::testing::WithParamInterface<int> {};

TEST_P(WindowCaptionsTest, EachCaptionIsARealTextOfTheLanguage)
{
    ShippedTexts texts;
    const int language = GetParam();
    SetLanguageIndex(language);
    // Matches a caption made of digits alone: " 1234 " is caught, "Signal 3" is not.
    static const QRegularExpression bareNumber(QStringLiteral("^\\s*\\d+\\s*$"));
    for (const CaptionCase& c : Cases()) {
        const QString caption = c.read();
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(caption.trimmed().isEmpty());
        EXPECT_FALSE(bareNumber.match(caption).hasMatch()) << caption.toStdString();
        EXPECT_FALSE(caption.contains("No Text")) << caption.toStdString();
        // Exact comparison, mnemonic included: "&Undo" passes, "Undo" fails.
        EXPECT_EQ(caption.toStdString(), std::string(language == 0 ? c.german : c.english));
    }
    // The language is set outside this test object, so it goes back to German here. The EXPECT
    // checks don't leave the function, so a wrong caption doesn't skip this line.
    SetLanguageIndex(0);
}

// Parameter 0 is German and 1 English, matching the choice of expected text in the test.
INSTANTIATE_TEST_SUITE_P(Languages, WindowCaptionsTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? std::string("German") : std::string("English"); });

} // namespace
