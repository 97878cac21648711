/*
 * Commits edited parameter values and writes the two logs. CommitParam takes a working value over,
 * and LogParameterChange records it in the protocol log; WriteLogLine serves the separate
 * operating log, which P_LOG switches on.
 */
#include "ParamChangeLog.h"
#include "ProgramRoot.h"

#include "Views.h"
#include "Home.h"
#include "ParamTable.h"
#include "ProtocolLog.h"
#include "Settings.h"

#include <QFile>

OperatingLog& TheOperatingLog()
{
    return ProgramRoot::Current().Part<OperatingLog>();
}

namespace {
const char* const kDescriptions[PARAM_COUNT] = {
#include "ParamDescriptions.inc"
};
constexpr int kDescriptionWidth = 24;
} // namespace

QString OperatingLogPath()
{
    return TheOperatingLog().fileName.isEmpty() ? HomePath(QStringLiteral("KORVANT.LOG")) : TheOperatingLog().fileName;
}

QString ParamDescription(int index)
{
    if (index < 0 || index >= PARAM_COUNT || !kDescriptions[index])
        return QStringLiteral("neuer Parameter");
    return QString::fromUtf8(kDescriptions[index]);
}

// The new value comes first and the old one in brackets: index 5 going from 100 to 250 ends in
// "250 (100)". Nothing is written while the protocol log has no file name.
void LogParameterChange(int index, int32_t oldValue, int32_t newValue)
{
    if (TheProtocolLog().fileName.isEmpty())
        return;
    // Padded by characters, not bytes, so that descriptions with umlauts line up.
    ProtocolLog(QStringLiteral("Param %1 %2 %3 (%4)")
                    .arg(index, 3)
                    .arg(ParamDescription(index).leftJustified(kDescriptionWidth))
                    .arg(newValue)
                    .arg(oldValue));
}

QString FormatOperatingLogLine(const QDateTime& when, const QString& text)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d   ", d.day(), d.month(), d.year(),
                             t.hour(), t.minute(), t.second())
        + text + '\n';
}

// An empty text writes nothing and asks for the log's size in bytes instead, capped at INT32_MAX:
// 0 when logging is off, -1 when the file cannot be opened. Writing a line returns 0 whether or
// not it succeeded.
int32_t WriteLogLine(const QString& text)
{
    const bool logOn = Param(P_LOG) != 0;
    if (text.isEmpty()) {
        if (!logOn)
            return 0;
        QFile f(OperatingLogPath());
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return static_cast<int32_t>(qMin<qint64>(f.size(), INT32_MAX));
    }
    if (!logOn)
        return 0;
    QFile f(OperatingLogPath());
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return 0;
    // Stamped with the machine's local time, as the operator reads the clock.
    f.write(FormatOperatingLogLine(QDateTime::currentDateTime(), text).toUtf8());
    return 0;
}

// An unchanged value returns early, with no log line, send flag or notification. `changedFlag` may
// be null and is only ever set, so one flag can collect the result of several commits.
void CommitParam(int index, uint8_t* changedFlag, bool refresh)
{
    if (index < 0 || index >= PARAM_COUNT)
        return;
    ParamEntry& p = ParamTable[index];
    if (p.working == p.value)
        return;
    // Must come before the assignment, which overwrites the old value.
    LogParameterChange(index, p.value, p.working);
    p.value = p.working;
    p.sendFlag = 1;
    if (changedFlag)
        *changedFlag = 1;
    ChangeSettings().Changed();
    if (refresh)
        TheViews().ResetJobPosition();
    if (p.setupFlag)
        ChangeSettings().SetupChanged();
}
