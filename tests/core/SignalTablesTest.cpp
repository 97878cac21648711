#include <gtest/gtest.h>

#include "SignalTables.h"

TEST(SignalTables, LengthIsTheRecordedCountElseUpToTheFirstEmptyNumber)
{
    ClearSignalTables();
    g_InputSignals[0].number = 221;
    g_InputSignals[1].number = 0;
    g_InputSignals[2].number = 222;
    EXPECT_EQ(SignalTableLength(g_InputSignals), 1) << "before any rebuild";
    SetSignalTableLength(g_InputSignals, 3);
    EXPECT_EQ(SignalTableLength(g_InputSignals), 3);
    EXPECT_EQ(SignalTableLength(g_OutputSignals), 0) << "each table has its own count";
    SetSignalTableLength(g_OutputSignals, SIGNAL_TABLE_SIZE + 5);
    EXPECT_EQ(SignalTableLength(g_OutputSignals), SIGNAL_TABLE_SIZE);
    ClearSignalTables();
    EXPECT_EQ(SignalTableLength(g_InputSignals), 0);
    g_InputSignals[0].number = 5;
    EXPECT_EQ(SignalTableLength(g_InputSignals), 1) << "clearing forgets the count";
    ClearSignalTables();
}
