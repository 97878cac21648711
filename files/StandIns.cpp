#include "StandIns.h"

#include "core/ParamTable.h"
#include "core/ProtocolLog.h"

#include <QDateTime>
#include <QFile>

QString g_LogFileName;

int32_t WriteLogLine(const QString& text)
{
    if (!Param(P_LOG) || g_LogFileName.isEmpty())
        return 0;
    QFile f(g_LogFileName);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return 0;
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(2 * 3600);
    f.write(t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toLatin1() + "   " +
            text.toLocal8Bit() + "\n");
    return 0;
}

int g_LanguageIndex = 0;
void SetLanguageIndex(int index) { g_LanguageIndex = index; }

int g_SetZeroZRequests = 0;
void SetZeroZFromToolLength(int, int) { ++g_SetZeroZRequests; }

void RequestControllerParameterStore() {}
