// Operator messages raised by the machine's message inputs.
#pragma once

// show true: shows every pending message and returns false; show false: true
// when a pending message must stop the job. No message is pending until the
// message inputs are enabled, so this shows nothing and returns false for now.
bool ShowMachineMessages(bool show);
