// DXF import throughput on generated drawings of several megabytes, written
// the way common CAD programs write them: padded codes, handles, subclass
// markers, owner references and numbers with many decimals.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <string>

#include "BenchImport.h"
#include "BenchTemplate.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "job/DxfImport.h"
#include "job/JobImport.h"
#include "job/JobModel.h"

namespace {

// Builds the DXF text in memory as pairs of lines, a group code and then its value. Every entity
// goes through Head, which takes the next number from `handle`, so no two entities of one Writer
// share a handle.
struct Writer {
    std::string out;
    unsigned handle = 0x100;
    // The code is padded to three columns, so code 0 is written as two blanks and a 0. An empty
    // value still gets its own line; without it a reader would take the next code for the value.
    void Pair(int code, const char* value)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%3d\n", code);
        out += buf;
        out += value;
        out += '\n';
    }
    // Twelve decimals throughout, so 0.25 becomes 0.250000000000: long numbers are part of the
    // reading load.
    void Num(int code, double v)
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.12f", v);
        Pair(code, buf);
    }
    void Int(int code, long v) { Pair(code, std::to_string(v).c_str()); }
    // Starts a new entity; the pairs a caller writes after it belong to that entity until the next
    // code 0. Handles are hexadecimal, 100 first and then 101, while the owner reference is the
    // same for all.
    void Head(const char* type, const char* subclass, const char* layer)
    {
        char h[16];
        std::snprintf(h, sizeof h, "%X", handle++);
        Pair(0, type);
        Pair(5, h);
        Pair(330, "1F");
        Pair(100, "AcDbEntity");
        Pair(8, layer);
        Pair(100, subclass);
    }
    void Line(const char* layer, double x1, double y1, double x2, double y2)
    {
        Head("LINE", "AcDbLine", layer);
        Num(10, x1), Num(20, y1), Num(30, 0), Num(11, x2), Num(21, y2), Num(31, 0);
    }
    // Centre and radius belong to the circle subclass, the two angles in degrees to the arc
    // subclass, so the second marker has to stand between them.
    void Arc(const char* layer, double x, double y, double r, double a, double b)
    {
        Head("ARC", "AcDbCircle", layer);
        Num(10, x), Num(20, y), Num(30, 0), Num(40, r);
        Pair(100, "AcDbArc");
        Num(50, a), Num(51, b);
    }
    // Vertices have no header of their own: each code 10 opens the next one, and a code 42 after
    // it gives the bulge of the segment that starts there.
    void LwPolyline(const char* layer, double x, double y, int n, bool closed)
    {
        Head("LWPOLYLINE", "AcDbPolyline", layer);
        Int(90, n), Int(70, closed ? 1 : 0), Num(43, 0);
        for (int i = 0; i < n; ++i) {
            Num(10, x + i * 1.25), Num(20, y + (i % 2) * 0.75);
            if (i % 3 == 1)
                Num(42, -0.41421356237);
        }
    }
    // The older form: flag 66 announces vertices, each a full entity with its own header, and
    // SEQEND closes the list. Six vertices therefore use eight handles.
    void Polyline(const char* layer, double x, double y, int n)
    {
        Head("POLYLINE", "AcDb2dPolyline", layer);
        Int(66, 1), Num(10, 0), Num(20, 0), Num(30, 0), Int(70, 1);
        for (int i = 0; i < n; ++i) {
            Head("VERTEX", "AcDb2dVertex", layer);
            Num(10, x + i * 2.5), Num(20, y + (i % 2) * 1.5), Num(30, 0);
            if (i % 4 == 2)
                Num(42, 0.5);
        }
        Head("SEQEND", "AcDbEntity", layer);
    }
    // X and Y get the same scale, so arcs in the block stay circular; `rot` is in degrees.
    void Insert(const char* layer, const char* block, double x, double y, double s, double rot)
    {
        Head("INSERT", "AcDbBlockReference", layer);
        Pair(2, block);
        Num(10, x), Num(20, y), Num(30, 0), Num(41, s), Num(42, s), Num(43, 1), Num(50, rot);
    }
};

// `blocks` blocks of `perBlock` entities each, every block inserted
// `insertsPerBlock` times, and `loose` loose entities in the drawing.
std::string MakeDrawing(int blocks, int perBlock, int insertsPerBlock, int loose)
{
    Writer w;
    w.Pair(0, "SECTION"), w.Pair(2, "HEADER");
    w.Pair(9, "$ACADVER"), w.Pair(1, "AC1015");
    w.Pair(9, "$EXTMIN"), w.Num(10, 0), w.Num(20, 0), w.Num(30, 0);
    w.Pair(0, "ENDSEC");
    w.Pair(0, "SECTION"), w.Pair(2, "BLOCKS");
    const char* layers[] = {"0", "Kontur", "Bohrung", "Gravur"};
    // The names made here must match those the inserts below use to refer to the blocks.
    for (int b = 0; b < blocks; ++b) {
        const std::string name = "Teil_" + std::to_string(b);
        w.Head("BLOCK", "AcDbBlockBegin", "0");
        w.Pair(2, name.c_str()), w.Int(70, 0), w.Num(10, 0), w.Num(20, 0), w.Num(30, 0);
        w.Pair(3, name.c_str()), w.Pair(1, "");
        for (int i = 0; i < perBlock; ++i) {
            const char* layer = layers[i % 4];
            // The same remainder picks layer and shape, so each shape keeps to one layer; 24
            // entities give six of each kind.
            switch (i % 4) {
            case 0: w.Line(layer, i * 0.5, 0.25, i * 0.5 + 3.125, 7.5); break;
            case 1: w.Arc(layer, i * 0.5, 2, 1.5 + i % 7, 15, 165); break;
            case 2: w.LwPolyline(layer, i * 0.5, 4, 8, true); break;
            default: w.Polyline(layer, i * 0.5, 6, 6); break;
            }
        }
        w.Head("ENDBLK", "AcDbBlockEnd", "0");
    }
    w.Pair(0, "ENDSEC");
    w.Pair(0, "SECTION"), w.Pair(2, "ENTITIES");
    // One column per block, 40 units apart, with its copies 60 apart. The first copy is unscaled
    // and unrotated; the fifth (k = 4) is scaled by 3 and turned by 60°.
    for (int b = 0; b < blocks; ++b)
        for (int k = 0; k < insertsPerBlock; ++k)
            w.Insert("0", ("Teil_" + std::to_string(b)).c_str(), b * 40.0, k * 60.0, 1 + k * 0.5, k * 15.0);
    // Even numbers give lines, odd ones polylines, of which every second is closed: 20000 make
    // 10000 lines and 5000 closed and 5000 open polylines.
    for (int i = 0; i < loose; ++i) {
        if (i % 2)
            w.LwPolyline("Kontur", i * 0.1, 500, 12, i % 4 == 1);
        else
            w.Line("Gravur", i * 0.1, 600, i * 0.1 + 2, 610.5);
    }
    w.Pair(0, "ENDSEC");
    w.Pair(0, "EOF");
    return w.out;
}

// Handed to RunLoad as the setup step. The shipped parameters are loaded first, so that loading
// them cannot replace the DXF format chosen here.
void SetUpDrawing()
{
    bench_template::LoadShippedParameters();
    TheMachineState().toolCount = 10;
    ParamTable[P_SP].value = DATA_FORMAT_DXF;
}

void Import(benchmark::State& state, const bench_import::Input& input)
{
    bench_import::RunLoad(state, input, SetUpDrawing, "DXF");
}

// The tiger drawing of the samples turned into DXF by pstoedit, as the peer
// comparison does it (about 1.3 MB: polylines of many short segments).
bench_import::Input TigerDxf()
{
    const std::string eps = bench_import::SamplePath("eps/tiger.eps");
    // On failure the path stays empty and the second field carries the reason.
    if (!QFile::exists(QString::fromStdString(eps)))
        return bench_import::Input{{}, "sample eps/tiger.eps not found (set KORVANT_SAMPLES)"};
    const QString out = bench_import::Home().path() + "/tiger.dxf";
    QProcess p;
    p.start(QStringLiteral("pstoedit"), {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("dxf"),
                                          QString::fromStdString(eps), out});
    // The wait fails when pstoedit cannot be started or runs over two minutes. The exit status is
    // tested before the exit code, which means nothing after a crash.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0
        || !QFile::exists(out))
        return bench_import::Input{{}, "pstoedit could not turn tiger.eps into DXF (Debian package pstoedit)"};
    std::string text;
    bench_import::ReadAll(out.toStdString(), &text);
    return bench_import::Describe(out.toStdString(), text);
}

} // namespace

// Blocks that nothing inserts: the reader alone, nearly nothing recorded.
static void BM_DxfReadOnly(benchmark::State& state)
{
    // Static, so the drawing is made once, outside the timed loop, and reused if the benchmark
    // function is called again. It holds 28,800 entities in blocks, but only one line and one
    // polyline in the drawing itself.
    static const bench_import::Input input = bench_import::Written("read_only.dxf", MakeDrawing(1200, 24, 0, 2));
    Import(state, input);
}
BENCHMARK(BM_DxfReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Many blocks, each inserted once, and many loose polylines: reading dominates.
static void BM_DxfImportBlocksAndPolylines(benchmark::State& state)
{
    static const bench_import::Input input = bench_import::Written("blocks.dxf", MakeDrawing(400, 24, 1, 20000));
    Import(state, input);
}
BENCHMARK(BM_DxfImportBlocksAndPolylines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blocks inserted five times each, scaled and rotated: the output
// pass records five times the block geometry.
static void BM_DxfImportRepeatedInserts(benchmark::State& state)
{
    // 2000 inserts of 24 entities each place 48,000 block entities, against 9,600 when each block
    // is inserted once.
    static const bench_import::Input input = bench_import::Written("inserts.dxf", MakeDrawing(400, 24, 5, 20000));
    Import(state, input);
}
BENCHMARK(BM_DxfImportRepeatedInserts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The real drawings of the shared samples, loaded whole (the block library among
// them is left out: it has no entities, so there is no job to load).
static void BM_DxfSample(benchmark::State& state, const char* name)
{
    Import(state, bench_import::Sample(std::string("dxf/") + name));
}
// The second argument only names the case in the results; the third is passed on as `name`.
BENCHMARK_CAPTURE(BM_DxfSample, polylines, "dxfparser_polylines.dxf")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DxfSample, r11, "ugs_R11.dxf")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DxfSample, r14, "ugs_R14.dxf")->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_DxfTiger(benchmark::State& state)
{
    // Static also keeps pstoedit from running again on a repeated call; a failed conversion is
    // kept in the same way.
    static const bench_import::Input input = TigerDxf();
    Import(state, input);
}
BENCHMARK(BM_DxfTiger)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCH_IMPORT_MAIN()
