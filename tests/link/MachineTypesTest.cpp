/*
 * Tests the way from a type list to the lines sent to the controller. ReadMachineTypes finds a
 * type's files, PresetLineCommands turns one preset line into controller lines, BuildPresetQueue
 * puts these between the clearing lines and the store command, and PresetSender sends the queue
 * one answered line at a time. The last tests cover installing a picture and retiring the list.
 * The sender tests share the parameter table, the link status and the controller identity with the
 * rest of the program, so their fixture restores or resets them.
 */
#include "TestHome.h"

#include <QFile>
#include "core/ConnectionStatus.h"
#include "core/ParamTable.h"
#include "link/LinkState.h"
#include "link/MachineTypes.h"

namespace {

// One preset line, the controller family and the lines it must give. An empty list means that the
// line is passed over without being refused.
struct LineCase {
    const char* line;
    int32_t family;
    QStringList queued;
};

TEST(PresetLines, EachKeyQueuesTheLinesOfItsRulesForTheFamily)
{
    // The family decides which lines a key gives: the third value of A0 becomes "#UX" for families
    // 0 and 1 but is dropped for 2 and 4, while A1 keeps its "#UY" for 2 and 4. LP1 turns into
    // 379h after I221 and 37ah after Q203 for family 0, and stays LP1 for family 2. Keys are
    // case-sensitive, and a comma may stand in place of the equals sign.
    const LineCase cases[] = {
        {"A0=100,200,300,400", 0, {"#ZX,100\r", "#NX,200\r", "#UX,300\r", "#YX,400\r"}},
        {"A0=100,200,300,400", 1, {"#ZX,100\r", "#NX,200\r", "#UX,300\r", "#YX,400\r"}},
        {"A0=100,200,300,400", 2, {"#ZX,100\r", "#NX,200\r", "#YX,400\r"}},
        {"A0=100,200,300,400", 4, {"#ZX,100\r", "#NX,200\r", "#YX,400\r"}},
        {"A1=100,200,300,400\r\n", 2, {"#ZY,100\r", "#NY,200\r", "#UY,300\r", "#YY,400\r"}},
        {"A1=100,200,300,400", 4, {"#ZY,100\r", "#NY,200\r", "#UY,300\r", "#YY,400\r"}},
        {"R2=0,0,0,5,1", 3, {"#D0Z,5\r", "#OZ,1\r"}},
        {"R0=0,0,0,0,-10000", 0, {"#D0X,0\r", "#OX,-10000\r"}},
        {"I221=LP1,3,0", 0, {"#I221,379h,3,0\r"}},
        {"I221=LP2,3,0", 0, {"#I221,279h,3,0\r"}},
        {"I221=LP1,3,0", 2, {"#I221,LP1,3,0\r"}},
        {"Q203=LP1,4,1", 0, {"#Q203,37ah,4,1\r"}},
        {"Q203=LP2,4,1", 0, {"#Q203,27ah,4,1\r"}},
        {"I221=LP3,3,0", 0, {}},
        {"I221=LP1,3", 2, {}},
        {"RES9=1", 0, {"#C486,1\r"}},
        {"RES9=1", 1, {}},
        {"RES16=1", 0, {}},
        {"RES16=1", 3, {"#C484,1\r"}},
        {"TZ,1FFh", 2, {"#C23,1FFh\r"}},
        {"TZ=", 0, {}},
        {"UNKNOWN=1", 0, {}},
        {"a0=100", 0, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 family %2").arg(QString::fromLatin1(c.line)).arg(c.family).toStdString());
        // Starts as true, so the call has to write false itself. An unknown key or an empty value
        // is no refusal.
        bool refused = true;
        EXPECT_EQ(PresetLineCommands(c.line, c.family, &refused), c.queued);
        EXPECT_FALSE(refused);
    }
}

TEST(PresetLines, AValueThatIsNotOnePlainTokenRefusesTheLine)
{
    // Each value breaks the rule in its own way: a command sign, a second or lone minus, a blank,
    // a tab, a control character or too great a length. One bad value drops the whole line, so
    // "A0=100@S,200,300,400" doesn't even give the lines for 200 to 400.
    const char* lines[] = {
        "A0=100@S,200,300,400",  // the engine would run "@S" at once
        "TZ=1#W",
        "TZ=--1",
        "TZ=-",
        "TZ=1 2",
        "TZ=1\t",
        "I221=LP1,3@,0",
        "I221=LP1,3,0\x01",
        "TZ=1234567890123456789012345678901234567",  // longer than the queue's lines
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        bool refused = false;
        EXPECT_TRUE(PresetLineCommands(line, 2, &refused).isEmpty());
        EXPECT_TRUE(refused);
    }
}

class PresetQueueTest : public HomeTest {};

TEST_F(PresetQueueTest, TheQueueClearsTheSignalsAndEndsWithTheStoreCommand)
{
    // BAD adds no line and doesn't stop the ones after it. A0 gives four lines, RES9 and TZ one
    // each, and TZ counts although the file ends without a line end.
    WriteWholeFile(home.file("P.SYS"), "A0=100,200,300,400\nBAD=1\nRES9=1\nTZ=5");
    PresetQueue q;
    ASSERT_TRUE(BuildPresetQueue(home.file("P.SYS"), 0, &q));
    // One "@M0", 180 clearing lines, six lines from the file and the closing "#W" make 188.
    ASSERT_EQ(q.lines.size(), 1 + 180 + 6 + 1);
    EXPECT_EQ(q.lines.first(), QStringLiteral("@M0\r"));
    EXPECT_EQ(q.lines[1], QStringLiteral("#I255,0,0,0\r"));
    // "#I255" down to "#I160" fill indexes 1 to 96. The next block starts with "#I110" at 97 and
    // takes eleven lines, and the "#Q" lines fill 108 to 180.
    EXPECT_EQ(q.lines[96], QStringLiteral("#I160,0,0,0\r"));
    EXPECT_EQ(q.lines[97], QStringLiteral("#I110,0,0,0\r"));
    EXPECT_EQ(q.lines[108], QStringLiteral("#Q255,0,0,0\r"));
    EXPECT_EQ(q.lines[180], QStringLiteral("#Q100,0,0,0\r"));
    EXPECT_EQ(q.lines.mid(181), (QStringList{"#ZX,100\r", "#NX,200\r", "#UX,300\r", "#YX,400\r", "#C486,1\r",
                                              "#C23,5\r", "#W\r"}));

    EXPECT_EQ(PresetProgress(0, q), 0);
    // The divisor is the 187 lines ahead of "#W". Whole-number division gives 18100 / 187 = 96.
    EXPECT_EQ(PresetProgress(181, q), 181 * 100 / 187) << "the clearing lines count";
    EXPECT_EQ(PresetProgress(q.linesAheadOfStore(), q), 100) << "reached with \"#W\"";
}

TEST_F(PresetQueueTest, APresetThatDoesNotFitIsNotSentInPart)
{
    QByteArray fits, tooMany;
    // With "@M0", 180 clearing lines and "#W", 317 preset lines make 499, one below the capacity
    // and the most that fits. The 318th would make 500, and the build fails.
    for (int i = 0; i < 317; ++i)
        fits += "TZ=1\n";
    tooMany = fits + "TZ=1\n";
    WriteWholeFile(home.file("FITS.SYS"), fits);
    WriteWholeFile(home.file("BIG.SYS"), tooMany);
    PresetQueue q;
    ASSERT_TRUE(BuildPresetQueue(home.file("FITS.SYS"), 1, &q));
    EXPECT_EQ(q.lines.size(), kPresetQueueCapacity - 1);
    PresetQueue big;
    EXPECT_FALSE(BuildPresetQueue(home.file("BIG.SYS"), 1, &big));
    // The queue is left empty after a failure, so a caller can't send the first part of a preset
    // by mistake.
    EXPECT_TRUE(big.lines.isEmpty());
    EXPECT_FALSE(BuildPresetQueue(home.file("MISSING.SYS"), 1, &big));
}

TEST_F(PresetQueueTest, TheTypeListTellsTheFilesApartByTheirNames)
{
    const QByteArray longName(100, 'N');
    // The file extension decides the role, so the swapped names of Lathe still end up in the right
    // fields. Names without an extension are left out, and a picture with a folder in its name is
    // dropped while the other files of the type stay. The line with the 100-character name gives
    // no type, so six lines make five types.
    WriteWholeFile(home.file("K.MAT"), "Mill 1,MILL.SYS,MILL.KVI,MILL.JPG\r\n"
                                       "Lathe,LATHE.KVI,LATHE.SYS\n"
                                       "Bare,nothing,here,either\n"
                                       "Odd,X.SYS,X.KVI,sub/PIC.JPG\n" +
                                           longName + ",A.SYS\n"
                                                      "Last,L.SYS,L.KVI,L.JPG");
    struct Expect {
        const char* name;
        const char* preset;
        const char* param;
        const char* picture;
    };
    const Expect expected[] = {{"Mill 1", "MILL.SYS", "MILL.KVI", "MILL.JPG"},
                               {"Lathe", "LATHE.SYS", "LATHE.KVI", ""},
                               {"Bare", "", "", ""},
                               {"Odd", "X.SYS", "X.KVI", ""},
                               {"Last", "L.SYS", "L.KVI", "L.JPG"}};
    const QList<MachineType> types = ReadMachineTypes(home.file("K.MAT"));
    ASSERT_EQ(types.size(), std::size(expected));
    for (qsizetype i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(types[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(types[i].preset, QString::fromLatin1(expected[i].preset));
        EXPECT_EQ(types[i].paramFile, QString::fromLatin1(expected[i].param));
        EXPECT_EQ(types[i].picture, QString::fromLatin1(expected[i].picture));
    }
    EXPECT_TRUE(ReadMachineTypes(home.file("NONE.MAT")).isEmpty());
}

// Needs no home folder: the queue is built in memory with one line between "@M0" and "#W", and
// time is the number passed to Step.
class PresetSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedTop = ParamTable[P_TOP].value;
        ParamTable[P_TOP].value = 300;
        savedOffline = TheConnectionStatus().linkOffline;
        TheConnectionStatus().linkOffline = false;
        queue.lines = QStringList{"@M0\r", "#TZ,1\r", "#W\r"};
    }
    void TearDown() override
    {
        ParamTable[P_TOP].value = savedTop;
        TheConnectionStatus().linkOffline = savedOffline;
        // The answer state is kept outside the sender, so a line still waiting here would carry
        // over into the next test.
        Controller().Forget();
    }
    // Notes each line and reports it as sent. The function holds the fixture's pointer, so a
    // sender using it must not outlive the test.
    PresetSender::SendFn Recorder()
    {
        return [this](const QByteArray& line) {
            sent.append(QString::fromLatin1(line));
            return true;
        };
    }

    int32_t savedTop = 0;
    bool savedOffline = false;
    PresetQueue queue;
    QStringList sent;
};

TEST_F(PresetSenderTest, EachLineWaitsForTheAnswerToTheOneBefore)
{
    PresetSender sender(queue, Recorder());
    uint32_t now = 1000;
    // The first step sends "@M0". The second comes 100 later, inside the limit of 300, and only
    // waits.
    EXPECT_EQ(sender.Step(now), PresetSender::State::Sending);
    EXPECT_EQ(sender.Step(now += 100), PresetSender::State::Sending);
    EXPECT_EQ(sent, QStringList{"@M0\r"}) << "no second line before the answer";
    std::vector<int> progress{sender.Progress()};
    PresetSender::State state = PresetSender::State::Sending;
    while (state == PresetSender::State::Sending) {
        // Each round takes two steps: the first notices the answer and the second sends the next
        // line. Two lines lie ahead of "#W", so progress goes from 0 to 50 to 100. The answer to
        // "#W" ends the loop as Done before another value is added.
        Controller().TakeAsAnswered();  // an error answer counts the same
        state = sender.Step(now += 10);
        if (state == PresetSender::State::Sending) {
            state = sender.Step(now += 10);
            progress.push_back(sender.Progress());
        }
    }
    EXPECT_EQ(state, PresetSender::State::Done);
    EXPECT_EQ(sent, queue.lines);
    EXPECT_EQ(progress, (std::vector<int>{0, 50, 100})) << "100 as \"#W\" goes out";
}

TEST_F(PresetSenderTest, ASilentControllerOrALostLinkStopsTheSending)
{
    struct Case {
        const char* name;
        uint32_t waited;
        bool offline;
        PresetSender::State expected;
    };
    // The limit itself still counts as in time: a wait of 300 goes on and 301 stops. A lost link
    // stops at once, here after only 10.
    const Case cases[] = {{"answer within TOP", 300, false, PresetSender::State::Sending},
                          {"no answer after TOP", 301, false, PresetSender::State::Stopped},
                          {"link offline", 10, true, PresetSender::State::Stopped}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        TheConnectionStatus().linkOffline = false;
        PresetSender sender(queue, Recorder());
        sender.Step(5000);
        TheConnectionStatus().linkOffline = c.offline;
        EXPECT_EQ(sender.Step(5000 + c.waited), c.expected);
        if (c.expected == PresetSender::State::Stopped) {
            // Bringing back both the link and the answer shows that Stopped is final. Another try
            // needs a new sender.
            TheConnectionStatus().linkOffline = false;
            Controller().TakeAsAnswered();
            EXPECT_EQ(sender.Step(6000), PresetSender::State::Stopped);
            EXPECT_EQ(sent, QStringList{"@M0\r"}) << "no further line";
        }
    }
}

class HandOverFileTest : public HomeTest {};

TEST_F(HandOverFileTest, TheListIsRetiredAndThePictureStaysForTheNextChoice)
{
    // The target names already exist, so both calls must replace an older file and not fail
    // because of it.
    WriteWholeFile(home.file("korvant.MAT"), "Mill,M.SYS,M.KVI,M.JPG\n");
    WriteWholeFile(home.file("korvant.MA"), "older\n");
    WriteWholeFile(home.file("M.JPG"), "picture");
    WriteWholeFile(home.file("korvant.JPG"), "old picture");

    ASSERT_TRUE(InstallTypePicture(home.path(), "M.JPG", home.file("korvant.JPG")));
    EXPECT_EQ(ReadWholeFile(home.file("korvant.JPG")), QByteArray("picture"));
    ASSERT_TRUE(RetireHandOverFile(home.file("korvant.MAT"), home.file("korvant.MA")));
    EXPECT_FALSE(QFile::exists(home.file("korvant.MAT")));
    EXPECT_EQ(ReadWholeFile(home.file("korvant.MA")), QByteArray("Mill,M.SYS,M.KVI,M.JPG\n"));
    // With the list already gone there is nothing to rename, and the call reports this as false.
    EXPECT_FALSE(RetireHandOverFile(home.file("korvant.MAT"), home.file("korvant.MA")));

    // The parameter reset puts the list back; the picture is still there.
    ASSERT_TRUE(QFile::rename(home.file("korvant.MA"), home.file("korvant.MAT")));
    ASSERT_TRUE(QFile::remove(home.file("korvant.JPG")));
    EXPECT_TRUE(InstallTypePicture(home.path(), "M.JPG", home.file("korvant.JPG")));
    EXPECT_EQ(ReadWholeFile(home.file("korvant.JPG")), QByteArray("picture"));

    // The picture must be a plain name of an existing file in the folder: a parent path, a
    // subfolder, a missing file and an empty name all fail. The installed picture must survive
    // each of them, so it may not be removed before the new one is known to be usable.
    for (const char* refused : {"../M.JPG", "sub/M.JPG", "MISSING.JPG", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(InstallTypePicture(home.path(), refused, home.file("korvant.JPG")));
        EXPECT_EQ(ReadWholeFile(home.file("korvant.JPG")), QByteArray("picture"));
    }
}

} // namespace
