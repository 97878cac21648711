/*
 * Runs jobs against a scripted serial route and lets a test drive them tick by tick. SetUp puts
 * the program's global state back to known values, places an AutoController behind a Serial and
 * answers command requests at once. The load helpers write a job file and parse it, StartRun
 * pushes the run's mode, and Tick moves clock, link and mode on. What the run sends arrives in
 * Write, is recorded in `lines` and answered into `incoming`, which the link's poll reads back.
 * Much of this state is global, so TearDown has to release it before the next SetUp.
 */
#include "JobRunFixture.h"
#include "job/ImportContext.h"

#include <cstdlib>

#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "job/JobReader.h"
#include "job/RunCursor.h"
#include "FakeViews.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "link/ReplyParser.h"
#include "link/ControllerIdentity.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobPanel.h"
#include "link/MachineStatus.h"

bool AutoController::Write(const char* data, int length)
{
    for (int i = 0; i < length; ++i) {
        const char c = data[i];
        // A line may come in pieces over several writes, and one write may hold several lines.
        // Only the CR ends one, so the rest waits in `pending`.
        if (c != '\r') {
            pending.append(c);
            continue;
        }
        const std::string line = pending.toStdString();
        pending.clear();
        // Recorded before it is answered, so a line that gets no answer or a failure still shows
        // up in `lines`.
        lines.push_back(line);
        Answer(line);
    }
    return true;
}

void AutoController::Answer(const std::string& line)
{
    // Counted ahead of the silent check: blocks go on counting while the controller answers
    // nothing.
    if (line == "E")
        ++blocks;
    if (silent || line.empty())
        return;
    // Checked before the first character, so a path line can be made to fail too. With failStatus
    // 7 the answer is "*007" and a CR. The empty check is needed because an empty prefix matches
    // every line.
    if (!failOn.empty() && line.rfind(failOn, 0) == 0) {
        incoming += QByteArray::number(failStatus).rightJustified(3, '0').prepend('*') + '\r';
        return;
    }
    const char first = line[0];
    if (first != '@' && first != '#' && first != '$')
        return;
    // With busyPolls 2 the first two polls read "@X10" and the third "@X00".
    if (line == "@X") {
        incoming += busyPolls > 0 ? "@X10\r" : "@X00\r";
        if (busyPolls > 0)
            --busyPolls;
    } else if (line == "@N") {
        // The bare query has to be matched before the prefix test below, which would take it for a
        // set command and zero the counter.
        incoming += "@N" + QByteArray::number(blocks) + '\r';
    } else if (line.rfind("@N", 0) == 0) {
        blocks = std::atoi(line.c_str() + 2);  // the block counter is set
        incoming += '\r';
    } else {
        incoming += '\r';
    }
}

namespace {
ScriptedOperatorSeam g_Boxes;
}

void JobRunTest::SetUp()
{
    SetOperatorSeam(&g_Boxes);
    // The seam holds the address of this one object, so it is cleared by assignment: questions and
    // answers of the previous test go.
    g_Boxes = ScriptedOperatorSeam();
    ResetParamTable();
    ResetProgramModes();
    ResetJobRun();
    InstallJobRun();
    TheMachineState().toolCount = 10;
    TheMachineState().controllerFamily = 0;
    LinkMachineStatus().controllerFirmwareVersion = 16000;
    CurrentImport().abort = 0;
    TheRunCursor().singleStep = false;
    TheRunCursor().copyIndexX = TheRunCursor().copyIndexY = 0;
    TheJobRun().jobTool = 0;
    RunSpindleTool().currentTool = 0;
    StartJobFrom(0, 0);
    SetJobRepeats(0);
    TheJobRun().jobCompleted = false;
    LinkMachineStatus().feedOverride = LinkMachineStatus().spindleOverride = 100;
    TheMachineState().machinePosX = TheMachineState().machinePosY = TheMachineState().machinePosZ = TheMachineState().machinePosU = 0;
    SetJobOutputBit(0, false);

    auto route = std::make_unique<AutoController>();
    // Borrowed pointer, taken before ownership moves into the Serial. It is good only as long as
    // `link` lives; a second SetUp replaces both.
    controller = route.get();
    link = std::make_unique<Serial>(std::move(route));
    LinkSession().serialLink = link.get();
    ResetReplyParser();
    ClearMessages();
    TestViews().on = FakeViews::Entries();
    InstallJobRun();
    // Time is moved by hand, in Tick or by a test. The link's last send and receive start at the
    // same value, so no idle time has built up.
    TheProtocolLog().msClock = 1000;
    LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 1000;
    TheConnectionStatus().linkOffline = false;
    Controller().Forget();
    LinkMachineStatus().controllerStatus = 0;
    LinkMachineStatus().blockNumber = 0;
    ProtocolStart(home.file("KORVANT.PRO"), "1.0");

    // The command sequencer's position queries: answered from the machine
    // position the script keeps.
    RegisterModeHandler(MODE_COMMANDS, [] {
        // Whatever was requested counts as done on the first dispatch, and the pop returns to the
        // mode that asked.
        TheCommandRequests().current = CMD_NONE;
        Zustand(ZUSTAND_POP);
    });
}

void JobRunTest::TearDown()
{
    // The session holds a plain pointer to `link`, which goes away with the fixture or the next
    // SetUp.
    LinkSession().serialLink = nullptr;
    ProtocolStart(QString(), QString());
    TheConnectionStatus().linkOffline = true;
    delete TheJobRun().panel;
    // Nulled because some tests call TearDown more than once; a stale pointer would be deleted
    // twice.
    TheJobRun().panel = nullptr;
    RegisterModeHandler(MODE_COMMANDS, nullptr);
    ResetProgramModes();
    ResetJobRun();
    CloseJobFile();
    ClearJobLists();
    SetOperatorSeam(nullptr);
}

void PrepareQuickMachineSpeeds()
{
    ChangeSettings().Resend(Resend::RapidSpeeds).Resend(Resend::ToolPlungeSpeeds).Resend(Resend::ToolFeedSpeeds);
    ChangeSettings().Resend(Resend::ToolLiftSpeeds).Resend(Resend::Speeds);
    // Speeds are in thousandths of a mm/s, so 200000 is 200 mm/s.
    for (int p : {P_GMX, P_GMY, P_GMZ, P_GEX, P_GEY, P_GEZ})
        ParamTable[p].value = 200000;
    for (int p : {P_WV1, P_WE1, P_WAU1})
        ParamTable[p].value = 100000;
}

void JobRunTest::LoadDataJob(const QByteArray& content)
{
    ParamTable[P_MA].value = 3;
    LoadJob(content, DATA_FORMAT_DATAFILE);
}

void JobRunTest::LoadJobOfFormat(const QByteArray& content, int format)
{
    if (format == DATA_FORMAT_DATAFILE)
        LoadDataJob(content);
    else
        LoadJob(content, format);
}

void JobRunTest::LoadJob(const QByteArray& content, int format)
{
    const QString path = home.file("job.txt");
    WriteWholeFile(path, content);
    ParamTable[P_SP].value = format;
    ASSERT_TRUE(OpenJobFile(path.toLocal8Bit().constData()));
    PrepareImport();
    ImportContext& ctx = CurrentImport();
    CurrentImport().importer.init(ctx);
    // The guard bounds the loop, so a parser that keeps asking for more cannot hang the test. The
    // check for the end of input below tells a full import from one that was cut short.
    for (int guard = 0; guard < 10000000 && !ctx.abort && CurrentImport().importer.parse(ctx); ++guard) {}
    CloseJobFile();
    ASSERT_TRUE(CurrentImport().importEndOfInput);
    RewindJobCursor();
}

QByteArray JobRunTest::ContourJob(int lines)
{
    QByteArray job = "* KORVANT DATA\nT 1\nM 10000 10000\n";
    // Y alternates so that neighbouring moves do not lie on one straight line: two lines give "L
    // 11000 10500" and "L 12000 10000".
    for (int i = 1; i <= lines; ++i)
        job += "L " + QByteArray::number(10000 + 1000 * i) + " " + QByteArray::number(10000 + (i % 2) * 500) + "\n";
    job += "T 0\n";
    return job;
}

void JobRunTest::StartRun()
{
    // Only pushes the mode; the caller has to drive the run with Tick, RunUntil or RunToEnd.
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
}

void JobRunTest::Tick()
{
    TheProtocolLog().msClock += 2;
    // Polled before the dispatch, so an answer that has arrived is seen by the run in the same
    // tick.
    PollMachineInput();
    DispatchZustand();
    // The count stands first in the condition, so it goes on while displayTimer is off.
    if (++ticks % 50 == 0 && displayTimer)
        CloseJobMessage();
}

bool JobRunTest::RunUntil(const std::function<bool()>& done, int limit)
{
    // The condition is checked before each tick: if it holds already, no tick is spent.
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        Tick();
    }
    return done();
}

bool JobRunTest::RunToEnd(int limit)
{
    // Both parts are needed. The run may push another mode and still be under way, and a run just
    // pushed may not have left state 0.
    return RunUntil([] { return TheModes().currentMode != MODE_JOB_RUN && JobRunStateNumber() == 0; }, limit);
}

QByteArray JobRunTest::Log()
{
    ProtocolFlush();
    QFile f(home.file("KORVANT.PRO"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

int JobRunTest::Find(const std::string& line, int from) const
{
    // A negative start is taken as 0, so the -1 of a failed search can be passed on.
    for (size_t i = size_t(std::max(from, 0)); i < controller->lines.size(); ++i)
        if (controller->lines[i] == line)
            return int(i);
    return -1;
}

std::vector<std::string> JobRunTest::LinesFrom(const std::string& first, size_t n, int from) const
{
    std::vector<std::string> lines;
    const auto& sent = controller->lines;
    // If `first` was not sent the loop is skipped and the result is empty. Block marks do not
    // count towards `n`.
    for (int i = Find(first, from); i >= 0 && i < int(sent.size()) && lines.size() < n; ++i)
        if (sent[i] != "E")
            lines.push_back(sent[i]);
    return lines;
}

int JobRunTest::Count(const std::string& line) const
{
    int n = 0;
    for (const std::string& l : controller->lines)
        n += l == line;
    return n;
}

const std::vector<OperatorRequest>& JobRunTest::Asked() const { return g_Boxes.asked; }

void JobRunTest::Answer(std::initializer_list<int> results) { g_Boxes.answers.assign(results); }

std::vector<int> JobRunTest::ErrorCodes() const
{
    std::vector<int> codes;
    for (const OperatorRequest& box : g_Boxes.asked)
        if (box.kind == OperatorBoxKind::Error)
            codes.push_back(box.number);
    return codes;
}
