/*
 * Reads and saves the optimiser settings kept beside a job. Reading passes each line through the
 * shared parser and key lookup, then lets through only number records of the options category and
 * stores them with ChangeSettings. Saving hands that category's bit to WriteParameterRecords.
 * Without a job path both do nothing.
 */
#include "OptionsFile.h"

#include <QFile>

#include "FileLines.h"
#include "ParamFiles.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PathHelpers.h"
#include "core/TextHelpers.h"
#include "core/SafeWrite.h"

QString OptionsFilePath(const QString& jobPath)
{
    if (jobPath.isEmpty())
        return QString();
    return ReplaceExtension(jobPath, QStringLiteral("KVO"));
}

void ReadOptionsFile(const QString& jobPath)
{
    const QString path = OptionsFilePath(jobPath);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!OpenCompanionFile(file))
        return;
    for (const QByteArray& raw : ReadRawLines(file)) {
        const ParamLine line = ParseParamLine(raw);
        if (line.comment)
            continue;
        const int index = FindParamIndex(line.key.constData());
        // An unknown key is skipped without a word, while a known one that may not be set here is
        // logged below.
        if (index < 0)
            continue;
        // The file lies beside the job, where anyone who hands over a job
        // puts it: it carries the optimiser's options and nothing else.
        if (ParamTable[index].category != PARAM_CAT_OPTIONS || !ParamTakesNumber(index)) {
            LogIgnoredParameter(line.key);
            continue;
        }
        if (!line.hasValue || !IsIntegerText(line.value.constData())) {
            ReportParamValueError(line.key);
            continue;
        }
        const int32_t n = ParseLong(line.value);
        const ParamEntry& e = ParamTable[index];
        LogParameterChange(index, 0, n);
        ChangeSettings().Value(index, n);
        // The number is stored as read and then replaced by the limit it broke: with limits 0 to
        // 100, a line giving 150 stores 150, reports the key and ends at 100.
        if (n < e.minValue) {
            ReportParamValueError(line.key);
            ChangeSettings().Value(index, e.minValue);
        } else if (n > e.maxValue) {
            ReportParamValueError(line.key);
            ChangeSettings().Value(index, e.maxValue);
        }
    }
}

bool SaveOptionsFile(const QString& jobPath)
{
    const QString path = OptionsFilePath(jobPath);
    if (path.isEmpty())
        return false;
    return WriteParameterRecords(path, 1u << PARAM_CAT_OPTIONS);
}
