// korvant.ini, which other programs write too: parsed as text and read
// through the settings store from the home folder, then changed and written
// back. What is written must read back to the same text.
#include <QByteArray>
#include <QFile>
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/Registry.h"
#include "core/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QByteArray once = SettingsDocument::Parse(bytes).Serialise();
    const QByteArray twice = SettingsDocument::Parse(once).Serialise();
    if (once != twice)
        std::abort();  // a write of the store would change what it holds

    const QString path = SettingsFilePath();
    if (!WriteFuzzFile(path, data, size))
        return 0;
    if (auto doc = CurrentSettings()) {
        for (const SettingsDocument::Group& g : doc->Groups())
            for (const SettingsDocument::Entry& e : g.entries)
                if (!doc->Value(g.name, e.key))
                    std::abort();  // a key the file holds must be found again
    }
    // A write of ours, which rewrites the whole file (one in eight runs: it syncs).
    if (size && (data[0] & 7) == 0)
        UpdateSettings([](SettingsDocument& d) { d.SetValue(kSettingsMainGroup, "FuzzKey", "v\\1"); });
    QFile::remove(path);
    return 0;
}
