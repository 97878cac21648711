// Two small logs of what happens to the machine and its settings: one protocol
// line per changed parameter, and the dated operating log beside the parameter
// file.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

struct OperatingLog {
    // Path of the operating log: the parameter file's path with the extension LOG,
    // set whenever the parameter files are loaded. Empty: <home>/KORVANT.LOG.
    QString fileName;
};
// The program's operating log.
OperatingLog& TheOperatingLog();
QString OperatingLogPath();

// German description of parameter `index` for the change log; "neuer Parameter"
// for indices without one (and for any index outside the table).
QString ParamDescription(int index);

// One protocol line "Param %3d <description, 24 wide> new (old)"; nothing while
// the protocol log is off.
void LogParameterChange(int index, int32_t oldValue, int32_t newValue);

// The one way an edited value becomes current: when parameter `index`'s working
// copy differs from its value, logs the change, takes the working copy, raises
// the send flag, `changedFlag` (when given), ParamsChanged() and, for a record
// of the machine setup, SetupChanged(); `refresh` starts a loaded job again
// from its first element. An equal working copy changes nothing.
void CommitParam(int index, uint8_t* changedFlag = nullptr, bool refresh = false);

// With a text and parameter LOG set: appends one line stamped with the local
// time and returns 0 (a file that cannot be opened loses the line silently).
// Without a text: the size of the operating log in bytes while LOG is set
// (-1 when it cannot be opened), else 0.
int32_t WriteLogLine(const QString& text = QString());

// The line WriteLogLine appends for `text` at time `when`.
QString FormatOperatingLogLine(const QDateTime& when, const QString& text);
