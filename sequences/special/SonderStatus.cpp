// The controller status window (request 1): a chain of queries fills the
// window's model, then the window is shown modally from inside the last step,
// so no controller traffic flows while it is open.
//
//   1 "@V" + window -> 2 version, "@V4"/"@V3" -> 3 number, "@M0" -> 4 "&C16"
//   -> 5 option bits -> 6 [7 "&H3"] -> 8 [9 "&H4"] -> 10 [11 "&C10"]
//   -> 12 [13 "&C39"] -> 16 show -> 17
#include <QString>
#include <cstdio>

#include "SonderRun.h"
#include "core/CommandRequest.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/RecentFiles.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "link/CommandQueue.h"
#include "core/MachineStatusView.h"

namespace {

// Fills the status window's model from controller replies and stored counters, one state per call
// of SonderStatusStep, which the mode's frame calls while the state is 1 to 16. Query states send
// a line and move on; the states after them return without effect until the reply is in, then
// store its text. The model lives in the shared SonderRun, so the view created in the first state
// and the edit handlers work on the same object. The handlers are meant for the time the window is
// open.
enum StatusState : int32_t {
    SONDER_STATUS_OPEN = 1,
    SONDER_STATUS_VERSION = 2,
    SONDER_STATUS_NUMBER = 3,
    SONDER_STATUS_OPTIONS = 4,
    SONDER_STATUS_OPTIONS_READ = 5,
    SONDER_STATUS_MACHINE_TIME = 6,
    SONDER_STATUS_MACHINE_TIME_READ = 7,
    SONDER_STATUS_SPINDLE_TIME = 8,
    SONDER_STATUS_SPINDLE_TIME_READ = 9,
    SONDER_STATUS_UNDERRUNS = 10,
    SONDER_STATUS_UNDERRUNS_READ = 11,
    SONDER_STATUS_SOFT_PLC = 12,
    SONDER_STATUS_SOFT_PLC_READ = 13,
    SONDER_STATUS_SHOW = 16,
};

// Bits of the number in the "&C16" reply: 12 sets both, 4 only the machine time.
constexpr int32_t kOptionMachineTime = 4;
constexpr int32_t kOptionSpindleTime = 8;
constexpr int32_t kFirmwareRunTimes = 12000;
constexpr int32_t kFirmwareDiagnostics = 12002;

StatusWindowModel& Model() { return Sonder().statusModel; }

// Rereads every counter from the store, so it serves both the first fill and the refill after an
// edit.
void FillCounters()
{
    StatusWindowModel& m = Model();
    for (int n = 0; n < kOperatingCounters; ++n) {
        const uint32_t total = GetOperatingCounter(900 + n);
        const uint32_t session = GetOperatingCounter(1900 + n);
        // Counters 900 to 904 hold seconds, 905 to 907 plain counts. The edit handlers split at
        // the same index, so the three tests must change together.
        const bool duration = n <= 4;
        m.total[n] = duration ? FormatCounterDuration(total) : QString::number(total);
        m.session[n] = duration ? FormatCounterDuration(session) : QString::number(session);
    }
}

// The token of `line` that starts after position `from` and runs to the next
// blank (or the end of the line); `end` receives where it stopped.
std::string TokenFrom(const std::string& line, std::size_t from, std::size_t* end)
{
    // A start at or past the end skips the loop and yields an empty token, with `end` equal to
    // `from`.
    std::size_t stop = from;
    while (stop < line.size() && line[stop] != ' ')
        ++stop;
    if (end)
        *end = stop;
    return from < line.size() ? line.substr(from, stop - from) : std::string();
}

// Position after the first 'V' or blank, or the line's end when it has none.
std::size_t AfterMarker(const std::string& line)
{
    const std::size_t p = line.find_first_of("V ");
    return p == std::string::npos ? line.size() : p + 1;
}

void ReadVersion()
{
    const std::string& line = Sonder().reply;
    std::size_t end = 0;
    std::string version = TokenFrom(line, AfterMarker(line), &end);
    // Overwrites the eighth character; the size test keeps the index inside the string.
    if (TheMachineState().controllerFamily == 4 && version.size() > 7)
        version[7] = 'U';
    // Skips exactly one blank after the version: "V12.1 0305" gives "12.1" and "0305", while a
    // second blank would leave the date empty.
    const std::string date = end < line.size() ? TokenFrom(line, end + 1, nullptr) : std::string();
    Model().Label6 = QString::fromLatin1(version.c_str());
    Model().Label7 = QString::fromLatin1(date.c_str());
}

// Decides both which query is sent and how its reply is cut, so the two always match.
bool AsksNumberFour() { return TheMachineState().controllerFamily == 0 || TheStartup().inProcessLink; }

void ReadNumber()
{
    const std::string& line = Sonder().reply;
    std::string number;
    // Takes up to seven characters from position 2; the size test keeps substr from throwing on a
    // shorter reply.
    if (!AsksNumberFour())
        number = line.size() > 2 ? line.substr(2, 7) : std::string();
    else
        number = TokenFrom(line, AfterMarker(line), nullptr);
    Model().Label8 = QString::fromLatin1(number.c_str());
}

// The seconds start at position 4: 3725 becomes "1:02:05", with unpadded hours. A reply too short
// for a number reads as 0 and shows "0:00:00".
QString RunTimeText(const std::string& line)
{
    const long seconds = SonderLeadingNumber(SonderFrom(line, 4));
    char text[40];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return QString::fromLatin1(text);
}

// Reads the last two comma-separated numbers from the back: "x,3,7" gives "3/7". A number counts
// only if a comma stands before it, so "3,7" gives "0/7" and a line without commas "0/0".
QString UnderrunText(std::string line)
{
    long b = 0, a = 0;
    std::size_t comma = line.rfind(',');
    if (comma != std::string::npos) {
        b = SonderLeadingNumber(line.c_str() + comma + 1);
        // Cutting off the last field lets the next rfind find the comma before it; this is why the
        // line is passed by value.
        line.resize(comma);
        comma = line.rfind(',');
        if (comma != std::string::npos)
            a = SonderLeadingNumber(line.c_str() + comma + 1);
    }
    return QStringLiteral("%1/%2").arg(a).arg(b);
}

void Show()
{
    SonderRun& r = Sonder();
    StatusWindowModel& m = Model();
    const int32_t size = WriteLogLine();
    // Whole kilobytes, rounded down: 2047 shows "1 kB", and 0 shows "n/a".
    m.Label22 = size != 0 ? QStringLiteral("%1 kB").arg(size / 1024) : QStringLiteral("n/a");
    m.Label17 = TheStartup().versionText;
    m.Label18 = QString::fromLatin1(g_BuildDate);
    // The view was created before the replies arrived, so it must be told of the filled model
    // before it is shown.
    r.statusWindow.Refresh();
    // Blocks until the window closes, then frees the view. With no view installed it returns at
    // once and the mode ends.
    r.statusWindow.ShowModalAndFree();
    r.state = SONDER_END;
}

} // namespace

// Hours are not wrapped into days: 360000 gives "100:00:00".
QString FormatCounterDuration(uint32_t seconds)
{
    auto two = [](uint32_t v) { return v < 10 ? QStringLiteral("0%1").arg(v) : QString::number(v); };
    return two(seconds / 3600) + ':' + two(seconds % 3600 / 60) + ':' + two(seconds % 60);
}

void StatusBeginCounterEdit(int n)
{
    if (n < 0 || n >= kOperatingCounters || !Sonder().statusWindow.exists)
        return;
    StatusWindowModel& m = Model();
    const uint32_t value = GetOperatingCounter(900 + n);
    m.editing = true;
    m.editCounter = n;
    if (n <= 4) {
        m.editHour = QString::number(value / 3600);
        m.editMin = QString::number(value % 3600 / 60);
        m.editSec = QString::number(value % 60);
    } else {
        // A count uses the seconds field alone, so the other two are emptied.
        m.editHour.clear();
        m.editMin.clear();
        m.editSec = QString::number(value);
    }
    Sonder().statusWindow.Refresh();
}

void StatusCounterEditYes(int64_t hours, int64_t minutes, int64_t seconds)
{
    StatusWindowModel& m = Model();
    if (!m.editing || !Sonder().statusWindow.exists)
        return;
    // Minutes and seconds may exceed 59: 1, 90, 0 stores 9000. The sum is formed in 64 bits before
    // it is narrowed.
    const int64_t value = m.editCounter <= 4 ? hours * 3600 + minutes * 60 + seconds : seconds;
    // Must come before FillCounters, which reads the stored value back.
    SetOperatingCounter(900 + m.editCounter, static_cast<uint32_t>(value));
    FillCounters();
    m.editing = false;
    Sonder().statusWindow.Refresh();
}

void StatusCounterEditNo()
{
    Model().editing = false;
    Sonder().statusWindow.Refresh();
}

void StatusRestartController()
{
    SonderRun& r = Sonder();
    if (!r.statusWindow.exists)
        return;
    RequestCommand(CMD_RESTART);
    // Lets the modal call inside Show return; Show then sets the end state.
    r.statusWindow.EndModal();
}

void SonderStatusStep()
{
    SonderRun& r = Sonder();
    switch (r.state) {
    case SONDER_STATUS_OPEN:
        SonderSend("@V\r");
        // Assigned in place, so values and an open edit from an earlier window vanish while
        // references to the model stay valid.
        r.statusModel = StatusWindowModel();
        FillCounters();
        r.statusWindow.view = r.views.status ? r.views.status(r.statusModel) : nullptr;
        // Set even without a view, because the edit handlers test this flag and not the view.
        r.statusWindow.exists = true;
        r.state = SONDER_STATUS_VERSION;
        break;
    case SONDER_STATUS_VERSION:
        // A false return may also mean the time-out has just set SONDER_END and dropped the
        // windows, so the state must not be written after it.
        if (!SonderAwait())
            break;
        ReadVersion();
        SonderSend(AsksNumberFour() ? "@V4\r" : "@V3\r");
        r.state = SONDER_STATUS_NUMBER;
        break;
    case SONDER_STATUS_NUMBER:
        if (!SonderAwait())
            break;
        ReadNumber();
        SonderSend("@M0\r");
        r.state = SONDER_STATUS_OPTIONS;
        break;
    case SONDER_STATUS_OPTIONS:
        // The "@M0" reply is awaited but its text is not used.
        if (!SonderAwait())
            break;
        SonderSend("&C16\r");
        r.state = SONDER_STATUS_OPTIONS_READ;
        break;
    case SONDER_STATUS_OPTIONS_READ:
        if (!SonderAwait())
            break;
        // listIndex carries the option bits to the next states. A reply without a number at
        // position 5 gives 0, which turns both run-time queries off.
        r.listIndex = SonderLeadingNumber(SonderFrom(r.reply, 5));
        r.state = SONDER_STATUS_MACHINE_TIME;
        break;
    case SONDER_STATUS_MACHINE_TIME:
        if ((r.listIndex & kOptionMachineTime) && TheMachineStatus().controllerFirmwareVersion >= kFirmwareRunTimes) {
            SonderSend("&H3\r");
            r.state = SONDER_STATUS_MACHINE_TIME_READ;
        } else {
            Model().Label1 = QStringLiteral("n/a");
            // No query went out, so the reading state is skipped; it would wait for an answer to
            // nothing.
            r.state = SONDER_STATUS_SPINDLE_TIME;
        }
        break;
    case SONDER_STATUS_MACHINE_TIME_READ:
        if (!SonderAwait())
            break;
        Model().Label1 = RunTimeText(r.reply);
        r.state = SONDER_STATUS_SPINDLE_TIME;
        break;
    case SONDER_STATUS_SPINDLE_TIME:
        if ((r.listIndex & kOptionSpindleTime) && TheMachineStatus().controllerFirmwareVersion >= kFirmwareRunTimes) {
            SonderSend("&H4\r");
            r.state = SONDER_STATUS_SPINDLE_TIME_READ;
        } else {
            // This row falls back on the stored total 902, shown as a plain number.
            Model().Label12 = QString::number(GetOperatingCounter(902));
            r.state = SONDER_STATUS_UNDERRUNS;
        }
        break;
    case SONDER_STATUS_SPINDLE_TIME_READ:
        if (!SonderAwait())
            break;
        Model().Label12 = RunTimeText(r.reply);
        r.state = SONDER_STATUS_UNDERRUNS;
        break;
    case SONDER_STATUS_UNDERRUNS:
        // Only the firmware version decides here: 12001 gets the run-time queries but neither of
        // the two diagnostic ones.
        if (TheMachineStatus().controllerFirmwareVersion >= kFirmwareDiagnostics) {
            SonderSend("&C10\r");
            r.state = SONDER_STATUS_UNDERRUNS_READ;
        } else {
            Model().Label13 = QStringLiteral("n/a");
            r.state = SONDER_STATUS_SOFT_PLC;
        }
        break;
    case SONDER_STATUS_UNDERRUNS_READ:
        if (!SonderAwait())
            break;
        Model().Label13 = UnderrunText(r.reply);
        r.state = SONDER_STATUS_SOFT_PLC;
        break;
    case SONDER_STATUS_SOFT_PLC:
        if (TheMachineStatus().controllerFirmwareVersion >= kFirmwareDiagnostics) {
            SonderSend("&C39\r");
            r.state = SONDER_STATUS_SOFT_PLC_READ;
        } else {
            Model().Label20 = QStringLiteral("n/a");
            r.state = SONDER_STATUS_SHOW;
        }
        break;
    case SONDER_STATUS_SOFT_PLC_READ: {
        if (!SonderAwait())
            break;
        static const char* const kSoftPlc[] = {"inactive", "active", "mode2"};
        const int32_t value = SonderLeadingNumber(SonderFrom(r.reply, 5));
        // Keeps the index inside the table; for a higher value the label stays empty from the
        // reset in the first state.
        if (value >= 0 && value <= 2)
            Model().Label20 = QString::fromLatin1(kSoftPlc[value]);
        r.state = SONDER_STATUS_SHOW;
        break;
    }
    case SONDER_STATUS_SHOW:
        Show();
        break;
    default:
        break;
    }
}
