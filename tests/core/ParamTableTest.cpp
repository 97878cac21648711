#include <gtest/gtest.h>

#include "ParamTable.h"

TEST(ParamTable, LookupByKey)
{
    EXPECT_EQ(FindParamIndex("EINH"), 325);
    EXPECT_EQ(FindParamIndex("LEFTP"), 998);
    EXPECT_EQ(FindParamIndex("WW"), 0);
    EXPECT_EQ(FindParamIndex("NOSUCHKEY"), -1);
    EXPECT_EQ(FindParamIndex("einh"), -1); // exact, case-sensitive
    EXPECT_EQ(ParamTable[PARAM_COUNT].key, nullptr);
}

TEST(ParamTable, SendRule)
{
    ResetParamTable();
    struct Case { int32_t lastSent, value; bool send; } cases[] = {
        {0, 0, false}, {0, 5, true}, {-1, 0, true}, {-1, -1, false}, {2, 0, true},
    };
    for (const auto& c : cases) {
        ParamTable[P_OFFSETX].lastSent = c.lastSent;
        ParamTable[P_OFFSETX].value = c.value;
        EXPECT_EQ(ParamNeedsSend(P_OFFSETX), c.send) << c.lastSent << " " << c.value;
        ParamMarkSent(P_OFFSETX);
        EXPECT_FALSE(ParamNeedsSend(P_OFFSETX));
    }
    ResetParamTable();
    EXPECT_EQ(ParamTable[P_RRX].lastSent, 2);
    EXPECT_TRUE(ParamNeedsSend(P_RRZ));
}
