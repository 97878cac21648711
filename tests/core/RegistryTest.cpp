#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <limits>
#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "MachineState.h"
#include "ParamTable.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "SettingsFile.h"
#include "TestHome.h"
#include "WindowCheck.h"
#include "link/MachineStatus.h"

namespace {
class RegistryTest : public HomeTest {
protected:
    void TearDown() override
    {
        TheRegistry().noRegistry = false;
        LinkMachineStatus().controllerIdNumber = 0;
        TheMachineState().machinePosX = TheMachineState().machinePosY = TheMachineState().machinePosZ = TheMachineState().machinePosU = 0;
        ResetParamTable();
        ProtocolStart(QString(), QString());
        std::fill(std::begin(TheScreenMetrics().values), std::end(TheScreenMetrics().values), 0);
        std::fill(std::begin(TheScreenCheck().storedVirtualScreen), std::end(TheScreenCheck().storedVirtualScreen), 0);
        TheScreenCheck().screenChanged = false;
    }

    // Writes the file as another program would: a whole new file under the lock.
    void WriteForeign(const QByteArray& content)
    {
        QString error;
        ASSERT_TRUE(ReplaceSettingsFile(SettingsFilePath(), content, &error)) << error.toStdString();
    }

    static int32_t ReadInt(int code, bool* result = nullptr)
    {
        int32_t v = 12345;
        const bool r = RegistryRead(code, &v, nullptr, nullptr);
        if (result)
            *result = r;
        return v;
    }

    // The file as another program sees it once this one's values are written.
    static QByteArray File()
    {
        EXPECT_TRUE(FlushSettings());
        return ReadWholeFile(SettingsFilePath());
    }
    static QString Ini() { return QString::fromUtf8(File()); }
};

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}
} // namespace

TEST_F(RegistryTest, FirstStartThenWriteAndReadBack)
{
    int32_t width = 640;
    EXPECT_FALSE(RegistryRead(REG_MAIN_WIDTH, &width));
    EXPECT_EQ(width, 640) << "no file: the output stays as it was";
    EXPECT_FALSE(QFileInfo::exists(SettingsFilePath())) << "reading creates nothing";

    EXPECT_TRUE(RegistryWrite(REG_MAIN_WIDTH, 800));
    EXPECT_TRUE(RegistryRead(REG_MAIN_WIDTH, &width));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(SettingsFilePath(), home.file("korvant.ini"));
    ASSERT_TRUE(FlushSettings());
    EXPECT_EQ(ModeOf(SettingsFilePath()), 0600u);
    EXPECT_EQ(ModeOf(SettingsLockFilePath()), 0600u);
}

TEST_F(RegistryTest, MissingValuesGetTheirDefaults)
{
    ASSERT_TRUE(RegistryWrite(REG_MAIN_WIDTH, 800)); // the main group now exists
    struct Case { int code; int32_t expected; } cases[] = {
        {REG_FILE_EXT, 1}, {REG_MAIN_LEFT, 0}, {REG_FILE_LIST_WIDTH, 1}, {REG_VIEWPORT, 2},
        {REG_MESS_RICHT, 1}, {REG_STATE, 0}, {REG_COMMAND, -1}, {REG_LAST_TOOL, 0},
    };
    for (const auto& c : cases) {
        bool result = true;
        EXPECT_EQ(ReadInt(c.code, &result), c.expected) << c.code;
        EXPECT_FALSE(result) << c.code;
    }
    // Codes whose value goes to int2Out default there and leave intOut alone.
    int32_t i = 7, i2 = 7;
    EXPECT_FALSE(RegistryRead(REG_MESS_GES, &i, &i2));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(i2, 1);
    // A missing string leaves the caller's text.
    QString text = QStringLiteral("/old");
    EXPECT_FALSE(RegistryRead(REG_LAST_DIR, nullptr, nullptr, &text));
    EXPECT_EQ(text, QStringLiteral("/old"));
}

TEST_F(RegistryTest, CommandFollowsSelping)
{
    WriteForeign("[Korvant]\nStat=3\nCommand=4\n");
    ParamTable[P_SELPING].value = 0;
    EXPECT_EQ(ReadInt(REG_COMMAND), 3);
    ParamTable[P_SELPING].value = 1;
    EXPECT_EQ(ReadInt(REG_COMMAND), 4);

    WriteForeign("[Korvant]\nStat=3\n");
    bool result = true;
    EXPECT_EQ(ReadInt(REG_COMMAND, &result), -1);
    EXPECT_FALSE(result);

    ASSERT_TRUE(RegistryWrite(REG_COMMAND, 2));
    const std::shared_ptr<const SettingsDocument> doc = CurrentSettings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc->Value("Korvant", "Stat"), QStringLiteral("2"));
    EXPECT_EQ(*doc->Value("Korvant", "Command"), QStringLiteral("2"));
}

TEST_F(RegistryTest, MachinePositionGoesToTheControllerGroup)
{
    TheMachineState().machinePosX = -12500;
    TheMachineState().machinePosU = 90000;
    ASSERT_TRUE(RegistryWrite(REG_LAST_X_POS, 5, 7));
    ASSERT_TRUE(RegistryWrite(REG_LAST_U_POS, 5, 7));
    const std::shared_ptr<const SettingsDocument> doc = CurrentSettings();
    EXPECT_EQ(*doc->Value("Korvant/0", "LastXPos"), QStringLiteral("-12500"));
    EXPECT_EQ(doc->Value("Korvant", "LastXPos"), nullptr);

    int32_t i = 1, i2 = 1;
    EXPECT_TRUE(RegistryRead(REG_LAST_X_POS, &i, &i2));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(i2, -12500);
    EXPECT_TRUE(RegistryRead(REG_LAST_U_POS, nullptr, &i2));
    EXPECT_EQ(i2, 90000);

    // Another controller has its own group: nothing stored there yet.
    LinkMachineStatus().controllerIdNumber = 3;
    i2 = 1;
    EXPECT_FALSE(RegistryRead(REG_LAST_X_POS, nullptr, &i2));
    EXPECT_EQ(i2, 0);
    ASSERT_TRUE(RegistryWrite(REG_LAST_TOOL, 4));
    EXPECT_EQ(*CurrentSettings()->Value("Korvant/3", "LastTool"), QStringLiteral("4"));
    LinkMachineStatus().controllerIdNumber = 0;
    EXPECT_EQ(ReadInt(REG_LAST_TOOL), 0);
}

TEST_F(RegistryTest, PerControllerReadWithoutFileGivesDefault)
{
    int32_t tool = 9;
    EXPECT_FALSE(RegistryRead(REG_LAST_TOOL, &tool));
    EXPECT_EQ(tool, 0);
}

TEST_F(RegistryTest, StringsRoundTripAndNoneIsEmpty)
{
    ASSERT_TRUE(RegistryWrite(REG_NEW_FILE, 0, 0));
    QString text = QStringLiteral("unchanged");
    EXPECT_TRUE(RegistryRead(REG_NEW_FILE, nullptr, nullptr, &text));
    EXPECT_EQ(text, QString());
    EXPECT_TRUE(Ini().contains(QStringLiteral("\nNewFile=\n")));

    const QString odd = QStringLiteral("C:\\jobs\\n\u00e4he\nline two\r = [x] ; #");
    ASSERT_TRUE(RegistryWrite(REG_LAST_DIR, 0, 0, odd));
    EXPECT_TRUE(RegistryRead(REG_LAST_DIR, nullptr, nullptr, &text));
    EXPECT_EQ(text, odd);
}

TEST_F(RegistryTest, CodesWithoutAReadableValue)
{
    int32_t v = 5;
    QString text = QStringLiteral("keep");
    // No file yet: the main group cannot be opened.
    EXPECT_FALSE(RegistryRead(777, &v, &v, &text));
    ASSERT_TRUE(RegistryWrite(REG_EXE_PATH, 0, 0, QStringLiteral("/opt/korvant/korvant")));
    const QByteArray before = File();
    EXPECT_TRUE(RegistryWrite(777, 1, 2, QStringLiteral("x"))) << "names no value, writes nothing";
    EXPECT_EQ(File(), before);
    for (int code : {777, int(REG_EXE_PATH), int(REG_CURRENT_MOVE), int(REG_T_NC_ST)}) {
        EXPECT_TRUE(RegistryRead(code, &v, &v, &text)) << code;
        EXPECT_EQ(v, 5) << code;
        EXPECT_EQ(text, QStringLiteral("keep")) << code;
    }
}

TEST_F(RegistryTest, SwitchedOffStoreTouchesNothing)
{
    TheRegistry().noRegistry = true;
    int32_t v = 5;
    EXPECT_FALSE(RegistryWrite(REG_MAIN_WIDTH, 800));
    EXPECT_FALSE(RegistryWrite(REG_COMMAND, 2));
    EXPECT_FALSE(RegistryRead(REG_MAIN_WIDTH, &v));
    EXPECT_FALSE(RegistryRead(REG_LAST_TOOL, &v));
    EXPECT_FALSE(SettingsWriteInt("DralbexLeft", 3));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(QFileInfo::exists(SettingsFilePath()));
    EXPECT_FALSE(QFileInfo::exists(SettingsLockFilePath()));

    TheRegistry().noRegistry = false;
    ASSERT_TRUE(RegistryWrite(REG_MAIN_WIDTH, 800));
    ASSERT_TRUE(FlushSettings());
    const QFileInfo before(SettingsFilePath());
    TheRegistry().noRegistry = true;
    EXPECT_FALSE(RegistryWrite(REG_MAIN_WIDTH, 900));
    EXPECT_FALSE(RegistryRead(REG_MAIN_WIDTH, &v));
    EXPECT_EQ(v, 5);
    const QFileInfo after(SettingsFilePath());
    EXPECT_EQ(after.lastModified(), before.lastModified());
    EXPECT_TRUE(Ini().contains(QStringLiteral("MainWidth=800")));
}

TEST_F(RegistryTest, ValuesThatAreNotNumbers)
{
    const QString log = home.file("korvant.PRO");
    ASSERT_TRUE(ProtocolStart(log, QStringLiteral("test")));
    WriteForeign("[Korvant]\nTOpTime=abc\nTSpSt=1.5\nTKuSt=99999999999\nTDoTime=  42 \n"
                 "MainWidth=wide\n");
    int32_t i = 7, i2 = 7;
    EXPECT_FALSE(RegistryRead(REG_T_OP_TIME, &i, &i2));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(i2, 0);
    EXPECT_FALSE(RegistryRead(REG_T_SP_ST, nullptr, &i2));
    EXPECT_FALSE(RegistryRead(REG_T_KU_ST, nullptr, &i2));
    EXPECT_TRUE(RegistryRead(REG_T_DO_TIME, nullptr, &i2));
    EXPECT_EQ(i2, 42);
    bool result = true;
    EXPECT_EQ(ReadInt(REG_MAIN_WIDTH, &result), 0);
    EXPECT_FALSE(result);
    ProtocolFlush();
    const QString text = QString::fromUtf8(ReadWholeFile(log));
    EXPECT_TRUE(text.contains(QStringLiteral("(BDZ_Exception bei Lesen von TOpTime)")));
    EXPECT_TRUE(text.contains(QStringLiteral("(BDZ_Exception bei Lesen von TSpSt)")));
    EXPECT_TRUE(text.contains(QStringLiteral("(BDZ_Exception bei Lesen von TKuSt)")));
    EXPECT_FALSE(text.contains(QStringLiteral("TDoTime")));
    EXPECT_FALSE(text.contains(QStringLiteral("MainWidth")));
}

TEST_F(RegistryTest, FileOfAnotherProgramIsReadLeniently)
{
    // Lower-case names, blanks around '=', CRLF, keys before any group, comments,
    // and groups and values Korvant does not know, which a write keeps.
    WriteForeign("stat = 5\r\n; note\r\n[Other]\r\nmine=1\r\n[KORVANT/0]\r\nlasttool=6\r\n");
    EXPECT_EQ(ReadInt(REG_COMMAND), 5);
    EXPECT_EQ(ReadInt(REG_LAST_TOOL), 6);
    ASSERT_TRUE(RegistryWrite(REG_STATE, 1));
    const std::shared_ptr<const SettingsDocument> doc = CurrentSettings();
    EXPECT_EQ(*doc->Value("Other", "mine"), QStringLiteral("1"));
    EXPECT_EQ(ReadInt(REG_COMMAND), 5);
    EXPECT_EQ(ReadInt(REG_STATE), 1);
}

TEST_F(RegistryTest, NamedValues)
{
    int32_t v = 3;
    EXPECT_FALSE(SettingsReadInt("DralbexLeft", &v));
    EXPECT_EQ(v, 3);
    ASSERT_TRUE(SettingsWriteInt("DralbexLeft", -40));
    EXPECT_TRUE(SettingsReadInt("DralbexLeft", &v));
    EXPECT_EQ(v, -40);
}

TEST_F(RegistryTest, GenerationCountsChangesOnly)
{
    uint64_t seen = 0;
    SettingsFileChanged(seen);
    EXPECT_FALSE(SettingsFileChanged(seen));
    ASSERT_TRUE(RegistryWrite(REG_STATE, 1));
    EXPECT_TRUE(SettingsFileChanged(seen));
    // Our own write reaching the file is no news. Waited for, since a write
    // still under way when the file is removed below would bring it back.
    ASSERT_TRUE(FlushSettings(20000));
    EXPECT_FALSE(SettingsFileChanged(seen));
    ASSERT_TRUE(RegistryWrite(REG_STATE, 1)); // same text: the file is not rewritten
    EXPECT_FALSE(SettingsFileChanged(seen));
    WriteForeign("[Korvant]\nState=2\n");
    EXPECT_TRUE(SettingsFileChanged(seen));
    EXPECT_EQ(ReadInt(REG_STATE), 2);
    ASSERT_TRUE(QFile::remove(SettingsFilePath()));
    EXPECT_TRUE(SettingsFileChanged(seen));
    EXPECT_FALSE(RegistryRead(REG_STATE, nullptr));
}

// Two foreign writes of the same size in quick succession, often within the
// same clock tick and so with the same modification time: each is seen,
// whether or not the reader looked in between.
TEST_F(RegistryTest, SameSizeForeignWritesAreAllSeen)
{
    using Clock = std::chrono::steady_clock;
    int sameTimestamp = 0;
    int withinOneMs = 0;
    for (int round = 0; round < 100; ++round) {
        const int32_t a = 1000 + round, b = 9999 - round, c = b - 1;
        WriteForeign(QStringLiteral("[Korvant]\nStat=%1\n").arg(a).toUtf8());
        ASSERT_EQ(ReadInt(REG_COMMAND), a);
        const QFileInfo first(SettingsFilePath());
        const auto t0 = Clock::now();
        WriteForeign(QStringLiteral("[Korvant]\nStat=%1\n").arg(b).toUtf8());
        withinOneMs += Clock::now() - t0 < std::chrono::milliseconds(1);
        const QFileInfo second(SettingsFilePath());
        sameTimestamp += first.lastModified() == second.lastModified() && first.size() == second.size();
        ASSERT_EQ(ReadInt(REG_COMMAND), b) << "round " << round;

        // Not looking in between: the file read last is replaced twice, and the
        // second replacement might get the number of a freed inode.
        WriteForeign(QStringLiteral("[Korvant]\nStat=%1\n").arg(a).toUtf8());
        WriteForeign(QStringLiteral("[Korvant]\nStat=%1\n").arg(c).toUtf8());
        ASSERT_EQ(ReadInt(REG_COMMAND), c) << "round " << round;
    }
    RecordProperty("pairs_within_1ms", withinOneMs);
    RecordProperty("pairs_with_same_size_and_ms_mtime", sameTimestamp);
}

// A second process writes thousands of increasing command values of the same
// size as fast as it can while this one polls like the remote-control poller and
// writes its own status value: every value read is one that was written, they
// only increase, the last one is seen, and neither writer loses the other's values.
TEST_F(RegistryTest, SecondProcessWritingFastIsNeverMissed)
{
    const int32_t first = 100000, last = 102999;
    ASSERT_TRUE(RegistryWrite(REG_COMMAND, first - 1));
    QProcess writer;
    writer.start(TestHome::buildDir() + "/bin/korvant_settings_writer",
                 {QString::number(first), QString::number(last)});
    ASSERT_TRUE(writer.waitForStarted(10000));

    uint64_t seen = 0;
    int32_t previous = first - 1;
    int32_t ownState = 0;
    int changes = 0;
    while (writer.state() != QProcess::NotRunning) {
        if (SettingsFileChanged(seen)) {
            ++changes;
            const int32_t v = ReadInt(REG_COMMAND);
            ASSERT_GE(v, previous);
            ASSERT_LE(v, last);
            previous = v;
        }
        if (changes % 16 == 15) {
            ASSERT_TRUE(RegistryWrite(REG_STATE, ++ownState));
        }
        writer.waitForFinished(0);
    }
    ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_TRUE(SettingsFileChanged(seen) || previous == last);
    EXPECT_EQ(ReadInt(REG_COMMAND), last);
    EXPECT_EQ(ReadInt(REG_STATE), ownState);
    RecordProperty("changes_seen_while_writing", changes);
}

// The partner script writes like the program does: under the lock, atomically,
// owner-only, keeping the other values.
TEST_F(RegistryTest, PartnerScriptSetsValues)
{
    ASSERT_TRUE(RegistryWrite(REG_MAIN_WIDTH, 800));
    TheMachineState().machinePosZ = -3000;
    ASSERT_TRUE(RegistryWrite(REG_LAST_Z_POS, 0));
    const QString script = TestHome::sourceDir() + "/scripts/korvant-set";
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(script, args);
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    run({"Stat", "5"});
    run({"NewFile", "/jobs/a b\\c.nc"});
    run({"-g", "Korvant/0", "LastTool", "3"});
    run({"stat", "9"});

    EXPECT_EQ(ReadInt(REG_COMMAND), 9);
    QString file;
    EXPECT_TRUE(RegistryRead(REG_NEW_FILE, nullptr, nullptr, &file));
    EXPECT_EQ(file, QStringLiteral("/jobs/a b\\c.nc"));
    EXPECT_EQ(ReadInt(REG_LAST_TOOL), 3);
    EXPECT_EQ(ReadInt(REG_MAIN_WIDTH), 800);
    int32_t z = 0;
    EXPECT_TRUE(RegistryRead(REG_LAST_Z_POS, nullptr, &z));
    EXPECT_EQ(z, -3000);
    EXPECT_EQ(ModeOf(SettingsFilePath()), 0600u);
    EXPECT_EQ(Ini().count(QStringLiteral("[Korvant]")), 1);

    QProcess bad;
    bad.start(script, {"Stat"});
    ASSERT_TRUE(bad.waitForFinished(20000));
    EXPECT_NE(bad.exitCode(), 0);
}

TEST_F(RegistryTest, BatchWritesTheFileOnce)
{
    ASSERT_TRUE(RegistryWrite(REG_STATE, 0));
    uint64_t seen = 0;
    SettingsFileChanged(seen);
    {
        RegistryBatch outer;
        {
            RegistryBatch inner;
            EXPECT_TRUE(RegistryWrite(REG_POS_X, 1500));
            EXPECT_TRUE(RegistryWrite(REG_COMMAND, 2));
        }
        EXPECT_TRUE(RegistryWrite(REG_STATE, 7));
        EXPECT_FALSE(SettingsFileChanged(seen)) << "nothing is written while a batch is open";
        EXPECT_EQ(ReadInt(REG_STATE), 0);
    }
    EXPECT_TRUE(SettingsFileChanged(seen));
    const std::shared_ptr<const SettingsDocument> doc = CurrentSettings();
    EXPECT_EQ(*doc->Value("Korvant", "Pos_X"), QStringLiteral("1500"));
    EXPECT_EQ(*doc->Value("Korvant", "Command"), QStringLiteral("2"));
    EXPECT_EQ(ReadInt(REG_STATE), 7);
    EXPECT_EQ(ReadInt(REG_COMMAND), 2);

    TheRegistry().noRegistry = true;
    RegistryBatch off;
    EXPECT_FALSE(RegistryWrite(REG_STATE, 8));
}

TEST_F(RegistryTest, UnreadableFileIsNeitherReadNorReplaced)
{
    ASSERT_TRUE(QDir().mkpath(SettingsFilePath())); // a folder where the file belongs
    int32_t v = 5;
    EXPECT_FALSE(RegistryRead(REG_MAIN_WIDTH, &v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(RegistryWrite(REG_MAIN_WIDTH, 800));
    EXPECT_TRUE(QFileInfo(SettingsFilePath()).isDir());
}

// Stored window coordinates go through the window check; a missing one is not
// checked and so cannot mark the screen layout as changed.
TEST_F(RegistryTest, WindowCoordinatesAreCheckedOnRead)
{
    const int32_t screen[4] = {3840, 1080, -1920, 0}; // width, height, left, top
    TheScreenMetrics().values[SCREEN_VIRTUAL_WIDTH] = TheScreenCheck().storedVirtualScreen[0] = screen[0];
    TheScreenMetrics().values[SCREEN_VIRTUAL_HEIGHT] = TheScreenCheck().storedVirtualScreen[1] = screen[1];
    TheScreenMetrics().values[SCREEN_VIRTUAL_LEFT] = TheScreenCheck().storedVirtualScreen[2] = screen[2];
    TheScreenMetrics().values[SCREEN_VIRTUAL_TOP] = TheScreenCheck().storedVirtualScreen[3] = screen[3];
    WriteForeign("[Korvant]\nMainLeft=1871\nJobLeft=-1900\nMainTop=900\nCameraTop=961\n"
                 "MainWidth=5000\n");
    struct Case { int code; int32_t expected; bool result; } cases[] = {
        {REG_MAIN_LEFT, 0, false}, {REG_JOB_LEFT, -1900, true}, {REG_MAIN_TOP, 900, true},
        {REG_CAMERA_TOP, 0, false}, {REG_MAIN_WIDTH, 5000, true}, {REG_MANUAL_LEFT, 0, false},
    };
    for (const auto& c : cases) {
        bool result = !c.result;
        EXPECT_EQ(ReadInt(c.code, &result), c.expected) << c.code;
        EXPECT_EQ(result, c.result) << c.code;
    }

    TheScreenMetrics().values[SCREEN_VIRTUAL_WIDTH] = 1920; // the screen changed since the last run
    bool result = true;
    EXPECT_EQ(ReadInt(REG_STOP_WATCH_LEFT, &result), 1);
    EXPECT_FALSE(result);
    EXPECT_FALSE(TheScreenCheck().screenChanged) << "a missing coordinate is not checked";
    EXPECT_EQ(ReadInt(REG_JOB_LEFT, &result), 0);
    EXPECT_FALSE(result);
    EXPECT_TRUE(TheScreenCheck().screenChanged);
    EXPECT_EQ(ReadInt(REG_VIRT_SCREEN_X), 1920);
}

// Another program wrote a value in its own 8-bit code page: it reads as the
// characters of those bytes and survives our next write of another value as
// the very same bytes.
TEST_F(RegistryTest, ForeignBytesAreKeptAsTheyWere)
{
    const QByteArray foreign = "LastDir=/home/op/Auftr\xe4ge/M\xfcller.nc";
    WriteForeign("[Korvant]\n" + foreign + "\nNewFile=nul\n");
    QString text;
    ASSERT_TRUE(RegistryRead(REG_LAST_DIR, nullptr, nullptr, &text));
    EXPECT_EQ(text, QStringLiteral("/home/op/Auftr\u00e4ge/M\u00fcller.nc"));
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));

    ASSERT_TRUE(RegistryWrite(REG_MAIN_WIDTH, 800));
    // Writing the same text again changes nothing either.
    ASSERT_TRUE(RegistryWrite(REG_LAST_DIR, 0, 0, text));
    EXPECT_TRUE(File().contains("\n" + foreign + "\n"));

    // A value our program changes is written in its own encoding.
    ASSERT_TRUE(RegistryWrite(REG_LAST_DIR, 0, 0, QStringLiteral("/home/op/N\u00e4chste.nc")));
    EXPECT_TRUE(File().contains("\nLastDir=/home/op/N\xc3\xa4" "chste.nc\n"));
}

// A foreign line whose value ends in CR before a CRLF line end: kept as bytes
// it would lose that CR on the next read, so each write would change the file.
TEST(SettingsDocumentText, ForeignLineEndingInCarriageReturnReadsBackTheSame)
{
    const QByteArray text = "[A]\r\nk=\xec\rv\r\r\nm=\xfc\r\n";
    const SettingsDocument once = SettingsDocument::Parse(text);
    const QByteArray written = once.Serialise();
    EXPECT_EQ(SettingsDocument::Parse(written).Serialise(), written);
    const SettingsDocument reread = SettingsDocument::Parse(written);
    const QString* k = reread.Value("A", "k");
    ASSERT_TRUE(k);
    EXPECT_EQ(*k, QStringLiteral("\u00ec\rv\r"));
    // A foreign line without a CR of its own stays byte for byte.
    EXPECT_TRUE(written.contains("\nm=\xfc\n"));
}

// Tens of thousands of values (other programs add their own) parse in linear
// time: quadratic lookups took half a minute here. A wall-clock bound fails on
// a busy machine, so the test compares the parse of eight times the keys with
// the parse of one share in the same round, the best of seven rounds: linear
// is about 8, the old quadratic parse 64. The figure itself lives in the settings benchmark.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

TEST_F(RegistryTest, ManyValuesParseQuickly)
{
    const auto foreignKeys = [](int keys) {
        QByteArray text = "[Korvant]\n";
        for (int i = 0; i < keys; ++i)
            text += "Foreign" + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\n";
        return text;
    };
    const auto parseSeconds = [](const QByteArray& text) {
        const auto start = std::chrono::steady_clock::now();
        const SettingsDocument doc = SettingsDocument::Parse(text);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(doc.Groups().isEmpty());
        return seconds;
    };
    // A parse that is linear in the file takes about 8 times as long for 8 times
    // the keys; one that searches the keys it has for every new one takes 64
    // times. The two sizes are parsed back to back in each round and the best
    // round counts: a busy machine or a memory stall slows some rounds, never
    // every one, and a quadratic parse is slow in every round.
    constexpr int kShare = 7500;
    const QByteArray shareText = foreignKeys(kShare);
    const QByteArray wholeText = foreignKeys(8 * kShare);
    double bestRatio = std::numeric_limits<double>::max();
    std::string rounds;
    // Under the address sanitizer every freed block waits in its quarantine, so
    // the large parse pays for fresh memory in every round and the figure shows
    // the sanitizer's allocator rather than the parse; the plain build checks it.
    const int roundsToRun = kUnderAddressSanitizer ? 0 : 7;
#if defined(__GLIBC__)
    // The allocator raises the size from which blocks come from the system
    // after a large block is freed, and with a raised one the growing lists of
    // the large parse are copied within the heap: after the tests before it in
    // the same process, every round of the large parse took six times its
    // share's time per key. The size of a fresh process keeps the two alike.
    if (roundsToRun > 0)
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    for (int round = 0; round < roundsToRun; ++round) {
        const double share = parseSeconds(shareText);
        const double whole = parseSeconds(wholeText);
        bestRatio = std::min(bestRatio, whole / std::max(share, 1e-4));
        rounds += " " + std::to_string(share) + "/" + std::to_string(whole);
    }
    if (roundsToRun > 0) {
        EXPECT_LT(bestRatio, 24) << "share/whole seconds per round:" << rounds;
    }

    constexpr int kKeys = 8 * kShare;
    WriteForeign(foreignKeys(kKeys) + "MainWidth=640\n");
    EXPECT_EQ(ReadInt(REG_MAIN_WIDTH), 640);
    const std::shared_ptr<const SettingsDocument> doc = CurrentSettings();
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->Value("korvant", "FOREIGN59999"));
    EXPECT_EQ(*doc->Value("korvant", "FOREIGN59999"), QStringLiteral("value number 59999"));
    EXPECT_EQ(doc->Groups().first().entries.size(), kKeys + 1);
}
