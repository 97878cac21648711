#include <gtest/gtest.h>

#include "SignalTables.h"

TEST(SignalTables, LengthIsTheRecordedCountElseUpToTheFirstEmptyNumber)
{
    ClearSignalTables();
    TheSignalTables().inputs[0].number = 221;
    TheSignalTables().inputs[1].number = 0;
    TheSignalTables().inputs[2].number = 222;
    EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 1) << "before any rebuild";
    SetSignalTableLength(TheSignalTables().inputs, 3);
    EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 3);
    EXPECT_EQ(SignalTableLength(TheSignalTables().outputs), 0) << "each table has its own count";
    SetSignalTableLength(TheSignalTables().outputs, SIGNAL_TABLE_SIZE + 5);
    EXPECT_EQ(SignalTableLength(TheSignalTables().outputs), SIGNAL_TABLE_SIZE);
    ClearSignalTables();
    EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 0);
    TheSignalTables().inputs[0].number = 5;
    EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 1) << "clearing forgets the count";
    ClearSignalTables();
}
