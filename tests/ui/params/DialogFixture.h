// A parameter dialog made fresh for each test over a reset parameter table and
// machine settings, with the helpers the page tests share.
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
        g_ControllerFamily = 0;
        g_PagesDlgMainWindow = {};
        dialog = std::make_unique<TPagesDlg>();
    }
    void TearDown() override
    {
        dialog.reset();
        g_PagesDlgMainWindow = {};
        TheMachineSettings().Reset();
        ResetParamTable();
        g_ControllerFamily = 0;
    }
    static void Set(const char* key, int32_t value) { ParamTable[FindParamIndex(key)].value = value; }
    // The value an edit shows, in the dialog's units.
    double Shown(const QByteArray& name) const
    {
        return dialog->Find<TVarEdit>(name.constData())->GetErgebnis().toDouble();
    }

    std::unique_ptr<TPagesDlg> dialog;
};
