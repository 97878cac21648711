// Imports running at the same time on two threads, each in a context of its
// own as the loader's background read runs them: neither sees the other's
// reader, recorder or driver state, so each gives exactly the job it gives
// when it runs alone.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "JobTestSupport.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "job/DataFormats.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobModel.h"

namespace {
// What one import leaves: result, elements, extents, the context's flags.
struct Outcome {
    ImportResult result = IMPORT_OPEN_FAILED;
    std::vector<ElementView> elements;
    int32_t count = 0;
    double extents[6] = {};
    int32_t lastError = -1;
    uint8_t endOfInput = 0;
    int32_t readerLine = 0;
    std::vector<int> messages;

    bool operator==(const Outcome& o) const
    {
        if (result != o.result || count != o.count || lastError != o.lastError ||
            endOfInput != o.endOfInput || readerLine != o.readerLine || messages != o.messages ||
            elements.size() != o.elements.size())
            return false;
        for (int i = 0; i < 6; ++i)
            if (extents[i] != o.extents[i])
                return false;
        for (size_t i = 0; i < elements.size(); ++i) {
            const ElementView& a = elements[i];
            const ElementView& b = o.elements[i];
            if (a.kind != b.kind || a.x != b.x || a.y != b.y || a.z != b.z || a.u != b.u || a.tool != b.tool)
                return false;
        }
        return true;
    }
};

bool SameElements(const std::vector<ElementView>& a, const std::vector<ElementView>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z ||
            a[i].u != b[i].u || a[i].tool != b[i].tool)
            return false;
    return true;
}

struct Job {
    const char* name;
    int format;
    std::string path;
};

// One whole import in `ctx` on the calling thread (a worker's own job model).
Outcome Import(ImportContext& ctx, const std::string& path)
{
    ImportScope scope(ctx);
    Outcome o;
    o.result = ImportJobFile(path.c_str());
    o.elements = ListElements(JobList);
    o.count = ThreadJob().elementCount;
    const JobExtentBox& e = JobExtents;
    const double box[6] = {double(e.minX), double(e.maxX), double(e.minY), double(e.maxY), double(e.minZ),
                           double(e.maxZ)};
    std::copy(box, box + 6, o.extents);
    o.lastError = ctx.lastImportError;
    o.endOfInput = ctx.importEndOfInput;
    o.readerLine = ctx.reader.jobReaderLine;
    for (const ImportContext::Message& m : ctx.messages)
        o.messages.push_back(m.code);
    ClearJobLists();
    return o;
}

// A context as the loader makes one for a worker: the settings of the GUI
// thread, with the job's format.
void PrepareContext(ImportContext& ctx, int format)
{
    ParamTable[P_SP].value = format;
    ctx.SnapshotSettings();
    ctx.TakeDetectionFrom(CurrentImport());
}

class ImportThreadsTest : public JobTest {
protected:
    // Runs the import alone on a worker thread.
    static Outcome Alone(const Job& job)
    {
        ImportContext ctx;
        PrepareContext(ctx, job.format);
        Outcome o;
        std::thread t([&] { o = Import(ctx, job.path); });
        t.join();
        return o;
    }

    // Runs both imports at once, each on a thread of its own, started together.
    static void Together(const Job& a, const Job& b, Outcome& oa, Outcome& ob)
    {
        ImportContext ca, cb;
        PrepareContext(ca, a.format);
        PrepareContext(cb, b.format);
        std::barrier start(2);
        std::thread ta([&] {
            start.arrive_and_wait();
            oa = Import(ca, a.path);
        });
        std::thread tb([&] {
            start.arrive_and_wait();
            ob = Import(cb, b.path);
        });
        ta.join();
        tb.join();
    }

    std::string Program(int lines)
    {
        QByteArray text = "G21 G90\nG0 X0 Y0 Z5\n";
        for (int i = 0; i < lines; ++i) {
            text += QByteArray("G1 X") + QByteArray::number(i % 400) + "." + QByteArray::number(i % 7) +
                    " Y" + QByteArray::number((i * 13) % 250) + " Z-" + QByteArray::number(i % 3) + " F900\n";
            if (i % 50 == 0)
                text += "G2 X10 Y10 I5 J0\n(a comment)\n";
        }
        text += "M30\n";
        return WriteFile("program.nc", text);
    }
    std::string Plot(int moves)
    {
        QByteArray text = "IN;SP1;PU0,0;";
        for (int i = 0; i < moves; ++i) {
            text += (i % 9 == 0 ? "PU" : "PD") + QByteArray::number((i * 37) % 9000) + "," +
                    QByteArray::number((i * 11) % 6000) + ";";
            if (i % 40 == 0)
                text += "\n";
        }
        text += "PU;SP0;";
        return WriteFile("plot.plt", text);
    }
    std::string Drill(int holes)
    {
        QByteArray text = "M48\nMETRIC,TZ\nT1C0.8\nT2C1.2\n%\nT1\n";
        for (int i = 0; i < holes; ++i) {
            if (i == holes / 2)
                text += "T2\n";
            text += "X" + QByteArray::number(1000 + (i * 17) % 90000) + "Y" + QByteArray::number(2000 + (i * 29) % 60000) +
                    "\n";
        }
        text += "M30\n";
        return WriteFile("holes.drl", text);
    }
    // A program whose second half is refused: the import ends with an error.
    std::string Faulty(int lines)
    {
        QByteArray text = "G21 G90\n";
        for (int i = 0; i < lines; ++i)
            text += "G1 X" + QByteArray::number(i % 300) + " Y" + QByteArray::number(i % 200) + " F500\n";
        text += "G1 X99999999999\n";
        return WriteFile("faulty.nc", text);
    }
};

TEST_F(ImportThreadsTest, TwoImportsAtOnceGiveWhatEachGivesAlone)
{
    const std::vector<Job> jobs = {
        {"program", DATA_FORMAT_NC, Program(6000)},
        {"plot", DATA_FORMAT_HPGL, Plot(6000)},
        {"holes", DATA_FORMAT_DRILL, Drill(4000)},
        {"faulty", DATA_FORMAT_NC, Faulty(3000)},
    };
    std::vector<Outcome> alone;
    for (const Job& job : jobs)
        alone.push_back(Alone(job));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(alone[i].result, IMPORT_OK) << jobs[i].name;
        EXPECT_GT(alone[i].elements.size(), 1000u) << jobs[i].name;
    }
    // The faulty one is ended at its last line, after thousands of moves.
    EXPECT_EQ(alone[3].result, IMPORT_ABORTED);
    EXPECT_EQ(alone[3].lastError, 58);
    EXPECT_EQ(alone[3].messages, std::vector<int>{58});
    EXPECT_EQ(alone[3].readerLine, 3002);

    // Every pair, the same file twice among them, a few rounds each.
    for (size_t i = 0; i < jobs.size(); ++i) {
        for (size_t j = i; j < jobs.size(); ++j) {
            for (int round = 0; round < 2; ++round) {
                Outcome a, b;
                Together(jobs[i], jobs[j], a, b);
                EXPECT_TRUE(a == alone[i]) << jobs[i].name << " beside " << jobs[j].name;
                EXPECT_TRUE(b == alone[j]) << jobs[j].name << " beside " << jobs[i].name;
            }
        }
    }
}

TEST_F(ImportThreadsTest, SampleFilesAtOnceGiveWhatEachGivesAlone)
{
    const struct {
        const char* file;
        int format;
    } samples[] = {
        {"dxf/ugs_R14.dxf", DATA_FORMAT_DXF},
        {"hpgl/hp2xx_inter.hp", DATA_FORMAT_HPGL},
        {"gcode/ugs_Gates_combined_R12.nc", DATA_FORMAT_NC},
    };
    std::vector<Job> jobs;
    for (const auto& s : samples) {
        const QString path = TestHome::sampleFile(QString::fromLatin1(s.file));
        if (!path.isEmpty())
            jobs.push_back({s.file, s.format, path.toStdString()});
    }
    if (jobs.size() < 2)
        GTEST_SKIP() << "fewer than two of the sample files are here ($KORVANT_SAMPLES)";
    std::vector<Outcome> alone;
    for (const Job& job : jobs) {
        alone.push_back(Alone(job));
        EXPECT_EQ(alone.back().result, IMPORT_OK) << job.name;
    }
    for (size_t i = 0; i + 1 < jobs.size(); ++i) {
        Outcome a, b;
        Together(jobs[i], jobs[i + 1], a, b);
        EXPECT_TRUE(a == alone[i]) << jobs[i].name;
        EXPECT_TRUE(b == alone[i + 1]) << jobs[i + 1].name;
    }
}

// Jobs of several slabs each: both take storage that is being prepared ahead
// of them on another thread while they grow.
TEST_F(ImportThreadsTest, TwoLargeImportsAtOnceGiveWhatEachGivesAlone)
{
    const Job big{"large program", DATA_FORMAT_NC, Program(150000)};
    const Outcome alone = Alone(big);
    ASSERT_EQ(alone.result, IMPORT_OK);
    EXPECT_GT(alone.elements.size(), 3u * 65536u);
    Outcome a, b;
    Together(big, big, a, b);
    EXPECT_TRUE(a == alone);
    EXPECT_TRUE(b == alone);
}

// The loader's background read names a job of its own in the import's
// context: the import fills that one, and the job the thread holds (on the
// GUI thread the loaded one) stays exactly as it was until the new one is
// swapped in.
TEST_F(ImportThreadsTest, AnImportFillsTheJobItsContextNamesAndNoOther)
{
    const Job shown{"plot", DATA_FORMAT_HPGL, Plot(3000)};
    const Job next{"program", DATA_FORMAT_NC, Program(3000)};
    const Outcome alone = Alone(next);
    ASSERT_EQ(alone.result, IMPORT_OK);

    ParamTable[P_SP].value = shown.format;
    ASSERT_EQ(ImportJobFile(shown.path.c_str()), IMPORT_OK);
    const std::vector<ElementView> shownElements = ListElements(JobList);
    const int32_t shownCount = ThreadJob().elementCount;
    const JobExtentBox shownExtents = JobExtents;
    ASSERT_GT(shownElements.size(), 1000u);

    JobModel model;
    {
        ImportContext ctx;
        PrepareContext(ctx, next.format);
        ctx.job = &model;
        ImportScope scope(ctx);
        ASSERT_EQ(ImportJobFile(next.path.c_str()), IMPORT_OK);
    }
    EXPECT_TRUE(SameElements(ListElements(JobList), shownElements));
    EXPECT_EQ(ThreadJob().elementCount, shownCount);
    EXPECT_EQ(JobExtents.minX, shownExtents.minX);
    EXPECT_EQ(JobExtents.maxY, shownExtents.maxY);
    EXPECT_TRUE(SameElements(ListElements(model.list), alone.elements));
    EXPECT_EQ(model.elementCount, alone.count);
    EXPECT_EQ(model.extents.maxX, alone.extents[1]);

    InstallJobModel(model);
    EXPECT_TRUE(SameElements(ListElements(JobList), alone.elements));
    EXPECT_TRUE(SameElements(ListElements(model.list), shownElements));
    ClearJobLists();
}

// The machine's tools, like the parameters, are what they were when the
// import was handed to its worker: a change on the GUI thread meanwhile does
// not reach it.
TEST_F(ImportThreadsTest, AnImportOffTheGuiThreadTakesTheMachineAsItWasWhenHandedOver)
{
    const Job job{"tools", DATA_FORMAT_NC, WriteFile("tools.nc", "G21 G90\nT35 M6\nG1 X10 Y10 F500\nM30\n")};
    const int32_t family = TheMachineState().controllerFamily, count = TheMachineState().toolCount;
    TheMachineState().controllerFamily = 0;
    TheMachineState().toolCount = 10;
    ImportContext ctx;
    PrepareContext(ctx, job.format);
    TheMachineState().controllerFamily = 4;  // would wrap tool 35 into tool 1
    Outcome o;
    std::thread t([&] { o = Import(ctx, job.path); });
    t.join();
    TheMachineState().controllerFamily = family;
    TheMachineState().toolCount = count;
    ASSERT_EQ(o.result, IMPORT_OK);
    std::vector<int32_t> tools;
    for (const ElementView& e : o.elements)
        if ((e.kind & ELEM_TYPE_MASK) == ELEM_MOVE_XY || (e.kind & ELEM_TYPE_MASK) == ELEM_MOVE_AXES)
            tools.push_back(e.tool);
    ASSERT_FALSE(tools.empty());
    EXPECT_EQ(tools.back(), 5);
}
} // namespace
