// One record per data format (the value of parameter SP). Everything the
// program decides by format comes from the format's record: its importer
// pair, how detection recognises it, its group in the open dialog, the unit
// it needs and the traits the loader, the post-passes, the preview and the
// run ask about. Nothing else compares SP with format numbers, so a new format
// is its importer, its record and its test.
//
// A format without a record (a parameter file of a later version) imports as
// HP-GL and is drawn as drill data, as it always was.
//
// Adding a format: job/<Name>Import.h and .cpp (the pair keeping the contract
// in JobImport.h, and its detector), one row in kBuiltIn of DataFormats.cpp
// (next number, a rank below the drill formats' 90, its dialog group, its
// traits chosen one by one) and tests/job/<Name>ImportTest.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

enum DataFormat : int32_t {
    DATA_FORMAT_HPGL = 0,
    DATA_FORMAT_DRILL_LZ = 1,
    DATA_FORMAT_DRILL = 2,
    DATA_FORMAT_NC = 3,
    DATA_FORMAT_HPGL_Z3 = 4,
    DATA_FORMAT_HPGL_ZDU = 5,
    DATA_FORMAT_KEYWORD_NC = 6,
    DATA_FORMAT_VECTOR = 7,
    DATA_FORMAT_DXF = 8,
    DATA_FORMAT_DATAFILE = 9,
};

struct ImportContext;
// The pair works on the import's context: the one current on the thread that
// runs the import.
using ImportParseFn = int32_t (*)(ImportContext& ctx);
using ImportInitFn = void (*)(ImportContext& ctx);
struct ImporterPair {
    ImportParseFn parse;
    ImportInitFn init;
};

// What detection decided for a file (FormatDetect.h).
struct FormatDetection {
    int format = -1;
    int ma = -1;               // data unit to set, -1: keep
    bool ncWindowOff = false;  // switch NCFENSTER off
    // Taken over only when the choice is applied (not for a mere suggestion).
    std::function<void()> apply;
};
struct FormatEvidence;
// Claims the file (true, with `d` filled in) or leaves it to the next detector.
using FormatDetectFn = bool (*)(const FormatEvidence& evidence, FormatDetection& d);

// The traits the rest of the program asks a format about.
enum DataFormatTrait : uint32_t {
    // Moves carry per-axis masks; 3-D preview and run (G-code, keyword NC).
    FORMAT_3D = 1u << 0,
    // Every point's Z is part of the path: drawn as a Z profile, sent with the
    // 3-D path mode (HP-GL with ZZ1).
    FORMAT_Z_PATH = 1u << 1,
    // 2.5-D HP-GL: pen-up moves rise to the safe height before they travel.
    FORMAT_Z_LIFTS = 1u << 2,
    // The file sets spindle speed and feed itself unless DI / GI say otherwise.
    FORMAT_JOB_SPEEDS = 1u << 3,
    // Laser power in percent follows the LASERUGRAY curve.
    FORMAT_POWER_CURVE = 1u << 4,
    // WTAST turns the job when it is loaded.
    FORMAT_ROTATABLE = 1u << 5,
    // Zero-length moves to the origin are taken out after loading.
    FORMAT_DROP_ORIGIN_MOVES = 1u << 6,
    // The contour optimiser is offered for it.
    FORMAT_OPTIMISABLE = 1u << 7,
    // Pen-down points are holes: drawn as drill marks, counted as holes.
    FORMAT_HOLES = 1u << 8,
    // The extents come from ComputeJobExtents once the whole file is read.
    FORMAT_EXTENTS_AFTER_PARSE = 1u << 9,
    // The file's Z is the tool's height: no lift from the work zero is checked.
    FORMAT_OWN_Z = 1u << 10,
    // A pen-up move to X0 Y0 is a real move (not "no XY" under PA00).
    FORMAT_ORIGIN_XY = 1u << 11,
};

// The format's group in the job-file open dialog: the label is section-1 text
// `textId` (the record's caption when 0) followed by `label`; `patterns` are
// ";"-separated. Formats with the same patterns share one group.
struct FileDialogGroup {
    int textId;
    const char* label;
    const char* patterns;
};

struct DataFormatRecord {
    int32_t number;            // the value of SP
    const char* caption;       // as the format page and the job information name it
    ImporterPair importer;
    FormatDetectFn detect;
    int32_t detectRank;        // detectors are asked in rising rank; the first claim wins
    int32_t dataUnit;          // MA the format always reads in, -1: the machine's
    FileDialogGroup fileGroup;
    uint32_t traits;           // DataFormatTrait bits
};

// Every format, in rising number.
std::span<const DataFormatRecord> DataFormats();
// The record of `format`, nullptr when there is none.
const DataFormatRecord* FindDataFormat(int format);
// The record a format imports with: its own, or HP-GL's when it has none.
const DataFormatRecord& ImportFormatFor(int format);
bool DataFormatHas(int format, uint32_t traits);
// Pen-down points drawn as drill marks: the hole formats and any format
// without a record.
bool DataFormatDrawsHoles(int format);

// Adds (or replaces) a format at run time, for tests and add-ons; false when
// the record lacks an importer, a detector or a file group. The range of SP
// follows the highest format number.
bool RegisterDataFormat(const DataFormatRecord& record);
void UnregisterDataFormat(int format);
