// A fresh core for one test: empty mode stack, default parameters, no
// services, protocol log in the test's home, boxes answered by a script.
#pragma once

#include <QStringList>

#include "ConnectionStatus.h"
#include "FakeViews.h"
#include "ErrorReporter.h"
#include "MachineSettings.h"
#include "MachineStatusView.h"
#include "OperatorSeam.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "Settings.h"
#include "SettingsFile.h"
#include "Startup.h"
#include "TestHome.h"
#include "Texts.h"
#include "link/MachineStatus.h"

class CoreTest : public HomeTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};

    void SetUp() override
    {
        ResetProgramModes();
        ResetParamTable();
        TheMachineSettings().Reset();
        TestViews().on = FakeViews::Entries();
        TheConnectionStatus().linkOffline = true;
        TheConnectionStatus().machineBusy = false;
        TheLinkLoss().latched = false;
        LinkMachineStatus().drivesNotReady = false;
        TheTexts().languageIndex = 0;
        SetWorkingPaths(home.file("korvant"));
        RegistryWrite(REG_ERROR_QUIT, 0);
        RegistryWrite(REG_ERROR_NO, 0);
        ProtocolStart(home.file("KORVANT.PRO"), QStringLiteral("test"));
    }
    void TearDown() override { ProtocolStart(QString(), QString()); }

    // The texts of the protocol lines written so far, without number and time.
    QStringList ProtocolTexts()
    {
        ProtocolFlush();
        return ProtocolLogTexts(home.file("KORVANT.PRO"));
    }

    // A value the program only writes (MachineReady, ...), as the file holds it.
    static int32_t StoredInt(const char* name)
    {
        FlushSettings();
        const SettingsDocument doc = SettingsDocument::Parse(ReadWholeFile(SettingsFilePath()));
        const QString* value = doc.Value(kSettingsMainGroup, QString::fromLatin1(name));
        return value ? value->toInt() : -12345;
    }

    static int32_t ReadInt(int code)
    {
        int32_t v = -12345;
        RegistryRead(code, &v);
        return v;
    }
};
