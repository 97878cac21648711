// The controller file transfer (modes 19 and 20) against a controller with a
// file store, and against the built-in engine, which does not take part.
#include "FileTransferController.h"
#include "core/CommandRequest.h"
#include "core/FahrMeldung.h"
#include "core/TextHelpers.h"
#include "files/MachineSetupFiles.h"

namespace {

// Takes ints, so that values above 0x7F can stand in the braces without a narrowing error.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += static_cast<char>(v);
    return b;
}

// Repeatable data that runs through all 256 byte values before it repeats, control bytes included:
// i = 0 gives 3, i = 1 gives 10, i = 37 gives 262 & 0xFF = 6.
QByteArray Pattern(int size)
{
    QByteArray b;
    for (int i = 0; i < size; ++i)
        b += static_cast<char>((i * 7 + 3) & 0xFF);
    return b;
}

} // namespace

// Download means from the host to the controller, upload the other way. The kind picks direction
// and file: 0 to 3 fetch TAVRIX.SYS, .PLO, .AWL and .STR, 10 and 13 send .SYS and .STR, 22 deletes
// .AWL.
TEST_F(FileTransferTest, DownloadOfWholeBlocksEndsWithAnEmptyBlockBeforeTheClosingLine)
{
    UseFileStore();
    const QByteArray data = Pattern(512);
    WriteTransferFile(data);
    EXPECT_EQ(RunControllerFileTransfer(10), TRANSFER_DONE);
    // 512 bytes fill two blocks of 256 exactly; the third block is the empty one.
    ASSERT_EQ(controller.downloadBlocks.size(), 3);
    EXPECT_EQ(controller.downloadBlocks[0],
              FileStoreController::Hex(data.left(256)) + ',' + FileStoreController::Sum(data.left(256)) + ',');
    // 256 bytes make 512 hex digits; the 6 more are two commas and the four digits of the sum.
    EXPECT_EQ(controller.downloadBlocks[1].size(), 512 + 6);
    EXPECT_EQ(controller.downloadBlocks[2], QByteArray(",0000,"));
    // The controller stores the data under its name when the bare CR after the empty block
    // arrives, so this also shows that the download was closed.
    EXPECT_EQ(controller.received.value("TAVRIX.SYS"), FileStoreController::Hex(data));
    // The closing CR follows the empty block; then the end line.
    const QByteArray sent = script->sent;
    EXPECT_TRUE(sent.contains(",0000,\r@M0\r")) << sent.right(40).toStdString();
    EXPECT_TRUE(sent.startsWith("@M9\r:DTAVRIX.SYS,"));
    EXPECT_FALSE(ModeOnStack(MODE_FILES_LOAD));
    EXPECT_EQ(ControllerFileTransferState(), 200);
    EXPECT_EQ(LinkSession().transferMode, 0);
}

// The sum adds the bytes as signed 8-bit values; only its low 16 bits travel.
TEST_F(FileTransferTest, BlockSumAddsSignedBytes)
{
    // 0x01 + 0xFF is 1 - 1 = 0, 0x80 alone is -128 = FF80, and 0x10 + 0x80 is 16 - 128 = -112 =
    // FF90. Unsigned adding would give 0100, 0080 and 0090. The last row, 127 + 127 = 254 = 00FE,
    // comes out the same either way and shows that the sum is wider than a byte.
    struct Case {
        QByteArray bytes;
        const char* trailer;
    } cases[] = {
        {Bytes({0x01, 0xFF}), "01FF,0000,"},
        {Bytes({0x80}), "80,FF80,"},
        {Bytes({0x10, 0x80}), "1080,FF90,"},
        {Bytes({0x7F, 0x7F}), "7F7F,00FE,"},
    };
    for (const Case& c : cases) {
        // Transfer state, controller and script start anew together. A new controller reads the
        // sent bytes from position 0, so with the old script it would take the previous case's
        // lines again.
        ResetControllerFileTransfer();
        controller = FileStoreController();
        UseFileStore();
        WriteTransferFile(c.bytes);
        EXPECT_EQ(RunControllerFileTransfer(12), TRANSFER_DONE);
        ASSERT_FALSE(controller.downloadBlocks.isEmpty());
        EXPECT_EQ(controller.downloadBlocks[0], QByteArray(c.trailer)) << c.bytes.toHex().toStdString();
    }
}

// The PLC program travels as the text an upload wrote: two digits per line,
// 128 bytes per block; the string file drops its line feeds.
TEST_F(FileTransferTest, DownloadKindsShapeTheirBlocks)
{
    UseFileStore();
    WriteTransferFile("0A\r\nFF\r\n10\r\n");
    EXPECT_EQ(RunControllerFileTransfer(11), TRANSFER_DONE);
    ASSERT_FALSE(controller.downloadBlocks.isEmpty());
    // The line ends are gone and three bytes remain: 10 - 1 + 16 = 25, which is 0019.
    EXPECT_EQ(controller.downloadBlocks[0], QByteArray("0AFF10,0019,"));

    ResetControllerFileTransfer();
    controller = FileStoreController();
    UseFileStore();
    WriteTransferFile("A\r\nB");
    EXPECT_EQ(RunControllerFileTransfer(13), TRANSFER_DONE);
    // The CR stays as 0D and the 0A is missing from both data and sum: 65 + 13 + 66 = 144 = 0090.
    EXPECT_EQ(controller.downloadBlocks.value(0), QByteArray("410D42,0090,"));
    EXPECT_TRUE(script->sent.contains(":DTAVRIX.STR,"));
}

TEST_F(FileTransferTest, UploadWritesByKindAndARefusedBlockIsOverwrittenByItsRepetition)
{
    // 302 bytes make one full block and one of 46 bytes. The added CR and "A" give the string file
    // a line end near the end of the data; the pattern holds another CR at i = 38.
    const QByteArray data = Pattern(300) + Bytes({13, 0x41});
    struct Case {
        int kind;
        const char* name;
        QByteArray expected;
    } cases[] = {
        {0, "TAVRIX.SYS", data},
        {2, "TAVRIX.AWL", data},
        {3, "TAVRIX.STR", QByteArray()},
        {1, "TAVRIX.PLO", QByteArray()},
    };
    for (Case& c : cases) {
        // Kinds 1 and 3 change the data on its way into the transfer file: kind 1 writes each byte
        // as a hex line (3 becomes "03" and CR LF), kind 3 widens a CR to CR LF. Kinds 0 and 2
        // keep the bytes and have their expectation in the table.
        for (char b : data) {
            if (c.kind == 1)
                c.expected += FileStoreController::Hex(QByteArray(1, b)) + "\r\n";
            else if (c.kind == 3)
                c.expected += b == 13 ? QByteArray("\r\n") : QByteArray(1, b);
        }
        ResetControllerFileTransfer();
        controller = FileStoreController();
        controller.files[c.name] = data;
        controller.badSumUploadBlocks = 1;
        UseFileStore();
        EXPECT_EQ(RunControllerFileTransfer(c.kind), TRANSFER_DONE) << c.kind;
        EXPECT_EQ(TransferFile(), c.expected) << c.kind;
        // The first block comes with a wrong sum and gets 21; its repetition and the second block
        // get 6 each. The file compared above holds the first block once, so the refused copy left
        // nothing behind.
        EXPECT_EQ(controller.acks, Bytes({21, 6, 6})) << c.kind;
        EXPECT_TRUE(script->sent.contains(QByteArray(":U") + c.name + '\r')) << c.kind;
        EXPECT_FALSE(ModeOnStack(MODE_FILES_SAVE));
    }
}

TEST_F(FileTransferTest, FiveRefusalsInARowEndTheTransfer)
{
    UseFileStore();
    controller.files["TAVRIX.SYS"] = Pattern(10);
    // Far more than the limit, so that it is the host that gives up and not the controller that
    // runs out of bad blocks.
    controller.badSumUploadBlocks = 100;
    EXPECT_EQ(RunControllerFileTransfer(0), TRANSFER_REFUSED);
    // Size first, then the fill byte: five bytes of value 21.
    EXPECT_EQ(controller.acks, QByteArray(5, 21));

    ResetControllerFileTransfer();
    controller = FileStoreController();
    UseFileStore();
    WriteTransferFile(Pattern(10));
    controller.refuseDownloadBlocks = 100;
    EXPECT_EQ(RunControllerFileTransfer(10), TRANSFER_REFUSED);
    // Each refused block is sent anew from its first byte.
    ASSERT_EQ(controller.downloadBlocks.size(), 5);
    // Ten bytes fit one block, so five equal entries are one block sent five times.
    for (const QByteArray& b : controller.downloadBlocks)
        EXPECT_EQ(b, controller.downloadBlocks[0]);
    EXPECT_TRUE(script->sent.endsWith("@M0\r"));
}

// A status answer is no file: 54 says the controller has none, any other
// status (also to the entry line) says it does not take part.
TEST_F(FileTransferTest, StatusAnswersEndUploadsAsFailures)
{
    struct Case {
        const char* entry;
        const char* uploadStatus;
        bool hasFile;
        int result;
    } cases[] = {
        {"@M9\r", "", false, TRANSFER_MISSING},
        {"@M9\r", "*27", true, TRANSFER_TIMEOUT},
        {"*27\r", "", true, TRANSFER_TIMEOUT},
        {"", "", true, TRANSFER_TIMEOUT},
    };
    for (const Case& c : cases) {
        ResetControllerFileTransfer();
        controller = FileStoreController();
        controller.entryAnswer = c.entry;
        controller.uploadStatus = c.uploadStatus;
        if (c.hasFile)
            controller.files["TAVRIX.PLO"] = Pattern(4);
        UseFileStore();
        EXPECT_EQ(RunControllerFileTransfer(1), c.result) << c.entry << c.uploadStatus;
        // The status that ended the transfer must not stay behind as a machine status.
        EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
        EXPECT_TRUE(script->sent.endsWith("@M0\r"));
        EXPECT_FALSE(ModeOnStack(MODE_FILES_SAVE));
    }
}

TEST_F(FileTransferTest, SilentControllerTimesOutAfter300Ms)
{
    UseFileStore();
    WriteTransferFile(Pattern(10));
    controller.answerBlocks = false;
    int64_t waitFrom = -1, endAt = -1;
    // Runs at the start of each pumped tick, before the clock moves on by 2 ms. The times are
    // therefore simulated and exact to a tick, and the first sight of a state is what counts.
    onTick = [&] {
        if (waitFrom < 0 && ControllerFileTransferState() == 242)
            waitFrom = TheProtocolLog().msClock;
        if (endAt < 0 && ControllerFileTransferState() == 252)
            endAt = TheProtocolLog().msClock;
    };
    EXPECT_EQ(RunControllerFileTransfer(10), TRANSFER_TIMEOUT);
    ASSERT_GE(waitFrom, 0);
    EXPECT_GE(endAt - waitFrom, 300);
    // The 10 ms of slack are five ticks.
    EXPECT_LE(endAt - waitFrom, 310);
    // The controller records a block even when it does not answer, so one entry shows that
    // silence, unlike a refusal, brings no repetition.
    EXPECT_EQ(controller.downloadBlocks.size(), 1);
}

TEST_F(FileTransferTest, OperatorsStopEndsWithResultSixAndTheEndLine)
{
    struct Case {
        bool answerEnd;
        int minMs, maxMs;  // from the stop to the pop
    } cases[] = {{true, 250, 300}, {false, 1250, 1300}};
    for (const Case& c : cases) {
        ResetControllerFileTransfer();
        controller = FileStoreController();
        controller.answerEnd = c.answerEnd;
        // Without block answers the transfer stays at its first block, so that the stop always
        // meets the same state.
        controller.answerBlocks = false;
        UseFileStore();
        WriteTransferFile(Pattern(1000));
        int64_t stoppedAt = -1, poppedAt = -1;
        bool escaped = false;
        onTick = [&] {
            // The first tick with the box presses Escape. Being an else branch, the stop comes on
            // a later tick at the earliest, and it needs box and state 242 still there, which is
            // the proof that Escape changed nothing.
            if (ControllerFileTransferState() == 242 && TheMessageWindows().errorBox && !escaped) {
                // Escape is not a stop for the transfer.
                TheMessageWindows().errorBox->EscapePressed();
                escaped = true;
            } else if (escaped && stoppedAt < 0 && TheMessageWindows().errorBox && ControllerFileTransferState() == 242) {
                EXPECT_EQ(TheModes().currentMode, MODE_FILES_LOAD);
                stoppedAt = TheProtocolLog().msClock;
                TheMessageWindows().errorBox->PressStop();
            }
            if (stoppedAt >= 0 && poppedAt < 0 && !ModeOnStack(MODE_FILES_LOAD))
                poppedAt = TheProtocolLog().msClock;
        };
        EXPECT_EQ(RunControllerFileTransfer(10), TRANSFER_STOPPED);
        ASSERT_GE(stoppedAt, 0);
        // The run can return in the same tick that takes the mode off the stack; onTick then has
        // no further turn to see it, and the clock at the return is the time of the pop.
        if (poppedAt < 0)
            poppedAt = TheProtocolLog().msClock;
        // The two ranges lie 1000 ms apart: that is what an unanswered end line adds to the stop.
        EXPECT_GE(poppedAt - stoppedAt, c.minMs);
        EXPECT_LE(poppedAt - stoppedAt, c.maxMs);
        EXPECT_TRUE(controller.lines.contains("@M0"));
        EXPECT_EQ(TheMessageWindows().errorBox, nullptr);
    }
}

TEST_F(FileTransferTest, DeleteCommandsWaitForTheirAnswerUnderTheWatchdog)
{
    UseFileStore();
    // A delete that was carried out also returns TRANSFER_NOTHING, so the result alone does not
    // tell whether a command went out; the controller's record does.
    EXPECT_EQ(RunControllerFileTransfer(22), TRANSFER_NOTHING);
    EXPECT_EQ(controller.deleted, QList<QByteArray>{"TAVRIX.AWL"});
    EXPECT_TRUE(script->sent.contains(":LTAVRIX.AWL\r@M0\r"));

    // Kinds outside the table do nothing but the entry and end lines; a
    // download without a transfer file sends nothing.
    for (int kind : {4, 9, 14, 20, 24, 10}) {
        ResetControllerFileTransfer();
        controller = FileStoreController();
        QFile::remove(ProgramFilePath(QStringLiteral("CCC")));
        UseFileStore();
        EXPECT_EQ(RunControllerFileTransfer(kind), TRANSFER_NOTHING) << kind;
        EXPECT_EQ(script->sent, QByteArray("@M9\r@M0\r")) << kind;
    }
}

TEST_F(FileTransferTest, HexDigits)
{
    // Lower case is accepted, and a character that is no hex digit gives 0, so the result cannot
    // tell a bad digit from '0'.
    const struct {
        char c;
        int value;
    } digits[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'g', 0}, {' ', 0}};
    for (const auto& d : digits)
        EXPECT_EQ(HexCharToInt(d.c), d.value) << d.c;
    // Values outside 0 to 15 give '0'; they are not reduced to their low four bits, or -1 would
    // give 'F'.
    const struct {
        int value;
        char c;
    } chars[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {15, 'F'}, {16, '0'}, {-1, '0'}};
    for (const auto& d : chars)
        EXPECT_EQ(HexDigitChar(d.value), d.c) << d.value;
}

// The built-in engine answers the entry line with a status: the transfer is
// a failure, never an empty file reported as done.
TEST_F(FileTransferTest, BuiltInEngineRefusesTheTransfer)
{
    UseEngine();
    EXPECT_EQ(RunControllerFileTransfer(0), TRANSFER_TIMEOUT);
    EXPECT_FALSE(ModeOnStack(MODE_FILES_SAVE));
}

// The setup files move the controller's four files through the transfer.
class SetupTransferTest : public FileTransferTest {
protected:
    void SetUp() override
    {
        // The base comes first: it sets up the link and the box pump that the lines below build
        // on.
        FileTransferTest::SetUp();
        TheMachineState().controllerFamily = 0;
        TheMachineSetup() = MachineSetupState();
        // The transfer's wait window stays until the transfer closes it; the
        // other boxes are answered at once.
        boxes.onAsk = [](OperatorRequest& r) {
            const OperatorButton* ok = r.button(OPERATOR_OK);
            return ok && ok->visible ? OPERATOR_OK : OPERATOR_NONE;
        };
        // Requests are noted and not carried out, and their completion callback is dropped, so a
        // test can compare the exact list.
        SetCommandSink([this](int32_t r, CommandDone) { requests.push_back(r); });
        UseFileStore();
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture and must be gone before the fixture is.
        SetCommandSink(nullptr);
        TheMachineState().controllerFamily = 0;
        FileTransferTest::TearDown();
    }
    std::vector<int32_t> requests;
};

TEST_F(SetupTransferTest, SetupSaveFetchesTheControllerFilesAndItsLoadSendsThemBack)
{
    controller.files["TAVRIX.SYS"] = "AA=5\nX=1\n0 comment\n";
    controller.files["TAVRIX.PLO"] = Bytes({0x05, 0xA0});
    controller.files["TAVRIX.STR"] = "s1\rs2\r";
    SaveMachineSetup(home.file("m"), false);
    const QByteArray text = [&] {
        QFile f(home.file("m.KVMS"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The PLC bytes 05 and A0 stand as hex lines, and the string file's CRs have become CR LF.
    // TAVRIX.AWL, which the controller does not have, still gets its section, but an empty one;
    // loading relies on that to delete it.
    EXPECT_TRUE(text.contains("--- CSYS ---\nAA=5\nX=1\n0 comment\n--- CPLO ---\n05\r\nA0\r\n--- CAWL ---\n"
                              "--- CSTR ---\ns1\r\ns2\r\n--- END ---\n"))
        << text.toStdString();
    // The transfer file is a stopover between controller and setup file and is gone after the
    // save.
    EXPECT_FALSE(QFile::exists(ProgramFilePath(QStringLiteral("CCC"))));
    EXPECT_TRUE(ProtocolTexts().contains("(TAVRIX.AWL nicht vorhanden)"));

    // Back to the controller: CSYS without its "0" lines and with AA=0, the
    // PLC program byte for byte, and the missing AWL deleted.
    controller = FileStoreController();
    // The new controller starts without files or records, so what it has received below can come
    // from the load alone.
    UseFileStore();
    LoadMachineSetup(home.file("m.KVMS"));
    EXPECT_EQ(controller.received.value("TAVRIX.SYS"), FileStoreController::Hex("AA=0\nX=1\n"));
    EXPECT_EQ(controller.received.value("TAVRIX.PLO"), QByteArray("05A0"));
    // The CR LF of the setup file is a single CR again, so the string file makes the round trip
    // unchanged.
    EXPECT_EQ(controller.received.value("TAVRIX.STR"), FileStoreController::Hex("s1\rs2\r"));
    EXPECT_EQ(controller.deleted, QList<QByteArray>{"TAVRIX.AWL"});
    const QStringList log = ProtocolTexts();
    EXPECT_TRUE(log.contains(QString::fromUtf8("(TAVRIX.SYS übertragen)")));
    EXPECT_TRUE(log.contains(QString::fromUtf8("(TAVRIX.AWL gelöscht)")));
    EXPECT_TRUE(log.contains("(KORVANT.CCC (CSYS) created)"));
    // One restart for the whole load, not one per file.
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_RESTART});
    EXPECT_EQ(TheMachineSetup().setupLoadFailed, 0);
}

TEST_F(SetupTransferTest, EmptyPlcSectionDeletesTheControllersFile)
{
    QFile f(home.file("p.KVMS"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Korvant Machine Setup File\nid\nVersion: 1\n--- CPLO ---\n--- END ---\n");
    f.close();
    LoadMachineSetup(home.file("p.KVMS"));
    // The delete is a transfer of its own, framed by entry and end line, and no empty file is sent
    // in its place.
    EXPECT_TRUE(script->sent.contains("@M9\r:LTAVRIX.PLO\r@M0\r"));
    EXPECT_TRUE(ProtocolTexts().contains(QString::fromUtf8("(TAVRIX.PLO gelöscht)")));
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_RESTART});
}

// A controller that refuses the transfer fails the save: no setup file
// with empty controller sections.
TEST_F(SetupTransferTest, RefusingControllerFailsTheSave)
{
    // The entry line is the first thing a transfer sends, so this answer makes the very first
    // fetch fail.
    controller.entryAnswer = "*27\r";
    SaveMachineSetup(home.file("r"), false);
    EXPECT_FALSE(QFile::exists(home.file("r.KVMS")));
    bool error56 = false;
    // Looks through all boxes asked, since others may come before or after; error 56 has to be
    // among them.
    for (const OperatorRequest& r : boxes.asked)
        error56 |= r.kind == OperatorBoxKind::Error && r.number == 56;
    EXPECT_TRUE(error56);
    EXPECT_TRUE(ProtocolTexts().contains("(TAVRIX.SYS Abbruch-Timeout)"));
}
