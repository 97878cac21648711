#include "JobSelectionFile.h"

#include "ControllerIdentity.h"
#include "core/ParamTable.h"
#include "files/FileLines.h"

#include <QFile>
#include "core/SafeWrite.h"

namespace {
// An entry holds what a line of the reader's 499-byte buffer leaves after the
// number and its comma.
constexpr qsizetype kMaxEntryLength = 498;
} // namespace

void ReadJobSelectionFile()
{
    if (!Param(P_EXTPROG))
        return;
    for (QString& entry : LinkSession().jobFileList)
        entry.clear();
    QFile file(ProgramFilePath(QStringLiteral("EPR")));
    if (!OpenCompanionFile(file))
        return;
    // The last line counts without a line end too: an editor that leaves it off
    // must not lose the last job of the list.
    for (const QByteArray& raw : ReadRawLines(file)) {
        const QByteArray line = StripLineEnd(raw);
        const qsizetype comma = line.indexOf(',');
        if (comma < 0)
            continue;
        const int32_t number = ParseLong(line.left(comma));
        if (number < 0 || number >= JOB_FILE_LIST_SIZE)
            continue;
        LinkSession().jobFileList[number] = QString::fromLocal8Bit(line.mid(comma + 1).left(kMaxEntryLength));
    }
}
