/*
 * Keeps the open job's path in the current ProgramRoot, so reader and setter share one object.
 */
#include "JobFile.h"

#include "ProgramRoot.h"

namespace {
struct JobFile {
    QString path;
};

JobFile& TheJobFile() { return ProgramRoot::Current().Part<JobFile>(); }
} // namespace

const QString& JobFilePath() { return TheJobFile().path; }

void SetJobFilePath(const QString& path) { TheJobFile().path = path; }
