// The main window against the built-in engine in a fresh home: every test
// creates its own window (which starts the link and the start-up check) and
// closes it at the end. Boxes are answered by a script, at once unless a test
// says otherwise.
#pragma once

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>

#include "core/JobFile.h"
#include "CommandSequencer.h"
#include "ConnectionStatus.h"
#include "FakeViews.h"
#include "HandwheelDecoder.h"
#include "KeyState.h"
#include "ErrorReporter.h"
#include "Korvant.h"
#include "MainViews.h"
#include "MachineSettings.h"
#include "OperatorSeam.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"
#include "RecentFiles.h"
#include "Registry.h"
#include "ReplyParser.h"
#include "SettingsFile.h"
#include "Startup.h"
#include "TestHome.h"
#include "engine/EngineCore.h"
#include "engine/EngineParams.h"
#include "engine/SignalMap.h"
#include "sequences/jobrun/JobRun.h"
#include "files/ParamFiles.h"
#include "core/Settings.h"

// Unplugs the handwheel a test plugged in, whatever way the test ends.
struct HandwheelUnplugged {
    ~HandwheelUnplugged()
    {
        TheKeyState().handwheelPresent = false;
        TheKeyState().handwheelInput = HandwheelBlock{};
        ResetHandwheelSpeedEstimator();
    }
};

class MainWindowTest : public HomeTest {
protected:
    ScriptedOperatorSeam boxes;
    std::unique_ptr<ScopedOperatorSeam> seam;
    TKorvant* form = nullptr;
    QFont appFont;

    void SetUp() override
    {
        // The program sets the application's font from its screen setting;
        // the next test starts with the font this one found.
        appFont = QApplication::font();
        boxes.keepAsked = true;
        seam = std::make_unique<ScopedOperatorSeam>(&boxes);
        // The program's views behind the fake: what a test does not catch
        // reaches the windows as in the program.
        static MainViews programViews;
        TestViews().Clear();
        TestViews().behind = &programViews;
        ResetProgramModes();
        ResetParamTable();
        TheMachineSettings().Reset();
        ResetReplyParser();
        ResetCommandSequencer();
        ResetLiveStatusExport();
        TheConnectionStatus().linkOffline = true;
        TheLinkLoss().latched = false;
        SetJobFilePath(QString());
        TheStartup().noQuit = false;
        TheJobRun().jobCompleted = false;
        TheStartup().startMinimized = false;
        TheRecentFiles().count = 0;
        for (QString& entry : TheRecentFiles().files)
            entry.clear();
        TheJobFileWatch().newFilePollCount = TheJobFileWatch().handoverPollCount = 0;
        TheJobFileWatch().handoverFileAge = 0;
        TheStartup().inProcessLink = 1;
        TheParamFiles().externalEditorPath.clear();
        ChangeSettings().Changed(false);
        SetWorkingPaths(home.file("korvant"));
        ProtocolStart(home.file("korvant.PRO"), QStringLiteral("test"));
    }

    void TearDown() override
    {
        Close();
        QApplication::setFont(appFont);
        ProtocolStart(QString(), QString());
        seam.reset();
        TestViews().Clear();
    }

    // The engine's own parameter file in the home, as the engine writes it, with
    // the signals `assign` maps (and whatever else it sets); the engine reads it
    // when the link opens. The caller gives the engine's folder back with
    // SetEngineWorkDir("") in its TearDown.
    bool SaveEngineParameterFile(const std::function<void()>& assign)
    {
        SetEngineWorkDir(QFileInfo(home.file("korvant")).absolutePath().toStdString());
        RestoreEngineParamDefaults();
        SetParameterDefaults();
        ClearSignalMap();
        assign();
        const bool saved = SaveControllerParameters() == 1;
        ClearSignalMap();
        return saved;
    }

    // The window as the program creates it, then shown.
    void Open()
    {
        form = new TKorvant;
        form->show();
    }

    void Close()
    {
        if (!form)
            return;
        form->close();
        delete form;
        form = nullptr;
        QApplication::processEvents();
    }

    // Runs the program until `done` holds (the main tick runs in the events).
    bool RunUntil(const std::function<bool()>& done, int limitMs = 20000)
    {
        return WaitUntil(done, limitMs);
    }

    void RunFor(int ms)
    {
        WaitUntil([] { return false; }, ms);
    }

    // The start-up check has ended: mode 5 is nowhere on the stack.
    static bool CheckOver() { return !ModeOnStack(MODE_COMMANDS); }

    QStringList ProtocolTexts()
    {
        ProtocolFlush();
        return ProtocolLogTexts(home.file("korvant.PRO"));
    }

    static QString StoredText(const char* name)
    {
        FlushSettings();
        const SettingsDocument doc = SettingsDocument::Parse(ReadWholeFile(SettingsFilePath()));
        const QString* value = doc.Value(kSettingsMainGroup, QString::fromLatin1(name));
        return value ? *value : QStringLiteral("<none>");
    }

    static int32_t ReadInt(int code)
    {
        int32_t v = -12345;
        RegistryRead(code, &v);
        return v;
    }

    // The samples these tests read travel in tests/data/samples.
    static QString Sample(const char* relative)
    {
        const QString path = TestHome::sampleFile(QLatin1String(relative));
        EXPECT_FALSE(path.isEmpty()) << relative << " is carried in tests/data/samples";
        return path;
    }
};
