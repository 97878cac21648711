// NumLock through Xkb: nothing without an X11 display; on one (run under
// xvfb-run) the state written is the state read.
#include <gtest/gtest.h>

#include "ui/manual/NumLockKeyboard.h"

TEST(NumLockKeyboard, OnlyAnX11DisplayGivesAnAccess)
{
    for (const char* platform : {"offscreen", "minimal", "wayland"}) {
        const NumLockAccess access = MakeNumLockAccess(QString::fromLatin1(platform));
        EXPECT_FALSE(access.get) << platform;
        EXPECT_FALSE(access.set) << platform;
    }
}

TEST(NumLockKeyboard, TheLockedStateFollowsOnAnX11Display)
{
    const NumLockAccess access = MakeNumLockAccess(QStringLiteral("xcb"));
    if (!access.get || !access.set)
        GTEST_SKIP() << "no X11 display with Xkb here";
    const bool before = access.get();
    for (const bool on : {true, false, true}) {
        access.set(on);
        EXPECT_EQ(access.get(), on);
    }
    access.set(before);
}
