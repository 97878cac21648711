// Moves one of the controller's own files between the controller and the
// transfer file <program>.CCC over the ordinary link: hexadecimal blocks with
// a 16-bit sum, each acknowledged (byte 6) or refused (byte 21). Runs as
// program mode 19 (from the controller) or 20 (to the controller, and the
// delete commands), one step per main tick, while the wait window keeps the
// main tick running.
#pragma once

#include <cstdint>

// What RunControllerFileTransfer returns once the mode has been popped.
enum TransferResult : int32_t {
    TRANSFER_NOTHING = 0,     // unknown kind, nothing to send, or a delete command
    TRANSFER_DONE = 1,
    TRANSFER_NO_FILE = 2,     // the transfer file could not be created
    TRANSFER_MISSING = 3,     // the controller has no such file
    TRANSFER_TIMEOUT = 4,     // no answer in time, or the controller reported a status
    TRANSFER_REFUSED = 5,     // five refusals in a row
    TRANSFER_STOPPED = 6,     // the operator stopped it
};

// The handler of modes 19 and 20.
void ControllerFileTransferStep();
// The operator's stop (the wait window's Stop button).
void AbortControllerFileTransfer();
// Shows the wait window until the transfer has ended.
void ShowTransferProgress();
// Kind 0..3 fetches SYS, PLO, AWL, STR; 10..13 sends them; 21..23 deletes PLO,
// AWL, STR on the controller. Pushes the transfer's mode, waits in the wait window
// and returns the result.
int32_t RunControllerFileTransfer(int32_t kind);
// The same without the wait window: pushes the transfer's mode, which the main
// tick then runs; ControllerFileTransferResult() has the result once it is popped.
void StartControllerFileTransfer(int32_t kind);
int32_t ControllerFileTransferResult();

char HexDigitChar(int value);

// The records of modes 19 and 20, and the transfer for the setup files.
void RegisterControllerFileTransfer();
// The step state; 200 while no transfer runs. For tests.
int32_t ControllerFileTransferState();
// Back to no transfer, the transfer file closed. For tests.
void ResetControllerFileTransfer();
