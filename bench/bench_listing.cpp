// The program listing filling from a long import trace while a 2 ms main tick
// runs beside it, as in the program: the longest gap between two main ticks,
// the longest time one listing tick holds the GUI thread, and the fill time.
// Cases: 499,999 lines (the longest listing a job load offers) into the hidden
// window of a first load and into the shown window of a later load, and
// 1,000,000 lines. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "BenchMemory.h"
#include "components/ThreadedTimer.h"
#include "core/ParamTable.h"
#include "core/Startup.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "ui/main/FileList.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_listing";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void WriteListing(const QString& path, int count)
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "w");
    for (int i = 1; i <= count; ++i)
        std::fprintf(f, "%05d  G1 X%d.%03d Y%d Z-%d F1200\n", i, i % 500, i % 1000, (i / 500) % 300,
                     i % 3);
    std::fclose(f);
}

// args: lines, 1 = the window is already shown (a later load)
void BM_ListingFill(benchmark::State& state)
{
    App();
    QTemporaryDir home;
    qputenv("KORVANT_HOME", home.path().toLocal8Bit());
    const int lines = int(state.range(0));
    const bool later = state.range(1) != 0;
    SetWorkingPaths(home.path() + "/korvant");
    WriteListing(TheStartup().importLogPath, lines);
    ResetParamTable();
    ParamTable[P_NCFENSTER].value = 1;
    CurrentImport().importLineNumber = lines;

    // The main tick: a 2 ms thread-timed timer like the main window's.
    Clock::time_point lastTick;
    double longestGap = 0, longestListingTick = 0, fillMs = 0;
    TThreadedTimer mainTick;
    mainTick.SetEnabled(false);
    mainTick.SetInterval(2);
    mainTick.SetOnTimer([&](QObject*) {
        const auto now = Clock::now();
        longestGap = std::max(longestGap, Ms(now - lastTick));
        lastTick = now;
    });

    if (later) {  // the window exists and is shown before the timed load
        OpenFileList();
        while (!TheFileListState().loaded)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (auto _ : state) {
        longestGap = longestListingTick = 0;
        const auto start = Clock::now();
        lastTick = start;
        mainTick.SetEnabled(true);
        OpenFileList();
        // Time each listing tick by wrapping its handler.
        TheForms().FileList->LoadTimer->SetOnTimer([&](QObject*) {
            const auto t0 = Clock::now();
            TheForms().FileList->FileListLoadTick();
            longestListingTick = std::max(longestListingTick, Ms(Clock::now() - t0));
        });
        while (!TheFileListState().loaded)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        fillMs = Ms(Clock::now() - start);
        mainTick.SetEnabled(false);
    }
    state.counters["fill_ms"] = fillMs;
    state.counters["longest_main_tick_gap_ms"] = longestGap;
    state.counters["longest_listing_tick_ms"] = longestListingTick;
    state.counters["rows"] = TheForms().FileList->Model->rowCount();
    state.counters["peak_rss_mb"] = PeakRssKb() / 1024.0;
    delete TheForms().FileList;
}
BENCHMARK(BM_ListingFill)
    ->Args({499999, 0})
    ->Args({499999, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
} // namespace

BENCHMARK_MAIN();
