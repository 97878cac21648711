/*
 * Checks the parameter table: lookup by key, the rule for sending, the default values and limits,
 * and who owns the records. ParamTable stands for the records of the current program root, and
 * Param reads them unless the thread has a snapshot set. Tests that change records call
 * ResetParamTable first and again at the end, because the table is shared by tests running in the
 * same root.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>

#include "ParamTable.h"
#include "ProgramRoot.h"

TEST(ParamTable, LookupByKey)
{
    EXPECT_EQ(FindParamIndex("EINH"), 325);
    EXPECT_EQ(FindParamIndex("LEFTP"), 998);
    EXPECT_EQ(FindParamIndex("WW"), 0);
    EXPECT_EQ(FindParamIndex("NOSUCHKEY"), -1);
    EXPECT_EQ(FindParamIndex("einh"), -1); // exact, case-sensitive
    // One record lies behind the last parameter. Its null key marks the end of the table, so the
    // table can be indexed up to and including PARAM_COUNT.
    EXPECT_EQ(ParamTable[PARAM_COUNT].key, nullptr);
}

TEST(ParamTable, SendRule)
{
    // A parameter needs sending when its value differs from the one last sent. With lastSent -1, a
    // value of 0 must go out, but a value of -1 must not.
    ResetParamTable();
    struct Case { int32_t lastSent, value; bool send; } cases[] = {
        {0, 0, false}, {0, 5, true}, {-1, 0, true}, {-1, -1, false}, {2, 0, true},
    };
    for (const auto& c : cases) {
        ParamTable[P_OFFSETX].lastSent = c.lastSent;
        ParamTable[P_OFFSETX].value = c.value;
        EXPECT_EQ(ParamNeedsSend(P_OFFSETX), c.send) << c.lastSent << " " << c.value;
        // Marking takes the present value as the one last sent, so the same parameter needs no
        // sending right afterwards.
        ParamMarkSent(P_OFFSETX);
        EXPECT_FALSE(ParamNeedsSend(P_OFFSETX));
    }
    ResetParamTable();
    // These records start with 2 as last sent, which lies outside their range of 0 to 1. They
    // therefore need sending even while they stand at the default 0.
    EXPECT_EQ(ParamTable[P_RRX].lastSent, 2);
    EXPECT_TRUE(ParamNeedsSend(P_RRZ));
}

TEST(ParamTable, LookupStopsAtTheNullKey)
{
    int n = 0;
    while (ParamTable[n].key)
        ++n;
    EXPECT_EQ(n, PARAM_COUNT);
    // An empty key finds nothing, and a null key must not match the end record, whose key is null
    // too.
    EXPECT_EQ(FindParamIndex(""), -1);
    EXPECT_EQ(FindParamIndex(nullptr), -1);
    EXPECT_EQ(FindParamIndex("WT30"), 94);
    EXPECT_EQ(FindParamIndex("N64"), 936);
}

// Every key is found at its own record, and a spelling near one (the key cut
// short, with a character more, in lower case) finds only a record of that
// very spelling, if there is one.
TEST(ParamTable, EveryKeyFindsItsOwnRecord)
{
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const std::string key = ParamTable[i].key;
        // Stops at the first failure. A duplicate key would show up here, because one of its two
        // records would be found at the wrong index.
        ASSERT_EQ(FindParamIndex(key.c_str()), i) << key;
        std::string lower = key;
        // The cast is needed because tolower is undefined for negative char values.
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // For "WT30" these are "WT3", "WT300", "WT30 ", " WT30" and "wt30".
        const std::string nearKeys[] = {key.substr(0, key.size() - 1), key + "0", key + " ", " " + key, lower};
        for (const std::string& near : nearKeys) {
            // A key without capital letters equals its own lower-case form and would be no near
            // spelling.
            if (near == key)
                continue;
            const int found = FindParamIndex(near.c_str());
            // A near spelling may be the key of another record, so a hit is allowed as long as
            // that record carries exactly this spelling.
            if (found >= 0) {
                EXPECT_EQ(ParamTable[found].key, near) << key << " -> '" << near << "'";
            }
        }
    }
}

TEST(ParamTable, DefaultsAndLimits)
{
    ResetParamTable();
    // Samples from all five categories, in the order default, minimum, maximum. An index such as
    // P_WF1 + 29 reaches the thirtieth record of a run that starts at P_WF1.
    struct Row { int index; int32_t def, min, max; ParamCategory cat; } rows[] = {
        {P_WW, 3, 0, 4, PARAM_CAT_WORK},
        {P_SP, 0, 0, 9, PARAM_CAT_WORK},
        {P_UZ, 0, -19999999, 19999999, PARAM_CAT_WORK},
        {P_MA, 1, 0, 6, PARAM_CAT_WORK},
        {P_MZ, 10000, -19999999, 19999999, PARAM_CAT_WORK},
        {P_GR1X, 10000, 10, 9999999, PARAM_CAT_MACHINE},
        {P_GR2Y, 1000, 10, 9999999, PARAM_CAT_MACHINE},
        {P_GM2Z, 1000, 10, 9999999, PARAM_CAT_MACHINE},
        {P_GEX, 15000, 10, 9999999, PARAM_CAT_MACHINE},
        {P_GEZ, 15000, 10, 9999999, PARAM_CAT_MACHINE},
        {P_RRY, 0, 0, 1, PARAM_CAT_MACHINE},
        {P_WE1, 1000, 10, 9999999, PARAM_CAT_TOOL},
        {P_WV1, 1000, 10, 9999999, PARAM_CAT_TOOL},
        {P_WAU1, 1000, 10, 9999999, PARAM_CAT_TOOL},
        {P_WBD1, 30, 0, 90, PARAM_CAT_TOOL},
        {P_WF1 + 29, 1, -134217726, 134217727, PARAM_CAT_TOOL},
        {P_OEM, 0, 0, 8, PARAM_CAT_MACHINE},
        {P_TX, 0, 0, 30, PARAM_CAT_MACHINE},
        {P_EINH, 0, 0, 2, PARAM_CAT_WORK},
        {P_LOG, 0, 0, 1, PARAM_CAT_MACHINE},
        {P_ABMX, 19999999, -19999999, 19999999, PARAM_CAT_MACHINE},
        {P_ABNZ, -19999999, -19999999, 19999999, PARAM_CAT_MACHINE},
        {P_WLEN1 + 4, 0, -1000000, 1000000, PARAM_CAT_TOOL},
        {P_WLSICHERN, 1, 0, 1, PARAM_CAT_MACHINE},
        {P_SCREEN, 0, 0, 6, PARAM_CAT_MACHINE},
        {P_N64, 0, -19999999, 19999999, PARAM_CAT_MACHINE},
        {P_MAXBACK, 100, 0, 100, PARAM_CAT_MACHINE},
        {P_DREH, 1000, 100, 120000, PARAM_CAT_MACHINE},
        {P_WLENR, 0, 0, 100, PARAM_CAT_TOOL},
        {P_LASERMAXPWM, 100, 1, 100, PARAM_CAT_WORK},
        {P_TOP, 500, 100, 5000, PARAM_CAT_MACHINE},
        {P_CB, 5, 0, 5, PARAM_CAT_PC},
        {P_JCX, 0, -999999999, 999999999, PARAM_CAT_PC},
        {P_KMWERK1 + 6, 7, 1, 10, PARAM_CAT_OPTIONS},
        {P_KMSKALIERENX, 1000, 1, 99999, PARAM_CAT_OPTIONS},
        {P_LASERFOCUS, 10, 10, 1000, PARAM_CAT_WORK},
    };
    for (const Row& r : rows) {
        const ParamEntry& e = ParamTable[r.index];
        EXPECT_EQ(e.value, r.def) << e.key;
        EXPECT_EQ(e.minValue, r.min) << e.key;
        EXPECT_EQ(e.maxValue, r.max) << e.key;
        EXPECT_EQ(e.category, r.cat) << e.key;
    }
}

TEST(ParamTable, EveryRecordStartsConsistent)
{
    ResetParamTable();
    int counts[5] = {};
    int textRecords = 0;
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const ParamEntry& e = ParamTable[i];
        // Must stop the test before the next line, which would otherwise write outside the five
        // counters.
        ASSERT_LT(e.category, 5) << e.key;
        ++counts[e.category];
        // The records from P_RRX to P_RRZ are the exception that forces a first sending.
        EXPECT_EQ(e.lastSent, (i >= P_RRX && i <= P_RRZ) ? 2 : 0) << e.key;
        EXPECT_EQ(e.working, 0) << e.key;
        EXPECT_EQ(e.sendFlag, 0) << e.key;
        EXPECT_EQ(e.setupFlag, 0) << e.key;
        // A range of 0 to 0 marks a record that holds text, so there is no number to check against
        // limits.
        if (e.minValue == 0 && e.maxValue == 0)
            ++textRecords;
        else
            EXPECT_TRUE(e.value >= e.minValue && e.value <= e.maxValue) << e.key;
    }
    // The five counts add up to 999, which fits LEFTP being found at the last index, 998.
    EXPECT_EQ(counts[PARAM_CAT_WORK], 134);
    EXPECT_EQ(counts[PARAM_CAT_MACHINE], 421);
    EXPECT_EQ(counts[PARAM_CAT_TOOL], 362);
    EXPECT_EQ(counts[PARAM_CAT_PC], 16);
    EXPECT_EQ(counts[PARAM_CAT_OPTIONS], 66);
    // Tool names, message texts and pictures, and the editor path (the stop and
    // quit flags are 0..1).
    EXPECT_EQ(textRecords, 30 + 10 + 10 + 1);
    EXPECT_EQ(ParamTable[P_MSTOP1].maxValue, 1);
    EXPECT_EQ(ParamTable[P_MQUIT1 + 9].maxValue, 1);
    for (int i : {11, 12, 13, 14, 15, 326, 331, 333, 335, 376, 444})
        EXPECT_EQ(ParamTable[i].category, PARAM_CAT_PC) << ParamTable[i].key;
    for (int i = 795; i <= 854; ++i)
        EXPECT_EQ(ParamTable[i].category, PARAM_CAT_OPTIONS) << ParamTable[i].key;
}


TEST(ParamTable, EachRootHoldsItsOwnRecords)
{
    ResetParamTable();
    // These values differ from the defaults 1, 0 and 90, so a fresh root that took over the outer
    // records would be noticed.
    ParamTable[P_MA].value = 5;
    ParamTable[P_OFFSETX].lastSent = -1;
    ParamTable[P_WBD1].maxValue = 45;
    {
        // Until the end of the block ParamTable means the records of this new root; afterwards it
        // means the outer ones again.
        ScopedProgramRoot fresh;
        // A fresh root starts at the compiled-in defaults, keys and end record included.
        for (int i = 0; i < PARAM_COUNT; ++i) {
            const ParamEntry& e = ParamTable[i];
            const ParamEntry& d = ParamDefault(i);
            ASSERT_NE(e.key, nullptr) << i;
            EXPECT_EQ(FindParamIndex(e.key), i) << e.key;
            EXPECT_EQ(e.value, d.value) << e.key;
            EXPECT_EQ(e.lastSent, d.lastSent) << e.key;
            EXPECT_EQ(e.minValue, d.minValue) << e.key;
            EXPECT_EQ(e.maxValue, d.maxValue) << e.key;
            EXPECT_EQ(e.category, d.category) << e.key;
        }
        EXPECT_EQ(ParamTable[PARAM_COUNT].key, nullptr);
        // Writes in the inner root, directly and through a function, which must not reach the
        // outer records checked below.
        ParamTable[P_MA].value = 6;
        ParamMarkSent(P_OFFSETX);
    }
    // The outer root's records are untouched by the inner one's.
    EXPECT_EQ(ParamTable[P_MA].value, 5);
    EXPECT_EQ(ParamTable[P_OFFSETX].lastSent, -1);
    EXPECT_EQ(ParamTable[P_WBD1].maxValue, 45);
    ResetParamTable();
}

TEST(ParamTable, ParamReadsTheThreadsSnapshotOverTheRecords)
{
    ResetParamTable();
    ParamTable[P_MA].value = 4;
    int32_t snapshot[PARAM_COUNT + 1] = {};
    // The snapshot says 2 and the record says 4, so the result shows which of them was read.
    snapshot[P_MA] = 2;
    t_ParamSnapshot = snapshot;
    EXPECT_EQ(Param(P_MA), 2);
    int32_t elsewhere = -1;
    // The snapshot pointer belongs to one thread, so the new thread starts without it and reads 4.
    // The join has to come before the result is read, as the thread writes into a local variable.
    std::thread([&elsewhere] { elsewhere = Param(P_MA); }).join();
    EXPECT_EQ(elsewhere, 4) << "another thread reads the root's records";
    // The pointer must be cleared before the local array goes out of scope.
    t_ParamSnapshot = nullptr;
    EXPECT_EQ(Param(P_MA), 4);
    ResetParamTable();
}
