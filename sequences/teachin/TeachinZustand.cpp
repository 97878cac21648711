// Program mode 16, teach-in. Its states and their map are the TeachinState
// enum of Teachin.h. The form (ui/) is created, closed and freed through
// the views; while it is shown the main tick goes on, so the idle
// state polls the controller keys and the point states run around the nested
// manual mode.
#include <QFileInfo>

#include "ProgramRoot.h"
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
#include "core/Texts.h"
#include "files/KeyFiles.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "link/ReplyParser.h"
#include "sequences/SequenceSupport.h"
#include "sequences/manual/Manual.h"
#include "core/Views.h"
#include "core/MachineStatusView.h"

// Runs teach-in as a state machine whose whole state is the one TeachinMode object. The form's
// buttons and the controller keys do no jogging themselves: they add lines or set a state, and a
// later step pushes manual mode. When that pops, the handler goes on in the state set before the
// push and reads the machine position as the result of the jog. The ending takes two steps as
// well: closing the form sets TEACHIN_END, and the step after that pops the mode and frees the
// form.
TeachinMode& TheTeachin()
{
    return ProgramRoot::Current().Part<TeachinMode>();
}

namespace {

// Key-action slots of the keys teach-in reacts to.
constexpr int KEY_ALT = 0, KEY_SHIFT = 1, KEY_START = 2, KEY_JOG_FIRST = 4, KEY_JOG_LAST = 9;
// Added to a key's code it gives the code of that key's release.
constexpr int KEY_RELEASED = 128;

TeachinPoint MachinePosition()
{
    TeachinPoint p;
    p.v[0] = TheMachineState().machinePosX;
    p.v[1] = TheMachineState().machinePosY;
    p.v[2] = TheMachineState().machinePosZ;
    p.v[3] = TheMachineState().machinePosU;
    return p;
}

TeachinLineContext LineContext()
{
    // Filled anew for each line, so a changed parameter or "Senken" counts from the next line on.
    TeachinLineContext c;
    c.format = TheTeachin().choices.format;
    c.lowered = TheTeachin().choices.lowered;
    c.firnalo = Param(P_FIRNALO) != 0;
    c.has4thAxis = TheMachineState().has4thAxis;
    c.x4prog = Param(P_X4PROG);
    c.origin = TheTeachin().origin;
    return c;
}

void AddLines(const QStringList& lines)
{
    for (const QString& line : lines)
        AddTeachinLine(line);
}

void PushManual(int32_t purpose)
{
    // Set before the push, since manual mode reads it. The caller must also have set the state to
    // go on with.
    TheTeachin().jogPurpose = purpose;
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
    // In phase 2 `last` is still the arc's start, so an end point equal to it is a closed arc and
    // not a jog without movement.
    if (p == TheTeachin().last && TheTeachin().arcPhase != 2) {
        // The jog produced no point; this also ends a chain of arcs.
        ClearMessages();
        TheTeachin().state = TEACHIN_IDLE;
        return;
    }
    switch (TheTeachin().arcPhase) {
    case 0:
        // The line has to be built before `last` moves on, because DIN/ISO writes the axes that
        // differ from it.
        AddTeachinLine(TeachinLinePoint(LineContext(), p, TheTeachin().last));
        TheTeachin().last = p;
        PopMessage();
        // When lowered, the state stays TEACHIN_POINT_DONE, so the next jog ends here again. The
        // chain goes on until a jog ends where it began.
        if (!TheTeachin().choices.lowered)
            TheTeachin().state = TEACHIN_IDLE;
        else
            PushManual(TEACHIN_JOG_LINE_POINT);  // in feed mode point follows point
        break;
    case 1:
        // `last` stays at the arc's start: the middle point gets no line of its own, and the end
        // point's changed axes must be counted from the last position written.
        TheTeachin().arcMiddle = p;
        TheTeachin().arcPhase = 2;
        PopMessage();
        PushManual(TEACHIN_JOG_ARC_END);
        break;
    default:
        TheTeachin().arcEnd = p;
        // Written before arcStart and `last` are replaced by the end point below.
        AddTeachinLine(TeachinArcLine(LineContext(), TheTeachin().arcStart, TheTeachin().arcMiddle, p, TheTeachin().last));
        TheTeachin().last = p;
        TheTeachin().arcStart = p;
        TheTeachin().arcPhase = 1;
        PopMessage();
        PushManual(TEACHIN_JOG_ARC_MIDDLE);  // the next arc starts at this end point
        break;
    }
}

void StepState()
{
    switch (TheTeachin().state) {
    case TEACHIN_CREATE: {
        // Each teach-in starts on a new form: nothing recorded, nothing to save.
        TheTeachin().jogPurpose = TEACHIN_JOG_NONE;
        // The zero point is not reset here; it keeps its value until the next zero-point jog.
        TheTeachin().choices = TeachinChoices();
        TheTeachin().program.Clear();
        TheTeachin().arcPhase = 0;
        TheTeachin().saved = true;
        const bool pendingBefore = TheTeachin().showPending;
        // Request and state are set before the form is made, so code running during its creation
        // already finds them.
        TheTeachin().showPending = true;
        TheTeachin().state = TEACHIN_SHOW;
        if (!TheViews().CreateTeachinForm()) {
            // Without a window nothing could ever end the mode.
            TheTeachin().showPending = pendingBefore;
            TheTeachin().state = TEACHIN_END;
        }
        break;
    }
    case TEACHIN_SHOW:
        // TeachinTakeShowRequest clears the flag once the form is to be shown; until then nothing
        // is asked of the controller.
        if (TheTeachin().showPending)
            break;
        if (TheConnectionStatus().linkOffline) {
            TheTeachin().state = TEACHIN_IDLE;
            break;
        }
        Controller().Ask("@Y\r");
        TheTeachin().state = TEACHIN_LIMIT_CHECK;
        break;
    case TEACHIN_LIMIT_CHECK: {
        if (!Controller().Answered())
            break;
        const QByteArray reply(GetReplyLine());
        // Set before CloseForm, so that a TEACHIN_END set while the form closes is not
        // overwritten.
        TheTeachin().state = TEACHIN_IDLE;
        // Both characters at index 4 and 5 must be '0'. The length test comes first because at()
        // must not go past the end; a shorter reply counts as a failed check.
        if (reply.size() < 6 || reply.at(4) != '0' || reply.at(5) != '0') {
            ShowErrorMessage(262);
            CloseForm();
        }
        break;
    }
    case TEACHIN_IDLE:
        // Refreshed in each idle step, so it holds the position before a jog. TeachinTakePosition
        // writes this value, and TeachinJogArc starts from it.
        TheTeachin().last = MachinePosition();
        TheTeachin().jogPurpose = TEACHIN_JOG_NONE;
        PollTeachinKeys();
        break;
    case TEACHIN_END:
        TheTeachin().jogPurpose = TEACHIN_JOG_NONE;
        ClearMessages();
        // Set before the pop, so the next teach-in begins with a new form.
        TheTeachin().state = TEACHIN_CREATE;
        Zustand(ZUSTAND_POP);
        TheViews().FreeTeachinForm();
        break;
    case TEACHIN_ZERO_JOG:
        TheTeachin().state = TEACHIN_ZERO_DONE;
        PushManual(TEACHIN_JOG_ZERO);
        break;
    case TEACHIN_ZERO_DONE:
        // Taken even if the jog did not move. Lines already in the program keep their old
        // coordinates.
        TheTeachin().origin = MachinePosition();
        ClearMessages();
        TheTeachin().state = TEACHIN_IDLE;
        break;
    case TEACHIN_POINT_JOG:
        TheTeachin().state = TEACHIN_POINT_DONE;
        // Maps the phase to TeachinJogPurpose: 0 gives 2 (line point), 1 gives 3 (arc middle). The
        // enum's values must keep this distance.
        PushManual(TheTeachin().arcPhase + 2);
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
    return WriteFileAtomically(path, TheTeachin().program.FileContent());
}

QString FolderOf(const QString& path)
{
    // The later of the two separators counts, and the folder keeps it: "a/b\c.cnc" gives "a/b\".
    // Without either, both searches return -1 and the folder is empty.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace

void TeachinZustand()
{
    if (TheMachineStatus().controllerStatus != 0) {
        // Acknowledged first, and the current state is not stepped in this call.
        AcknowledgeControllerStatus();
        if (TheTeachin().showPending) {
            // Never shown: nothing to close, the mode ends at once.
            TheTeachin().showPending = false;
            TheTeachin().state = TEACHIN_END;
        } else {
            CloseForm();
        }
        return;
    }
    StepState();
}

bool TeachinTakeShowRequest()
{
    // With a controller status waiting the request stays, so that TeachinZustand still sees an
    // unshown form and ends the mode.
    if (!TheTeachin().showPending || TheMachineStatus().controllerStatus != 0)
        return false;
    TheTeachin().showPending = false;
    return true;
}

void TeachinFormClosed() { TheTeachin().state = TEACHIN_END; }

void AddTeachinLine(const QString& text)
{
    TheTeachin().program.Add(text);
    // Makes SaveTeachinProgram ask for a file again.
    TheTeachin().saved = false;
    TheViews().TeachinProgramChanged();
}

void TeachinStartRecording(TeachinFormat format)
{
    TheTeachin().choices.format = format;
    TheTeachin().choices.recording = true;
    // Drops any earlier program. The start lines then go in above the marker; for DIN/ISO it ends
    // up at index 3, still selected.
    TheTeachin().program.Start();
    AddLines(TeachinStartLines(format));
}

void TeachinJogToZero() { TheTeachin().state = TEACHIN_ZERO_JOG; }

void TeachinJogLine()
{
    // A finished chain of arcs leaves phase 1 behind, which would turn this point into an arc's
    // middle.
    TheTeachin().arcPhase = 0;
    TheTeachin().state = TEACHIN_POINT_JOG;
}

void TeachinJogArc()
{
    TheTeachin().arcStart = TheTeachin().last;
    TheTeachin().arcPhase = 1;
    TheTeachin().state = TEACHIN_POINT_JOG;
}

void TeachinTakePosition() { AddTeachinLine(TeachinPresentPosition(LineContext(), TheTeachin().last)); }

void TeachinDeleteSelected()
{
    if (!TheTeachin().program.DeleteSelected())
        return;
    TheTeachin().saved = false;
    TheViews().TeachinProgramChanged();
}

void TeachinProgramEnd() { AddLines(TeachinEndLines(TheTeachin().choices.format)); }

void TeachinChooseTool(int tool) { AddLines(TeachinToolLines(TheTeachin().choices.format, tool)); }

void TeachinChooseLowered(bool lowered)
{
    TheTeachin().choices.lowered = lowered;
    // Only here does the pen need a line of its own, as the points are written as PA. Otherwise
    // the next point's command carries the choice.
    if (Param(P_FIRNALO) && TheTeachin().choices.format == TeachinFormat::Hpgl)
        AddTeachinLine(lowered ? QStringLiteral("PD;") : QStringLiteral("PU;"));
}

void TeachinSpindle(bool on) { AddTeachinLine(on ? QStringLiteral("M3") : QStringLiteral("M5")); }

void TeachinCoolant(bool on) { AddTeachinLine(on ? QStringLiteral("M7") : QStringLiteral("M9")); }

void TeachinFeed(double feed)
{
    if (TheTeachin().choices.format == TeachinFormat::DinIso)
        AddTeachinLine(TeachinFeedLine(feed));
}

void TeachinSelectLine(int index) { TheTeachin().program.Select(index); }

void TeachinUseMeasuringDevice(bool on) { TheTeachin().measuringDevice = on; }

void TeachinSave()
{
    // The save loop runs only while this is false.
    TheTeachin().saved = false;
    SaveTeachinProgram();
}

void PollTeachinKeys()
{
    if (!TheKeyAssignments().controllerKeysEnabled || !MessageAvailable())
        return;
    const int32_t raw = PopMessage();
    int32_t code = raw;
    // Held keys shift the code: 59 becomes 1059 with Alt, 2059 with Shift and 3059 with both.
    // Release codes, from 128 up, stay as they are.
    if (code < 128) {
        if (TheKeyState().altHeld)
            code += 1000;
        if (TheKeyState().shiftHeld)
            code += 2000;
    }
    bool jogKey = code == TheKeyAssignments().actionTable[KEY_ALT];
    for (int slot = KEY_JOG_FIRST; slot <= KEY_JOG_LAST; ++slot)
        jogKey = jogKey || code == TheKeyAssignments().actionTable[slot];
    if (jogKey) {
        // Manual mode starts with the key that was pressed.
        PushBackMessage(raw);
        SoftLimitsFromMbc();
        // Until recording starts a jog key sets the zero point; afterwards it teaches a line
        // point.
        if (!TheTeachin().choices.recording)
            TeachinJogToZero();
        else
            TeachinJogLine();
    } else if (code == TheKeyAssignments().actionTable[KEY_START]) {
        // Outside lowered recording the key is used up without effect.
        if (TheTeachin().choices.recording && TheTeachin().choices.lowered) {
            SoftLimitsFromMbc();
            TeachinJogArc();
        }
    } else if (code == TheKeyAssignments().actionTable[KEY_SHIFT]) {
        SetShiftHeld(true);
    } else if (raw == TheKeyAssignments().actionTable[KEY_SHIFT] + KEY_RELEASED) {
        SetShiftHeld(false);
    } else if (raw == TheKeyAssignments().actionTable[KEY_ALT] + KEY_RELEASED) {
        SetAltHeld(false);
    }
}

void SaveTeachinProgram()
{
    QString folder;
    QString last;
    if (RegistryRead(REG_LAST_MESS_DIR, nullptr, nullptr, &last))
        folder = FolderOf(last);
    const QString title = GetText(TEXT_TITLES, 22) + QLatin1Char(' ') + GetText(TEXT_FORM_LABELS, 38);
    const QString name = TeachinFileName(TheTeachin().choices.format);
    while (!TheTeachin().saved) {
        const QString path =
            TheViews().ChooseTeachinSaveFile(folder, name, title);
        if (path.isEmpty()) {
            TheTeachin().saved = true;  // cancelled: nothing is written
            break;
        }
        // Remembered before the write, so the folder is kept even if overwriting is declined or
        // the write fails.
        RegistryWrite(REG_LAST_MESS_DIR, 0, 0, path);
        folder = FolderOf(path);
        if (QFileInfo::exists(path)) {
            TFrage box;
            const int answer = box.Frage(4);
            // `saved` is still false, so the dialog opens again, now in the folder just chosen.
            if (answer == OPERATOR_NO)
                continue;
            if (answer != OPERATOR_OK) {
                // Any other answer gives up like a cancelled dialog; nothing is written.
                TheTeachin().saved = true;
                break;
            }
        }
        if (!WriteProgram(path)) {
            ShowErrorMessage(41);
            continue;
        }
        TheTeachin().saved = true;
    }
}

void InstallTeachin()
{
    ModeFlags flags;
    // The menu pushes a homing on it; unreferenced, teach-in cannot go on.
    flags.waitsOnHoming = true;
    RegisterMode(ModeRecord(MODE_TEACH_IN, "teach-in", flags, ModeHandler(TeachinZustand), TeachinStop));
}
