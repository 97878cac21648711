// What every fuzz target needs around the code it drives: a home folder of its
// own, an application object for the error boxes, which are answered at once,
// and the bytes of one run written to a file.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// Sets up the home folder (a fresh temporary folder named in $KORVANT_HOME)
// and the application; safe to call on every run.
void FuzzEnvironment();

// The home folder of this process.
const QString& FuzzHome();

// Writes the bytes to `path`, replacing what was there; false when it failed.
bool WriteFuzzFile(const QString& path, const uint8_t* data, size_t size);
