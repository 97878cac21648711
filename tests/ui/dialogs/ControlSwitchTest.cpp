// SetNamedControlEnabled reaches menu items and controls of every top-level
// window by name once the windows installed their switch; a control whose
// command is not built stays disabled.
#include <QAction>
#include <QCheckBox>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiOperatorSeam.h"
#include "core/CoreServices.h"

TEST(ControlSwitch, NamedControlsOfEveryWindowFollowAndNotBuiltOnesStayOff)
{
    SetNamedControlSwitch(nullptr);
    QWidget main, dialog;
    main.setObjectName("Korvant");
    auto* action = new QAction(&main);
    action->setObjectName("SIGNALTEST1");
    auto* box = new QCheckBox(&dialog);
    box->setObjectName("SIGNALTEST1");
    auto* notBuilt = new QAction(&main);
    notBuilt->setObjectName("teachin");
    notBuilt->setProperty(kNotBuiltProperty, true);
    notBuilt->setEnabled(false);

    SetNamedControlEnabled("SIGNALTEST1", false);
    EXPECT_TRUE(action->isEnabled()) << "no windows' switch installed: nothing happens";

    InstallNamedControlSwitch();
    SetNamedControlEnabled("SIGNALTEST1", false);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(box->isEnabled());
    SetNamedControlEnabled("SIGNALTEST1", true);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(box->isEnabled());
    SetNamedControlEnabled("teachin", true);
    EXPECT_FALSE(notBuilt->isEnabled());
    SetNamedControlEnabled("Korvant", false);
    EXPECT_FALSE(main.isEnabled());
    SetNamedControlSwitch(nullptr);
}
