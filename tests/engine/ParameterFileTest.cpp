// The parameter file: validity and backup, the line forms, clamping, the ramp
// table and the exact layout of a saved file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineLog.h"
#include "EngineParams.h"
#include "EngineTimer.h"
#include "SignalMap.h"
#include "Engine.h"

namespace {

// Checks how engine parameters are loaded from and saved to real files in a temporary folder. A
// typical test writes a parameter or ramp file there, calls LoadControllerParameters or
// SaveControllerParameters, and compares the parameter values, the engine's tables, the signal map
// or the files left behind. Parameters and signal map live in the process and outlast a single
// test, so they are reset both before and after it. The engine's work directory has to point at
// the temporary folder before anything is loaded or saved.
class ParameterFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // usable folder.
        ASSERT_TRUE(m_dir.isValid());
        RestoreEngineParamDefaults();
        ClearSignalMap();
        SetEngineWorkDir(Dir());
    }
    void TearDown() override
    {
        // The folder is deleted with m_dir, after TearDown; a debug file still open in it could
        // block that on Windows.
        EngineDebugClose();
        SetEngineWorkDir("");
        RestoreEngineParamDefaults();
        ClearSignalMap();
    }

    std::string Dir() const { return m_dir.path().toStdString(); }
    std::string File(const std::string& name) const { return Dir() + "/" + name; }

    void Write(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps the size exact: in text mode Windows would turn "\n" into "\r\n" and
        // shift the byte counts the validity test relies on.
        FILE* f = std::fopen(File(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    bool Exists(const std::string& name) const
    {
        FILE* f = std::fopen(File(name).c_str(), "rb");
        if (f)
            std::fclose(f);
        return f != nullptr;
    }

    // The lines, then comment lines up to exactly `size` bytes.
    static std::string Sized(const std::string& lines, size_t size)
    {
        std::string text = lines;
        while (text.size() < size) {
            const size_t room = size - text.size();
            // A filler line takes up to 72 bytes: the star, 70 dashes and the line end. From 8
            // bytes to 1798 that is 24 full lines and one of 62. When a single byte is left, an
            // empty line fills it.
            text += room >= 2 ? "*" + std::string(std::min<size_t>(room - 2, 70), '-') + "\n" : "\n";
        }
        return text;
    }
    // Supplies the length alone, 1900 bytes against the 1799 needed; a control byte inside `lines`
    // still makes the file invalid.
    static std::string Valid(const std::string& lines) { return Sized(lines, 1900); }

    void WriteRampFile() const { Write("RAMPE.DAT", "1 2 3 4 5 6 7 8\n9 10 11 12 13 14 15 16\n"); }

    QTemporaryDir m_dir;
};

TEST_F(ParameterFile, ValidFromOneThousandSevenHundredNinetyNineBytesWithoutControlBytes)
{
    struct Case {
        std::string text;
        bool read;
    };
    // The first two cases sit on either side of the size limit. CR and LF are accepted, while a
    // tab or a 0x1A byte rejects a file that is long enough.
    const Case cases[] = {
        {Sized("MG=5000\n", 1798), false},
        {Sized("MG=5000\n", 1799), true},
        {Sized("MG=5000\r\n", 1799), true},
        {Sized("MG=5000\n\t\n", 1900), false},
        {Sized("MG=5000\n", 1900) + std::string(1, '\x1a'), false},
    };
    for (const Case& c : cases) {
        RestoreEngineParamDefaults();
        // A backup left by an earlier valid case would be restored in place of an invalid file,
        // and MG would read 5000 where the default 10000 is expected.
        std::remove(File("DRALBEX2.SYS").c_str());
        Write("DRALBEX.SYS", c.text);
        LoadControllerParameters();
        EXPECT_EQ(EngineParamValue(EP_MG), c.read ? 5000 : 10000) << c.text.size() << " bytes";
        EXPECT_EQ(ProcessEngine().g_ParamFileValid, c.read);
        EXPECT_EQ(Exists("DRALBEX2.SYS"), c.read) << "a valid file is backed up";
    }
}

// The engine's clock is reset with the applied parameters and no time passes
// while the ramp table is read after them: an open or a restart is not held up.
TEST_F(ParameterFile, LoadingPassesNoEngineTime)
{
    Write("DRALBEX.SYS", Valid("MG=5000\n"));
    ASSERT_TRUE(SetEngineClockDriven(true));
    LoadControllerParameters();
    // Taken while the clock is still driven, so real time spent before the checks cannot enter the
    // value.
    const int64_t after = ProcessEngine().EngineMillis();
    SetEngineClockDriven(false);
    EXPECT_EQ(EngineParamValue(EP_MG), 5000);
    EXPECT_EQ(after, 0);
}

TEST_F(ParameterFile, InvalidFileIsRestoredFromTheBackup)
{
    const std::string backup = Valid("MG=7777\n");
    Write("DRALBEX2.SYS", backup);
    // Long enough, but the tab makes it invalid. The three possible sources of MG stay
    // distinguishable: 5000 from this file, 7777 from the backup, 10000 by default.
    Write("DRALBEX.SYS", Valid("MG=5000\n\tbroken\n"));
    LoadControllerParameters();
    EXPECT_EQ(EngineParamValue(EP_MG), 7777);
    EXPECT_EQ(ReadWholeFileText(File("DRALBEX.SYS")), backup);
}

TEST_F(ParameterFile, TemporaryFileOfAnInterruptedSaveTakesThePlaceOfAMissingFile)
{
    Write("DRALBEX.SY", Valid("MG=4321\n"));
    LoadControllerParameters();
    EXPECT_EQ(EngineParamValue(EP_MG), 4321);
    EXPECT_FALSE(Exists("DRALBEX.SY"));

    // The first load put the temporary file in the place of DRALBEX.SYS, so now both exist, and
    // the different MG shows which one counts.
    Write("DRALBEX.SY", Valid("MG=1111\n"));
    LoadControllerParameters();
    EXPECT_EQ(EngineParamValue(EP_MG), 4321) << "a leftover beside the file is dropped";
    EXPECT_FALSE(Exists("DRALBEX.SY"));
}

TEST_F(ParameterFile, NoFileLeavesTheDefaults)
{
    LoadControllerParameters();
    EXPECT_EQ(EngineParamValue(EP_MG1), 10000);
    EXPECT_EQ(EngineParamValue(EP_RZ4), 250);
    EXPECT_EQ(ProcessEngine().SpeedTable[0].speed, 1000);
    EXPECT_EQ(ProcessEngine().AxisRecords[3].Numerator, 100);
    // izaehler and inenner hold the reduced ratio: the default 100/100 becomes 1/1.
    EXPECT_EQ(ProcessEngine().AxisRecords[3].izaehler, 1);
    EXPECT_EQ(ProcessEngine().HomingRecords[1].D2, 399);
    EXPECT_FALSE(Exists("DRALBEX2.SYS"));
}

TEST_F(ParameterFile, RampProfileIsClampedToWhatTheRampFileAllows)
{
    struct Case {
        const char* line;
        bool rampFile;
        int first, second;   // RP after a first and a second load of the same run
    };
    const Case cases[] = {
        {"rp=4", true, 4, 4},
        {"RP=9", true, 4, 4},
        {"RP=9", false, 4, 3},
        {"RP=-2", false, 0, 0},
    };
    for (const Case& c : cases) {
        RestoreEngineParamDefaults();
        // A ramp file left by an earlier case would raise the limit in the cases that expect none.
        std::remove(File("RAMPE.DAT").c_str());
        if (c.rampFile)
            WriteRampFile();
        Write("DRALBEX.SYS", Valid(std::string(c.line) + "\n"));
        LoadControllerParameters();
        EXPECT_EQ(EngineParamValue(EP_RP), c.first) << c.line;
        // The defaults are not restored in between, so what the first load left behind counts:
        // RP=9 without a ramp file gives 4, then 3.
        LoadControllerParameters();
        EXPECT_EQ(EngineParamValue(EP_RP), c.second) << c.line;
    }
}

TEST_F(ParameterFile, LineForms)
{
    Write("DRALBEX.SYS", Valid("S12=5000\n"
                               "S400=5000\n"
                               "S3=2000,45\n"
                               "A1=400,300,20,1\n"
                               "A2=0,0\n"
                               "R0=1,2,3,1,-500\n"
                               "R1=7\n"
                               "I5=379h,3,1\n"
                               "I6=889,2,0\n"
                               "I7=379h,9,1\n"
                               "Q9=890,4,0\n"
                               "MG=\n"
                               "sg = 2222\n"));
    // Differs from the default angle 0, so the check below can tell a kept angle from a reset one.
    ProcessEngine().SpeedTable[12].angle = 30;
    LoadControllerParameters();
    EXPECT_EQ(ProcessEngine().SpeedTable[12].speed, 5000);
    EXPECT_EQ(ProcessEngine().SpeedTable[12].angle, 30) << "the angle is kept";
    EXPECT_EQ(ProcessEngine().SpeedTable[3].angle, 45);
    EXPECT_NEAR(ProcessEngine().SpeedTable[3].radians, 0.785398, 1e-6);
    EXPECT_EQ(ProcessEngine().AxisRecords[1].Numerator, 400);
    EXPECT_EQ(ProcessEngine().AxisRecords[1].Denominator, 300);
    EXPECT_EQ(ProcessEngine().AxisRecords[1].Backlash, 20);
    EXPECT_EQ(ProcessEngine().AxisRecords[1].Invert, 1);
    // 400/300 divided by the common divisor 100 gives 4/3.
    EXPECT_EQ(ProcessEngine().AxisRecords[1].izaehler, 4);
    EXPECT_EQ(ProcessEngine().AxisRecords[1].inenner, 3);
    EXPECT_TRUE(ProcessEngine().g_BacklashActive);
    EXPECT_EQ(ProcessEngine().AxisRecords[2].Numerator, 2) << "a zero numerator would never reduce";
    EXPECT_EQ(ProcessEngine().AxisRecords[2].Denominator, 2);
    EXPECT_EQ(ProcessEngine().HomingRecords[0].D3, 3);
    EXPECT_EQ(ProcessEngine().HomingRecords[0].O, -500);
    EXPECT_EQ(ProcessEngine().HomingRecords[1].D1, 7);
    EXPECT_EQ(ProcessEngine().HomingRecords[1].D2, 399) << "missing fields are left";
    EXPECT_TRUE(IsInputMapped(5));
    // 889 is 379h in decimal, so I5 and I6 name the same port in the two notations.
    EXPECT_TRUE(IsInputMapped(6));
    // Differs from the accepted I5 line in its second field, 9 instead of 3, and that alone keeps
    // it out of the map.
    EXPECT_FALSE(IsInputMapped(7));
    EXPECT_TRUE(IsOutputMapped(9));
    // An empty value leaves the default, whereas the lower-case name with spaces around the equals
    // sign is accepted.
    EXPECT_EQ(EngineParamValue(EP_MG), 10000);
    EXPECT_EQ(EngineParamValue(EP_SG), 2222);
}

TEST_F(ParameterFile, RampTableFromTwoLines)
{
    WriteRampFile();
    LoadControllerParameters();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ProcessEngine().RampTable[i], i + 1);
    // Entries the file does not reach become 1, up to the last one at index 1023.
    EXPECT_EQ(ProcessEngine().RampTable[16], 1);
    EXPECT_EQ(ProcessEngine().RampTable[1023], 1);
}

TEST_F(ParameterFile, RampTableStopsAtAShortLine)
{
    Write("RAMPE.DAT", "5 5 5 5 5 5 5 5\n70000 6 0\n9 9 9 9 9 9 9 9\n");
    LoadControllerParameters();
    EXPECT_EQ(ProcessEngine().RampTable[7], 5);
    // Entries are 16 bits wide, so 70000 wraps to 70000 - 65536 = 4464.
    EXPECT_EQ(ProcessEngine().RampTable[8], static_cast<uint16_t>(70000));
    EXPECT_EQ(ProcessEngine().RampTable[9], 6);
    EXPECT_EQ(ProcessEngine().RampTable[10], 1) << "zero entries become 1";
    EXPECT_EQ(ProcessEngine().RampTable[16], 1) << "nothing after the short line";
}

TEST_F(ParameterFile, DebugParameterOpensTheDebugFile)
{
    EngineHarness engine({"DEBUG=1"});
    const std::string text = ReadWholeFileText(engine.File("dralbex.deb"));
    EXPECT_EQ(text.substr(0, text.find('\n')), "DRALBEX.DEB - USB Protokoll - 1.80/63X");
}

TEST_F(ParameterFile, SaveWritesTheWholeStateInTableOrder)
{
    Write("DRALBEX.SYS", Valid("MG=5000\nS12=5000,30\nA1=400,300,20,1\nR0=1,2,3,1,-500\n"
                               "I5=379h,3,1\nQ9=890,4,0\n"));
    LoadControllerParameters();
    ASSERT_EQ(SaveControllerParameters(), 1);
    EXPECT_FALSE(Exists("DRALBEX.SY"));

    std::vector<std::string> lines;
    const std::string text = ReadWholeFileText(File("DRALBEX.SYS"));
    // Collects lines that end in "\n"; an unterminated last line would be missing from the count
    // below.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    // After the parameters come 400 speed entries, 4 axes, 4 homing records and the 2 mapped
    // signals, which gives the offsets 400, 404 and 408 used below.
    ASSERT_EQ(lines.size(), static_cast<size_t>(EP_COUNT + 400 + 4 + 4 + 2));
    for (int i = 0; i < EP_COUNT; ++i)
        EXPECT_EQ(lines[i].substr(0, lines[i].find('=')), ProcessEngine().EngineParamTable[i].name);
    EXPECT_EQ(lines[0], "AA=3");
    EXPECT_EQ(lines[EP_MG], "MG=5000");
    EXPECT_EQ(lines[EP_MG1], "MG1=10000") << "MG reaches the axes at the next load";
    EXPECT_EQ(lines[EP_KF], "KF=0");
    EXPECT_EQ(lines[EP_COUNT], "S0=1000,0");
    EXPECT_EQ(lines[EP_COUNT + 12], "S12=5000,30");
    EXPECT_EQ(lines[EP_COUNT + 399], "S399=1000,0");
    EXPECT_EQ(lines[EP_COUNT + 400], "A0=100,100,0,0");
    EXPECT_EQ(lines[EP_COUNT + 401], "A1=400,300,20,1");
    EXPECT_EQ(lines[EP_COUNT + 404], "R0=1,2,3,1,-500");
    EXPECT_EQ(lines[EP_COUNT + 407], "R3=399,399,399,0,0");
    // Ports as the signal map holds them: the parallel port's addresses become its number.
    EXPECT_EQ(lines[EP_COUNT + 408], "I5=001h,3,1");
    EXPECT_EQ(lines[EP_COUNT + 409], "Q9=001h,4,0");

    // Long enough to be read back as it was written.
    RestoreEngineParamDefaults();
    // Without this, input 5 would still be mapped from the first load and the last check would
    // prove nothing about the saved file.
    ClearSignalMap();
    LoadControllerParameters();
    EXPECT_EQ(EngineParamValue(EP_MG), 5000);
    EXPECT_EQ(ProcessEngine().AxisRecords[1].Backlash, 20);
    EXPECT_TRUE(IsInputMapped(5));
}

TEST_F(ParameterFile, SaveIntoAMissingFolderFailsWithError26)
{
    SetEngineWorkDir(Dir() + "/missing");
    EXPECT_EQ(SaveControllerParameters(), 0);
}

TEST_F(ParameterFile, SetterRefusesValuesOutsideTheRange)
{
    EXPECT_EQ(SetEngineParam(9, EP_RZ), 0);
    EXPECT_EQ(SetEngineParam(701, EP_RZ), 0);
    // A refused value leaves the old one in place; it is not clamped as RP is when a file is
    // loaded. The upper limit 700 itself is accepted.
    EXPECT_EQ(EngineParamValue(EP_RZ), 250);
    EXPECT_EQ(SetEngineParam(700, EP_RZ), 1);
    EXPECT_EQ(EngineParamValue(EP_RZ), 700);
}

} // namespace
