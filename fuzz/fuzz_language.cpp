// The language files in the home folder, the 8-bit one or the UTF-16 one as
// the first byte chooses, read as at start-up; then every language is chosen once.
#include <QFile>

#include "FuzzSupport.h"
#include "core/Texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    const bool utf16 = size && (data[0] & 1);
    const QString path = FuzzHome() + (utf16 ? "/KORVANT.LNG2" : "/KORVANT.LNG");
    if (!WriteFuzzFile(path, size ? data + 1 : data, size ? size - 1 : 0))
        return 0;
    LoadLanguageFilesFrom(FuzzHome());
    const int count = GetLanguageCount();
    for (int i = 0; i < count; ++i) {
        SetLanguageIndex(i);
        (void)GetText(6, 47);
    }
    SetLanguageIndex(0);
    QFile::remove(path);
    return 0;
}
