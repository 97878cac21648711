// G-code loads as the program does them (reading, extents, post-passes) on the real
// programs of the shared samples, a ~1 M-line program made of one of them, and
// large generated CAM-style programs: lines per wall second and bytes per element.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "BenchImport.h"
#include "BenchTemplate.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "job/JobImport.h"
#include "job/JobModel.h"

namespace {

using bench_import::Input;

// A CAM-style program of `lines` blocks: contour moves with four decimals, every
// `arcEvery`-th block an arc by I, J (0: none), and depth changes now and then.
std::string Generate(int lines, int arcEvery)
{
    const std::string path = bench_import::Home().path().toStdString() + "/gen_" + std::to_string(lines) + "_"
        + std::to_string(arcEvery) + ".nc";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("%\nG90 G71 G17\nT1 M6\nM3 S18000\nG0 X0 Y0 Z5\nG1 Z-1 F300\nF1200\n", f);
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    double x = 0, y = 0;
    for (int i = 0; i < lines; ++i) {
        const double nx = (next() % 400000) / 1000.0, ny = (next() % 300000) / 1000.0;
        if (arcEvery && i % arcEvery == 0) {
            // Centre halfway: a half circle of a few millimetres at most.
            const double ex = x + 6.0 - (next() % 12000) / 1000.0, ey = y;
            std::fprintf(f, "G%d X%.4f Y%.4f I%.4f J0\n", i & 1 ? 2 : 3, ex, ey, (ex - x) / 2);
            x = ex;
        } else if (i % 97 == 0) {
            std::fprintf(f, "G1 Z-%.3f\n", (next() % 3000) / 1000.0);
        } else {
            std::fprintf(f, "G1 X%.4f Y%.4f\n", nx, ny);
            x = nx;
            y = ny;
        }
    }
    std::fputs("G0 Z5\nM5\nM30\n", f);
    std::fclose(f);
    return path;
}

void SetUp()
{
    bench_template::LoadShippedParameters();
    ParamTable[P_SP].value = DATA_FORMAT_NC;
}

Input Generated(int lines, int arcEvery)
{
    const std::string path = Generate(lines, arcEvery);
    std::string text;
    if (!bench_import::ReadAll(path, &text))
        return Input{{}, "cannot write the generated program"};
    return bench_import::Describe(path, text);
}

void RunImport(benchmark::State& state, const Input& input) { bench_import::RunLoad(state, input, SetUp, "G-code"); }

}  // namespace

// 169,220 lines with 9,171 arcs (inch program, XZ and XY planes).
static void BM_ImportRealArcs(benchmark::State& state)
{
    static const Input input = bench_import::Sample("gcode/lcnc_stellabee1.ngc");
    RunImport(state, input);
}
BENCHMARK(BM_ImportRealArcs)->Unit(benchmark::kMillisecond)->UseRealTime();

// 44,304 lines of 3D-printer output with comments.
static void BM_ImportRealPrinter(benchmark::State& state)
{
    static const Input input = bench_import::Sample("gcode/cncjs_part.gcode");
    RunImport(state, input);
}
BENCHMARK(BM_ImportRealPrinter)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500,000 straight moves.
static void BM_ImportGeneratedLines(benchmark::State& state)
{
    static const Input input = Generated(500000, 0);
    RunImport(state, input);
}
BENCHMARK(BM_ImportGeneratedLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500,000 blocks, every 20th an arc of up to 6 mm.
static void BM_ImportGeneratedArcs(benchmark::State& state)
{
    static const Input input = Generated(500000, 20);
    RunImport(state, input);
}
BENCHMARK(BM_ImportGeneratedArcs)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 1 M lines: the 169k-line program six times, without and with its G64 lines.
static void BM_ImportMillionLines(benchmark::State& state)
{
    static const Input input = bench_import::MillionLineProgram(false);
    RunImport(state, input);
}
BENCHMARK(BM_ImportMillionLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same load with the protocol switch on: the element dump is written as well.
static void BM_ImportMillionLinesWithProtocol(benchmark::State& state)
{
    static const Input input = bench_import::MillionLineProgram(false);
    const QString log = bench_import::Home().path() + "/korvant.PRO";
    if (!ProtocolStart(log, QStringLiteral("bench"))) {
        state.SkipWithError("cannot start the protocol log");
        return;
    }
    RunImport(state, input);
    ProtocolStart(QString(), QString());
}
BENCHMARK(BM_ImportMillionLinesWithProtocol)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ImportMillionLinesWithG64(benchmark::State& state)
{
    static const Input input = bench_import::MillionLineProgram(true);
    RunImport(state, input);
}
BENCHMARK(BM_ImportMillionLinesWithG64)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCH_IMPORT_MAIN()
