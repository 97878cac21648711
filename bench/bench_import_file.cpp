// One load of one job file through the program's import path (ImportJobFile:
// reading, extents, post-passes), for timing a whole process against another
// program reading the same file. Prints the in-process wall time and what was
// recorded; exits nonzero when the import fails, so a failed load never passes
// for a fast one.
//
//   bench_import_file gcode|dxf|hpgl|drill <file> [loads]
//   bench_import_file --parameters       the parameters it loads on, one line
//   KORVANT_STORAGE_WARMING=idle|on|off  storage warmed ahead of the import
//                                        while a core stands idle (default),
//                                        always, or never
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/MachineState.h"
#include "BenchTemplate.h"
#include "core/ParamTable.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobModel.h"

namespace {

// Each format loads on the shipped template's parameters (what a fresh home
// has), with only the file's format chosen.
struct FormatSetUp {
    const char* name;
    int format;
};
constexpr FormatSetUp kFormats[] = {
    {"gcode", DATA_FORMAT_NC},
    {"dxf", DATA_FORMAT_DXF},
    {"hpgl", DATA_FORMAT_HPGL},
    {"drill", DATA_FORMAT_DRILL_LZ},
};

bool SetUp(const FormatSetUp& f)
{
    if (!bench_template::LoadShippedParameters())
        return false;
    TheMachineState().toolCount = 10;
    ParamTable[P_SP].value = f.format;
    return true;
}

// A fresh home folder for the files an import writes beside the job (the DXF
// trace, logs), removed with them at the end. Plain system calls: a Qt
// temporary folder costs the short process more than a small import does.
class ScratchHome {
public:
    ScratchHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        m_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvant-bench-XXXXXX";
        if (!mkdtemp(m_path.data()))
            m_path.clear();
    }
    ~ScratchHome() { Remove(); }
    void Remove()
    {
        if (m_path.empty())
            return;
        if (DIR* d = opendir(m_path.c_str())) {
            while (const dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    unlink((m_path + '/' + e->d_name).c_str());
            closedir(d);
        }
        rmdir(m_path.c_str());
        m_path.clear();
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    bool Valid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--parameters") == 0) {
        const bool ok = bench_template::LoadShippedParameters();
        std::printf("%s\n", bench_template::Summary().c_str());
        return ok ? 0 : 1;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s gcode|dxf|hpgl|drill <file> [loads]\n", argv[0]);
        return 2;
    }
    const FormatSetUp* format = nullptr;
    for (const FormatSetUp& f : kFormats)
        if (std::strcmp(f.name, argv[1]) == 0)
            format = &f;
    if (!format) {
        std::fprintf(stderr, "%s: unknown format %s\n", argv[0], argv[1]);
        return 2;
    }
    const int loads = argc > 3 ? std::atoi(argv[3]) : 1;
    ScratchHome home;
    if (!home.Valid() || setenv("KORVANT_HOME", home.Path().c_str(), 1) != 0) {
        std::perror("bench_import_file: no scratch home folder");
        return 2;
    }

    // One file and the process ends: storage is warmed ahead of the import
    // only while a core stands idle; on a busy machine the warming thread
    // would only take turns with the import.
    JobStorageWarming warming = JobStorageWarming::WhenCoreIdle;
    if (const char* w = std::getenv("KORVANT_STORAGE_WARMING")) {
        if (std::strcmp(w, "on") == 0)
            warming = JobStorageWarming::On;
        else if (std::strcmp(w, "off") == 0)
            warming = JobStorageWarming::Off;
        else if (std::strcmp(w, "idle") != 0) {
            std::fprintf(stderr, "%s: KORVANT_STORAGE_WARMING is idle, on or off, not %s\n", argv[0], w);
            return 2;
        }
    }
    SetJobStorageWarmAhead(warming);
    double best = 1e300;
    int32_t elements = 0;
    for (int i = 0; i < (loads > 0 ? loads : 1); ++i) {
        if (!SetUp(*format))
            return 2;
        const auto t0 = std::chrono::steady_clock::now();
        const ImportResult r = ImportJobFile(argv[2]);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r != IMPORT_OK || ThreadJob().elementCount <= 0) {
            std::fprintf(stderr, "%s: import of %s failed (result %d, error %d, %d elements)\n", argv[0],
                         argv[2], int(r), int(CurrentImport().lastImportError), int(ThreadJob().elementCount));
            return 1;
        }
        elements = ThreadJob().elementCount;
        if (s < best)
            best = s;
        // The last job goes with the process, as a whole-process timing of
        // another reader lets its data go.
        if (i + 1 < loads)
            ClearJobLists();
    }
    std::printf("seconds=%.6f elements=%d\n", best, int(elements));
    std::fflush(stdout);
    home.Remove();
    // Nothing is left to write: the process ends without running the
    // destructors of the libraries' tables, which a short run would pay for.
    std::_Exit(0);
}
