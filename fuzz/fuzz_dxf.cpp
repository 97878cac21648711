#include <QGuiApplication>

#include "FuzzImport.h"
#include "core/OperatorSeam.h"
#include "job/DxfImport.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"

// Error boxes of malformed drawings are answered at once, without a display.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    static ScriptedOperatorSeam answerAtOnce;
    answerAtOnce.keepAsked = false;
    SetOperatorSeam(&answerAtOnce);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inserts that multiply each other are cut short early, so that a run
    // spends its time on the reader rather than on one huge expansion.
    CurrentImport().dxf.insertBudget = 200000;
    FuzzImport(DATA_FORMAT_DXF, data, size);
    return 0;
}
