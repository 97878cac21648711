// Loads of the real job files of the shared samples as the program does them
// (ImportJobFile: reading, extents and the post-passes of a fresh load), timed by
// the wall clock. A benchmark whose sample is absent skips with a message; one
// whose import fails or records nothing fails the run (BENCH_IMPORT_MAIN).
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobModel.h"

namespace bench_import {

inline QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    static const bool set = qputenv("KORVANT_HOME", dir.path().toLocal8Bit());
    (void)set;
    return dir;
}

// `relative` inside the samples folder (KORVANT_SAMPLES, else ../shared/samples).
inline std::string SamplePath(const std::string& relative)
{
    QByteArray dir = qgetenv("KORVANT_SAMPLES");
    if (dir.isEmpty())
        dir = QByteArray(KORVANT_SOURCE_DIR_DEFAULT) + "/../shared/samples";
    return dir.toStdString() + "/" + relative;
}

inline bool ReadAll(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// The input as measured: its size and lines.
struct Input {
    std::string path;   // empty: the sample is absent
    std::string why;    // what is missing
    int64_t bytes = 0;
    int64_t lines = 0;
};

inline Input Describe(const std::string& path, const std::string& text)
{
    Input in;
    in.path = path;
    in.bytes = static_cast<int64_t>(text.size());
    for (char c : text)
        in.lines += c == '\n';
    return in;
}

inline Input Sample(const std::string& relative)
{
    const std::string path = SamplePath(relative);
    std::string text;
    if (!ReadAll(path, &text)) {
        Input in;
        in.why = "sample " + relative + " not found (set KORVANT_SAMPLES)";
        return in;
    }
    return Describe(path, text);
}

// A larger input made of `copies` copies of a sample, in the benchmark's own
// temporary folder. `keep` decides for each line of the sample whether a copy
// that is not the last one keeps it (for example: no program end in the middle).
inline Input Repeated(const std::string& relative, int copies, const std::string& name,
                      const std::function<bool(const std::string& line, bool last)>& keep = {})
{
    std::string text;
    if (!ReadAll(SamplePath(relative), &text)) {
        Input in;
        in.why = "sample " + relative + " not found (set KORVANT_SAMPLES)";
        return in;
    }
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(copies));
    for (int c = 0; c < copies; ++c) {
        const bool last = c == copies - 1;
        if (!keep) {
            out += text;
            continue;
        }
        size_t from = 0;
        while (from < text.size()) {
            size_t end = text.find('\n', from);
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string line = text.substr(from, end - from);
            if (keep(line, last))
                out += line;
            from = end;
        }
    }
    const std::string path = Home().path().toStdString() + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file)
        return Input{{}, "cannot write " + path};
    return Describe(path, out);
}

// A generated input written into the benchmark's temporary folder.
inline Input Written(const std::string& name, const std::string& text)
{
    const std::string path = Home().path().toStdString() + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file)
        return Input{{}, "cannot write " + path};
    return Describe(path, text);
}

inline bool IsProgramEnd(const std::string& line)
{
    const size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos)
        return false;
    size_t end = 0;
    if (line.compare(i, 3, "M30") == 0)
        end = i + 3;
    else if (line.compare(i, 2, "M2") == 0)
        end = i + 2;
    else
        return false;
    return line.find_first_not_of(" \t\r\n", end) == std::string::npos;
}

// The real 169k-line G-code program six times over (about 1 M lines), its program
// end kept only in the last copy; `withG64` false drops its path-blending lines.
inline Input MillionLineProgram(bool withG64)
{
    return Repeated("gcode/lcnc_stellabee1.ngc", 6, withG64 ? "x6_g64.ngc" : "x6.ngc",
                    [withG64](const std::string& line, bool last) {
                        if (!withG64 && line.find("G64") != std::string::npos)
                            return false;
                        return last || !IsProgramEnd(line);
                    });
}

// The ~1 M-line program ten times over (about 10 M lines), its program end kept
// only at the very end: a job far larger than any real file, to show how the
// load, the picture and the memory scale.
inline Input TenMillionLineProgram()
{
    return Repeated("gcode/lcnc_stellabee1.ngc", 60, "x60_g64.ngc",
                    [](const std::string& line, bool last) { return last || !IsProgramEnd(line); });
}

// Failed loads of this run, reported by BENCH_IMPORT_MAIN: a benchmark whose
// import fails or records nothing makes the whole run fail (exit code 1), so a
// broken import never passes for a fast one.
inline std::vector<std::string>& Failures()
{
    static std::vector<std::string> failures;
    return failures;
}

inline void Fail(benchmark::State& state, const std::string& what, const std::string& why)
{
    Failures().push_back(what + ": " + why);
    state.SkipWithError(why.c_str());
}

// The outcome of one load: empty when it succeeded and recorded elements.
inline std::string LoadFailure(ImportResult r)
{
    if (r != IMPORT_OK)
        return "import failed with result " + std::to_string(int(r)) + " (error "
            + std::to_string(CurrentImport().lastImportError) + ")";
    if (ThreadJob().elementCount <= 0)
        return "import recorded nothing";
    return {};
}

// Wall seconds of every load of one benchmark. The rates come from the median
// load, which a busy machine disturbs less than the mean; the mean is given too.
struct WallTimes {
    std::vector<double> seconds;
    double Median() const
    {
        if (seconds.empty())
            return 0;
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        const size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
    double Mean() const
    {
        double sum = 0;
        for (double v : seconds)
            sum += v;
        return seconds.empty() ? 0 : sum / double(seconds.size());
    }
};

// The wall seconds of the first load of each input in this process: the load a
// user's program makes, with the model's storage and the file still cold.
inline double FirstLoad(const std::string& path, double seconds)
{
    static std::map<std::string, double> first;
    return first.emplace(path, seconds).first->second;
}

inline void ReportRates(benchmark::State& state, const Input& input, const WallTimes& wall)
{
    const double median = wall.Median();
    if (median <= 0)
        return;
    state.counters["first_load_ms"] = FirstLoad(input.path, wall.seconds.front()) * 1e3;
    if (input.lines > 0)  // a plot may be one long line
        state.counters["lines/s"] = double(input.lines) / median;
    state.counters["MB/s"] = double(input.bytes) / 1e6 / median;
    state.counters["wall_ms"] = median * 1e3;
    state.counters["wall_ms_mean"] = wall.Mean() * 1e3;
    state.counters["lines"] = double(input.lines);
    state.counters["file_MB"] = double(input.bytes) / 1e6;
}

// One whole load per iteration, timed by the wall clock (the benchmark's own
// time is wall time as well: UseRealTime). `setUp` selects the format and its
// parameters before every load.
inline void RunLoad(benchmark::State& state, const Input& input, void (*setUp)(),
                    const std::string& what = "load")
{
    Home();
    if (input.path.empty()) {
        state.SkipWithError(input.why.c_str());
        return;
    }
    WallTimes wall;
    for (auto _ : state) {
        setUp();
        const auto t0 = std::chrono::steady_clock::now();
        const ImportResult r = ImportJobFile(input.path.c_str());
        wall.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        const std::string why = LoadFailure(r);
        if (!why.empty()) {
            Fail(state, what + " " + input.path, why);
            ClearJobLists();
            return;
        }
    }
    ReportRates(state, input, wall);
    state.counters["elements"] = ThreadJob().elementCount;
    state.counters["bytes/element"] = ThreadJob().elementCount ? double(JobPoolBytes()) / ThreadJob().elementCount : 0;
    ClearJobLists();
}

// Prints the failed loads; the exit code of the benchmark program.
inline int ReportFailures()
{
    for (const std::string& f : Failures())
        std::fprintf(stderr, "FAILED %s\n", f.c_str());
    return Failures().empty() ? 0 : 1;
}

} // namespace bench_import

// The main of an import benchmark: exit code 1 when any load failed.
#define BENCH_IMPORT_MAIN()                                                  \
    int main(int argc, char** argv)                                          \
    {                                                                        \
        benchmark::Initialize(&argc, argv);                                  \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))              \
            return 1;                                                        \
        benchmark::RunSpecifiedBenchmarks();                                 \
        benchmark::Shutdown();                                               \
        return bench_import::ReportFailures();                               \
    }
