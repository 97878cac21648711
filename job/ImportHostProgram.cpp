// The program's answers to an import (ImportHost.h). This file defines the
// host's functions and nothing else: a tool that links the plain host in its
// place must never need another symbol from here.
#include "ImportHost.h"
#include "core/JobFile.h"
#include "core/ParamTable.h"
#include "core/Settings.h"

#include <QString>

#include "ImportContext.h"
#include "core/ErrorReporter.h"
#include "core/Home.h"
#include "core/ParamChangeLog.h"
#include "core/PathHelpers.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/Units.h"
#include "core/Views.h"

void ImportHostTakeNames(ImportFacts& facts)
{
    facts.programPath = TheStartup().programPath.toLocal8Bit().toStdString();
    facts.protocolFileName = TheProtocolLog().fileName.toLocal8Bit().toStdString();
    facts.jobFileName = JobFilePath().toLocal8Bit().toStdString();
}

void ImportHostShowError(int code, int a, const std::string& text)
{
    ShowErrorMessage(code, a, text.empty() ? QString() : QString::fromLocal8Bit(text));
}

void ImportHostMainTick() { TheViews().JobMainTick(); }

int32_t ImportHostJobToolLength(int32_t z) { return ApplyJobToolLength(z); }

void ImportHostSetParameter(int index, int32_t value, bool logged)
{
    if (logged)
        LogParameterChange(index, Param(index), value);
    ChangeSettings().Value(index, value);
}

std::string ImportHostFilePath(const std::string& programPath, const char* ext)
{
    const QString e = QString::fromLatin1(ext);
    if (!programPath.empty())
        return ReplaceExtension(QString::fromLocal8Bit(programPath), e).toLocal8Bit().toStdString();
    return HomePath(QStringLiteral("korvant.") + e).toLocal8Bit().toStdString();
}

void ImportHostLog(const char* text)
{
    ProtocolLog(QString::fromLocal8Bit(text));
}
