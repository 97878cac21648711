// main() of the benchmarks that need an application object (windows, timers):
// on the offscreen platform when there is no display.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

// Expands to a whole main(), where the order of the steps matters. The platform is chosen first
// because QApplication reads QT_QPA_PLATFORM while it is constructed; a value already set there
// wins, and an empty DISPLAY counts as none. QApplication then takes Qt's own options out of argc
// and argv before the benchmark library parses the rest, and it lives until every benchmark has
// run.
#define KORVANT_QT_BENCHMARK_MAIN()                                                            \
    int main(int argc, char** argv)                                                            \
    {                                                                                          \
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&                                          \
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                    \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                           \
        QApplication app(argc, argv);                                                          \
        benchmark::Initialize(&argc, argv);                                                    \
        benchmark::RunSpecifiedBenchmarks();                                                   \
        benchmark::Shutdown();                                                                 \
        return 0;                                                                              \
    }
