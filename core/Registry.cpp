// Temporary in-memory store; replaced by the INI-backed store.
#include "Registry.h"

#include <QMap>

bool g_NoRegistry = false;
int32_t g_ControllerNumber = 0;

namespace {
QMap<int, int32_t> g_Ints, g_Int2s;
QMap<int, QString> g_Texts;
}

bool RegistryWrite(int code, int32_t intValue, int32_t int2, const QString* text)
{
    if (g_NoRegistry)
        return false;
    g_Ints[code] = intValue;
    g_Int2s[code] = int2;
    g_Texts[code] = text ? *text : QString();
    return true;
}

bool RegistryRead(int code, int32_t* intOut, int32_t* int2Out, QString* textOut)
{
    if (g_NoRegistry || !g_Ints.contains(code))
        return false;
    if (intOut)
        *intOut = g_Ints[code];
    if (int2Out)
        *int2Out = g_Int2s[code];
    if (textOut)
        *textOut = g_Texts[code];
    return true;
}

QString SettingsFilePath() { return QString(); }
