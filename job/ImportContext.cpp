#include "ImportContext.h"

#include <cstdarg>
#include <cstring>

#include "DxfImport.h"
#include "ImportHost.h"
#include "JobImport.h"
#include "core/MachineState.h"
#include "core/Units.h"
#include "core/ParamTable.h"

thread_local constinit ImportContext* t_CurrentImport = nullptr;

// The thread's own context becomes current the first time it is asked for,
// so that later look-ups take the inline path.
ImportContext& ThreadDefaultImport()
{
    thread_local ImportContext ctx;
    t_CurrentImport = &ctx;
    ctx.job = &ThreadJob();
    return ctx;
}

ImportContext::ImportContext() : dxfInsertedElementBudget(DXF_MAX_INSERTED_ELEMENTS) {}
ImportContext::~ImportContext()
{
    // A trace left open by an import that stopped early goes with its context.
    if (importLog)
        std::fclose(importLog);
}


void ImportContext::SnapshotSettings()
{
    for (int i = 0; i <= PARAM_COUNT; ++i)
        settings[i] = ParamTable[i].value;
    TakeFacts();
    background = true;
}

void ImportContext::TakeFacts()
{
    facts.toolCount = TheMachineState().toolCount;
    facts.controllerFamily = TheMachineState().controllerFamily;
    facts.tangentialKnife = TheMachineState().techTangentialOn;
    facts.fourthAxis = TheMachineState().has4thAxis;
    facts.printing3D = TheMachineState().printMode3D;
    facts.startZ = ImportHostJobToolLength(ParamTable[P_UZ].value);
    ImportHostTakeNames(facts);
}

void ImportContext::TakeDetectionFrom(const ImportContext& gui)
{
    keywordLinearFactor = gui.keywordLinearFactor;
    keywordRotaryFactor = gui.keywordRotaryFactor;
    dxfInsertedElementBudget = gui.dxfInsertedElementBudget;
    hpglZ.TakeCarryOver(gui.hpglZ);
    std::memcpy(vectorColourTable, gui.vectorColourTable, sizeof vectorColourTable);
}

void ImportContext::DeliverToGui()
{
    for (const ParamWrite& w : paramWrites) {
        ImportHostSetParameter(w.index, w.value, w.logged);
    }
    paramWrites.clear();
    for (const Message& m : messages)
        ImportHostShowError(m.code, m.a, m.text);
    messages.clear();
    ImportContext& gui = CurrentImport();
    gui.hpglZ.TakeCarryOver(hpglZ);
    std::memcpy(gui.vectorColourTable, vectorColourTable, sizeof vectorColourTable);
    // What the GUI thread reads of the import it ran itself: the format and
    // importer, the end of the input, the statement count of the trace, the
    // last error and the dosing pass still to run. The input itself stays
    // with this context: the GUI thread reads no further in it.
    if (importedFormat >= 0) {
        TheDataFormatSelection().active = importedFormat;
        gui.importedFormat = importedFormat;
        gui.importer = importer;
    }
    gui.importEndOfInput = importEndOfInput;
    gui.importLineNumber = importLineNumber;
    gui.lastImportError = lastImportError;
    if (dosingPassPending)
        gui.dosingPassPending = 1;
}

ImportScope::ImportScope(ImportContext& ctx)
    : previous_(t_CurrentImport), previousSettings_(t_ParamSnapshot)
{
    t_CurrentImport = &ctx;
    if (ctx.background)
        t_ParamSnapshot = ctx.settings.data();
    if (!ctx.job) {
        ctx.job = &ThreadJob();
        threadJobOf_ = &ctx;
    }
}

ImportScope::~ImportScope()
{
    if (threadJobOf_)
        threadJobOf_->job = nullptr;
    t_CurrentImport = previous_;
    t_ParamSnapshot = previousSettings_;
}

void SetImportParam(int index, int32_t value, bool logged)
{
    ImportContext& ctx = CurrentImport();
    if (ctx.background) {
        ctx.settings[index] = value;
        ctx.paramWrites.push_back({index, value, logged});
        return;
    }
    ImportHostSetParameter(index, value, logged);
}

void ImportMessage(int code, int a, const std::string& text)
{
    ImportContext& ctx = CurrentImport();
    if (ctx.background) {
        ctx.messages.push_back({code, a, text});
        return;
    }
    ImportHostShowError(code, a, text);
}

void ImportLogF(const char* format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    ImportHostLog(buf);
}
