// The parameter dialog: building it at start-up (goal under 500 ms) and the
// whole-dialog fill that every job load runs (goal well under 20 ms, so that
// no load freezes the window for 50 ms).
#include <QTemporaryDir>

#include "BenchQtMain.h"
#include "core/ParamTable.h"
#include "ui/params/PagesDlg.h"

namespace {

void BM_ParamDialogConstruction(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("KORVANT_HOME", home.path().toLocal8Bit());
    ResetParamTable();
    for (auto _ : state) {
        TPagesDlg dialog;
        benchmark::DoNotOptimize(&dialog);
    }
}
BENCHMARK(BM_ParamDialogConstruction)->Unit(benchmark::kMillisecond)->Iterations(5);

// Alternating unit systems and values, so that every control really changes
// and runs its handlers, as after loading another job's parameters.
void BM_FillParamDialog(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("KORVANT_HOME", home.path().toLocal8Bit());
    ResetParamTable();
    TPagesDlg dialog;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        ParamTable[P_EINH].value = round % 3;
        for (int i = 0; ParamTable[i].key; ++i)
            if (i != P_EINH && i != P_USEMULTIPLE0)
                ParamTable[i].value = ParamDefault(i).value + (round % 2);
        state.ResumeTiming();
        dialog.FillParamDialog();
    }
}
BENCHMARK(BM_FillParamDialog)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

KORVANT_QT_BENCHMARK_MAIN();
