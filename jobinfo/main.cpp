// korvant-jobinfo FILE: loads a job file as the program would, with the home
// folder's parameters and the format taken from the file, and prints what it
// holds as one JSON object.
#include <QString>
#include <clocale>
#include <cstdio>

#include "JobInfo.h"
#include "core/Views.h"
#include "job/JobModel.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvant-jobinfo FILE\n");
        return 2;
    }
    // No application object: the error boxes are collected, never shown, and
    // the import needs no event loop. The user's locale is taken as the
    // application object would take it, so names and texts convert the same.
    std::setlocale(LC_ALL, "");
    // A tool without windows: what the import would tell them goes nowhere.
    static NoWindowViews views;
    InstallViews(&views);
    // One file and the process ends: storage is warmed ahead of the import
    // only while a core stands idle; on a busy machine the warming thread
    // would only take turns with the import.
    SetJobStorageWarmAhead(JobStorageWarming::WhenCoreIdle);
    const QString path = QString::fromLocal8Bit(argv[1]);
    LoadHomeParameters();
    const JobInfo info = ReadJobInfo(path);
    std::printf("%s\n", JobInfoJson(info).c_str());
    return info.loaded ? 0 : 1;
}
