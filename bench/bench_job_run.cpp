// The job run streaming a job of a million elements into the built-in engine.
// The benchmark drives both sides itself: five main ticks of 2 ms (link poll
// and program mode) per 10 ms engine cycle, each cycle followed by its 10 ms of
// step time, so the figures are the work of both without the waits between.
//
// starved_cycles counts the engine cycles that began with an empty command
// ring while the run was still streaming elements: each is a cycle in which
// the engine waited for commands. host_cpu_us_per_element is the thread CPU
// time of the main ticks divided by the elements streamed.
#include <benchmark/benchmark.h>

#include "BenchQtMain.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineParams.h"
#include "PathMode.h"
#include "StepRing.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "job/JobRecorder.h"
#include "job/RunCursor.h"
#include "link/CommandSequencer.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"
#include "sequences/jobrun/JobRun.h"
#include "Engine.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

namespace {

int64_t ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A zig-zag of 50 µm cuts in data units of 1 µm.
void RecordJob(int64_t elements)
{
    ResetParamTable();
    ParamTable[P_SP].value = DATA_FORMAT_DATAFILE;
    ParamTable[P_MA].value = 3;
    PrepareImport();
    RecordToolSelect(1);
    RecordMove2D(1000, 1000);
    RecordPenDown();
    for (int64_t i = 1; i + 3 < elements; ++i)
        RecordMove2D(double(1000 + (i % 2000) * 50), double(1000 + (i % 2) * 50 + (i / 2000) % 50 * 100));
    RecordPenUp();
    CurrentImport().importEndOfInput = 1;
}

class BenchEngine {
public:
    BenchEngine()
    {
        char pattern[] = "/tmp/korvant-bench-XXXXXX";
        m_dir = mkdtemp(pattern);
        std::string text = "MG=60000\nMG1=60000\nMG2=60000\nMG3=60000\n";
        while (text.size() < 1900)
            text += "* padding of a short benchmark parameter file ---------------------------\n";
        std::ofstream(m_dir + "/DRALBEX.SYS") << text;
        RestoreEngineParamDefaults();
        EngineSetHostClosing(false);
        SetEngineWorkDir(m_dir);
    }
    ~BenchEngine()
    {
        SetEngineWorkDir("");
        std::filesystem::remove_all(m_dir);
    }

private:
    std::string m_dir;
};

void ExecuteTenMilliseconds()
{
    std::lock_guard steps(EngineStepLock());
    const int64_t until = ProcessEngine().g_StepClockMs.load() + ENGINE_TICK_MS;
    while (ProcessEngine().g_StepClockMs.load() < until)
        ExecuteSteps();
}

bool Streaming()
{
    const int32_t s = JobRunStateNumber();
    return (s >= 100 && s <= 311) || (s >= 20 && s <= 23);
}

void StreamMillionElements(benchmark::State& state)
{
    const int64_t elements = state.range(0);
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam(&boxes);
    for (auto _ : state) {
        state.PauseTiming();
        RecordJob(elements);
        for (int p : {P_GMX, P_GMY, P_GMZ, P_GEX, P_GEY, P_GEZ, P_WV1, P_WE1, P_WAU1})
            ParamTable[p].value = ParamTable[p].maxValue;
        ChangeSettings().Resend(Resend::RapidSpeeds).Resend(Resend::ToolPlungeSpeeds).Resend(Resend::ToolFeedSpeeds);
        ChangeSettings().Resend(Resend::ToolLiftSpeeds).Resend(Resend::Speeds);
        LinkMachineStatus().controllerFirmwareVersion = 18063;
        BenchEngine engine;
        Serial link;
        LinkSession().serialLink = &link;
        link.Open(0, 0);
        std::unique_lock hold(EngineCycleLock());
        dx_comm_puts("@D01\r");
        EngineCycle();
        ResetReplyParser();
        ResetProgramModes();
        ResetJobRun();
        InstallJobRun();
        RegisterCommandSequencer();
        TheConnectionStatus().linkOffline = false;
        TheProtocolLog().msClock = 1000;
        LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 1000;
        Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
        state.ResumeTiming();

        int64_t hostCpu = 0, cycles = 0, starved = 0, streamingCycles = 0;
        for (int64_t guard = 0; guard < 100000000; ++guard) {
            const int64_t c0 = ThreadCpuNs();
            for (int t = 0; t < 5; ++t) {
                TheProtocolLog().msClock += 2;
                PollMachineInput();
                DispatchZustand();
            }
            hostCpu += ThreadCpuNs() - c0;
            if (TheModes().currentMode != MODE_JOB_RUN && JobRunStateNumber() == 0)
                break;
            const bool streaming = Streaming();
            if (streaming) {
                ++streamingCycles;
                if (CommandCount() == 0 && ProcessEngine().g_PathState == PATH_IDLE)
                    ++starved;
            }
            EngineCycle();
            ExecuteTenMilliseconds();
            ++cycles;
        }
        state.PauseTiming();
        state.counters["elements"] = double(TheJobRun().sentBlockCount);
        state.counters["engine_cycles"] = double(cycles);
        state.counters["streaming_cycles"] = double(streamingCycles);
        state.counters["starved_cycles"] = double(starved);
        state.counters["host_cpu_us_per_element"] = double(hostCpu) / 1000.0 / double(std::max<int32_t>(1, TheJobRun().sentBlockCount));
        state.counters["completed"] = TheJobRun().jobCompleted ? 1 : 0;
        hold.unlock();
        link.Close();
        LinkSession().serialLink = nullptr;
        ClearJobLists();
        state.ResumeTiming();
    }
}

BENCHMARK(StreamMillionElements)->Arg(200)->Arg(20000)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

// The run shows its job panel, a window.
KORVANT_QT_BENCHMARK_MAIN()
