/*
 * Checks the store of machine settings, where a setting has the separate aspects On, Enabled and
 * Shown. The fixture subscribes a listener that records announcements in order, so a test can
 * compare what was written with what listeners were told.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MachineSettings.h"

namespace {

// The defaulted comparison lets whole vectors of changes be compared with EXPECT_EQ.
struct Change {
    Setting setting;
    SettingAspect aspect;
    bool operator==(const Change&) const = default;
};

class MachineSettingsTest : public ::testing::Test {
protected:
    MachineSettings settings;
    std::vector<Change> changes;
    void SetUp() override
    {
        settings.Subscribe([this](Setting s, SettingAspect a) { changes.push_back({s, a}); });
    }
};

TEST_F(MachineSettingsTest, UnsetValuesReadAsAFreshControlAndAreNotTakenOverByAWindow)
{
    // Without any write, On reads false while Enabled and Shown read true. Assigned tells such a
    // start value from one that was written.
    EXPECT_FALSE(settings.On(Setting::Tangential));
    EXPECT_TRUE(settings.Enabled(Setting::Tangential));
    EXPECT_TRUE(settings.Shown(Setting::Tangential));
    EXPECT_FALSE(settings.Assigned(Setting::Tangential, SettingAspect::Enabled));

    // Writing the value that is already read still marks it as assigned, and just for this aspect.
    settings.SetEnabled(Setting::Tangential, true);
    EXPECT_TRUE(settings.Assigned(Setting::Tangential, SettingAspect::Enabled));
    EXPECT_FALSE(settings.Assigned(Setting::Tangential, SettingAspect::On));
    settings.Reset();
    EXPECT_FALSE(settings.Assigned(Setting::Tangential, SettingAspect::Enabled));
}

TEST_F(MachineSettingsTest, EveryWriteIsAnnouncedAlsoARepeatedValue)
{
    settings.SetOn(Setting::Macros, true);
    settings.SetOn(Setting::Macros, true);
    settings.SetShown(Setting::MacroPage, false);
    EXPECT_EQ(changes, (std::vector<Change>{{Setting::Macros, SettingAspect::On},
                                            {Setting::Macros, SettingAspect::On},
                                            {Setting::MacroPage, SettingAspect::Shown}}));
    settings.Reset();
    settings.SetOn(Setting::Macros, false);
    // Three writes before the reset and one after it make four, so the reset itself announces
    // nothing.
    EXPECT_EQ(changes.size(), 4u) << "a reset keeps the subscribers";
}

TEST_F(MachineSettingsTest, TheTorchHeightChoicesAreOneChoice)
{
    settings.SetOn(Setting::TorchHeightAnalog, true);
    changes.clear();
    settings.SetOn(Setting::TorchHeightNone, true);
    EXPECT_TRUE(settings.On(Setting::TorchHeightNone));
    EXPECT_FALSE(settings.On(Setting::TorchHeightAnalog));
    // The choice that gives way is announced before the new one.
    EXPECT_EQ(changes, (std::vector<Change>{{Setting::TorchHeightAnalog, SettingAspect::On},
                                            {Setting::TorchHeightNone, SettingAspect::On}}));
    // Other choices are independent of each other.
    settings.SetOn(Setting::Probe, true);
    settings.SetOn(Setting::ProbePlate, true);
    EXPECT_TRUE(settings.On(Setting::Probe));
}

TEST_F(MachineSettingsTest, AListenerMayLeaveWhileItIsTold)
{
    int calls = 0;
    int id = 0;
    // The id is captured by reference because Subscribe returns it after the lambda has been made.
    // Leaving during the call must not cost the fixture's listener its turn, so it still records
    // both writes.
    id = settings.Subscribe([&](Setting, SettingAspect) {
        ++calls;
        settings.Unsubscribe(id);
    });
    settings.SetEnabled(Setting::HomingCommand, false);
    settings.SetEnabled(Setting::HomingCommand, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(changes.size(), 2u);
}

} // namespace
