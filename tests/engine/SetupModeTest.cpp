// Conversations of setup mode (the signal map answers port addresses 379h/889 and
// 37Ah/890 with their slot code 1): '#' lines set, '&' lines query the configuration.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineParams.h"
#include "Engine.h"

// Each test starts its own engine and plays conversations through RunConversation: pairs of a line
// sent and the exact reply expected, run in order, so a query depends on what earlier lines set. A
// bare "\r" accepts a line, "*nnn" refuses it, and an answered '&' query repeats its key with the
// stored value. Where replies can't show an effect, the test looks into ProcessEngine() or the
// saved file afterwards. Inserting or moving a pair can change the replies after it.
TEST(SetupMode, SpeedEntriesAndTheirChecks)
{
    EngineHarness engine;
    // E sets together what G and B set singly. The E5 line with 95 is refused, yet its 2000 is
    // kept, so &E5 then answers 2000 with the 30 from #B5.
    RunConversation(engine, {
        {"#G401,5000\r", "*002\r"},
        {"#G0,5000\r", "*002\r"},
        {"#G1,9\r", "*004\r"},
        {"#G1\r", "*003\r"},
        {"#G\r", "*003\r"},
        {"#G1,5000\r", "\r"},
        {"&G1\r", "&G1,5000\r"},
        {"&G401\r", "*002\r"},
        {"&G\r", "*003\r"},
        {"#B5,30\r", "\r"},
        {"#E5,2000,95\r", "*010\r"},
        {"&G5\r", "&G5,2000\r"},
        {"&E5\r", "&E5,2000,30\r"},
        {"#E5,3000,45\r", "\r"},
        {"&E5\r", "&E5,3000,45\r"},
        {"&B5\r", "&B5,45\r"},
        {"#B5,91\r", "*010\r"},
        {"#E5,3000\r", "*003\r"},
    });
}

TEST(SetupMode, RampTimesAndAxisSpeeds)
{
    EngineHarness engine;
    // A line without an axis letter reaches the single axes too: #R300 shows in &RU and #S500 in
    // &SX. &MXY gets no reply at all, while the unknown axis in &MQ is refused.
    RunConversation(engine, {
        {"#R300\r", "\r"},
        {"&R\r", "&R300\r"},
        {"&RU\r", "&RU,300\r"},
        {"#RX,300\r", "\r"},
        {"#R900\r", "*006\r"},
        {"#RQ,300\r", "*002\r"},
        {"#RY,5\r", "*006\r"},
        {"#RY,400\r", "\r"},
        {"&Ry\r", "&Ry,400\r"},
        {"&RX\r", "&RX,300\r"},
        {"#M5\r", "*004\r"},
        {"#M20000\r", "\r"},
        {"&M\r", "&M20000\r"},
        {"#MZ,5\r", "*006\r"},
        {"#MZ,15000\r", "\r"},
        {"&Mz\r", "&Mz,15000\r"},
        {"&MXY\r", ""},
        {"&MQ\r", "*002\r"},
        {"#S500\r", "\r"},
        {"&S\r", "&S500\r"},
        {"&SX\r", "&SX,500\r"},
    });
    // Index 2 is Z: #MZ,15000 came after #M20000, so the axis's own value must win over the
    // general one.
    EXPECT_EQ(ProcessEngine().RampSets[2].speed, 15000);
    EXPECT_EQ(ProcessEngine().RampSets[0].rampstart, 500);
}

TEST(SetupMode, AxisRecordsHomingAndPositions)
{
    EngineHarness engine;
    // Z over N is the scale from position to steps: with 400 and 1000, #PX,5000 reads back under
    // &LX as 5000 x 400 / 1000 = 2000. A refused #DY line leaves the earlier record whole.
    RunConversation(engine, {
        {"#ZX,0\r", "*013\r"},
        {"#NX,1\r", "*015\r"},
        {"#ZQ,400\r", "*012\r"},
        {"#ZX400\r", "*003\r"},
        {"#ZX,400\r", "\r"},
        {"#NX,1000\r", "\r"},
        {"&ZX\r", "&ZX,400\r"},
        {"&Nx\r", "&NX,1000\r"},
        {"&ZX,\r", "*003\r"},
        {"#PX,12AB\r", "\r"},
        {"&PX\r", "&PX,12\r"},
        {"#PX,5000\r", "\r"},
        {"&LX\r", "&LX,2000\r"},
        {"@PX\r", "@PX5000\r"},
        {"#LY,300\r", "\r"},
        {"&LY\r", "&LY,300\r"},
        {"#OX,-250\r", "\r"},
        {"&OX\r", "&OX,-250\r"},
        {"#OX,20000000\r", "*019\r"},
        {"#UY,1001\r", "*017\r"},
        {"#UY,12\r", "\r"},
        {"&UY\r", "&UY,12\r"},
        {"#YZ,2\r", "*003\r"},
        {"#YZ,1\r", "\r"},
        {"&YZ\r", "&YZ,1\r"},
        {"#DX,1,5,6,7\r", "\r"},
        {"&DX\r", "&DX,1,5,6,7\r"},
        {"#DY,0,2,3,4\r", "\r"},
        {"#DY,1,5,0,7\r", "*002\r"},
        {"&DY\r", "&DY,0,2,3,4\r"},
        {"#D2X,9\r", "\r"},
        {"&D2X\r", "&D2X,9\r"},
        {"#D0X,2\r", "*003\r"},
        {"#D0X,0\r", "\r"},
        {"&D0X\r", "&D0X,0\r"},
        {"#D7X,1\r", "*003\r"},
        {"#DQ,1,1,1,1\r", "*012\r"},
    });
    // X's record starts with 1 and Y's with 0: one axis is enough to keep the flag set.
    EXPECT_TRUE(ProcessEngine().g_BacklashActive);
}

TEST(SetupMode, SignalMapLines)
{
    EngineHarness engine;
    RunConversation(engine, {
        {"#I5,379h,3,1\r", "\r"},
        {"&I5\r", "&I5,001h,3,1\r"},
        {"#I5,889,3,1\r", "\r"},
        {"&I5\r", "&I5,001h,3,1\r"},
        {"#I5,379h,8,1\r", "*055\r"},
        {"#I256,1,1,1\r", "*055\r"},
        {"#I5,70000,1,1\r", "*054\r"},
        {"#I5,379h,3\r", "*003\r"},
        {"#Q9,37AH,2,0\r", "\r"},
        {"&Q9\r", "&Q9,001h,2,0\r"},
        {"&I300\r", "*055\r"},
    });
}

TEST(SetupMode, NumberMap)
{
    EngineHarness engine;
    // What is stored may differ from what was sent: 50 under C8 becomes 100, while 0 stays 0, and
    // 12CH is read as hexadecimal 300. Values left out read back as 0, as C477 shows. The 5 set
    // through C10 is answered under C18.
    RunConversation(engine, {
        {"#C8,50\r", "\r"},
        {"&C8\r", "&C8,100\r"},
        {"#C8,0\r", "\r"},
        {"&C8\r", "&C8,0\r"},
        {"#C1,12CH\r", "\r"},
        {"&C1\r", "&C1,300\r"},
        {"#C51,1\r", "*021\r"},
        {"#C485,1\r", "*021\r"},
        {"#C98,1\r", "*021\r"},
        {"&C51\r", "*021\r"},
        {"&C98\r", "&C98,0\r"},
        {"#C10,5\r", "\r"},
        {"&C10\r", "&C10,0,0\r"},
        {"&C18\r", "&C18,5\r"},
        {"&C37\r", "&C37,0\r"},
        {"&C494\r", "&C494,0\r"},
        {"&C17\r", "&C17,0,0,0,0\r"},
        {"#C477,1,-2\r", "\r"},
        {"&C477\r", "&C477,1,-2,0,0\r"},
        {"#C14,6\r", "\r"},
        {"&C14\r", "&C14,2\r"},
        {"#C1\r", "*003\r"},
        {"&C\r", "*003\r"},
    });
}

TEST(SetupMode, RangeFailureStillRunsTheAlwaysStep)
{
    EngineHarness engine;
    engine.Send("@M\r");
    // The reply to @M is taken out here so that it can't be mistaken for the reply to #C9 below.
    engine.Receive(5);
    {
        // The inner block releases the lock before the conversation starts; it is taken again for
        // the final check.
        std::lock_guard hold(EngineCycleLock());
        ProcessEngine().RampSets[1].valid = 1;
    }
    RunConversation(engine, {{"#C9,5\r", "*061\r"}});
    std::lock_guard hold(EngineCycleLock());
    // The line was refused with *061, yet the flag set by hand above must be cleared.
    EXPECT_EQ(ProcessEngine().RampSets[1].valid, 0);
}

TEST(SetupMode, RefusedAndUnknownLines)
{
    EngineHarness engine;
    // Setup mode refuses the '$' move line. H5 can be queried but not set, and the lower-case g is
    // refused although axis letters may be lower case.
    RunConversation(engine, {
        {"$E1,X0\r", "*001\r"},
        {"#V1,5\r", "*021\r"},
        {"&V\r", "*021\r"},
        {"#g1,5000\r", "*021\r"},
        {"#H2,7\r", "\r"},
        {"#H5,7\r", "*003\r"},
        {"&H5\r", "&H5,0\r"},
        {"&H6\r", "*003\r"},
    });
}

TEST(SetupMode, SaveWritesTheParameterFile)
{
    EngineHarness engine;
    RunConversation(engine, {
        {"#C8,50\r", "\r"},
        {"#G7,4321\r", "\r"},
        {"#W\r", "\r"},
    });
    const std::string text = ReadWholeFileText(engine.File("DRALBEX.SYS"));
    // The file holds the stored 100, not the 50 that was sent.
    EXPECT_NE(text.find("NGS=100\n"), std::string::npos);
    // The file's keys count from 0, so the entry set as G7 is saved as S6.
    EXPECT_NE(text.find("S6=4321,"), std::string::npos);
}

TEST(SetupMode, RestartReloadsTheSavedFile)
{
    EngineHarness engine;
    // The 400 is set after the save, so only a reload from the file can bring back 300.
    RunConversation(engine, {
        {"#C8,300\r", "\r"},
        {"#W\r", "\r"},
        {"#C8,400\r", "\r"},
        {"#X\r", "\r"},
    }, 200);
    RunConversation(engine, {{"&C8\r", "&C8,300\r"}});
}

TEST(SetupMode, RestartStartsTheCommandedPositionsAtZero)
{
    // After a restart the axes stand at 0, and so does what was commanded: a
    // move to X 50 must go 50 from there, not 50 minus the old command.
    EngineHarness engine({"PS=0"});
    RunConversation(engine, {
        {"#PX,5000\r", "\r"},
        {"#LY,700\r", "\r"},
        {"&PX\r", "&PX,5000\r"},
        {"#X\r", "\r"},
    }, 500);
    // @M1 has to come before the '$' line, which setup mode refuses with *001.
    RunConversation(engine, {
        {"&PX\r", "&PX,0\r"},
        {"&PY\r", "&PY,0\r"},
        {"@PX\r", "@PX0\r"},
        {"@M1\r", "\r"},
        {"$E1,X50\r", "\r"},
    });
    // This wait gives the move time to finish and checks that its end sends no byte under PS=0.
    EXPECT_EQ(Printable(engine.ReceiveFor(2000)), "");
    RunConversation(engine, {{"@PX\r", "@PX50\r"}});
}

