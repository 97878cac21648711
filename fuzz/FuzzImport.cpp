#include "FuzzImport.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include <QApplication>

#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobModel.h"

namespace {
const std::string& InputPath()
{
    static const std::string path = "/tmp/korvant_fuzz_" + std::to_string(getpid()) + ".job";
    return path;
}

// Error boxes (an empty job, a bit number out of range, ...) are answered at
// once, without a display; their windows still need an application object.
void AnswerBoxesAtOnce()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }
    if (!dynamic_cast<ScriptedOperatorSeam*>(&Operator())) {
        static ScriptedOperatorSeam answerAtOnce;
        answerAtOnce.keepAsked = false;
        SetOperatorSeam(&answerAtOnce);
    }
}

void StopHugeJobs()
{
    if (g_JobElementCount > FUZZ_ELEMENT_LIMIT)
        g_ImportAbort = 1;
}
} // namespace

const char* WriteFuzzInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (!f)
        return nullptr;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return InputPath().c_str();
}

void FuzzImport(int format, const uint8_t* data, size_t size, void (*setup)())
{
    if (!WriteFuzzInput(data, size))
        return;
    AnswerBoxesAtOnce();
    ResetParamTable();
    ParamTable[P_SP].value = format;
    ParamTable[P_MA].value = 1;
    ParamTable[P_KR].value = 200;
    ParamTable[P_CVMIN].value = 5;
    ParamTable[P_PA00].value = 1;
    g_JobMainTick = StopHugeJobs;
    if (setup)
        setup();
    ImportJobFile(InputPath().c_str());
    ClearJobLists();
}
