// Import throughput of the G-code importer into the job list: lines per second and
// bytes per recorded element, on a real program with many arcs and on large
// generated CAM-style programs.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "core/ParamTable.h"
#include "job/GcodeImport.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "job/JobReader.h"

namespace {

struct BenchHome {
    QTemporaryDir dir;
    BenchHome() { qputenv("KORVANT_HOME", dir.path().toLocal8Bit()); }
};

BenchHome& Home()
{
    static BenchHome home;
    return home;
}

std::string SamplePath(const char* name)
{
    QByteArray dir = qgetenv("KORVANT_SAMPLES");
    if (dir.isEmpty()) dir = QByteArray(KORVANT_SOURCE_DIR_DEFAULT) + "/../shared/samples";
    return dir.toStdString() + "/gcode/" + name;
}

// A CAM-style program of `lines` blocks: contour moves with four decimals, every
// `arcEvery`-th block an arc by I, J (0: none), and depth changes now and then.
std::string Generate(int lines, int arcEvery)
{
    const std::string path = Home().dir.path().toStdString() + "/gen_" + std::to_string(lines) + "_"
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

int64_t CountLines(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    int64_t n = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
    std::fclose(f);
    return n;
}

void ImportOnce(const std::string& path)
{
    OpenJobFile(path.c_str());
    PrepareImport();
    g_ImportAbort = 0;
    InitNcImport();
    while (!g_ImportAbort && InterpretNcProgram()) {
    }
    CloseJobFile();
}

void RunImport(benchmark::State& state, const std::string& path)
{
    Home();
    ResetParamTable();
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    ParamTable[P_KR].value = 200;
    ParamTable[P_INVDINR].value = 1;
    ParamTable[P_NCFENSTER].value = 0;
    const int64_t lines = CountLines(path);
    if (lines == 0) {
        state.SkipWithError("program not found");
        return;
    }
    for (auto _ : state) ImportOnce(path);
    state.counters["lines_per_s"] = benchmark::Counter(double(lines) * state.iterations(),
                                                       benchmark::Counter::kIsRate);
    state.counters["lines"] = double(lines);
    state.counters["elements"] = g_JobElementCount;
    state.counters["bytes_per_element"] = g_JobElementCount ? double(JobPoolBytes()) / g_JobElementCount : 0;
    ClearJobLists();
}

}  // namespace

// 169,220 lines with 9,171 arcs (inch program, XZ and XY planes).
static void BM_ImportRealArcs(benchmark::State& state)
{
    RunImport(state, SamplePath("lcnc_stellabee1.ngc"));
}
BENCHMARK(BM_ImportRealArcs)->Unit(benchmark::kMillisecond);

// 44,304 lines of 3D-printer output with comments.
static void BM_ImportRealPrinter(benchmark::State& state)
{
    RunImport(state, SamplePath("cncjs_part.gcode"));
}
BENCHMARK(BM_ImportRealPrinter)->Unit(benchmark::kMillisecond);

// 500,000 straight moves.
static void BM_ImportGeneratedLines(benchmark::State& state)
{
    static const std::string path = Generate(500000, 0);
    RunImport(state, path);
}
BENCHMARK(BM_ImportGeneratedLines)->Unit(benchmark::kMillisecond);

// 500,000 blocks, every 20th an arc of up to 6 mm.
static void BM_ImportGeneratedArcs(benchmark::State& state)
{
    static const std::string path = Generate(500000, 20);
    RunImport(state, path);
}
BENCHMARK(BM_ImportGeneratedArcs)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
