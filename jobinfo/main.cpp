// korvant-jobinfo FILE: loads a job file as the program would, with the home
// folder's parameters and the format taken from the file, and prints what it
// holds as one JSON object.
#include <clocale>
#include <cstdio>

#include "JobInfo.h"
#include "job/JobModel.h"
#include "core/ProgramRoot.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvant-jobinfo FILE\n");
        return 2;
    }
    // No application object and no windows: the error boxes are collected,
    // never shown, the import needs no event loop, and nothing else of the
    // program is linked. The user's locale is taken as the program takes it.
    ScopedProgramRoot root;
    std::setlocale(LC_ALL, "");
    // One file and the process ends: storage is warmed ahead of the import
    // only while a core stands idle; on a busy machine the warming thread
    // would only take turns with the import.
    SetJobStorageWarmAhead(JobStorageWarming::WhenCoreIdle);
    LoadHomeParameters();
    const JobInfo info = ReadJobInfo(argv[1]);
    std::printf("%s\n", JobInfoJson(info).c_str());
    std::fflush(stdout);
    // Nothing is left to write: the process ends without running the
    // destructors of the libraries' tables, which a short run would pay for.
    std::_Exit(info.loaded ? 0 : 1);
}
