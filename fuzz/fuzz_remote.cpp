// The remote-control interface: korvant.ini as another program leaves it,
// read by the main tick's command poll (Stat, or Command with SELPING) in the
// mode the first byte picks, and by the poll of NewFile, which takes the job
// it names and checks the file. The poll writes its answers back into the same
// file, so a few ticks run on what the answers made of it.
#include <QFile>
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/JobFile.h"
#include "core/Views.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Registry.h"
#include "core/RemoteControl.h"
#include "core/Startup.h"
#include "core/WorkOffsets.h"
#include "job/JobFileCheck.h"

namespace {

constexpr int kTicks = 4;

class FuzzViews final : public NoWindowViews {
public:
    void MultipleZeroClick() override { TheWorkOffsets().selectedZeroPoint = (TheWorkOffsets().selectedZeroPoint + 1) % 6; }
};

// An operation as the sequences register it: it polls the remote command
// after its work and a remote stop ends it.
void RegisterOperation()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ModeFlags flags;
    flags.pollsRemote = true;
    ModeRecord record(MODE_HOMING, "homing", flags, ModeHandler([] {}), [](StopCause) {
        if (TheModes().currentMode == MODE_HOMING)
            Zustand(ZUSTAND_POP);
    });
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
    // The main window's buttons: the work-offset button advances the selection.
    static FuzzViews views;
    InstallViews(&views);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    if (!size)
        return 0;
    RegisterOperation();
    const uint8_t how = data[0];
    const QString path = SettingsFilePath();
    if (!WriteFuzzFile(path, data + 1, size - 1))
        return 0;

    ResetParamTable();
    ResetProgramModes();
    TheWorkOffsets().selectedZeroPoint = 0;
    // Bits 0-1: what switches the interface on (REGCONTROL or an integration variant).
    const int on = how & 3;
    ParamTable[P_REGCONTROL].value = on == 1;
    ParamTable[P_OEM].value = on == 2 ? 6 : on == 3 ? 7 : 0;
    ParamTable[P_SELPING].value = (how >> 2) & 1;
    ParamTable[P_USEMULTIPLE0].value = (how >> 3) & 1;
    // Bits 4-5: idle, a job loaded, or an operation running.
    const int mode = (how >> 4) & 3;
    SetJobFilePath(mode == 1 ? FuzzHome() + QStringLiteral("/job.nc") : QString());
    if (mode == 1)
        Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);
    else if (mode >= 2)
        Zustand(ZUSTAND_PUSH, MODE_HOMING);

    for (int tick = 0; tick < kTicks; ++tick) {
        DispatchZustand();
        QString name;
        JobFileVerdict verdict;
        // A job named once is taken once: the next poll must find "nul".
        if (TakeNewFileRequest(&name, &verdict) && TakeNewFileRequest(&name, &verdict))
            std::abort();
    }

    ResetProgramModes();
    SetJobFilePath(QString());
    QFile::remove(path);
    return 0;
}
