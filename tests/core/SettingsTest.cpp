// The settings' commit: values go in as it is written, a logged value writes
// its change line only when it changes something, and each mark belongs to
// the group it names.
#include <gtest/gtest.h>

#include <QStringList>

#include "ParamChangeLog.h"
#include "ParamTable.h"
#include "ProtocolLog.h"
#include "Settings.h"
#include "TestHome.h"

namespace {
// Each test gets a reset parameter table and its own protocol log in the test home, from which the
// change lines are read back.
class SettingsTest : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        ProtocolStart(home.file("KORVANT.PRO"), "1.0");
    }
    void TearDown() override
    {
        // The log, the parameter table and the marks are process-wide and outlive a test, so what
        // a test set is taken back here.
        ProtocolStart(QString(), QString());
        ResetParamTable();
        for (Resend g : kGroups)
            ChangeSettings().Resend(g, false);
        ChangeSettings().Changed(false).SetupChanged(false).ControllerSetup(false).Accessories(false);
    }
    QStringList paramLines()
    {
        // Lines may still be buffered; without the flush the file could lack the last ones.
        ProtocolFlush();
        return QString::fromUtf8(ReadWholeFile(home.file("KORVANT.PRO"))).split('\n').filter("Param ");
    }
    // Both the clean-up and the group test walk this list; a group left out of it is neither
    // cleared nor checked against the others.
    static constexpr Resend kGroups[] = {Resend::HomingParams,     Resend::Speeds,         Resend::RapidSpeeds,
                                         Resend::ToolPlungeSpeeds, Resend::ToolFeedSpeeds, Resend::ToolLiftSpeeds,
                                         Resend::ToolWbd};
};
} // namespace

TEST_F(SettingsTest, StepsApplyInOrderAndOnlyALoggedChangeWritesALine)
{
    const int i = P_AZX;
    const int32_t old = Param(i);
    ChangeSettings().LoggedValue(i, old).Working(i, old + 3);
    EXPECT_TRUE(paramLines().isEmpty()) << "an unchanged value writes no line";

    // The steps run left to right: Value sets old + 1 silently, so the logged step finds old + 1
    // as the previous value. Its line reads new (previous), for old = 10 "12 (11)".
    ChangeSettings().Value(i, old + 1).LoggedValue(i, old + 2).Send(i).LastSent(i, 5);
    EXPECT_EQ(Param(i), old + 2);
    EXPECT_EQ(ParamTable[i].working, old + 3);
    EXPECT_EQ(ParamTable[i].sendFlag, 1);
    EXPECT_EQ(ParamTable[i].lastSent, 5);
    const QStringList lines = paramLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QString("%1 (%2)").arg(old + 2).arg(old + 1))) << lines[0].toStdString();

    // TakeQuietly makes the working value old + 3 the current one, and Sent then records the
    // current value as sent; the other way round lastSent would be old + 2.
    ChangeSettings().TakeQuietly(i).Sent(i);
    EXPECT_EQ(Param(i), old + 3);
    EXPECT_EQ(ParamTable[i].lastSent, old + 3);
    EXPECT_FALSE(ParamNeedsSend(i));
    ChangeSettings().Unsent(i);
    EXPECT_TRUE(ParamNeedsSend(i));
    EXPECT_EQ(paramLines().size(), 1) << "the quiet steps write no line";
}

TEST_F(SettingsTest, EachResendGroupIsMarkedAndClearedAlone)
{
    for (Resend g : kGroups) {
        ChangeSettings().Resend(g);
        for (Resend other : kGroups)
            EXPECT_EQ(ResendPending(other), other == g ? 1 : 0) << int(g) << " / " << int(other);
        ChangeSettings().Resend(g, false);
        EXPECT_EQ(ResendPending(g), 0);
    }
    ChangeSettings().ControllerSetup().Changed();
    EXPECT_TRUE(ControllerSetupChanged());
    EXPECT_FALSE(AccessoriesChanged());
    EXPECT_EQ(ParamsChanged(), 1);
    EXPECT_EQ(SetupChanged(), 0);
}
