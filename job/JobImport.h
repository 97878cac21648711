// Importer dispatch: PrepareImport, the importer pairs of the built-in formats
// and the contract every importer keeps (the formats themselves: DataFormats.h).
//
// The importer contract:
//  - Init (called once per import right after PrepareImport): reset all of the
//    importer's own state, then call InitImportCommon() (transform flag and
//    the importer trace <program>.NCF while NCFENSTER is set).
//  - Parse: read one statement (or a batch of them) through
//    GetJobChar/UngetJobChar (JobReader.h; an importer that reads whole lines
//    may take them with TakeJobLine, or look at the read-ahead with
//    PeekJobText and take a line with TakeJobText, falling back to
//    GetJobChar), record only
//    through JobRecorder.h, trace it with LogImportStatement() and return
//    non-zero while input remains; return at once once an error aborted.
//  - End of input: finish what is pending (pen still down: RecordPenUp; the
//    3-D formats: ComputeJobExtents), then return FinishImport().
//  - Errors: ImportError(code, a, text) reports and aborts; return 0.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "DataFormats.h"

// Caption of a format as the format page shows it; formats without a record
// are HP-GL.
const char* DataFormatCaption(int format);
// The 3-D formats carry per-axis masks and get their extents from ComputeJobExtents.
bool IsDataFormat3D(int format);

ImporterPair ImporterForFormat(int format);

// The program's data format and the control that shows it.
struct DataFormatSelection {
    // The format of the last import or detection on the GUI thread, -1 before
    // the first. An import on a worker thread hands its format over with its
    // context (ImportContext::DeliverToGui).
    int32_t active = -1;
    // The parameter dialog's format selector, when it exists.
    void (*selectButton)(int format) = nullptr;
};
DataFormatSelection& TheDataFormatSelection();
// Puts `select` in the selector's place (null: none) and returns the one it
// replaces, for a reader that only measures to put back.
using FormatSelector = void (*)(int format);
FormatSelector SetFormatSelector(FormatSelector select);

// The driver's state of an import (the importer pair, end of input, statement
// counter, trace file, last error) is the current ImportContext's.

// Clears the job and all recording state and installs the pair of SP.
void PrepareImport();
// Selects format n: SP := n (n a format with a record, logged), the active format := n.
void SetDataFormat(int32_t n);

// Contract helpers for importers.
void InitImportCommon();                 // transform flag, trace file
void LogImportStatement(const char* text, int length = -1);  // "%05d  %s" while tracing
int32_t FinishImport();                  // end of input: flag, close trace, returns 0
void ImportError(int code, int a = 0, const char* text = nullptr);  // report + abort

// Coordinates beyond any machine (ten kilometres) or no finite number at all
// end the import: error 58 naming the line and the value. `mm` is the value in
// millimetres, `word` what the file called it ("X", "MOVEABS X", ...), `line`
// the importer's line (0: the reader's). False when the import was ended.
constexpr double IMPORT_COORDINATE_LIMIT_MM = 1e7;
bool CheckImportCoordinate(double mm, const char* word, int line = 0);
// The same error for a value the importer cannot hold (always ends the import).
void ReportImportCoordinate(double mm, const char* word, int line = 0);
// A value the file spells as no number (nan, inf, 1.#QNAN, an exponent the
// format does not know, a word with no digits): error 58 naming the line and
// the text as written (its first 32 characters). Always ends the import.
void ReportUnreadableNumber(std::string_view text, int line = 0);
// Whether `text` (case ignored, after an optional sign) opens with a name a C
// library prints for no number: nan, inf, infinity, or a digit and ".#" as in
// 1.#QNAN and 1.#INF. The readers that stop at letters use it to tell such a
// spelling from the next word.
bool SpellsNoNumber(std::string_view text);
void CloseElementDump();

// Companion files of the program: the home folder's korvant.<ext>.
std::string ProgramFilePath(const char* ext);
// Opens a trace file of the import (beside the program) for writing from its
// start. A link in its place that leads out of its folder is removed first:
// the trace is made there, never written where the link points. Null when it
// cannot be opened.
FILE* CreateTraceFile(const std::string& path);

// The importer pairs of the built-in formats.
void InitHpglImport(ImportContext& ctx);
int32_t InterpretHpgl(ImportContext& ctx);
void InitDrillImport(ImportContext& ctx);
int32_t InterpretDrillFile(ImportContext& ctx);
void InitNcImport(ImportContext& ctx);
int32_t InterpretNcProgram(ImportContext& ctx);
void InitHpglZImport(ImportContext& ctx);
int32_t InterpretHpglZ(ImportContext& ctx);
void InitKeywordNcImport(ImportContext& ctx);
int32_t InterpretKeywordNc(ImportContext& ctx);
void InitVectorImport(ImportContext& ctx);
int32_t InterpretVectorFile(ImportContext& ctx);
void InitDxfImport(ImportContext& ctx);
int32_t ReadDxf(ImportContext& ctx);
void InitDataFileImport(ImportContext& ctx);
int32_t InterpretDataFile(ImportContext& ctx);

// Runs a whole import of `path` with the format in SP, without window or
// controller: open, PrepareImport, init, parse until done or aborted, close,
// and (when postPasses) the post-passes of a fresh load. An aborted or empty
// import leaves no job behind.
enum ImportResult {
    IMPORT_OK = 0,
    IMPORT_OPEN_FAILED = 1,
    IMPORT_ABORTED = 2,
    IMPORT_EMPTY = 3,   // nothing recorded: error 10 has been shown
    IMPORT_PENDING = 4, // the importer stopped early without error (input remains)
};
ImportResult ImportJobFile(const char* path, bool postPasses = true);
