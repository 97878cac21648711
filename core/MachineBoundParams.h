// Records that name a program, a path or a device of this computer: the
// outside editor and the job selection by inputs (programs), the message
// pictures (paths), and the controller's port, its rate and the parallel
// ports' addresses (devices). They belong to the computer the program runs
// on, so a file that arrives from elsewhere (a machine setup or template, a
// machine type's parameter file, a job's project or options file) never sets
// them: what the program starts or opens is the operator's own choice.
#pragma once

// Whether record `index` names a program, a path or a device.
bool IsMachineBoundParam(int index);
