// Conversations of immediate '@' lines and the framing every interpreter shares.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineParams.h"

// Drives the engine as a host would, sending lines through a harness and comparing the bytes that
// come back. Each test opens its own engine, and the exchanges in a list run on it in order, so a
// query reads what earlier lines have set and moving a line changes later answers. An accepted
// setting is answered with a bare CR, a refused line with '*' and three digits, and a query
// repeats its letters before the value.
TEST(ImmediateCommands, FreshEngineConversation)
{
    EngineHarness engine;
    // @M2 is refused here because no @@ came before it. @Q7 with a second number switches the
    // output and without one asks for it, so the pairs below read back 0, 1 and 0 again. 256 is
    // refused for inputs and outputs alike, with *055.
    RunConversation(engine, {
        {"@M\r", "@M00\r"},
        {"@H\r", "@H50\r"},
        {"@Hx\r", ""},
        {"@M3\r", "*027\r"},
        {"@M9\r", "*027\r"},
        {"@M2\r", "*041\r"},
        {"@G1\r", "*029\r"},
        {"@Z\r", "*029\r"},
        {"@V1\r", "@V1.80/63X\r"},
        {"@V4\r", "@V4711\r"},
        {"@V5\r", "@V12345\r"},
        {"@V8\r", "@V1\r"},
        {"@V3\r", "*029\r"},
        {"@E\r", "@E0\r"},
        {"@N\r", "@N0\r"},
        {"@N17\r", "\r"},
        {"@N\r", "@N17\r"},
        {"@PX\r", "@PX0\r"},
        {"@LU\r", "@LU0\r"},
        {"@PQ\r", "*012\r"},
        {"@KX\r", "\r"},
        {"@KQ\r", "*012\r"},
        {"@B\r", "\r"},
        {"@S\r", "\r"},
        {"@-\r", "\r"},
        {"@R\r", "\r"},
        {"@A\r", "@A0\r"},
        {"@A1\r", "*001\r"},
        {"@A0\r", "\r"},
        {"@A7\r", "*001\r"},
        {"@D\r", "*003\r"},
        {"@D0\r", "*003\r"},
        {"@DG1\r", "*003\r"},
        {"@Q\r", "*003\r"},
        {"@Q256\r", "*055\r"},
        {"@Q-1,1\r", "*055\r"},
        {"@I256\r", "*055\r"},
        {"@I5\r", "@I5,0\r"},
        {"@Q7\r", "@Q7,0\r"},
        {"@Q7,1\r", "\r"},
        {"@Q7\r", "@Q7,1\r"},
        {"@Q7,0\r", "\r"},
        {"@Q7\r", "@Q7,0\r"},
        {"@Q7,x\r", "\r"},
    });
}

TEST(ImmediateCommands, Overrides)
{
    EngineHarness engine;
    // The plain @O writes through to the axes: after @O50 both X and Z read 50, although X had its
    // own 150. 250 is cut to 150, and 33 reads back as 32. @C and @OS share one value, but zero
    // differs: @C0 brings back 100 while @OS0 stays 0.
    RunConversation(engine, {
        {"@O\r", "@O100\r"},
        {"@OX33\r", "\r"},
        {"@OX\r", "@OX32\r"},
        {"@OX150\r", "\r"},
        {"@OX\r", "@OX150\r"},
        {"@OZ\r", "@OZ100\r"},
        {"@O250\r", "\r"},
        {"@O\r", "@O150\r"},
        {"@O50\r", "\r"},
        {"@OX\r", "@OX50\r"},
        {"@OZ\r", "@OZ50\r"},
        {"@O0\r", "\r"},
        {"@O\r", "@O0\r"},
        {"@C\r", "@C100\r"},
        {"@C5\r", "\r"},
        {"@C\r", "@C100\r"},
        {"@C50\r", "\r"},
        {"@OS\r", "@OS50\r"},
        {"@C0\r", "\r"},
        {"@C\r", "@C100\r"},
        {"@OS0\r", "\r"},
        {"@OS\r", "@OS0\r"},
    });
}

TEST(ImmediateCommands, ModeSwitch)
{
    EngineHarness engine;
    // @M2 depends on @@ having been given: *041 before it, accepted after it. @D09 takes that
    // condition away again and @D01 restores it, with no second @@ needed.
    RunConversation(engine, {
        {"@M1\r", "\r"},
        {"@M\r", "@M01\r"},
        {"@M1\r", "\r"},
        {"@M4\r", "\r"},
        {"@M\r", "@M04\r"},
        {"@M2\r", "*041\r"},
        {"@@\r", "\r"},
        {"@M2\r", "\r"},
        {"@M\r", "@M02\r"},
        {"@M0\r", "\r"},
        {"@M\r", "@M00\r"},
        {"@D09\r", "\r"},
        {"@M2\r", "*041\r"},
        {"@D01\r", "\r"},
        {"@M2\r", "\r"},
    });
}

TEST(ImmediateCommands, PathModeIsRefusedWhileALimitSwitchIsActive)
{
    EngineHarness engine({"SQ=0", "I243=889,6,0"});
    engine.SetPin(10, true);   // X plus limit switch, at rest
    // @@ has to come first: without it @M2 would fail with *041 and the limit switch would not be
    // the reason tested. The @M afterwards shows that the refusal left the mode alone.
    RunConversation(engine, {
        {"@@\r", "\r"},
        {"@M2\r", "*062\r"},
        {"@M\r", "@M00\r"},
    });
    engine.SetPin(10, false);
    engine.ReceiveFor(100);   // the input's debounce
    RunConversation(engine, {
        {"@Y\r", "@Y0000\r"},
        {"@M2\r", "\r"},
        {"@M\r", "@M02\r"},
    });
}

TEST(ImmediateCommands, StatusAnswers)
{
    EngineHarness engine;
    // The @X answer gathers flags: 04 appears with @@, and switching output 242 on adds 20, giving
    // 24.
    RunConversation(engine, {
        {"@X\r", "@X00\r"},
        {"@@\r", "\r"},
        {"@X\r", "@X04\r"},
        {"@Q242,1\r", "\r"},
        {"@X\r", "@X24\r"},
        {"@Y\r", "@Y0000\r"},
        {"@+\r", "@+p0o0s0gr\r"},
        {"@I\r", "@I," + std::string(64, '0') + "\r"},
    });
}

TEST(ImmediateCommands, IdentityAnswerCarriesVersionAndDate)
{
    EngineHarness engine;
    engine.Send("@V\r");
    const std::string reply = engine.Receive(22);
    // This check has to be fatal: an empty reply would make the call to back() below undefined.
    ASSERT_EQ(reply.substr(0, 11), "@V1.80/63X ");
    EXPECT_EQ(reply.back(), '\r');
    // The prefix takes 11 characters, the date 10 and the CR one, 22 in all. A day padded with a
    // blank instead of a zero would keep that length, so a further space is looked for separately.
    EXPECT_EQ(reply.find(' ', 11), std::string::npos) << Printable(reply);
    EXPECT_EQ(reply.size(), 22u) << Printable(reply);   // dd.mm.yyyy
}

TEST(ImmediateCommands, ScaleAnswerHasOneLinePerAxis)
{
    EngineHarness engine({"A0=400,300,0,0", "A1=1000,3,0,0"});
    engine.Send("@*\r");
    const std::string reply = engine.ReceiveFor(300);
    // The ratio is also shown in lowest terms: 400.300 becomes 4.3. On the second axis 1000.3
    // cannot be reduced and appears twice.
    EXPECT_EQ(reply.substr(0, reply.find('\r')), "1 : 400.300,4.3,1,1.1.1,1.1,1.0.0");
    EXPECT_NE(reply.find("2 : 1000.3,1000.3,0,85333.85.85,500.1000,1.1.500\r"), std::string::npos) << Printable(reply);
}

TEST(ImmediateCommands, RotaryAxisWrapsItsQueriedPosition)
{
    EngineHarness engine({"DA=1", "A2=3600,3600,0,0"});
    // With 3600 units to a turn, -100 reads as 3500 and 3700 as 100. A full turn is not folded to
    // 0: 3600 reads as 3600.
    RunConversation(engine, {
        {"@LZ\r", "@LZ0\r"},
        {"@PZ\r", "@PZ0\r"},
        {"#PZ,-100\r", "\r"},
        {"@LZ\r", "@LZ3500\r"},
        {"#PZ,3600\r", "\r"},
        {"@LZ\r", "@LZ3600\r"},
        {"#PZ,3700\r", "\r"},
        {"@LZ\r", "@LZ100\r"},
    });
}

TEST(ImmediateCommands, DumpsWriteTheTestFileAndAnswerNothing)
{
    EngineHarness engine;
    RunConversation(engine, {{"@=3\r", ""}});
    std::string text = ReadWholeFileText(engine.File("tavrix.tst"));
    EXPECT_EQ(text.substr(0, text.find('\n')), "Schrittepuffer, Zeiten");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);

    // This dump replaces the earlier one instead of being appended, since its heading is expected
    // at the very start of the file. In both dumps the number of line ends is the argument plus
    // one: 4 for @=3 and 3 for @!2.
    RunConversation(engine, {{"@!2\r", ""}});
    text = ReadWholeFileText(engine.File("tavrix.tst"));
    EXPECT_EQ(text.substr(0, text.find('\n')), "Schrittepuffer, Schritte und Zeiten");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

    RunConversation(engine, {{"@.\r", ""}});
    text = ReadWholeFileText(engine.File("tavrix.tst"));
    EXPECT_EQ(text.substr(0, 13), "Rampenwerte\n\n");
    EXPECT_NE(text.find("4: speed=10000\n"), std::string::npos);
    // This counts dashes anywhere in the file, so a negative number in the dump would upset it as
    // well.
    EXPECT_EQ(std::count(text.begin(), text.end(), '-'), 3 * 14);
}

TEST(CommandFraming, ModeInterpretersCheckTheirPrefix)
{
    EngineHarness engine;
    // Point and follow lines are refused in the starting mode, and after @M1 a setup line is
    // refused in the same way, with *001.
    RunConversation(engine, {
        {"$E\r", "*001\r"},
        {"!X\r", "*001\r"},
        {"@M1\r", "\r"},
        {"#G\r", "*001\r"},
    });
}

TEST(CommandFraming, LongLinesKeepTheirFirstCharacters)
{
    EngineHarness engine;
    // "@N" and 95 zeros make exactly 97 characters, so the first 9 is the first character to be
    // lost. The @M query shows that the excess does not spill into the next line.
    RunConversation(engine, {
        // The digits beyond the 97th character are lost: the counter reads 0.
        {"@N" + std::string(95, '0') + "99999\r", "\r"},
        {"@N\r", "@N0\r"},
        {"@M\r", "@M00\r"},
    });
}
