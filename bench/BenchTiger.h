// The tiger drawing of the shared samples, read once through the vector
// importer: the real drawing the contour benchmarks run on.
#pragma once

#include <cstring>
#include <string>

#include "BenchImport.h"
#include "core/ParamTable.h"
#include "job/ImportContext.h"
#include "job/DataFormats.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "job/VectorImport.h"

namespace bench_import {

// The drawing's job list, or null with the reason in `why`.
inline const JobElement* Tiger(std::string& why)
{
    static bool done = false;
    static std::string error;
    if (!done) {
        done = true;
        bench_import::Home();
        const bench_import::Input in = bench_import::Sample("eps/tiger.eps");
        if (in.path.empty()) {
            error = in.why;
        } else {
            ResetParamTable();
            ParamTable[P_SP].value = DATA_FORMAT_VECTOR;
            ParamTable[P_KR].value = 200;
            std::memset(CurrentImport().vectorColourTable, 0, sizeof CurrentImport().vectorColourTable);
            if (ImportJobFile(in.path.c_str()) != IMPORT_OK)
                error = "tiger.eps did not import";
        }
    }
    why = error;
    return error.empty() ? JobList : nullptr;
}

} // namespace bench_import
