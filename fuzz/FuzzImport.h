// Shared body of the importer fuzz targets: the bytes become a job file that
// the program loads the way it loads any job the operator opens (the loader's
// stages, which open and read the file), after which the preview is built and
// the plot drawn, as the loaded job's first tick and a replay do, where the
// target links the view and installs it (fuzz_preview); the others stop at
// the loader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "job/ImportBudget.h"

// Elements after which a run is cut short, so that a run spends its time on
// the reader: the element budget of the fuzz build (job/ImportBudget.h). A
// target may raise it to leave the bounds to the program alone.
constexpr int32_t FUZZ_ELEMENT_LIMIT = int32_t(IMPORT_ELEMENT_BUDGET);
extern int32_t g_FuzzElementLimit;

// Loads the bytes as a job of `format`; a negative `format` lets format
// detection choose, as the program does with detection on. `setup`, when given,
// runs after the parameters are reset and before the load, so that a target can
// switch the importer's modes.
void FuzzImport(int format, const uint8_t* data, size_t size, void (*setup)() = nullptr);

// Writes the bytes to this process's input file and returns its path.
const char* WriteFuzzInput(const uint8_t* data, size_t size);
