// Shared body of the importer fuzz targets: the bytes become a job file that
// the importer of `format` reads from start to end, as a load would.
#pragma once

#include <cstddef>
#include <cstdint>

// Elements after which a run is cut short, so that inputs that flatten
// enormous arcs cannot exhaust the fuzzer's memory.
constexpr int32_t FUZZ_ELEMENT_LIMIT = 2000000;

// `setup`, when given, runs after the parameters are reset and before the import,
// so that a target can switch the importer's modes.
void FuzzImport(int format, const uint8_t* data, size_t size, void (*setup)() = nullptr);

// Writes the bytes to this process's input file and returns its path.
const char* WriteFuzzInput(const uint8_t* data, size_t size);
