// The parameter file family: the machine's parameter file <program>.KVI, the
// tool file .KVW, their shipped templates .KTI/.KTW, the one-time update file
// .KVJ and a job's own project files <job>.KVI/.KVW.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "ParamRecords.h"

constexpr int TOOL_NAME_SIZE = 20;  // 19 characters and the terminator

// What the parameter files' reader keeps between its calls.
struct ParamFileState {
    // The files last used ("" when none was found).
    QString paramFilePath;
    QString toolParamFilePath;
    // Set by the command sequencer around its reload during a restart: the
    // reader then does not mark the machine setting as changed.
    uint8_t reloadQuiet = 0;
    // Number of bad values reported (error 7) since the program started.
    int valueErrors = 0;

    // The values the parameter files keep outside their records (8-bit, as in
    // the files): the tool names and the external editor program (empty when
    // none is set).
    char toolNames[30][TOOL_NAME_SIZE] = {};
    QString externalEditorPath;
    // A tool record changed (by a file, a job's files or the operator).
    uint8_t toolParamsChanged = 0;
};
ParamFileState& TheParamFiles();

// Tool name `slot` (0..29) as the operator typed it or the language names it:
// its first 19 bytes, the rest of the slot cleared.
void SetToolName(int slot, const QByteArray& name);
// The external editor program the operator chose (empty: none).
void SetExternalEditor(const QString& path);
// A tool record was committed anew.
void MarkToolParamsChanged();

// Reads every line of the open `stream` into the parameter table.
void ReadParameterFile(QIODevice& stream, ParamSource source);
inline void ReadParameterFile(QIODevice& stream) { ReadParameterFile(stream, ParamSource::Machine); }

// Gives the records a job's project files set back their machine values
// (those the operator has not changed since); for a job loaded without its
// parameter files.
void RestoreMachineParameters();

// The protocol line of a record a file from `source` may not set ("Job
// parameter ignored: KEY"; a job's options file counts as the job's).
void LogIgnoredParameter(const QByteArray& key, ParamSource source = ParamSource::Job);

// Empty `jobPath`: the machine's own files; otherwise the job's project files.
// The values a job's files set hold only while that job is loaded: every load
// first gives the records back their machine values (unless the operator has
// changed them since), and the machine's own files are always written with
// the machine values.
void LoadParameterFiles(const QString& jobPath = QString());
// The machine's own files read again during a restart of the controller: the
// machine setting is not marked as changed by it.
void ReloadParameterFilesQuietly();

// Reads the parameter file `kviPath` and, beside it, the tool file of the same
// name with the extension KVW (when present) as the machine's own values: a
// machine type's parameter file becomes the machine setting that the next save
// writes. Being a supplier's file, it sets no program, path or device. Any job's values are given back first. False when `kviPath` cannot
// be read (nothing changes then).
bool LoadMachineParameterFile(const QString& kviPath);

// Empty `jobPath`: the machine's own files; otherwise also the project files.
// True when every file it set out to write was written; `failed` (when given)
// names the others, each with the reason. A file not written stays whole.
bool SaveParameterFiles(const QString& jobPath = QString(), QStringList* failed = nullptr);

// Tells the operator that the parameter files in `failed` were not saved: in
// the protocol log, on stderr (which is all a program without a window shows)
// and in a box. At the end of the program the box offers to try again or to
// end without saving; true when the operator chose to try again.
bool TellParameterSaveFailure(const QStringList& failed, bool atTheEnd);

// The value of record `index` brought into its limits (the maximum is tested first).
int32_t GetClampedParameter(int index);

// The file line of record `index` as every writer writes it ("KEY=value\n").
QByteArray FormatParameterLine(int index);

// Writes every record of the categories in `categoryMask` (bit n: category n),
// in table order, through a temporary file. False when it could not be written.
bool WriteParameterRecords(const QString& path, unsigned categoryMask);

// Whether record `index` is a plain number kept in the table itself (not a
// text, a machine message or a tool length kept elsewhere).
bool ParamTakesNumber(int index);

// Error 7 for a parameter value that is missing or not a number.
void ReportParamValueError(const QByteArray& key);

