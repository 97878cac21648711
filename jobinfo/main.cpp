// korvant-jobinfo FILE: loads a job file as the program would, with the home
// folder's parameters and the format taken from the file, and prints what it
// holds as one JSON object.
#include <QApplication>
#include <cstdio>

#include "JobInfo.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvant-jobinfo FILE\n");
        return 2;
    }
    // The error boxes are widgets that are never shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    LoadHomeParameters();
    const JobInfo info = ReadJobInfo(path);
    std::printf("%s\n", JobInfoJson(info).c_str());
    return info.loaded ? 0 : 1;
}
