// The parameters a fresh home starts with: the shipped templates
// data/korvant.KTI and data/korvant.KTW, read as the program reads a machine's
// own files. The import benchmarks measure on them, since that is what a user
// who has changed nothing gets; a benchmark then chooses only the file's
// format, as detection or the operator would.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ParamTable.h"
#include "files/ParamRecords.h"

namespace bench_template {

// The folder of the shipped templates: KORVANT_DATA as the program takes it,
// else the source tree's data/.
inline std::string DataDir()
{
    const char* env = std::getenv("KORVANT_DATA");
    if (env && *env)
        return env;
    return std::string(KORVANT_SOURCE_DIR_DEFAULT) + "/data";
}

inline bool ReadFile(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// Resets the table and reads both templates into it; false (with a message on
// stderr) when one is missing, so that a benchmark never measures on defaults
// without saying so.
inline bool LoadShippedParameters()
{
    ResetParamTable();
    bool ok = true;
    for (const char* ext : {"KTI", "KTW"}) {
        const std::string path = DataDir() + "/korvant." + ext;
        std::string text;
        if (!ReadFile(path, &text)) {
            std::fprintf(stderr, "bench: shipped template %s not found (set KORVANT_DATA)\n", path.c_str());
            ok = false;
            continue;
        }
        ParamRecordReader().Read(text, ParamSource::Machine, true);
    }
    return ok;
}

// The template's values that steer an import, for a benchmark's header.
inline std::string Summary()
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "shipped template %s/korvant.KTI+KTW: MA=%d KR=%d INVDINR=%d NCFENSTER=%d AI=%d SP(template)=%d",
                  DataDir().c_str(), int(ParamTable[P_MA].value), int(ParamTable[P_KR].value),
                  int(ParamTable[P_INVDINR].value), int(ParamTable[P_NCFENSTER].value), int(ParamTable[P_AI].value),
                  int(ParamTable[P_SP].value));
    return line;
}

} // namespace bench_template
