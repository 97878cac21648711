// A job's optimiser options, <job>.KVO beside the job file, so that a job
// brings back the settings it was last optimised with.
#pragma once

#include <QString>

// <job>.KVO for the job file `jobPath`; empty when no job is loaded (there is
// no options file then).
QString OptionsFilePath(const QString& jobPath);

// Sets every optimiser option the job's options file names, each held to its
// limits; a bad or out-of-range value shows error 7, one per line. Any other
// parameter it names is ignored with a line in the protocol log, as a job's
// project file's machine values are. A missing file changes nothing.
void ReadOptionsFile(const QString& jobPath);

// Writes the optimiser's options into the job's options file through a
// temporary file. False when there is no job or it could not be written.
bool SaveOptionsFile(const QString& jobPath);
