// Manual mode against the played controller: the mode installed and reset
// around each test, and its panel made from the view the test brings.
#pragma once

#include <gtest/gtest.h>

#include "MotionFixture.h"
#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"
#include "sequences/manual/Manual.h"
#include "sequences/manual/ManualView.h"

namespace {

// A panel that shows nothing; test views override what they watch.
struct QuietView : ManualView {
    void DisableFunctionButtons() override {}
    void EnableFunctionButtons(const ManualOptionalButtons&) override {}
    void SetEndButtonEnabled(bool) override {}
    bool EndButtonEnabled() const override { return true; }
    void ShowAxisTexts(int, const QString&, const QString&) override {}
    void SetXyCaptions(const char*, const char*, const char*, const char*) override {}
    void SwapZCaptions() override {}
    void SetFourthAxisLetter(const QString&) override {}
    void HideFourthAxis() override {}
    void SetStepItem(int) override {}
    void SetEndlessReset(bool) override {}
    void SetBusyCursor(bool) override {}
    void LockAllButZ() override {}
    void UncheckSpindleBoxes() override {}
    void UncheckCoolantBoxes() override {}
    void ToggleSpindleBox() override {}
    void ToggleCoolantBox() override {}
    void StartShowTimer() override {}
    void CloseModal() override {}
};

template <class View>
class ManualFixture : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetManual();
        InstallManual();
        InstallView();
        ChangeSettings().Resend(Resend::Speeds, false);
    }
    void TearDown() override
    {
        SetManualPanelFactory({});
        ResetManual();
        UnregisterMode(MODE_MANUAL);
        MotionTest::TearDown();
    }

    // Manual mode as at the test's start again, for the next case of a table.
    void ManualAfresh()
    {
        ResetManual();
        InstallManual();
        ResetProgramModes();
    }

    // Manual mode's panel: a View unless the fixture brings its own.
    virtual void InstallView()
    {
        SetManualPanelFactory({[this] {
                                   view = new View;
                                   return static_cast<ManualView*>(view);
                               },
                               [this](ManualView* v) {
                                   if (v == view)
                                       view = nullptr;
                                   delete v;
                               }});
    }

    // One main tick; a fixture adds what its played world does in it.
    virtual void Step() { Tick(); }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            Step();
    }
    // Ticks until manual mode is current and in `state`.
    bool StepUntilState(int32_t state, int limit = 500)
    {
        for (int i = 0; i < limit; ++i) {
            if (TheManual().state == state && TheModes().currentMode == MODE_MANUAL)
                return true;
            Step();
        }
        return false;
    }

    View* view = nullptr;
};

} // namespace
