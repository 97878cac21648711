// The parameter file family: the machine's parameter file <program>.KVI, the
// tool file .KVW, their shipped templates .KTI/.KTW, the one-time update file
// .KVJ and a job's own project files <job>.KVI/.KVW.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>

// The files last used ("" when none was found).
extern QString g_ParamFilePath;
extern QString g_ToolParamFilePath;

// Set by the command sequencer around its reload during a restart: the reader
// then does not mark the machine setting as changed.
extern uint8_t g_ParamReloadQuiet;

// Called once per read when a value of the machine setting changes; the main
// window shows its change marker from it.
extern std::function<void()> g_MachineSettingChangedHook;

// Number of bad values reported (error 7) since the program started.
extern int g_ParamValueErrors;

// Reads every line of the open `stream` into the parameter table.
void ReadParameterFile(QIODevice& stream);

// Empty `jobPath`: the machine's own files; otherwise the job's project files.
void LoadParameterFiles(const QString& jobPath = QString());

// Empty `jobPath`: the machine's own files; otherwise also the project files.
void SaveParameterFiles(const QString& jobPath = QString());

// The value of record `index` brought into its limits (the maximum is tested first).
int32_t GetClampedParameter(int index);

// The file line of record `index` as every writer writes it ("KEY=value\n").
QByteArray FormatParameterLine(int index);

// Writes every record of the categories in `categoryMask` (bit n: category n),
// in table order, through a temporary file. False when it could not be written.
bool WriteParameterRecords(const QString& path, unsigned categoryMask);

// Error 7 for a parameter value that is missing or not a number.
void ReportParamValueError(const QByteArray& key);

