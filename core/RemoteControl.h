// The remote-control side of the dispatcher: the command poll and the remote
// close of the error box.
#pragma once

// One poll of the command value that another program writes. Does nothing yet:
// no command is read until the command interface is in place.
void PollRegistryCommand();

// Closes the open error box as if it had been confirmed, when MODE_ERROR_BOX is
// current and the box exists; otherwise does nothing.
void CloseErrorBox();
