// What an import asks of the program around it: the names of the files it
// writes beside the job, its error boxes, the parameter log and the trace log.
// Plain C++ on purpose: the program's side (ImportHostProgram.cpp, part of this
// library) answers through the settings, the operator seam and the logs; a
// tool that only imports (korvant-jobinfo's reader, bench_import_file) links
// ImportHostPlain.cpp in its place, so that its process starts without Qt.
#pragma once

#include <cstdint>
#include <string>

struct ImportFacts;

// The program's file, the trace log's and the job's names (local 8-bit) as
// they stand now, into `facts`.
void ImportHostTakeNames(ImportFacts& facts);

// Shows error box `code` with its number `a` and its text (local 8-bit).
void ImportHostShowError(int code, int a, const std::string& text);

// An import on the GUI thread lets the program's main tick run.
void ImportHostMainTick();

// `z` with the length of the tool the job starts with.
int32_t ImportHostJobToolLength(int32_t z);

// A parameter the import changes; `logged` writes its parameter-log line.
void ImportHostSetParameter(int index, int32_t value, bool logged);

// <program>.<ext> beside the program file `programPath`, or korvant.<ext> in
// the home folder when no program is named (local 8-bit).
std::string ImportHostFilePath(const std::string& programPath, const char* ext);

// One line (local 8-bit) of the trace log; nothing while the log is off.
void ImportHostLog(const char* text);

// printf-style for the importers' formatted trace lines.
void ImportLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));
