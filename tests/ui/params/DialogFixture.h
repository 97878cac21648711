// A parameter dialog made fresh for each test over a reset parameter table and
// machine settings, with the helpers the page tests share. A fixture that sets
// more up does so in Prepare and puts it back after calling TearDown.
#pragma once

#include <QByteArray>
#include <gtest/gtest.h>
#include <memory>

#include "PagesDlg.h"
#include "TestHome.h"
#include "components/VarEdit.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"

class ParamDialogTest : public HomeTest {
public:
    void SetUp() override
    {
        ResetParamTable();
        TheMachineSettings().Reset();
        TheMachineState().controllerFamily = 0;
        TheParamDialog().mainWindow = {};
        Prepare();
        dialog = std::make_unique<TPagesDlg>();
    }
    // What a test's page needs in place before the dialog is made.
    virtual void Prepare() {}
    void TearDown() override
    {
        dialog.reset();
        TheParamDialog().mainWindow = {};
        TheMachineSettings().Reset();
        ResetParamTable();
        TheMachineState().controllerFamily = 0;
    }
    static void Set(const char* key, int32_t value) { ParamTable[FindParamIndex(key)].value = value; }
    // The value an edit shows, in the dialog's units.
    double Shown(const QByteArray& name) const
    {
        return dialog->Find<TVarEdit>(name.constData())->GetErgebnis().toDouble();
    }

    std::unique_ptr<TPagesDlg> dialog;
};
