// The graphics view on a real OpenGL context (Mesa under Xvfb): a job loaded
// through program mode 1 is compiled into display lists, drawn, and read back.
#include "EventLoopGap.h"
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <array>
#include <bit>

#include "TestHome.h"
#include "components/OpenGl.h"
#include "components/ThreadedTimer.h"
#include "core/JobFile.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/PreviewState.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "job/JobPostPasses.h"
#include "ui/preview/JobView.h"
#include "link/LinkState.h"
#include "ui/main/GraphicsView.h"
#include "FakeViews.h"
#include "link/MachineStatus.h"

namespace {
struct PixelBox {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
    void Add(int x, int y)
    {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        ++count;
    }
    double cx() const { return (minX + maxX) / 2.0; }
    double cy() const { return (minY + maxY) / 2.0; }
};

PixelBox Find(const QImage& img, const std::function<bool(QColor)>& match)
{
    PixelBox b;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (match(img.pixelColor(x, y)))
                b.Add(x, y);
    return b;
}

class GlViewTest : public HomeTest {
protected:
    void SetUp() override
    {
        if (!OpenGlContextAvailable())
            GTEST_SKIP() << "no OpenGL context on this display";
        ResetParamTable();
        ResetProgramModes();
        InstallJobLoader();
        InstallJobPreview();
        ClearJobLists();
        TheJobLoader().stage = 0;
        TheJobLoader().busy = 0;
        TheJobLoader().streamed = 0;
        TheJobLoader().modified = 0;
        EndJobReload();
        TestViews().on.JobMainTick = nullptr;
        LinkMachineStatus().liveReportSeen = 0;
        ParamTable[P_GRID].value = 1;       // grid hidden
        ParamTable[P_SHOWAXIS].value = -1;  // no axes
        ParamTable[P_BACKGRND].value = 0;   // dark blue
        ParamTable[P_NP].value = 2;
        ParamTable[P_UX].value = ParamTable[P_UY].value = ParamTable[P_UZ].value = 0;
        for (int t = 0; t < 30; ++t) {
            ParamTable[P_WF1 + t].value = 0x00FF00;  // every tool green
            ParamTable[P_WA1 + t].value = 1;
        }
        view = std::make_unique<TGraphicsView>();
        view->resize(660, 520);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    std::unique_ptr<TGraphicsView> view;
    void TearDown() override
    {
        view.reset();
        SetJobFilePath(QString());
        ClearJobLists();
        LinkMachineStatus().liveReportSeen = 0;
    }
    void LoadSample(const QString& rel, int format, int ma)
    {
        const QString path = TestHome::sampleFile(rel);
        ASSERT_FALSE(path.isEmpty()) << rel.toStdString() << " is carried in tests/data/samples";
        LoadFile(path, format, ma);
    }
    void LoadFile(const QString& path, int format, int ma)
    {
        ParamTable[P_SP].value = format;
        ParamTable[P_MA].value = ma;
        SetJobFilePath(path);
        ASSERT_FALSE(JobFilePath().isEmpty());
        Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);
        RunModeHandler(MODE_JOB_LOADED);  // reads the job
        ASSERT_EQ(TheJobLoader().stage, 1);
        RunModeHandler(MODE_JOB_LOADED);  // the loaded tick builds the view
        QTest::qWait(50);                 // the panel takes its place in the layout
    }
};

TEST_F(GlViewTest, JobPixelsLieWhereItsExtentsSayAndTheMarkerFollowsTheMachine)
{
    TGraphicsView& view = *this->view;
    EXPECT_EQ(view.OpenGl, nullptr);  // no view before a job

    LoadSample("hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL, 1);
    ASSERT_NE(view.OpenGl, nullptr);
    ASSERT_TRUE(view.State.JobLoaded);
    const QImage img = view.GrabFrame();
    ASSERT_FALSE(img.isNull());

    const PixelBox job = Find(img, [](QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; });
    ASSERT_GT(job.count, 200);

    // Where the extents put the job: the view centres it, the square world
    // window spans ±H with H the larger half extent, and a wide panel is
    // narrowed by its aspect.
    const ViewBox& b = TheJobPreview().view.penDown;
    const TGraphicsViewState& s = view.State;
    const double H = std::max(s.HalfExtentX, s.HalfExtentY);
    const double W = img.width(), Hp = img.height(), a = W / Hp;
    auto px = [&](double x) { return W / 2 + (x - (b.maxX + b.minX) / 2) / H * (W / 2) / (a > 1 ? a : 1); };
    auto py = [&](double y) { return Hp / 2 - (y - (b.maxY + b.minY) / 2) / H * (Hp / 2) * (a > 1 ? 1 : a); };
    EXPECT_NEAR(job.minX, px(b.minX), 3);
    EXPECT_NEAR(job.maxX, px(b.maxX), 3);
    EXPECT_NEAR(job.minY, py(b.maxY), 3);
    EXPECT_NEAR(job.maxY, py(b.minY), 3);

    // The live position marker: a red point where the machine is, moving with it.
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    EXPECT_EQ(Find(view.GrabFrame(), red).count, 0);
    LinkMachineStatus().liveReportSeen = 1;
    LinkMachineStatus().livePosX = 0;
    LinkMachineStatus().livePosY = 0;
    const PixelBox m1 = Find(view.GrabFrame(), red);
    ASSERT_GT(m1.count, 20);
    LinkMachineStatus().livePosX = 20000;  // 20 mm further in X
    const PixelBox m2 = Find(view.GrabFrame(), red);
    ASSERT_GT(m2.count, 20);
    EXPECT_NEAR(m2.cx() - m1.cx(), 20 / H * (W / 2) / (a > 1 ? a : 1), 2);
    EXPECT_NEAR(m2.cy(), m1.cy(), 1);
}

TEST_F(GlViewTest, APickReturnsTheWorkPointUnderThePointer)
{
    TGraphicsView& view = *this->view;
    LoadSample("hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL, 1);
    ASSERT_NE(view.OpenGl, nullptr);
    view.GrabFrame();
    const int w = view.PanelOpenGl->width(), h = view.PanelOpenGl->height();
    const PickResult centre = view.PickAtCursor(w / 2, h / 2);
    ASSERT_TRUE(centre.valid);
    const PickResult right = view.PickAtCursor(w / 2 + 100, h / 2);
    ASSERT_TRUE(right.valid);
    EXPECT_GT(right.point.x, centre.point.x);
    EXPECT_NEAR(right.point.y, centre.point.y, 0.5);
    EXPECT_FALSE(view.PickAtCursor(w + 5, 10).valid);  // right of the viewport: no pick
}

TEST_F(GlViewTest, FreeingTheViewReleasesItAndTheNextJobBuildsItAgain)
{
    TGraphicsView& view = *this->view;
    LoadSample("hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL, 1);
    ASSERT_NE(view.OpenGl, nullptr);
    view.FreeGraphicsView();
    EXPECT_EQ(view.OpenGl, nullptr);
    EXPECT_EQ(TheJobPreview().gl, nullptr);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    LoadSample("hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL, 1);
    ASSERT_NE(view.OpenGl, nullptr);
    EXPECT_FALSE(view.GrabFrame().isNull());
}
// Frames drawn until the lists are compiled and the job's picture is whole.
QImage WholeFrame(TGraphicsView& view, int& frames)
{
    QImage img;
    frames = 0;
    do {
        img = view.GrabFrame();
        ++frames;
    } while (view.OpenGl->DrawPending() && frames < 100000);
    return img;
}

// Pixels whose colour differs by more than `tolerance` in some channel.
int Differ(const QImage& a, const QImage& b, int tolerance)
{
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differ += std::abs(qRed(p) - qRed(q)) > tolerance ||
                      std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                      std::abs(qBlue(p) - qBlue(q)) > tolerance;
        }
    return differ;
}

bool Green(QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; }

// Samples whose previews the drawing paths are compared on: line strips
// (HP-GL; G-code with its pen-up moves shown) and filled disks (drill).
struct SampleCase {
    const char* sample;
    int format, ma;
    bool idlePaths;
};
constexpr SampleCase kStripSamples[] = {
    {"hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL, 1, false},
    {"gcode/lcnc_random_lines_0.001in.ngc", DATA_FORMAT_NC, 0, true},
};
constexpr SampleCase kDrillSample = {"excellon/gerbv_LimeSDR-RoundHoles.drl", DATA_FORMAT_DRILL_LZ, 0, false};

// Lists uploaded or compiled in pieces of a few commands and vertices each
// (line strips cut everywhere, the picture finished over many frames) draw
// what whole lists draw, for HP-GL and for G-code with its pen-up moves shown.
TEST_F(GlViewTest, ListsCompiledInPiecesDrawWhatWholeListsDraw)
{
    TGraphicsView& view = *this->view;
    for (const SampleCase& c : kStripSamples) {
        SCOPED_TRACE(c.sample);
        view.FreeGraphicsView();
        LoadSample(c.sample, c.format, c.ma);
        ASSERT_NE(view.OpenGl, nullptr);
        if (c.idlePaths != TheJobPreview().view.idlePaths)
            view.ToolButtonClick(TOOL_BUTTON_LEERWEGE);
        for (bool buffers : {true, false}) {
            SCOPED_TRACE(buffers ? "buffers" : "display lists");
            view.OpenGl->SetUseBuffers(buffers);
            view.OpenGl->SetCompilePieceSize(size_t(1) << 30);
            view.OpenGl->SetFrameBudgetMs(10);
            RebuildJobView();
            int frames = 0;
            const QImage whole = WholeFrame(view, frames);
            ASSERT_GT(Find(whole, Green).count, 200);
            for (size_t piece : {size_t(1), size_t(7), size_t(64), size_t(1000)}) {
                SCOPED_TRACE(piece);
                view.OpenGl->SetCompilePieceSize(piece);
                // The larger pieces one a frame, so the picture surely spans frames.
                view.OpenGl->SetFrameBudgetMs(piece >= 64 ? 0 : 25);
                RebuildJobView();
                const QImage cut = WholeFrame(view, frames);
                ASSERT_EQ(cut.size(), whole.size());
                EXPECT_EQ(Differ(cut, whole, 0), 0) << "pixels that differ";
                if (piece == 64) {
                    EXPECT_GT(frames, 10) << "compiled and drawn over several frames";
                }
            }
        }
    }
}

// A rebuild while the lists are still going into buffers (on the uploader's
// thread, in buffers of a few vertices each) stops that first and draws the
// new lists whole, with no recording or buffer of the stopped ones left over.
TEST_F(GlViewTest, ARebuildWhileListsGoIntoBuffersDrawsTheNewListsWhole)
{
    TGraphicsView& view = *this->view;
    LoadSample("hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL, 1);
    ASSERT_NE(view.OpenGl, nullptr);
    if (!view.OpenGl->UsesBuffers())
        GTEST_SKIP() << "this context has no vertex buffers";
    int frames = 0;
    const QImage whole = WholeFrame(view, frames);
    ASSERT_GT(Find(whole, Green).count, 200);
    view.OpenGl->SetCompilePieceSize(3);
    for (int rebuilds = 0; rebuilds < 3; ++rebuilds) {
        RebuildJobView();
        view.GrabFrame();  // hands the lists to the uploader
    }
    RebuildJobView();
    const QImage again = WholeFrame(view, frames);
    EXPECT_EQ(Differ(again, whole, 0), 0) << "pixels that differ";
    EXPECT_EQ(view.OpenGl->TotalCommands(), 0u);
    // What a build left alone to the end puts in buffers: nothing of the
    // stopped ones is kept besides.
    const size_t bytes = view.OpenGl->BufferBytes();
    RebuildJobView();
    WholeFrame(view, frames);
    EXPECT_EQ(bytes, view.OpenGl->BufferBytes());
}

// The job held in vertex buffers, drawn directly or through the job's
// picture, shows what the display lists drawn directly showed, for line
// strips (HP-GL, G-code with pen-up moves shown) and filled disks (drill).
TEST_F(GlViewTest, BufferedListsDrawWhatDisplayListsDrew)
{
    TGraphicsView& view = *this->view;
    for (const SampleCase& c : {kStripSamples[0], kStripSamples[1], kDrillSample}) {
        SCOPED_TRACE(c.sample);
        view.FreeGraphicsView();
        LoadSample(c.sample, c.format, c.ma);
        ASSERT_NE(view.OpenGl, nullptr);
        if (!view.OpenGl->UsesBuffers())
            GTEST_SKIP() << "this context has no vertex buffers";
        if (c.idlePaths != TheJobPreview().view.idlePaths)
            view.ToolButtonClick(TOOL_BUTTON_LEERWEGE);
        // The reference: each list one display list, as it was drawn before
        // lists were compiled in pieces.
        view.OpenGl->SetUseBuffers(false);
        view.OpenGl->SetCompilePieceSize(size_t(1) << 30);
        RebuildJobView();
        int frames = 0;
        const QImage lists = WholeFrame(view, frames);
        EXPECT_GT(view.OpenGl->TotalCommands(), 0u) << "display lists keep the recording";
        size_t vertices = 0;
        for (int n = 0; n < JOB_LIST_COUNT; ++n)
            vertices += view.OpenGl->VertexCount(n);
        int inked = 0;
        for (int y = 0; y < lists.height(); ++y)
            for (int x = 0; x < lists.width(); ++x)
                inked += lists.pixel(x, y) != lists.pixel(0, 0);
        ASSERT_GT(inked, 100) << "the job shows";

        for (bool layer : {false, true}) {
            SCOPED_TRACE(layer ? "through the picture" : "drawn directly");
            view.OpenGl->SetUseJobLayer(layer);
            view.OpenGl->SetUseBuffers(true);
            const QImage buffered = WholeFrame(view, frames);
            ASSERT_EQ(buffered.size(), lists.size());
            // Colours are held as bytes and the picture rounds once more: a
            // level or two apart at most.
            EXPECT_EQ(Differ(buffered, lists, 2), 0);
            // The buffers hold every vertex; no recording is kept besides.
            EXPECT_EQ(view.OpenGl->BufferBytes(), vertices * 16);
            EXPECT_EQ(view.OpenGl->TotalCommands(), 0u);
            view.OpenGl->SetUseBuffers(false);
            RebuildJobView();
        }
        view.OpenGl->SetUseJobLayer(true);
        view.OpenGl->SetUseBuffers(true);
    }
}

// A picture large enough that its strips are drawn as the view shows them
// (here a raster of rows, each a straight line of many short moves, as a
// surface is cut row by row) looks the same as with every vertex drawn, from
// a small part of them.
TEST_F(GlViewTest, AStripDrawnAsTheViewShowsItLooksTheSame)
{
    TGraphicsView& view = *this->view;
    QByteArray program = "G21 G90\nG0 X0 Y0 Z1\nG1 Z-1 F500\n";
    for (int row = 0; row < 40; ++row) {
        program += QByteArray("G1 Y") + QByteArray::number(row * 1.5) + "\n";
        for (int i = 0; i <= 200; ++i) {
            const double x = row % 2 ? 100 - i * 0.5 : i * 0.5;
            program += QByteArray("G1 X") + QByteArray::number(x, 'f', 3) + "\n";
        }
    }
    program += "G0 Z1\nM30\n";
    const QString path = home.file(QStringLiteral("raster.nc"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(program);
    f.close();
    LoadFile(path, DATA_FORMAT_NC, 0);
    ASSERT_NE(view.OpenGl, nullptr);
    if (!view.OpenGl->UsesJobLayer())
        GTEST_SKIP() << "this context draws no picture of the job";

    view.OpenGl->SetThinFrom(SIZE_MAX);
    RebuildJobView();
    int frames = 0;
    const QImage whole = WholeFrame(view, frames);
    const size_t all = view.OpenGl->PictureVerticesDrawn();
    ASSERT_GT(all, 8000u);
    ASSERT_GT(Find(whole, Green).count, 2000);

    view.OpenGl->SetThinFrom(0);
    RebuildJobView();
    const QImage thin = WholeFrame(view, frames);
    const size_t kept = view.OpenGl->PictureVerticesDrawn();
    if (kept == all)
        GTEST_SKIP() << "this context keeps the buffers' vertices to itself";
    EXPECT_LT(kept, all / 20) << "the rows drawn from their ends and turns";
    ASSERT_EQ(thin.size(), whole.size());
    EXPECT_EQ(Differ(thin, whole, 2), 0) << "pixels that differ";
}

// Every list command of a recorder, bit for bit, one vector a list.
std::vector<std::vector<std::array<uint32_t, 5>>> Recording(const TGlRecorder& gl)
{
    std::vector<std::vector<std::array<uint32_t, 5>>> lists(JOB_LIST_COUNT);
    for (int n = 0; n < JOB_LIST_COUNT; ++n)
        for (const GlCmd& c : gl.List(n))
            lists[n].push_back({uint32_t(c.op), std::bit_cast<uint32_t>(c.a),
                                std::bit_cast<uint32_t>(c.b), std::bit_cast<uint32_t>(c.c),
                                std::bit_cast<uint32_t>(c.d)});
    return lists;
}

// The drill job built again and again, on this thread and on the worker (its
// walk beside frames of the lists shown), records the same vertices each
// time, and whichever way its lists are compiled and drawn, the frame after
// which nothing is pending shows every hole. The lists are compiled in the
// order of their numbers and drawn from the highest down: with a frame's
// share of one piece, a list drawn before its pieces were compiled later in
// the same frame must not let that frame pass for the whole job. Display
// lists cut into pieces between the disks' polygons and the strips of
// pen-up moves around them show no stray lines.
TEST_F(GlViewTest, EveryBuildOfADrillJobRecordsAndShowsTheSameHoles)
{
    TGraphicsView& view = *this->view;
    LoadSample(kDrillSample.sample, kDrillSample.format, kDrillSample.ma);
    ASSERT_NE(view.OpenGl, nullptr);
    TOpenGl& gl = *view.OpenGl;
    // The reference: display lists, whole, all compiled before the first is drawn.
    gl.SetUseBuffers(false);
    gl.SetCompilePieceSize(size_t(1) << 30);
    gl.SetFrameBudgetMs(1 << 30);
    RebuildJobView();
    const auto recorded = Recording(gl);
    size_t listsUsed = 0;
    for (const auto& l : recorded)
        listsUsed += !l.empty();
    ASSERT_GT(listsUsed, 2u) << "holes of several tools";
    int frames = 0;
    const QImage reference = WholeFrame(view, frames);
    ASSERT_EQ(frames, 1);
    ASSERT_GT(Find(reference, Green).count, 10000);

    struct Way {
        bool buffers, layer;
        size_t piece;
        int budgetMs;
    };
    // Display lists first: the buffers let the recording go.
    const Way ways[] = {
        {false, false, size_t(1) << 30, 0}, {false, false, 1000, 0}, {false, false, 3, 25},
        {true, false, size_t(1) << 30, 0},  {true, false, 1000, 0},  {true, true, 1000, 0},
        {true, true, size_t(1) << 30, 10},
    };
    for (int build = 0; build < 4; ++build) {
        SCOPED_TRACE(build);
        // Display lists compiled from the start: no pieces of the last
        // build's lists are left to stand in for the new ones. (The view
        // asks for a rebuild, the buffers having let the recording go; the
        // one below is it.)
        gl.SetUseBuffers(false);
        if (build % 2) {
            StartJobViewBuild();
            ASSERT_TRUE(JobViewBuildRunning());
            for (int f = 0; f < 3; ++f)
                view.GrabFrame();
            ASSERT_TRUE(FinishJobViewBuild(true));
        } else {
            RebuildJobView();
        }
        EXPECT_TRUE(Recording(gl) == recorded) << "the same commands and vertices";
        for (const Way& w : ways) {
            SCOPED_TRACE(testing::Message() << "buffers " << w.buffers << " picture " << w.layer
                                            << " piece " << w.piece << " budget " << w.budgetMs);
            gl.SetUseBuffers(w.buffers);
            gl.SetUseJobLayer(w.layer);
            gl.SetCompilePieceSize(w.piece);
            gl.SetFrameBudgetMs(w.budgetMs);
            if (w.buffers && !gl.UsesBuffers())
                continue;
            const QImage img = WholeFrame(view, frames);
            ASSERT_EQ(img.size(), reference.size());
            // Colours in buffers are bytes: a level apart at most.
            EXPECT_EQ(Differ(img, reference, w.buffers ? 2 : 0), 0) << "pixels that differ";
            if (!w.buffers) {
                EXPECT_TRUE(Recording(gl) == recorded) << "display lists keep the recording";
            }
        }
    }
}

// The picture starts again when the view changes, so a frame never shows a
// picture drawn for other matrices.
TEST_F(GlViewTest, AViewChangeStartsThePictureAgain)
{
    TGraphicsView& view = *this->view;
    LoadSample("hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL, 1);
    ASSERT_NE(view.OpenGl, nullptr);
    if (!view.OpenGl->UsesJobLayer())
        GTEST_SKIP() << "this context draws the job directly";
    int frames = 0;
    const QImage before = WholeFrame(view, frames);
    view.OpenGl->SetCompilePieceSize(50);
    view.OpenGl->SetFrameBudgetMs(0);
    view.State.ZoomActive = true;
    view.State.ZoomFactor = 2;
    view.GrabFrame();
    EXPECT_TRUE(view.OpenGl->DrawPending()) << "drawn again in pieces";
    const QImage zoomed = WholeFrame(view, frames);
    EXPECT_GT(frames, 2);
    EXPECT_GT(Find(zoomed, Green).count, 200) << "the lists in buffers are drawn in smaller pieces";
    EXPECT_GT(Differ(zoomed, before, 0), 100);
    // What the lists drawn directly show at that zoom.
    view.OpenGl->SetUseJobLayer(false);
    EXPECT_EQ(Differ(WholeFrame(view, frames), zoomed, 2), 0);
}
// A shown job with nothing changing costs no frames: the view's timer asks
// for one only when the machine's marker, the view or the lists changed.
// (QtTest's own QTRY_ macros would only return from the test on a time-out,
// unseen by GoogleTest: the waits here assert.)
TEST_F(GlViewTest, AShownJobIsDrawnAgainOnlyWhenSomethingChanged)
{
    TGraphicsView& view = *this->view;
    LoadSample("hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL, 1);
    ASSERT_NE(view.OpenGl, nullptr);
    ASSERT_NE(view.GraphicsTimer, nullptr);
    view.GraphicsTimer->SetInterval(2);
    view.GraphicsTimer->SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.OpenGl->DrawPending(); }, 60000));
    // Ticks run (however slowly a busy machine lets them) without a frame.
    QTest::qWait(100);
    const int resting = view.FramesDrawn();
    QTest::qWait(400);
    EXPECT_EQ(view.FramesDrawn(), resting) << "frames drawn while nothing changed";

    // The machine moves: its marker is drawn where it now is, once.
    LinkMachineStatus().liveReportSeen = 1;
    LinkMachineStatus().livePosX = 20000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.FramesDrawn() > resting; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.OpenGl->DrawPending(); }, 60000));
    QTest::qWait(100);
    const int moved = view.FramesDrawn();
    QTest::qWait(400);
    EXPECT_EQ(view.FramesDrawn(), moved);

    // A view change made without a request for a frame still reaches the screen.
    view.State.PanX += 5;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.FramesDrawn() > moved; }, 10000));
    view.GraphicsTimer->SetEnabled(false);
}

// The lists of a build finished on the worker reach the screen with the next
// frame, asked for when they are taken over: not at the view's timer's next
// tick, whose interval grows with the job (150 ms at a million vertices).
TEST_F(GlViewTest, ABuildFinishedOnTheWorkerIsShownWithoutWaitingForTheViewsTimer)
{
    TGraphicsView& view = *this->view;
    LoadSample("hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL, 1);
    ASSERT_NE(view.OpenGl, nullptr);
    ASSERT_NE(view.GraphicsTimer, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !view.OpenGl->DrawPending(); }, 60000));
    // The timer's ticks ask for nothing from here on.
    view.GraphicsTimer->SetOnTimer([](QObject*) {});
    QTest::qWait(100);
    const int before = view.FramesDrawn();

    SetJobViewBuildInBackground(true);
    MarkPreviewStale();
    RunModeHandler(MODE_JOB_LOADED);  // the loaded tick starts the build on the worker
    const bool started = JobViewBuildRunning();
    const bool finished = WaitUntil([] { return !JobViewBuildRunning(); }, 60000);
    SetJobViewBuildInBackground(false);
    ASSERT_TRUE(started);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(WaitUntil([&] { return view.FramesDrawn() > before; }, 3000))
        << "the new lists wait for the view's timer";
}

// The panel's context and the renderer's first-use set-up are made soon after
// the view is shown, with no job and the placeholder still in front; the first
// job's first picture is still what its lists drawn directly show.
TEST_F(GlViewTest, ThePanelIsReadyBeforeTheFirstJobAndItsFirstPictureIsRight)
{
    TGraphicsView& view = *this->view;
    QTest::qWait(20);
    EXPECT_EQ(view.OpenGl, nullptr);
    EXPECT_TRUE(view.PanelOpenGl->ContextReady());
    EXPECT_TRUE(view.Placeholder->isVisible());
    EXPECT_FALSE(view.PanelOpenGl->isVisible());

    LoadSample("hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL, 1);
    ASSERT_NE(view.OpenGl, nullptr);
    EXPECT_TRUE(view.PanelOpenGl->isVisible());
    int frames = 0;
    const QImage first = WholeFrame(view, frames);
    ASSERT_GT(Find(first, Green).count, 200);
    view.OpenGl->SetUseJobLayer(false);
    EXPECT_EQ(Differ(WholeFrame(view, frames), first, 2), 0);
}

// A large job read and built on workers and drawn by the software renderer:
// the window's event loop keeps running all along (a generous bound; the
// benchmark bench_load measures it on the real 1 M-line program).
TEST_F(GlViewTest, EventLoopKeepsRunningWhileALargeJobIsDrawn)
{
    TGraphicsView& view = *this->view;
    QByteArray text = "G21 G90\n";
    for (int i = 0; i < 300000; ++i)
        text += QByteArray("G1 X") + QByteArray::number(i % 500) + " Y" +
                QByteArray::number((i * 7) % 300) + " Z-" + QByteArray::number(i % 3) + " F1000\n";
    text += "M30\n";
    const QString path = home.file(QStringLiteral("large.nc"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    SetJobReadInBackground(true);
    SetJobViewBuildInBackground(true);
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    SetJobFilePath(path);
    Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);

    bool drawing = false;
    const EventLoopGap gap = MeasureEventLoopGap(
                               [&] {
                                   if (drawing)
                                       return !view.OpenGl->DrawPending();
                                   RunModeHandler(MODE_JOB_LOADED);
                                   if (JobReadRunning() || TheJobLoader().stage != 1 || PreviewStale() ||
                                       JobViewBuildRunning())
                                       return false;
                                   drawing = true;
                                   EXPECT_NE(view.OpenGl, nullptr);
                                   if (!view.OpenGl)
                                       return true;
                                   view.PanelOpenGl->update();
                                   return false;
                               },
                               120000);
    const qint64 longest = gap.longestMs;
    SetJobReadInBackground(false);
    SetJobViewBuildInBackground(false);
    ASSERT_TRUE(drawing);
    EXPECT_FALSE(view.OpenGl->DrawPending()) << "the picture was finished";
    EXPECT_GT(TheJobPreview().view.vertexCount, 300000u);
    EXPECT_LT(longest, gap.Bound()) << "the event loop was blocked";
    const QImage img = view.GrabFrame();
    EXPECT_GT(Find(img, Green).count, 1000);
    Zustand(ZUSTAND_POP);
}
} // namespace
