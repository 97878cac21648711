// Program mode 16, teach-in. Its states and their map are the TeachinState
// enum of Teachin.h. The form (ui/) is created, closed and freed through
// the views; while it is shown the main tick goes on, so the idle
// state polls the controller keys and the point states run around the nested
// manual mode.
#include <QFileInfo>

#include "Teachin.h"
#include "core/ErrorReporter.h"
#include "core/Frage.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/ConnectionStatus.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Registry.h"
#include "core/SafeWrite.h"
#include "core/SharedState.h"
#include "core/Texts.h"
#include "files/KeyFiles.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "link/ReplyParser.h"
#include "sequences/SequenceSupport.h"
#include "sequences/manual/Manual.h"
#include "core/Views.h"

int32_t g_TeachinState = TEACHIN_CREATE;
bool g_TeachinShowPending = false;
int32_t g_TeachinArcPhase = 0;
bool g_TeachinSaved = true;
TeachinPoint g_TeachinOrigin;
TeachinPoint g_TeachinLast;
TeachinPoint g_TeachinArcStart, g_TeachinArcMiddle, g_TeachinArcEnd;
int32_t g_TeachinJogPurpose = TEACHIN_JOG_NONE;
TeachinProgram g_TeachinProgram;
TeachinChoices g_TeachinChoices;

namespace {

// Key-action slots of the keys teach-in reacts to.
constexpr int KEY_ALT = 0, KEY_SHIFT = 1, KEY_START = 2, KEY_JOG_FIRST = 4, KEY_JOG_LAST = 9;
constexpr int KEY_RELEASED = 128;

TeachinPoint MachinePosition()
{
    TeachinPoint p;
    p.v[0] = g_MachinePosX;
    p.v[1] = g_MachinePosY;
    p.v[2] = g_MachinePosZ;
    p.v[3] = g_MachinePosU;
    return p;
}

TeachinLineContext LineContext()
{
    TeachinLineContext c;
    c.format = g_TeachinChoices.format;
    c.lowered = g_TeachinChoices.lowered;
    c.firnalo = Param(P_FIRNALO) != 0;
    c.has4thAxis = g_Has4thAxis;
    c.x4prog = Param(P_X4PROG);
    c.origin = g_TeachinOrigin;
    return c;
}

void AddLines(const QStringList& lines)
{
    for (const QString& line : lines)
        AddTeachinLine(line);
}

void PushManual(int32_t purpose)
{
    g_TeachinJogPurpose = purpose;
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
}

void CloseForm()
{
    TheViews().CloseTeachinForm(1);
}

// State 41: the jog of a point has ended at p.
void EvaluatePoint()
{
    const TeachinPoint p = MachinePosition();
    if (p == g_TeachinLast && g_TeachinArcPhase != 2) {
        // The jog produced no point; this also ends a chain of arcs.
        ClearMessages();
        g_TeachinState = TEACHIN_IDLE;
        return;
    }
    switch (g_TeachinArcPhase) {
    case 0:
        AddTeachinLine(TeachinLinePoint(LineContext(), p, g_TeachinLast));
        g_TeachinLast = p;
        PopMessage();
        if (!g_TeachinChoices.lowered)
            g_TeachinState = TEACHIN_IDLE;
        else
            PushManual(TEACHIN_JOG_LINE_POINT);  // in feed mode point follows point
        break;
    case 1:
        g_TeachinArcMiddle = p;
        g_TeachinArcPhase = 2;
        PopMessage();
        PushManual(TEACHIN_JOG_ARC_END);
        break;
    default:
        g_TeachinArcEnd = p;
        AddTeachinLine(TeachinArcLine(LineContext(), g_TeachinArcStart, g_TeachinArcMiddle, p, g_TeachinLast));
        g_TeachinLast = p;
        g_TeachinArcStart = p;
        g_TeachinArcPhase = 1;
        PopMessage();
        PushManual(TEACHIN_JOG_ARC_MIDDLE);  // the next arc starts at this end point
        break;
    }
}

void StepState()
{
    switch (g_TeachinState) {
    case TEACHIN_CREATE: {
        // Each teach-in starts on a new form: nothing recorded, nothing to save.
        g_TeachinJogPurpose = TEACHIN_JOG_NONE;
        g_TeachinChoices = TeachinChoices();
        g_TeachinProgram.Clear();
        g_TeachinArcPhase = 0;
        g_TeachinSaved = true;
        const bool pendingBefore = g_TeachinShowPending;
        g_TeachinShowPending = true;
        g_TeachinState = TEACHIN_SHOW;
        if (!TheViews().CreateTeachinForm()) {
            // Without a window nothing could ever end the mode.
            g_TeachinShowPending = pendingBefore;
            g_TeachinState = TEACHIN_END;
        }
        break;
    }
    case TEACHIN_SHOW:
        if (g_TeachinShowPending)
            break;
        if (g_LinkOffline) {
            g_TeachinState = TEACHIN_IDLE;
            break;
        }
        Controller().Ask("@Y\r");
        g_TeachinState = TEACHIN_LIMIT_CHECK;
        break;
    case TEACHIN_LIMIT_CHECK: {
        if (!Controller().Answered())
            break;
        const QByteArray reply(GetReplyLine());
        g_TeachinState = TEACHIN_IDLE;
        if (reply.size() < 6 || reply.at(4) != '0' || reply.at(5) != '0') {
            ShowErrorMessage(262);
            CloseForm();
        }
        break;
    }
    case TEACHIN_IDLE:
        g_TeachinLast = MachinePosition();
        g_TeachinJogPurpose = TEACHIN_JOG_NONE;
        PollTeachinKeys();
        break;
    case TEACHIN_END:
        g_TeachinJogPurpose = TEACHIN_JOG_NONE;
        ClearMessages();
        g_TeachinState = TEACHIN_CREATE;
        Zustand(ZUSTAND_POP);
        TheViews().FreeTeachinForm();
        break;
    case TEACHIN_ZERO_JOG:
        g_TeachinState = TEACHIN_ZERO_DONE;
        PushManual(TEACHIN_JOG_ZERO);
        break;
    case TEACHIN_ZERO_DONE:
        g_TeachinOrigin = MachinePosition();
        ClearMessages();
        g_TeachinState = TEACHIN_IDLE;
        break;
    case TEACHIN_POINT_JOG:
        g_TeachinState = TEACHIN_POINT_DONE;
        PushManual(g_TeachinArcPhase + 2);
        break;
    case TEACHIN_POINT_DONE:
        EvaluatePoint();
        break;
    default:
        break;
    }
}

// Teach-in's own stop: the message window's Stop closes the form like a
// controller status. The guard hood, Esc and a remote stop do not reach it;
// the form has its own "Ende".
void TeachinStop(StopCause cause)
{
    if (cause == StopCause::StopButton)
        CloseForm();
}

bool WriteProgram(const QString& path)
{
    return WriteFileAtomically(path, g_TeachinProgram.FileContent());
}

QString FolderOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace

void TeachinZustand()
{
    if (TheMachineStatus().controllerStatus != 0) {
        AcknowledgeControllerStatus();
        if (g_TeachinShowPending) {
            // Never shown: nothing to close, the mode ends at once.
            g_TeachinShowPending = false;
            g_TeachinState = TEACHIN_END;
        } else {
            CloseForm();
        }
        return;
    }
    StepState();
}

bool TeachinTakeShowRequest()
{
    if (!g_TeachinShowPending || TheMachineStatus().controllerStatus != 0)
        return false;
    g_TeachinShowPending = false;
    return true;
}

void TeachinFormClosed() { g_TeachinState = TEACHIN_END; }

void AddTeachinLine(const QString& text)
{
    g_TeachinProgram.Add(text);
    g_TeachinSaved = false;
    TheViews().TeachinProgramChanged();
}

void TeachinStartRecording(TeachinFormat format)
{
    g_TeachinChoices.format = format;
    g_TeachinChoices.recording = true;
    g_TeachinProgram.Start();
    AddLines(TeachinStartLines(format));
}

void TeachinJogToZero() { g_TeachinState = TEACHIN_ZERO_JOG; }

void TeachinJogLine()
{
    g_TeachinArcPhase = 0;
    g_TeachinState = TEACHIN_POINT_JOG;
}

void TeachinJogArc()
{
    g_TeachinArcStart = g_TeachinLast;
    g_TeachinArcPhase = 1;
    g_TeachinState = TEACHIN_POINT_JOG;
}

void TeachinTakePosition() { AddTeachinLine(TeachinPresentPosition(LineContext(), g_TeachinLast)); }

void TeachinDeleteSelected()
{
    if (!g_TeachinProgram.DeleteSelected())
        return;
    g_TeachinSaved = false;
    TheViews().TeachinProgramChanged();
}

void TeachinProgramEnd() { AddLines(TeachinEndLines(g_TeachinChoices.format)); }

void TeachinChooseTool(int tool) { AddLines(TeachinToolLines(g_TeachinChoices.format, tool)); }

void TeachinChooseLowered(bool lowered)
{
    g_TeachinChoices.lowered = lowered;
    if (Param(P_FIRNALO) && g_TeachinChoices.format == TeachinFormat::Hpgl)
        AddTeachinLine(lowered ? QStringLiteral("PD;") : QStringLiteral("PU;"));
}

void TeachinSpindle(bool on) { AddTeachinLine(on ? QStringLiteral("M3") : QStringLiteral("M5")); }

void TeachinCoolant(bool on) { AddTeachinLine(on ? QStringLiteral("M7") : QStringLiteral("M9")); }

void TeachinFeed(double feed)
{
    if (g_TeachinChoices.format == TeachinFormat::DinIso)
        AddTeachinLine(TeachinFeedLine(feed));
}

void PollTeachinKeys()
{
    if (!g_ControllerKeysEnabled || !MessageAvailable())
        return;
    const int32_t raw = PopMessage();
    int32_t code = raw;
    if (code < 128) {
        if (g_AltHeld)
            code += 1000;
        if (g_ShiftHeld)
            code += 2000;
    }
    bool jogKey = code == TheKeyAssignments().actionTable[KEY_ALT];
    for (int slot = KEY_JOG_FIRST; slot <= KEY_JOG_LAST; ++slot)
        jogKey = jogKey || code == TheKeyAssignments().actionTable[slot];
    if (jogKey) {
        // Manual mode starts with the key that was pressed.
        PushBackMessage(raw);
        SoftLimitsFromMbc();
        if (!g_TeachinChoices.recording)
            TeachinJogToZero();
        else
            TeachinJogLine();
    } else if (code == TheKeyAssignments().actionTable[KEY_START]) {
        if (g_TeachinChoices.recording && g_TeachinChoices.lowered) {
            SoftLimitsFromMbc();
            TeachinJogArc();
        }
    } else if (code == TheKeyAssignments().actionTable[KEY_SHIFT]) {
        g_ShiftHeld = true;
    } else if (raw == TheKeyAssignments().actionTable[KEY_SHIFT] + KEY_RELEASED) {
        g_ShiftHeld = false;
    } else if (raw == TheKeyAssignments().actionTable[KEY_ALT] + KEY_RELEASED) {
        g_AltHeld = false;
    }
}

void SaveTeachinProgram()
{
    QString folder;
    QString last;
    if (RegistryRead(REG_LAST_MESS_DIR, nullptr, nullptr, &last))
        folder = FolderOf(last);
    const QString title = GetText(TEXT_TITLES, 22) + QLatin1Char(' ') + GetText(TEXT_FORM_LABELS, 38);
    const QString name = TeachinFileName(g_TeachinChoices.format);
    while (!g_TeachinSaved) {
        const QString path =
            TheViews().ChooseTeachinSaveFile(folder, name, title);
        if (path.isEmpty()) {
            g_TeachinSaved = true;  // cancelled: nothing is written
            break;
        }
        RegistryWrite(REG_LAST_MESS_DIR, 0, 0, path);
        folder = FolderOf(path);
        if (QFileInfo::exists(path)) {
            TFrage box;
            const int answer = box.Frage(4);
            if (answer == OPERATOR_NO)
                continue;
            if (answer != OPERATOR_OK) {
                g_TeachinSaved = true;
                break;
            }
        }
        if (!WriteProgram(path)) {
            ShowErrorMessage(41);
            continue;
        }
        g_TeachinSaved = true;
    }
}

void ResetTeachin()
{
    g_TeachinState = TEACHIN_CREATE;
    g_TeachinShowPending = false;
    g_TeachinArcPhase = 0;
    g_TeachinSaved = true;
    g_TeachinOrigin = g_TeachinLast = TeachinPoint();
    g_TeachinArcStart = g_TeachinArcMiddle = g_TeachinArcEnd = TeachinPoint();
    g_TeachinJogPurpose = TEACHIN_JOG_NONE;
    g_TeachinProgram.Clear();
    g_TeachinChoices = TeachinChoices();
}

void InstallTeachin()
{
    ModeFlags flags;
    // The menu pushes a homing on it; unreferenced, teach-in cannot go on.
    flags.waitsOnHoming = true;
    RegisterMode(ModeRecord(MODE_TEACH_IN, "teach-in", flags, ModeHandler(TeachinZustand), TeachinStop));
}
