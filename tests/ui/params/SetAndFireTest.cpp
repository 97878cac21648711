// Controls changed from code run their handlers as the operator's change
// would, once per real change, and never a mouse-up handler.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "SettingsBinding.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"

namespace {

// Checks how often a control's handlers run when code or a simulated mouse changes it. Window
// holds one control of each kind, binds a counting click or change handler and a counting mouse-up
// handler to them, and ties one check box to the settings model. A table test sets each kind to a
// new state, to the same state again and back. The other tests follow a real click through to the
// model and a handler that deletes its own control.
struct Window {
    QDialog dialog;
    QCheckBox* check = new QCheckBox(&dialog);
    QRadioButton* radioA = new QRadioButton(&dialog);
    QRadioButton* radioB = new QRadioButton(&dialog);
    TVarEdit* edit = new TVarEdit(&dialog);
    QSlider* bar = new QSlider(&dialog);
    QComboBox* combo = new QComboBox(&dialog);
    QCheckBox* probe = new QCheckBox(&dialog);  // shows the settings-model field
    // Counted per control. A control whose handler hasn't run has no entry until it is asked for,
    // and then reads as 0.
    std::map<QObject*, int> runs, mouseUps;

    Window()
    {
        // Nothing else in this window links the box to Setting::Probe, so it needs its name before
        // the SettingsBinding below is created.
        probe->setObjectName("CBMTaster");
        edit->SetTyp(typInteger);
        edit->SetInitialWert(0);
        bar->setRange(0, 100);
        combo->addItems({"a", "b", "c"});
        // The starting values are set before the handlers are bound, so they aren't counted. With
        // A checked, checking B also unchecks A, whose handler must stay silent.
        radioA->setChecked(true);
        auto count = [this](QObject* sender) { ++runs[sender]; };
        auto up = [this](QObject* sender) { ++mouseUps[sender]; };
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{check, radioA, radioB, probe})
            SetAndFire::BindClick(b, count);
        SetAndFire::BindChange(static_cast<QLineEdit*>(edit), count);
        SetAndFire::BindChange(bar, count);
        SetAndFire::BindChange(combo, count);
        for (QWidget* w : std::initializer_list<QWidget*>{check, radioA, radioB, edit, bar, combo, probe})
            SetAndFire::BindMouseUp(w, up);
        new SettingsBinding(&dialog, ControlScope::Dialog);
    }
};

class SetAndFireTest : public ::testing::Test {
protected:
    // The model is global. If Probe were still on from an earlier test, setting it on would be no
    // change and the counts would be wrong.
    void SetUp() override { TheMachineSettings().Reset(); }
    void TearDown() override { TheMachineSettings().Reset(); }
};

// The two run counts are totals since the window was made. For example, the check box has 1 after
// the change and 2 after going back, while the radio button stays at 1 because unchecking it runs
// nothing. The combo box stays at 0 throughout, although a change handler is bound to it.
struct Case {
    const char* what;
    // A function instead of a pointer, because the window is made afresh for each case and doesn't
    // exist when the table is written.
    std::function<QObject*(Window&)> control;
    std::function<bool(Window&, int)> set;
    int changed, back;
    int runsAfterChange, runsAfterBack;
};

TEST_F(SetAndFireTest, ARealChangeRunsTheHandlerOnceAndTheSameStateNothing)
{
    const Case cases[] = {
        {"check box", [](Window& w) -> QObject* { return w.check; },
         [](Window& w, int v) { return SetAndFire::SetChecked(w.check, v); }, 1, 0, 1, 2},
        {"radio button", [](Window& w) -> QObject* { return w.radioB; },
         [](Window& w, int v) { return SetAndFire::SetChecked(w.radioB, v); }, 1, 0, 1, 1},
        {"typed edit", [](Window& w) -> QObject* { return w.edit; },
         [](Window& w, int v) { return SetAndFire::SetValue(w.edit, v); }, 42, 0, 1, 2},
        {"track bar", [](Window& w) -> QObject* { return w.bar; },
         [](Window& w, int v) { return SetAndFire::SetPosition(w.bar, v); }, 70, 0, 1, 2},
        {"combo box", [](Window& w) -> QObject* { return w.combo; },
         [](Window& w, int v) { return SetAndFire::SetIndex(w.combo, v); }, 2, 0, 0, 0},
        {"settings-model field", [](Window& w) -> QObject* { return w.probe; },
         [](Window&, int v) { return SetAndFire::SetOn(Setting::Probe, v); }, 1, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        QObject* control = c.control(w);
        EXPECT_TRUE(c.set(w, c.changed));
        EXPECT_EQ(w.runs[control], c.runsAfterChange);
        // The setter's result tells whether the state really changed, so repeating the value must
        // return false and leave the count alone.
        EXPECT_FALSE(c.set(w, c.changed)) << "the same state again";
        EXPECT_EQ(w.runs[control], c.runsAfterChange);
        EXPECT_TRUE(c.set(w, c.back));
        EXPECT_EQ(w.runs[control], c.runsAfterBack);
        // Adds up the runs of the controls the case did not touch. In the radio button case this
        // catches A's handler running when A loses its check.
        int others = 0;
        for (auto [object, n] : w.runs)
            others += object == control ? 0 : n;
        EXPECT_EQ(others, 0) << "no other control's handler ran";
        for (auto [object, n] : w.mouseUps)
            EXPECT_EQ(n, 0) << "a mouse-up handler ran";
    }
}

TEST_F(SetAndFireTest, ACheckBoxBoundToTheModelFollowsItAndWritesItBack)
{
    Window w;
    // The window has to be on show for the simulated click to land on a visible box.
    w.dialog.show();
    SetAndFire::SetOn(Setting::Probe, true);
    EXPECT_TRUE(w.probe->isChecked());
    // The operator's click: the handler once, the model follows.
    QTest::mouseClick(w.probe, Qt::LeftButton);
    EXPECT_FALSE(TheMachineSettings().On(Setting::Probe));
    // One run came from SetOn and one from the click.
    EXPECT_EQ(w.runs[w.probe], 2);
    EXPECT_EQ(w.mouseUps[w.probe], 1) << "a real mouse release runs the mouse-up handler";
}

TEST_F(SetAndFireTest, AHandlerThatFreesItsControlEndsTheRun)
{
    // Has no parent, since the first handler deletes it and nothing else may do so again.
    auto* box = new QCheckBox;
    int runs = 0;
    SetAndFire::BindClick(box, [&](QObject* sender) { ++runs; delete sender; });
    // Bound to the same box as a second handler. If the run went on after the deletion, the count
    // would be 2.
    SetAndFire::BindClick(box, [&](QObject*) { ++runs; });
    SetAndFire::SetChecked(box, true);
    EXPECT_EQ(runs, 1);
}

} // namespace
