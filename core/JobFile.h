// The job file that is open: its absolute path, empty while none is. The
// start-up names the file of the command line; after that the loader alone
// changes it (OpenJob and ForgetJob, job/JobLoader.h), for the windows' open
// commands as for its own reads that fail or are cancelled. Every layer reads
// it here: the macro and options files beside the job, the remote control.
#pragma once

#include <QString>

const QString& JobFilePath();
// The start-up's and the loader's; the windows go through the loader.
void SetJobFilePath(const QString& path);
