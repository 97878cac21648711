// The remote-control side of the dispatcher: the command poll and the remote
// close of the error box. Another program drives the program through values
// of the settings store (Registry.h): it writes a command number into Stat (or
// Command when SELPING is set) and reads the answer back from both.
#pragma once

// One poll of the command value. Runs only in the integration variants (OEM 6
// or 7) or with REGCONTROL set. The settings file is looked at again only when
// it changed or the program mode changed since the last poll, so that a 2 ms
// tick does not re-read it for nothing.
void PollRegistryCommand();

// Closes the open error box as if it had been confirmed, when MODE_ERROR_BOX is
// current and the box exists; otherwise does nothing.
void CloseErrorBox();

// Forgets what the poll saw last (a program that has just started).
void ResetRemoteControl();

// One poll of the command value while a question or error box is open: only
// the close command counts there. It ends the box (as its Esc, or no, or OK
// would) and the program closes once the box is gone; while a job runs it is
// refused.
void PollRemoteCloseInBox();

// Remote answers written into the command value.
enum RemoteAnswer : int {
    REMOTE_ANSWER_IDLE = 0,        // done, or unknown while idle
    REMOTE_ANSWER_JOB_LOADED = 1,  // unknown while a job is loaded
    REMOTE_ANSWER_ACCEPTED = 2,    // its action started
    // The command cannot be carried out now, nothing was done and nothing will
    // be done later: a command that moves the machine while the link to the
    // controller is down or while the machine is busy in another mode, the
    // close while a job runs. No command has this number, so it is never read
    // back as one; it rests there until the next command.
    REMOTE_ANSWER_REFUSED = -2,
};
