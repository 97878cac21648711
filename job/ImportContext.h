// The state of one import: what the importers, the reader and the recorder
// carry from statement to statement, the settings the import works from and
// where its messages go. The driver that runs an import makes it the thread's
// current context; an import on a worker thread thereby reads a snapshot of
// the settings, keeps its parameter writes and messages until the GUI thread
// takes them over, and sees the cancel request at every parse step and every
// main-tick point.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DataFileImport.h"
#include "DataFormats.h"
#include "DrillImport.h"
#include "DxfImport.h"
#include "GcodeState.h"
#include "HpglImport.h"
#include "HpglZImport.h"
#include "JobReaderState.h"
#include "JobRecorderState.h"
#include "KeywordNcImport.h"
#include "VectorImport.h"
#include "core/ParamIndex.h"

// What an import takes from the program and the machine besides the
// parameters, as it was when the import began: read on the thread that owns
// it (TakeFacts), so that an import off that thread never reads it live.
struct ImportFacts {
    int32_t toolCount = 10;
    int32_t controllerFamily = 0;
    bool tangentialKnife = false;  // the tangential-knife technology is on
    bool fourthAxis = false;       // the controller drives a fourth axis
    bool printing3D = false;
    int32_t startZ = 0;            // the zero point's Z with the job tool's length applied
    // Local 8-bit file names.
    std::string programPath;       // where the trace and dump files go (empty: the home folder)
    std::string protocolFileName;  // empty: no element dump
    std::string jobFileName;       // named in the DXF trace
};

struct ImportContext {
    ImportContext();
    ~ImportContext();
    ImportContext(const ImportContext&) = delete;
    ImportContext& operator=(const ImportContext&) = delete;

    // The driver's state (JobImport.h).
    ImporterPair importer = {nullptr, nullptr};  // the pair PrepareImport installed
    int32_t importedFormat = -1;         // SP when PrepareImport ran, -1 before
    uint8_t importEndOfInput = 0;        // the importer reached the end of its input
    int32_t importLineNumber = 0;        // statement counter stamped into elements
    FILE* importLog = nullptr;           // <program>.NCF while NCFENSTER is set
    // The line of the statement being recorded when the importer reads ahead
    // of it (a drawing read whole before it is recorded); 0: the reader's line.
    int32_t importStatementLine = 0;
    int32_t lastImportError = 0;         // code of the last ImportError (0 after PrepareImport)
    double plotMarkerCoords[4] = {-1.0, -1.0, -1.0, -1.0};  // of the 2-D plot, -1.0: none
    uint8_t rotationApplied = 0;         // the rotation pass ran for this job
    uint8_t dosingPassPending = 0;       // the dosing pass still has to run (on the GUI thread)
    ReaderState reader;                  // the job file, include files and line buffer
    RecorderState record;                // pen, tool, position, dump and extents walk
    // The job the import fills: the model of whoever runs it off the GUI
    // thread; else (null until the import runs) the own job of the thread
    // that runs it (ImportScope, ThreadDefaultImport).
    JobModel* job = nullptr;

    // Import state.
    uint8_t abort = 0;                   // stop the import
    bool ncProgramEnded = false;         // M2 or M30 of the main G-code program was read
    double keywordLinearFactor = 1.0;    // X, Y, Z, I and J factor of the keyword-NC importer
    double keywordRotaryFactor = 3.6;    // A, B and C factor of the keyword-NC importer
    int64_t dxfInsertedElementBudget;    // elements DXF inserts may still make
    int32_t elementDumpLines = 0;        // elements offered to the dump since it was opened
    int32_t loneCrEndsLine = 0;          // each CR alone ends a line; -1 not decided yet (JobReader.h)
    NcState nc;                          // the G-code importer's blocks and modal state
    HpglState hpgl;                      // the HP-GL importer's reader and plotter state
    HpglZState hpglZ;                    // the HP-GL/Z importer's reader and plotter state
    DrillState drill;                    // the drill importer's line and number format
    DataFileState dataFile;              // the data-file importer's line and trace
    VectorState vector;                  // the vector importer's reader, matrices and pen
    KeywordNcState keywordNc;            // the keyword-NC importer's modal state and line
    DxfState dxf;                        // the DXF importer's drawing, reader and output pass
    // C, M, Y, K per entry; entry i is tool i + 1; all four 0 = free. Handed on
    // from import to import, so colours keep their tools for the program's run.
    double vectorColourTable[VECTOR_COLOUR_COUNT][4] = {};

    ImportFacts facts;

    // Running off the GUI thread: settings from the snapshot, messages and
    // parameter writes kept for the GUI thread, no main tick.
    bool background = false;
    std::array<int32_t, PARAM_COUNT + 1> settings{};
    struct ParamWrite {
        int index;
        int32_t value;
        bool logged;  // the change goes into the parameter log
    };
    std::vector<ParamWrite> paramWrites;
    struct Message {
        int code;
        int a;
        std::string text;  // local 8-bit
    };
    std::vector<Message> messages;
    std::atomic<bool> cancel{false};     // set by the GUI thread
    std::atomic<int32_t> progress{0};    // elements recorded so far

    // Takes a copy of the settings and the facts and makes Param read it on
    // this thread.
    void SnapshotSettings();
    // Takes the facts from the program's state (on the thread that owns it).
    void TakeFacts();
    // Takes over what the format detection decided on the GUI thread before
    // the import (the keyword-NC factors), the DXF insert budget and what the
    // GUI thread's last import hands on to the next.
    void TakeDetectionFrom(const ImportContext& gui);
    // On the GUI thread after a background import: applies the parameter
    // writes (with their log lines) and shows the messages, in their order,
    // hands on to the GUI thread's context what the next import takes over
    // and what the GUI thread reads of an import it ran (format, importer,
    // end of input, trace count, last error, the dosing pass to run).
    void DeliverToGui();
};

// The context of the import this thread runs (each thread has a default one).
// Inline: the importers ask for it several times per statement.
extern thread_local constinit ImportContext* t_CurrentImport;
ImportContext& ThreadDefaultImport();
inline ImportContext& CurrentImport()
{
    ImportContext* c = t_CurrentImport;
    return c ? *c : ThreadDefaultImport();
}

// Makes `ctx` the current context of this thread for its lifetime (and the
// settings snapshot, when it is a background one); a context that names no
// job fills the thread's own meanwhile.
class ImportScope {
public:
    explicit ImportScope(ImportContext& ctx);
    ~ImportScope();
    ImportScope(const ImportScope&) = delete;
    ImportScope& operator=(const ImportScope&) = delete;

private:
    ImportContext* previous_;
    const int32_t* previousSettings_;
    ImportContext* threadJobOf_ = nullptr;  // the context lent the thread's job
};

// A parameter the import sets (data unit, arc direction, ...): written at
// once on the GUI thread, kept for the GUI thread by a background import.
void SetImportParam(int index, int32_t value, bool logged);
// An error box of the import: shown at once on the GUI thread, kept for the
// GUI thread by a background import.
void ImportMessage(int code, int a = 0, const std::string& text = std::string());
