// One record per program mode. Everything the rest of the program needs to
// know about a mode lives in its record: what the dispatcher runs each main
// tick and around it, how the mode is stopped (Escape, the message window's
// Stop, a stop the link reports, a remote stop), which controller keys it
// takes, how it answers a remote command, and the facts the main window and
// the homing read from it. The subsystem that owns a mode registers its record
// when it starts; the tables that used to hold these facts one by one (the
// dispatcher's, the stop tables of the message window and the reply parser,
// the switches of the remote control and the key timer) are read from here.
//
// Adding a mode: see ARCHITECTURE.md ("A new mode with its button").
#pragma once

#include <functional>
#include <vector>

#include "ProgramMode.h"

// Where a stop request comes from.
enum class StopCause {
    Escape,      // Escape (or the numeric keypad's Enter) in the message window
    StopButton,  // the message window's Stop button
    LinkStop,    // the controller reported the guard hood open
    Remote,      // remote command 4
};

// Which of the key timer's paths asks the mode for its keys.
enum class KeyPath {
    Full,       // controller keys enabled (or debounced keys): every message
    Short,      // only the controller's own start and stop messages
    Handwheel,  // the USB handwheel's events
};

// How the mode answers a remote command (the remote-control value Command).
enum class RemoteRole {
    Ignore,     // nothing is answered
    Idle,       // the commands of the idle mode
    JobLoaded,  // the commands of the idle mode plus the job start
    Stoppable,  // command 4 stops the mode (answered as accepted); a command that
                // moves the machine is refused at once
    // As Stoppable, but the close waits until the mode has ended: the mode
    // runs a modal window of its own (the manual panel).
    StoppableModal,
};

struct ModeFlags {
    // After its own work: the main window's polls for handed-over job files
    // (the hand-over file and NewFile) and the pending zero point.
    bool pollsHandover = false;
    bool machineMessages = false;  // shows pending machine messages after its work
    bool pollsRemote = false;      // polls the remote command after its work
    // Waits on the stack for a homing pushed on it: a homing that ends with
    // the machine not referenced pops it too (and each mode under it that
    // waits as well, down to the first that does not).
    bool waitsOnHoming = false;
    // The main window's run controls are locked while its panel shows, and
    // every command that changes something is refused while the mode is
    // anywhere on the stack (CommandLocked).
    bool locksRunControls = false;
    // Runs the machine: Escape, the message window's Stop, the link's stop and
    // a remote stop must all reach it.
    bool operation = false;
};

// Returns false when the tick ends without the work after it (the mode pops
// on the next tick instead).
using ModeTick = std::function<bool()>;
using ModeStop = std::function<void(StopCause)>;
using ModeKeys = std::function<void(KeyPath)>;

struct ModeRecord {
    // A record cannot be made without its handler and its stop.
    ModeRecord(int mode, const char* name, ModeFlags flags, ModeHandler handler, ModeStop stop);
    ModeRecord(int mode, const char* name, ModeFlags flags, ModeTick tick, ModeStop stop);

    int mode;
    const char* name;
    ModeFlags flags;
    ModeTick tick;
    ModeStop stop;
    ModeKeys keys;                         // empty: the mode takes no keys
    RemoteRole remote = RemoteRole::Ignore;
};

// Puts `record` in place of the mode's record. Refused (false, logged and
// said on stderr) for a mode outside 0..MODE_LAST, a record without a handler
// or a stop, and a mode that runs the machine (flags.operation) that remote
// command 4 cannot stop: without a stoppable remote role or without polling
// the remote command. A mode number no mode of ProgramMode uses may be
// registered while the program runs (an add-on, a test); it is one of
// RegisteredModes() then.
bool RegisterMode(ModeRecord record);
// Back to the record core itself gives the mode (the not-built stand-in, the
// idle modes), or none.
void UnregisterMode(int mode);
// The record of `mode`, or null.
const ModeRecord* FindModeRecord(int mode);
// Every mode that has a record, in ascending order.
std::vector<int> RegisteredModes();
// Every mode of ProgramMode, in ascending order.
const std::vector<int>& AllProgramModes();

// Stops the current mode by its record's stop.
void StopCurrentMode(StopCause cause);
// Passes a stop to the mode waiting directly below the current one (the
// macro and the command sequence serve the mode below them).
void StopModeBelow(StopCause cause);
// The current mode's keys on `path`.
void RunModeKeys(KeyPath path);
// Whether `mode` waits for a homing pushed on it (see ModeFlags).
bool ModeWaitsOnHoming(int mode);
// Locks (or gives back) the main window's run controls for `mode`, when its
// record asks for that; the main window puts the lock in.
void LockRunControlsFor(int mode, bool locked);
void SetRunControlsLock(std::function<void(bool locked)> lock);
// What a command does, as the lock of a running mode judges it.
enum class CommandKind {
    Changes,  // loads, edits or moves something
    Looks,    // only changes what the windows show, or opens help
    Stops,    // stops what runs
};
// Whether a command of `kind` must be refused now: while a mode that locks
// the run controls (the job run) is anywhere on the stack, nothing may load,
// edit or move anything, whether it comes from the tool bar, a menu, a key or
// the remote interface; looking and stopping stay free. The one place that
// decides it: every way in asks here.
bool CommandLocked(CommandKind kind = CommandKind::Changes);
// The main window's polls for handed-over job files (ModeFlags::pollsHandover).
void SetHandoverPolls(ModeHandler polls);

// The stop of a mode whose code is not built: it pops the mode when on top.
void PopModeIfOnTop(int mode);
// The controller's stop message, taken by the mode's key handling like the
// controller's own: what a remote stop does in the built sequences.
void SendStopMessage();
