/*
 * Runs the main window through complete starts and closes and checks what each leaves behind:
 * stored registry texts, working files, protocol lines, the handwheel form and the states of the
 * controls. A test prepares the registry, the parameter file or the start-up switches before
 * Open(), since the start takes its values from there. Tests that depend on the start-up check
 * then run until CheckOver, and Close() has to come before the end state is read. The HID backend
 * factory outlives a window, so the tests that replace it put an empty one back.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QToolButton>

#include "FakeHidBackend.h"
#include "MainWindowFixture.h"
#include "ui/manual/HidForm.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/KeyState.h"
#include "core/Texts.h"

namespace {

using StartupShutdown = MainWindowTest;

TEST_F(StartupShutdown, StartResetsTheRemoteValuesAndRemovesTheWorkingFiles)
{
    // Each seeded value differs from the one expected after the start, so a value left untouched
    // fails the checks below.
    RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("/old/job.nc"));
    RegistryWrite(REG_STATE, 7);
    RegistryWrite(REG_ERROR_NO, 41);
    RegistryWrite(REG_COMMAND, 99);
    for (const QString& path : {TheStartup().filPath, TheStartup().lenPath, TheStartup().rdyPath, TheStartup().transferFilePath})
        WriteWholeFile(path, "left over\n");

    Open();
    // The file name goes back to the text "nul", not to an empty one.
    EXPECT_EQ(StoredText("NewFile"), "nul");
    EXPECT_EQ(StoredText("State"), "0");
    EXPECT_EQ(StoredText("ErrorNo"), "0");
    EXPECT_EQ(ReadInt(REG_COMMAND), 0);
    for (const QString& path : {TheStartup().filPath, TheStartup().lenPath, TheStartup().rdyPath, TheStartup().transferFilePath})
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    const QStringList log = ProtocolTexts();
    EXPECT_TRUE(log.contains("(Mainform : FormCreate)"));
    EXPECT_TRUE(log.contains("(InitCOMPort ok)"));
}

TEST_F(StartupShutdown, RemoteAcknowledgementClearsTheStartupError)
{
    // The start-up check raises error 9 about the built-in controller; another
    // program acknowledges it through ErrorQuit while the box is open.
    int errorNoWhileOpen = -1;
    // Reads the error number before it writes the acknowledgement, because the acknowledgement
    // makes the number go back to 0.
    boxes.onAsk = [&](OperatorRequest& box) {
        if (box.kind == OperatorBoxKind::Error && box.number == 9) {
            errorNoWhileOpen = ReadInt(REG_ERROR_NO);
            RegistryWrite(REG_ERROR_QUIT, 1);
        }
        // No answer is scripted for the box, so the error has to be ended through the registry.
        return OPERATOR_NONE;
    };
    boxes.pump = [] {
        // The error box's window polls the acknowledgement every 100 ms; the
        // scripted seam shows no window, so the pump does it for it.
        if (TheMessageWindows().errorBox && TheMessageWindows().errorBox->Ms100Timer.active)
            TheMessageWindows().errorBox->Ms100TimerTimer();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    };
    // Every pump sleeps at least 1 ms, so 20000 of them leave the acknowledgement 20 seconds or
    // more.
    boxes.maxPumps = 20000;
    // Without the help folder a question would hold the check back until it
    // is answered.
    ASSERT_TRUE(QDir().mkpath(TheStartup().helpDir));
    Open();
    // Boxes read the acknowledgement themselves when remote control is on.
    ParamTable[P_REGCONTROL].value = 1;
    // The -1 keeps the wait going until error 9 has really been seen; a finished check alone would
    // not prove that the box was up.
    ASSERT_TRUE(RunUntil([&] { return errorNoWhileOpen != -1 && CheckOver(); }));
    EXPECT_EQ(errorNoWhileOpen, 9);
    EXPECT_TRUE(RunUntil([] { return ReadInt(REG_ERROR_NO) == 0; }));
}

// A stored profile name with an asterisk stands for no profile: the window
// shows "default". A language index beyond the loaded languages comes down to
// the last one.
TEST_F(StartupShutdown, AStarredProfileShowsTheDefaultAndALanguageBeyondTheFilesComesDown)
{
    RegistryWrite(REG_LAST_OPENED_PROFILE, 0, 0, QStringLiteral("shop*   "));
    RegistryWrite(REG_LAST_USED_TEMPLATE, 0, 0, QStringLiteral("Router 600"));
    ParamTable[P_TX].value = 9;
    // The home holds the language files the program ships.
    for (const char* name : {"korvant.lng", "korvant.lng2"})
        ASSERT_TRUE(QFile::copy(TestHome::sourceDir() + "/data/" + name, home.file(name)));
    Open();
    ASSERT_GE(TheTexts().lastLanguageIndex, 0);
    // Index 9 must lie beyond the loaded languages, or the comparison that follows would prove
    // nothing.
    ASSERT_LT(TheTexts().lastLanguageIndex, 9);
    EXPECT_EQ(Param(P_TX), TheTexts().lastLanguageIndex);
    EXPECT_EQ(form->ProfileName, "default");
    // The field is the caption, a blank, the name and eight blanks of padding, which a comparison
    // with the bare name would miss.
    EXPECT_EQ(form->FileStatusText(1), GetText(1, 132) + " default" + QString(8, QLatin1Char(' ')));
    EXPECT_TRUE(form->SelectiveSaveName.isEmpty());
}

TEST_F(StartupShutdown, CloseStoresTheEndStateAndTheWindowPlace)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    form->move(40, 30);
    // Set to 1 after the start so that the "0" found later can only come from the close.
    RegistryWrite(REG_IS_LIVE, 1);
    Close();
    // 999 tells a finished program from a started one, which stores 0.
    EXPECT_EQ(StoredText("State"), "999");
    EXPECT_EQ(StoredText("IsLive"), "0");
    // Only the presence of the place is checked; the 40 and 30 given to move() are not compared.
    EXPECT_NE(StoredText("MainLeft"), "<none>");
    EXPECT_NE(StoredText("MainWidth"), "<none>");
    EXPECT_EQ(StoredText("ScreenSize"), QString::number(Param(P_SCREEN)));
    const QStringList log = ProtocolTexts();
    const int destroy = log.indexOf("(Mainform : FormDestroy)");
    // indexOf gives -1 for a line that is not there. With destroy at 0 or more, a missing line
    // also fails the two order checks below.
    ASSERT_GE(destroy, 0);
    EXPECT_GT(log.indexOf("(SavePositionMainWindow ok)"), destroy);
    EXPECT_GT(log.indexOf("(CloseMainform ok)"), destroy);
}

TEST_F(StartupShutdown, CloseRemovesTheHandOverAndTheWorkingFiles)
{
    Open();
    // Written after Open(), because the start removes the same four files and would hide whether
    // the close does.
    for (const QString& path : {TheStartup().transferFilePath, TheStartup().filPath, TheStartup().rdyPath, TheStartup().lenPath})
        WriteWholeFile(path, "PU0,0;\n");
    Close();
    for (const QString& path : {TheStartup().transferFilePath, TheStartup().filPath, TheStartup().rdyPath, TheStartup().lenPath})
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
}

TEST_F(StartupShutdown, NoQuitSwitchTakesTheCloseBoxAndTheExitCommands)
{
    // Has to be set before Open(), which gives the window its flags and its exit controls.
    TheStartup().noQuit = true;
    Open();
    EXPECT_FALSE(form->Beenden1->isEnabled());
    EXPECT_FALSE(form->ExitBtn->isEnabled());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    // Called directly, since a disabled action would not reach the handler; the handler itself
    // must refuse to close too.
    form->Beenden1Click();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(StartupShutdown, AHandwheelModelGivesTheWindowItsHandwheelForm)
{
    // No real device is looked at.
    SetHidBackendFactory([] { return std::make_shared<FakeHidBackend>(); });
    // Model 0 means no handwheel form, and model 2 gives one of that type. The model is taken at
    // the start, so each round writes the file and opens a new window.
    for (const int32_t model : {0, 2}) {
        WriteWholeFile(home.file("korvant.KVI"), QStringLiteral("HANDRAD=%1\n").arg(model).toLatin1());
        Open();
        EXPECT_EQ(ProtocolTexts().contains("(Start HidForm)"), model != 0) << model;
        auto* hid = qobject_cast<THidForm*>(form->HidForm);
        EXPECT_EQ(hid != nullptr, model != 0) << model;
        if (hid) {
            EXPECT_EQ(hid->HandwheelType, model);
            EXPECT_EQ(hid->parent(), form);
        }
        Close();
    }
    SetHidBackendFactory({});
}

TEST_F(StartupShutdown, TheDialogsHandwheelFormReplacesTheOneThere)
{
    SetHidBackendFactory([] { return std::make_shared<FakeHidBackend>(); });
    WriteWholeFile(home.file("korvant.KVI"), "HANDRAD=2\n");
    Open();
    ASSERT_NE(qobject_cast<THidForm*>(form->HidForm), nullptr);
    // The dialog's choice is in the working copy until the operator applies it.
    ParamTable[P_HANDRAD].working = 3;
    // With this flag CreateHidForm takes the working value 3; without it the form would follow the
    // value in force, which is 2 from the file.
    form->HidFormFromDialog = true;
    CreateHidForm(form);
    auto* hid = qobject_cast<THidForm*>(form->HidForm);
    ASSERT_NE(hid, nullptr);
    EXPECT_EQ(hid->HandwheelType, 3);
    // Two forms never read the same handwheel.
    EXPECT_EQ(form->findChildren<THidForm*>().size(), 1);
    FreeHidForm(form);
    EXPECT_EQ(form->HidForm, nullptr);
    // Checked with no event loop in between, so the form must be gone when FreeHidForm returns; a
    // deferred deletion would still be found here.
    EXPECT_TRUE(form->findChildren<THidForm*>().isEmpty());
    Close();
    SetHidBackendFactory({});
}

TEST_F(StartupShutdown, TheOwnPendantReportsIntoTheRunningWindow)
{
    // A destructor does the clean-up because a failing ASSERT returns from the test at once, and
    // the key state and the factory would otherwise reach the next test.
    struct Restore {
        ~Restore()
        {
            SetHidBackendFactory({});
            TheKeyState().handwheelPresent = false;
            TheKeyState().handwheelInput = HandwheelBlock{};
        }
    } restore;
    auto backend = std::make_shared<FakeHidBackend>();
    backend->Plug("/dev/hidraw0", 0x04D8, 0x0666);
    // The factory hands out the same backend each time, so reports sent through the test's pointer
    // reach the running window.
    SetHidBackendFactory([backend] { return backend; });
    WriteWholeFile(home.file("korvant.KVI"), "HANDRAD=1\n");
    Open();
    ASSERT_TRUE(RunUntil([] { return TheKeyState().handwheelPresent; }, 5000));
    // A wheel report: its bytes appear in the first label, its counts in the record.
    const int32_t feed = TheKeyState().handwheelInput.feedOverrideSteps;
    // The second byte counts as a signed number: 0xFE is -2, so the feed steps fall by two from
    // the value taken before.
    backend->Send("/dev/hidraw0", {0x02, 0xFE, 0x00});
    ASSERT_TRUE(RunUntil([this] { return form->Label1->text() == QStringLiteral("R 00  02 FE 00 "); }, 5000))
        << form->Label1->text().toStdString();
    EXPECT_EQ(TheKeyState().handwheelInput.feedOverrideSteps, feed - 2);
    Close();
}

TEST_F(StartupShutdown, ControlsCarryTheNamesTheRestOfTheProgramUses)
{
    Open();
    // These are Qt object names looked up at run time, so renaming one compiles without complaint
    // and shows only here.
    for (const char* name : {"Datei1", "Oeffnen1", "Oeffnen2", "Zuletztgeoeffnet", "LetzteDatei1",
                             "LetzteDatei10", "Beenden1", "Start1", "Startab1",
                             "StartEinzelschritt1", "Referenz1", "Manuell1", "NullpunktXY1",
                             "Parken1", "JoystickFahren1", "joycal1", "Editor1", "DateiInfo",
                             "Parameter1", "Maschine1", "Sonstige1", "Motortest1", "Makro1",
                             "FileOpenBtn", "ExitBtn", "StartBtn", "EditBtn", "ParameterBtn",
                             "joystickbtn", "sbScale", "drehbtn", "bMultipleZero",
                             "cbNextWerkzeugGroup", "werk0", "werk10", "StatusBar", "FileStatusBar",
                             "PanelOpenGl", "Image1", "Panel4", "ShowTimerW1", "ShowTimerW2",
                             "KeyTimerW", "cbStartStopRender", "vRenderCount"})
        EXPECT_NE(form->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    // Nothing to start before a job is loaded.
    EXPECT_FALSE(form->Start1->isEnabled());
    EXPECT_FALSE(form->StartBtn->isEnabled());
}

TEST_F(StartupShutdown, LiveStatusPeriodHasAFloorOf50Ms)
{
    struct Case {
        int32_t configured, expected;
    };
    // 0 stays 0 and is not lifted to the floor; 1, 20 and 49 become 50, and 60 is kept. 49 lies
    // just below the limit.
    for (const Case& c : {Case{20, 50}, Case{0, 0}, Case{60, 60}, Case{1, 50}, Case{49, 50}}) {
        // Clears the value of the round before, so that only the file decides the result.
        ResetParamTable();
        // The parameter file of the home carries the value into the start-up.
        WriteWholeFile(home.file("korvant.KVI"),
                       QByteArray("POSTOREGISTRY=") + QByteArray::number(c.configured) + "\n");
        Open();
        EXPECT_EQ(Param(P_POSTOREGISTRY), c.expected) << c.configured;
        Close();
    }
}

TEST_F(StartupShutdown, TheEngineRunsBehindTheLink)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    EXPECT_FALSE(TheConnectionStatus().linkOffline);
    const QStringList log = ProtocolTexts();
    // On a failure the last 3000 characters of the protocol are printed to show how far the
    // connection came.
    EXPECT_TRUE(log.contains("(Connection online)")) << log.join("\n").right(3000).toStdString();
}

} // namespace
