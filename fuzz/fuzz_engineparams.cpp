// The built-in engine's own files in its folder: DRALBEX.SYS (its parameters,
// or the backup DRALBEX2.SYS or an interrupted save's DRALBEX.SY in its place)
// and RAMPE.DAT (the ramp table), read as the engine reads them when opened,
// without its pauses. The bytes up to the first byte 1 are the parameter file,
// the rest the ramp table; the first byte says which names they take. What
// the engine then saves must, once settled, read back to the same parameters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "FuzzSupport.h"
#include "engine/EngineCore.h"
#include "engine/EngineLog.h"
#include "engine/EngineParams.h"
#include "engine/SignalMap.h"
#include "Engine.h"

namespace {

std::string Dir()
{
    static const std::string dir = [] {
        FuzzEnvironment();
        const std::string d = FuzzHome().toStdString() + "/engine";
        ::mkdir(d.c_str(), 0700);
        SetEngineWorkDir(d);
        return d;
    }();
    return dir;
}

void Write(const char* name, const uint8_t* data, size_t size)
{
    if (FILE* f = std::fopen((Dir() + "/" + name).c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void RemoveAll()
{
    for (const char* name : {"DRALBEX.SYS", "DRALBEX.SY", "DRALBEX2.SYS", "RAMPE.DAT", "dralbex.deb"})
        std::remove((Dir() + "/" + name).c_str());
}

// Everything the parameter file sets.
std::vector<int64_t> Snapshot()
{
    std::vector<int64_t> v;
    for (int i = 0; i < EP_COUNT; ++i)
        v.push_back(ProcessEngine().EngineParamTable[i].value);
    for (const SpeedTableEntry& e : ProcessEngine().SpeedTable) {
        v.push_back(e.speed);
        v.push_back(e.angle);
    }
    for (const AxisRecord& a : ProcessEngine().AxisRecords)
        v.insert(v.end(), {a.Numerator, a.Denominator, a.Backlash, a.Invert});
    for (const HomingRecord& h : ProcessEngine().HomingRecords)
        v.insert(v.end(), {h.D1, h.D2, h.D3, h.D0, h.O});
    for (int n = 0; n < SIGNAL_COUNT; ++n) {
        int port = 0, bit = 0, invert = 0;
        GetInputMap(n, &port, &bit, &invert);
        v.insert(v.end(), {port, bit, invert});
        GetOutputMap(n, &port, &bit, &invert);
        v.insert(v.end(), {port, bit, invert});
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Dir();
    if (!size)
        return 0;
    const uint8_t how = data[0];
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    const uint8_t* cut = static_cast<const uint8_t*>(std::memchr(rest, 1, restSize));
    const size_t paramSize = cut ? size_t(cut - rest) : restSize;

    RemoveAll();
    // Bits 0-1: the parameters as the file, its backup, an interrupted save, or
    // the file and the backup both. Bit 2: no ramp table.
    const char* name = (how & 3) == 1 ? "DRALBEX2.SYS" : (how & 3) == 2 ? "DRALBEX.SY" : "DRALBEX.SYS";
    Write(name, rest, paramSize);
    if ((how & 3) == 3)
        Write("DRALBEX2.SYS", rest, paramSize);
    if (!(how & 4) && cut)
        Write("RAMPE.DAT", cut + 1, size_t(rest + restSize - cut - 1));

    RestoreEngineParamDefaults();
    ClearSignalMap();
    ReadControllerParameterFile();
    ReadRampFile();
    // Without a ramp table the profile's range narrows only for the next load
    // (as the engine has always done), so the file is saved and read once to
    // settle; from then on what the engine saves must read back unchanged.
    if (SaveControllerParameters()) {
        ReadControllerParameterFile();
        ReadRampFile();
        const std::vector<int64_t> read = Snapshot();
        if (SaveControllerParameters()) {
            ReadControllerParameterFile();
            ReadRampFile();
            const std::vector<int64_t> again = Snapshot();
            for (size_t i = 0; i < read.size(); ++i)
                if (again[i] != read[i]) {
                    // The saved file does not hold what was read.
                    std::fprintf(stderr, "value %zu read as %lld, saved and read again as %lld\n", i,
                                 static_cast<long long>(read[i]), static_cast<long long>(again[i]));
                    std::abort();
                }
        }
    }
    EngineDebugClose();
    RemoveAll();
    return 0;
}
