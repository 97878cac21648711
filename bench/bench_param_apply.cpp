// The parameter dialog's OK over every row: once with nothing changed and
// once with every working copy changed (goal well under 20 ms: it runs inside
// the OK click).
#include <QTemporaryDir>

#include "BenchQtMain.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "link/CommandQueue.h"
#include "ui/params/PagesDlg.h"

namespace {

void RunApply(benchmark::State& state, bool changeEverything)
{
    QTemporaryDir home;
    qputenv("KORVANT_HOME", home.path().toLocal8Bit());
    ProtocolStart(home.path() + QStringLiteral("/KORVANT.PRO"), QStringLiteral("bench"));
    ResetParamTable();
    TPagesDlg dialog;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ControllerCommands().Reset();
        dialog.FillParamDialog();
        if (changeEverything) {
            ++round;
            // Every working copy one step away from its value, inside its range.
            for (int i = 0; ParamTable[i].key; ++i) {
                ParamEntry& e = ParamTable[i];
                e.working = e.value < e.maxValue ? e.value + 1 : e.value - 1;
            }
        }
        state.ResumeTiming();
        dialog.ParamFormOK(&dialog);
    }
    ProtocolStart(QString(), QString());
}

void BM_ParamFormOKNoChange(benchmark::State& state) { RunApply(state, false); }
BENCHMARK(BM_ParamFormOKNoChange)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ParamFormOKEveryRowChanged(benchmark::State& state) { RunApply(state, true); }
BENCHMARK(BM_ParamFormOKEveryRowChanged)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

KORVANT_QT_BENCHMARK_MAIN();
