#include "GraphicsView.h"
#include "core/ProgramRoot.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>

#include "components/ColorBut.h"
#include "components/Koordinaten.h"
#include "components/OpenGl.h"
#include "components/ThreadedTimer.h"
#include "core/CoreModes.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "job/JobLoader.h"
#include "job/RunCursor.h"
#include "ui/preview/JobView.h"
#include "link/LinkState.h"

namespace {
// How often a set-up waiting for the start-up check looks again.
constexpr int kPrepareRetryMs = 10;

// The view the job preview's notices go to: the preview's notice is a plain
// function, so the view it reaches is kept here.
struct PreviewNoticeTarget {
    TGraphicsView* view = nullptr;
};

TGraphicsView*& NoticedView()
{
    return ProgramRoot::Current().Part<PreviewNoticeTarget>().view;
}

void ViewNotify(JobViewChange what)
{
    if (NoticedView())
        NoticedView()->JobViewChanged(what);
}

Qt::CursorShape CursorShape(const char* name)
{
    const QByteArray n(name);
    if (n == "C_Zoom1") return Qt::CrossCursor;
    if (n == "C_Move1") return Qt::SizeAllCursor;
    if (n == "C_Move2") return Qt::ClosedHandCursor;
    if (n == "C_Precision") return Qt::CrossCursor;
    if (n == "PinNadel") return Qt::PointingHandCursor;
    return Qt::ArrowCursor;
}

// Buttons carry their names in the window, so that code looking them up by
// name finds them.
QToolButton* MakeButton(QWidget* parent, QLayout* layout, const char* name, const QString& caption,
                        bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setCheckable(checkable);
    b->setAutoRaise(false);
    layout->addWidget(b);
    return b;
}
} // namespace

TGraphicsView::TGraphicsView(QWidget* parent) : QWidget(parent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Panel2 = new QWidget(this);
    v->addWidget(Panel2);
    BuildToolBar();
    auto* area = new QWidget(this);
    auto* stack = m_stack = new QStackedLayout(area);
    v->addWidget(area, 1);
    // Without an OpenGL context the job is shown on the 2-D plot instead.
    auto* plot = new TKoordinaten(area);
    Placeholder = plot;
    stack->addWidget(plot);
    TheJobPreview().plot = plot;
    plot->OnMouseDown = [](QObject*, Qt::MouseButton, int x, int y) { PreviewMouseDown(x, y); };
    plot->OnMouseMove = [](QObject*, int x, int y) { PreviewMouseMove(x, y); };
    plot->OnMouseUp = [](QObject*, Qt::MouseButton, int x, int y) { PreviewMouseUp(x, y); };
    if (OpenGlContextAvailable()) {
        PanelOpenGl = new TGlPanel(area);
        stack->addWidget(PanelOpenGl);
        PanelOpenGl->installEventFilter(this);
        PanelOpenGl->OnInit = [this] {
            if (OpenGl)
                OpenGl->ContextCreated();
        };
        PanelOpenGl->OnResize = [this](int w, int h) { SetupPanel(w, h); };
        PanelOpenGl->OnPaint = [this] { DrawFrame(); };
    }
    stack->setCurrentWidget(plot);
    if (PanelOpenGl) {
        // The panel's context, the renderer's first-use set-up and the
        // uploader's context are made once the event loop runs, whether or
        // not the view is shown yet (the main window shows it with the
        // first job): none of it is left for the load.
        m_prepareAsked = true;
        QTimer::singleShot(0, this, [this] { PrepareOpenGlSoon(); });
    }
    NoticedView() = this;
    TheJobPreview().notify = ViewNotify;
    InstallJobPreview();
    ResetJobViewState();
    SyncButtons();
}

TGraphicsView::~TGraphicsView()
{
    // The window's buttons and status bar this view drives may be gone
    // already when the window destroys its children; release only what the
    // view owns.
    m_tearingDown = true;
    OnToolButtons = nullptr;
    OnViewButtons = nullptr;
    OnStatusText = nullptr;
    if (GraphicsTimer)
        GraphicsTimer->SetEnabled(false);
    FreeGraphicsView();
    delete GraphicsTimer;
    GraphicsTimer = nullptr;
    if (NoticedView() == this) {
        NoticedView() = nullptr;
        TheJobPreview().notify = nullptr;
        TheJobPreview().plot = nullptr;
    }
}

void TGraphicsView::BuildToolBar()
{
    auto* h = new QHBoxLayout(Panel2);
    h->setContentsMargins(2, 2, 2, 2);
    h->setSpacing(2);
    vollbtn = MakeButton(Panel2, h, "vollbtn", QStringLiteral("[ ]"), false);
    ansichtbtn = MakeButton(Panel2, h, "ansichtbtn", QStringLiteral("A"), true);
    zoombtn = MakeButton(Panel2, h, "zoombtn", QStringLiteral("Z+"), true);
    cbMove = MakeButton(Panel2, h, "cbMove", QStringLiteral("<->"), true);
    sbOrbit = MakeButton(Panel2, h, "sbOrbit", QStringLiteral("O"), true);
    sbDrehenOben = MakeButton(Panel2, h, "sbDrehenOben", QStringLiteral("3D"), true);
    sbScale = MakeButton(Panel2, h, "sbScale", QStringLiteral("D"), true);
    posbtn = MakeButton(Panel2, h, "posbtn", QStringLiteral("P"), true);
    movebtn = MakeButton(Panel2, h, "movebtn", QStringLiteral("->"), true);
    sbBackColor = MakeButton(Panel2, h, "sbBackColor", QStringLiteral("B"), true);
    sbGitter = MakeButton(Panel2, h, "sbGitter", QStringLiteral("#"), true);
    sbZAxis = MakeButton(Panel2, h, "sbZAxis", QStringLiteral("XYZ"), true);
    cbStartStopRender = MakeButton(Panel2, h, "cbStartStopRender", QStringLiteral("R"), false);
    SimResetBtn = MakeButton(Panel2, h, "SimResetBtn", QStringLiteral("|<"), false);
    SimBtn = MakeButton(Panel2, h, "SimBtn", QStringLiteral("Sim"), false);
    h->addSpacing(8);
    for (int i = 0; i <= 10; ++i) {
        werk[i] = new TColorBut(Panel2);
        werk[i]->setObjectName(QStringLiteral("werk%1").arg(i));
        werk[i]->setFixedSize(24, 22);
        werk[i]->SetCaption(QString::number(i));
        werk[i]->OnClick = [this, i](QObject*) { ToolButtonClick(i); };
        h->addWidget(werk[i]);
    }
    CBLeerWege = new TColorBut(Panel2);
    CBLeerWege->setObjectName(QStringLiteral("CBLeerWege"));
    CBLeerWege->setFixedSize(28, 22);
    CBLeerWege->SetCaption(QStringLiteral("G0"));
    CBLeerWege->OnClick = [this](QObject*) { ToolButtonClick(TOOL_BUTTON_LEERWEGE); };
    h->addWidget(CBLeerWege);
    cbNextWerkzeugGroup = MakeButton(Panel2, h, "cbNextWerkzeugGroup", QStringLiteral(">"), false);
    h->addStretch(1);

    const std::pair<QToolButton*, void (TGraphicsView::*)()> clicks[] = {
        {vollbtn, &TGraphicsView::vollbtnClick},         {sbDrehenOben, &TGraphicsView::sbDrehenObenClick},
        {sbOrbit, &TGraphicsView::sbOrbitClick},         {sbScale, &TGraphicsView::sbScaleClick},
        {posbtn, &TGraphicsView::posbtnClick},           {movebtn, &TGraphicsView::movebtnClick},
        {cbMove, &TGraphicsView::cbMoveClick},           {zoombtn, &TGraphicsView::zoombtnClick},
        {sbBackColor, &TGraphicsView::sbBackColorClick}, {sbGitter, &TGraphicsView::sbGitterClick},
        {sbZAxis, &TGraphicsView::sbZAxisClick},
        {cbStartStopRender, &TGraphicsView::cbStartStopRenderClick},
    };
    for (const auto& [button, handler] : clicks)
        connect(button, &QToolButton::clicked, this, handler);
    connect(ansichtbtn, &QToolButton::clicked, this, [this] { AnsichtBtnClick(); });
    connect(cbNextWerkzeugGroup, &QToolButton::clicked, this, [this] { NextToolPage(); });
    connect(SimBtn, &QToolButton::clicked, this, [this] { SimBtnClick(); });
    connect(SimResetBtn, &QToolButton::clicked, this, [this] { SimResetBtnClick(); });
}

// The replay draws on the 2-D plot, which the OpenGL panel covers in the
// view's stack: while it runs the plot comes to the front.
void TGraphicsView::SimBtnClick()
{
    const bool covered = PanelOpenGl && OpenGl;
    if (covered && PlotInFront() && TheJobLoader().simulationSpeed == 0 && !TheRunCursor().cursor) {
        // The replay has drawn the whole job: the job's own view comes back.
        ShowPlotReplay(false);
        return;
    }
    const bool restart = covered && !PlotInFront();
    const int32_t speed = SpeedUpSimulation();
    if (speed < 1 || speed > 6) {
        // Past the fastest speed the loader stops the replay.
        ShowPlotReplay(false);
        return;
    }
    // Behind the panel the plot holds nothing worth going on from: the replay
    // starts at the job's beginning.
    ShowPlotReplay(true);
    if (restart)
        DrawJobPreviewStep(1);
}

void TGraphicsView::SimResetBtnClick()
{
    ShowPlotReplay(true);
    DrawJobPreviewStep(1);
}

bool TGraphicsView::PlotInFront() const { return m_stack->currentWidget() == Placeholder; }

void TGraphicsView::ShowPlotReplay(bool on)
{
    if (!PanelOpenGl || !OpenGl)
        return;
    m_stack->setCurrentWidget(on ? static_cast<QWidget*>(Placeholder) : PanelOpenGl);
}

void TGraphicsView::NextToolPage()
{
    const int tools = std::max<int32_t>(10, TheMachineState().toolCount);
    TheJobPreview().view.toolPage = (TheJobPreview().view.toolPage + 10) % tools;
    UpdateToolButtons();
}

void TGraphicsView::ToolButtonClick(int n)
{
    if (n == TOOL_BUTTON_LEERWEGE) {
        TheJobPreview().view.idlePaths = !TheJobPreview().view.idlePaths;
        TheJobPreview().view.rebuildWanted = true;
        ToggleToolEnabled(TheMachineState().toolCount + 1);
    } else if (n == 0) {
        TheJobPreview().view.tool0 = !TheJobPreview().view.tool0;
        ToggleToolEnabled(0);
    } else {
        ToggleToolEnabled(TheJobPreview().view.toolPage + n);
    }
}

// --- life of the view --------------------------------------------------------------

void TGraphicsView::ShowJob()
{
    if (!OpenGl)
        InitGraphicsView();
    ResetViewState();
    State.JobLoaded = true;
}

void TGraphicsView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (PanelOpenGl && !m_prepareAsked) {
        m_prepareAsked = true;
        QTimer::singleShot(0, this, [this] { PrepareOpenGlSoon(); });
    }
}

// The set-up is long work on the GUI thread (hundreds of milliseconds with a
// software renderer). The start-up check takes its steps in the main tick and
// would wait for it, and the window's layout is still settling meanwhile (a
// set-up made then is made again at the final size): it waits until the check
// is over, or until a box the check opened waits for the operator. The first
// job prepares the view itself if it comes first.
void TGraphicsView::PrepareOpenGlSoon()
{
    if (ModeOnStack(MODE_COMMANDS) && !ModeOnStack(MODE_ERROR_BOX) && !ModeOnStack(MODE_QUESTION)) {
        if (!m_prepareWaiting) {
            m_prepareWaiting = true;
            QTimer::singleShot(kPrepareRetryMs, this, [this] {
                m_prepareWaiting = false;
                PrepareOpenGlSoon();
            });
        }
        return;
    }
    PrepareOpenGl();
}

void TGraphicsView::PrepareOpenGl()
{
    if (!PanelOpenGl || OpenGl)
        return;
    const bool first = !PanelOpenGl->ContextReady();
    if (first) {
        // Later changes of the size the view will have (the window placed on
        // the screen or maximised by the window system, the menus and tool
        // bars getting their texts) are followed until the first job, so
        // that the view's buffers and picture are there at the size the
        // job's first frame has.
        for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
            w->installEventFilter(this);
    }
    // The panel draws into a window of its own, which makes its context
    // without being shown: the placeholder stays in front. The parts of the
    // main window that hold the view but are hidden until the first job are
    // laid out now as they will be when shown (the window keeps the view's
    // place while it is hidden), so the panel has its final size.
    LayOutHiddenParents();
    PanelOpenGl->setGeometry(Placeholder->geometry());
    PanelOpenGl->PrepareFirstFrame();
    // The plot behind the panel takes the job's axes during the load: its
    // picture is made at its size now too, not on the GUI thread mid-load.
    if (auto* plot = qobject_cast<TKoordinaten*>(Placeholder))
        plot->PrepareCanvas();
    if (!first)
        return;
    // The wait cursor of the first load is read from its theme now.
    const bool hadCursor = testAttribute(Qt::WA_SetCursor);
    const QCursor before = cursor();
    setCursor(Qt::WaitCursor);
    if (hadCursor)
        setCursor(before);
    else
        unsetCursor();
}

void TGraphicsView::LayOutHiddenParents()
{
    std::vector<QWidget*> chain;
    for (QWidget* w = this; w && !w->isWindow(); w = w->parentWidget())
        chain.push_back(w);
    // From the outside in: each layout sets the sizes the next one starts from.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QWidget* w = *it;
        if (QLayout* l = w->layout(); l && !w->isVisible()) {
            l->invalidate();
            l->activate();
        }
    }
    if (QLayout* l = Placeholder->parentWidget()->layout()) {
        l->invalidate();
        l->activate();
    }
}

void TGraphicsView::InitGraphicsView()
{
    State.GraphicsBusy = true;
    if (!GraphicsTimer) {
        GraphicsTimer = new TThreadedTimer(this);
        GraphicsTimer->SetEnabled(false);
        GraphicsTimer->SetInterval(2);
        GraphicsTimer->SetThreadPriority(tpNormal);
        GraphicsTimer->SetOnTimer([this](QObject*) { GraphicsTick(); });
    }
    if (PanelOpenGl) {
        m_stack->setCurrentWidget(PanelOpenGl);
        OpenGl = new TOpenGl();
        // A recreated context has lost the lists held in the old one's
        // buffers: the job is built again, after the panel's set-up.
        OpenGl->OnListsLost = [this] {
            QTimer::singleShot(0, this, [] {
                if (JobList)
                    RebuildJobView();
            });
        };
        OpenGl->CreateContext(PanelOpenGl, 0);
        if (TheStartup().lineSwitch)
            OpenGl->SetLineWidth(3);
        TheJobPreview().gl = OpenGl;
    }
    State.InitState();
    SyncButtons();
}

void TGraphicsView::FreeGraphicsView()
{
    if (!OpenGl)
        return;
    State.GraphicsBusy = true;
    State.JobLoaded = false;
    if (GraphicsTimer && GraphicsTimer->Enabled())
        GraphicsTimer->SetEnabled(false);
    m_stack->setCurrentWidget(Placeholder);
    TheJobPreview().gl = nullptr;
    OpenGl->DeleteLists();
    OpenGl->DeleteContext(PanelOpenGl);
    CloseJob();
    ClearToolButtons();
    delete OpenGl;
    OpenGl = nullptr;
    m_haveMatrices = false;
    State.FreeState();
    SetPreviewMouseMode(0);
    SyncButtons();
}

void TGraphicsView::ResetViewState()
{
    State.ResetViewState();
    SyncButtons();
}

void TGraphicsView::ReturnToPlainInteraction()
{
    State.ReturnToPlainInteraction();
    SetPreviewMouseMode(0);
    SyncButtons();
    ApplyCursor();
}

void TGraphicsView::CalcViewExtents()
{
    State.CalcViewExtents();
}

void TGraphicsView::ResizeGlViewport()
{
    if (OpenGl && PanelOpenGl)
        PanelOpenGl->update();
}

void TGraphicsView::SetupPanel(int w, int h)
{
    if (OpenGl)
        OpenGl->SetupProjection(w, h);
}

void TGraphicsView::AnsichtBtnClick()
{
    State.AdvanceViewKind(Param(P_AD) == 1);
    ComputeJobReferencePoint();
    RebuildJobView();
    State.CalcViewExtents();
    State.GraphicsBusy = false;
    SyncButtons();
    if (PanelOpenGl)
        PanelOpenGl->update();
}

void TGraphicsView::JobViewChanged(int what)
{
    switch (what) {
    case JVC_BUSY:
        // The first build of a loaded job brings the view into being.
        if (TheJobPreview().view.busy && JobList && !State.JobLoaded)
            ShowJob();
        if (!TheJobPreview().view.busy)
            State.GraphicsBusy = false;
        setCursor(TheJobPreview().view.busy ? Qt::WaitCursor : Qt::ArrowCursor);
        // New lists are shown by the next frame, asked for now: the graphics
        // timer's next tick is up to its interval away, which grows with the
        // job (150 ms at a million vertices), and the picture only begins
        // with that frame. Where the timer would not draw, neither does this.
        if (!TheJobPreview().view.busy && TheJobPreview().listsReady && PanelOpenGl &&
            PanelOpenGl->isVisible() && !State.RenderStopped && !TheStartup().startMinimized &&
            !(Param(P_NOGRAFIKECHTZ) != 0 && TheConnectionStatus().machineBusy))
            PanelOpenGl->update();
        break;
    case JVC_EXTENTS: {
        const ViewBox& b = TheJobPreview().view.penDown.Empty() ? TheJobPreview().view.all : TheJobPreview().view.penDown;
        if (!b.Empty()) {
            const double drawn[6] = {b.maxX, b.minX, b.maxY, b.minY, b.maxZ, b.minZ};
            const ViewBox& c = TheJobPreview().view.firstCopy.Empty() ? b : TheJobPreview().view.firstCopy;
            const double first[6] = {c.maxX, c.minX, c.maxY, c.minY, c.maxZ, c.minZ};
            State.TakeJobExtents(drawn, first);
        }
        State.JobReferencePoint[0] = TheJobPreview().view.originShift[0];
        State.JobReferencePoint[1] = TheJobPreview().view.originShift[1];
        State.CalcViewExtents();
        // Without OpenGL the plot shows the whole job at once.
        if (!PanelOpenGl && JobList) {
            for (int r = 1; DrawJobPreviewStep(r); r = 0) {
            }
            DrawPlotMarkers();
        }
        break;
    }
    case JVC_TIMER:
        if (GraphicsTimer) {
            GraphicsTimer->SetInterval(uint16_t(std::clamp(TheJobPreview().view.graphicsInterval, 2, 1000)));
            GraphicsTimer->SetEnabled(TheJobPreview().view.graphicsTimerEnabled && OpenGl);
        }
        break;
    case JVC_TOOL_BUTTONS:
        for (int i = 0; i < TOOL_BUTTON_COUNT; ++i) {
            TColorBut* b = i == TOOL_BUTTON_LEERWEGE ? CBLeerWege : werk[i];
            const ToolButtonLook& l = TheJobPreview().view.buttons[i];
            b->SetColor(l.color);
            b->SetFontColor(l.fontColor);
            b->SetBevelStyle(l.bevel == 0 ? bbLowered : bbRaised);
            if (i >= 1 && i <= 10)
                b->SetCaption(QString::number(TheJobPreview().view.toolPage + i));
            if (i == TOOL_BUTTON_WERK0)
                b->setEnabled(l.enabled);
        }
        if (OnToolButtons)
            OnToolButtons();
        break;
    case JVC_VIEW_BUTTONS:
        sbDrehenOben->setEnabled(TheJobPreview().view.viewButtonEnabled[VB_DREHEN_OBEN]);
        sbOrbit->setEnabled(TheJobPreview().view.viewButtonEnabled[VB_ORBIT]);
        sbZAxis->setEnabled(TheJobPreview().view.viewButtonEnabled[VB_Z_AXIS]);
        if (OnViewButtons)
            OnViewButtons();
        break;
    case JVC_STATUS:
        if (OnStatusText)
            for (int p : {3, 4, 5, 6})
                OnStatusText(p, QString::fromStdString(TheJobPreview().view.status[p]));
        break;
    case JVC_CLOSE_JOB:
        State.JobLoaded = false;
        break;
    case JVC_MOUSE_MODE:
        // A click on the plot that set the zero point or chose the target ends
        // the window's point mode with it: its button comes up.
        if (TheJobPreview().mouse.mode == PMM_NONE && (State.PinMode || State.MoveToPointMode)) {
            State.EndPointModes();
            SyncButtons();
            ApplyCursor();
        }
        if (Placeholder) {
            static const Qt::CursorShape shapes[] = {Qt::ArrowCursor, Qt::PointingHandCursor,
                                                     Qt::SizeAllCursor, Qt::UpArrowCursor,
                                                     Qt::CrossCursor};
            Placeholder->setCursor(shapes[std::clamp(TheJobPreview().mouse.cursor, 0, 4)]);
        }
        break;
    default: break;
    }
}

// --- frames ----------------------------------------------------------------------

namespace {
// FNV-1a over the bytes of the values a frame is drawn from.
class KeyHash {
public:
    template <class T>
    KeyHash& operator<<(const T& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* b = reinterpret_cast<const unsigned char*>(&v);
        for (size_t i = 0; i < sizeof v; ++i)
            m_h = (m_h ^ b[i]) * 1099511628211ull;
        return *this;
    }
    uint64_t Value() const { return m_h; }

private:
    uint64_t m_h = 14695981039346656037ull;
};
} // namespace

uint64_t TGraphicsView::FrameKey() const
{
    const TGraphicsViewState& s = State;
    KeyHash h;
    if (PanelOpenGl)
        h << PanelOpenGl->width() << PanelOpenGl->height() << PanelOpenGl->devicePixelRatioF();
    if (OpenGl)
        h << OpenGl->Changes() << OpenGl->LineWidth();
    h << TheJobZeroPoints().viewMode << s.JobLoaded << s.DarkBackground << s.TableRotation << s.ZoomActive << s.ZoomFactor
      << s.FrontView << s.IsoView << s.SideView << s.WindowView << s.PanX << s.PanY << s.OrbitAngleX
      << s.OrbitAngleY << s.GridVisible << s.GridStepX << s.GridStepY << s.AxisCrossVisible
      << s.ZAxisVisible << s.MeasureMode << s.MeasureStart << s.MeasureEnd << s.DrawnJobExtents
      << s.FirstCopyExtents << s.JobReferencePoint << s.JobWindow << s.WorkpieceWindow
      << s.MachineWindow << s.HalfExtentX << s.HalfExtentY << s.HalfExtentZ;
    if (s.JobLoaded) {
        const TGraphicsViewState::Frame f = s.FrameSetup();
        h << f.world << f.windowCentre << f.gridOrigin.x << f.gridOrigin.y << f.gridOrigin.z
          << f.axisCentre.x << f.axisCentre.y << f.axisCentre.z << f.drawWorkpiece << f.drawMachine
          << f.workpiece << f.machine;
    }
    h << TheMachineState().toolCount;
    const int last = std::min<int>(TheMachineState().toolCount, JOB_TOOL_FLAGS - 1);
    for (int t = 0; t <= last; ++t) {
        h << ThreadJob().viewToolCompile[t];
        if (t > 0 && t <= 30)
            h << Param(P_WA1 + t - 1);
    }
    h << TheMachineStatus().liveReportSeen << Param(P_QUADRATPOINT);
    if (TheMachineStatus().liveReportSeen)
        h << TheMachineStatus().livePosX << TheMachineStatus().livePosY << TheMachineStatus().livePosZ;
    return h.Value();
}

void TGraphicsView::GraphicsTick()
{
    if (!State.TickDraws(TheConnectionStatus().machineBusy, TheStartup().startMinimized, OpenGl != nullptr))
        return;
    // A software renderer spends half a core drawing the same picture over and
    // over: a tick asks for a frame only when the frame would differ, or the
    // last one left the job's picture unfinished.
    if (PanelOpenGl && PanelOpenGl->isVisible() &&
        (!m_drawnKeyValid || FrameKey() != m_drawnKey || OpenGl->DrawPending()))
        PanelOpenGl->update();
    TheJobPreview().listsReady = false;
}

QImage TGraphicsView::GrabFrame()
{
    if (!OpenGl || !PanelOpenGl)
        return QImage();
    return PanelOpenGl->grabFramebuffer();
}

void TGraphicsView::DrawFrame()
{
    if (!OpenGl) {
        glClearColor(0.9f, 0.9f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    if (State.Rendering || State.GraphicsBusy || State.RenderStopped)
        return;
    State.Rendering = true;
    TOpenGl& gl = *OpenGl;
    TGraphicsViewState& s = State;
    if (s.DarkBackground)
        gl.ClearColor(0, 0.1f, 0.3f, 1);
    else
        gl.ClearColor(0.9f, 0.9f, 0.9f, 1);
    gl.ClearScene();
    const qreal dpr = PanelOpenGl->devicePixelRatioF();
    gl.SetupProjection(int(PanelOpenGl->width() * dpr), int(PanelOpenGl->height() * dpr));

    TGraphicsViewState::Frame f{};
    if (s.JobLoaded) {
        f = s.FrameSetup();
        gl.SetWorldWindow(f.world[0], f.world[1], f.world[2], f.world[3], f.world[4], f.world[5]);
    }
    if (TheJobZeroPoints().viewMode == VIEW_WORKPIECE)
        s.SetWindowCentre(s.WorkpieceWindow[0], s.WorkpieceWindow[1], s.WorkpieceWindow[2],
                          s.WorkpieceWindow[3]);
    else if (TheJobZeroPoints().viewMode == VIEW_MACHINE)
        s.SetWindowCentre(s.MachineWindow[0], s.MachineWindow[1], s.MachineWindow[2],
                          s.MachineWindow[3]);
    s.GetObjectCenter();

    const double a = gl.Projection().aspect;
    if (s.TableRotation == 90 || s.TableRotation == 270) {
        if (a > 1) gl.Scale(1, float(a), 1);
        else gl.Scale(float(a), 1, 1);
    } else {
        if (a > 1) gl.Scale(float(1 / a), 1, 1);
        else gl.Scale(1, float(a), 1);
    }
    if (s.ZoomActive)
        gl.Scale(float(s.ZoomFactor), float(s.ZoomFactor), float(s.ZoomFactor));
    if (s.FrontView)
        gl.Rotate(270, 1, 0, 0);

    // The object point under the viewport's centre, from the matrices so far.
    {
        GLdouble model[16], proj[16];
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, proj);
        glGetIntegerv(GL_VIEWPORT, vp);
        // Nothing is drawn yet: the depth under the centre is the value the
        // frame was cleared to. Asked for, not read back, so the frame does
        // not wait here for a software renderer to finish the clear.
        GLfloat depth = 1;
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
        GLdouble ox, oy, oz;
        if (gluUnProject(vp[2] / 2.0, vp[3] / 2.0, depth, model, proj, vp, &ox, &oy, &oz)) {
            if (!std::isnan(ox)) s.ViewCentre.x = ox;
            if (!std::isnan(oy)) s.ViewCentre.y = oy;
            if (!std::isnan(oz)) s.ViewCentre.z = oz;
        }
    }
    if (s.WindowView && TheJobZeroPoints().viewMode >= 1)
        gl.Translate(float(s.ViewCentre.x - s.WindowCentre.x),
                     float(s.ViewCentre.y - s.WindowCentre.y), 0);
    else if (s.FrontView)
        gl.Translate(float(s.ViewCentre.x - s.ObjectCentre.x), 0,
                     float(s.ViewCentre.z + s.ObjectCentre.z));
    else
        gl.Translate(float(s.ViewCentre.x - s.ObjectCentre.x),
                     float(s.ViewCentre.y - s.ObjectCentre.y), 0);
    if (s.FrontView)
        gl.Translate(float(s.PanX), 0, float(s.PanY));
    else
        gl.Translate(float(s.PanX), float(s.PanY), 0);
    if (!s.IsoView && !s.SideView && !s.FrontView) {
        gl.Rotate(float(s.OrbitAngleY), 0, 1, 0);
        gl.Rotate(float(s.OrbitAngleX), 1, 0, 0);
    } else if (s.IsoView || s.SideView) {
        gl.Rotate(float(-s.OrbitAngleY), 0, 1, 0);
        gl.Rotate(float(-s.OrbitAngleX), 1, 0, 0);
    }

    if (s.JobLoaded) {
        s.GridOrigin = f.gridOrigin;
        gl.DrawPoint(f.gridOrigin.x, f.gridOrigin.y, 0, s.DarkBackground, false);
        if (s.GridVisible)
            gl.DrawGrid(0.001 * f.gridOrigin.x, 0.001 * f.gridOrigin.y, s.GridStepX, s.GridStepY);
        if (s.AxisCrossVisible) {
            gl.DrawAxisCross(f.axisCentre.x, f.axisCentre.y, f.axisCentre.z, 0, 0, s.ZAxisVisible);
            gl.DrawAxisTicks(f.axisCentre.x, f.axisCentre.y, s.GridStepX, s.GridStepY, 1.0);
        }
        if (f.drawWorkpiece)
            gl.DrawDashedRect(f.workpiece[0], f.workpiece[1], f.workpiece[2], f.workpiece[3]);
        if (f.drawMachine)
            gl.DrawThickDashedRect(f.machine[0], f.machine[1], f.machine[2], f.machine[3]);
    }
    if (s.MeasureMode) {
        const float c = s.DarkBackground ? 1.0f : 0.0f;
        gl.DrawLine2D(s.MeasureStart[0], s.MeasureStart[1], s.MeasureEnd[0], s.MeasureEnd[1], c, c,
                      c);
    }
    const int last = std::min<int>(TheMachineState().toolCount, JOB_TOOL_FLAGS - 1);
    gl.BeginJobLayer();
    for (int t = last; t >= 0; --t) {
        if (!ThreadJob().viewToolCompile[t])
            continue;
        if (t > 0 && (t > 30 || Param(P_WA1 + t - 1) == 0))
            continue;
        gl.CallList(uint8_t(t));
    }
    gl.EndJobLayer();
    if (TheMachineStatus().liveReportSeen) {
        const double mx = 0.001 * TheMachineStatus().livePosX, my = 0.001 * TheMachineStatus().livePosY, mz = 0.001 * TheMachineStatus().livePosZ;
        if (TheStartup().pTestSwitch && OnStatusText)
            // The service read-out: the point under the view's centre (as
            // unprojected this frame) as it is and from the work zero, the grid
            // step and where the machine marker goes in the view.
            OnStatusText(6, QString::asprintf("X%5.3f : Y%5.3f  |  X%5.3f : Y%5.3f   |   GX%6.1f : GY%6.1f|   "
                                              "PX%6.3f : PY%6.3f",
                                              s.ViewCentre.x, s.ViewCentre.y, s.ViewCentre.x - 0.001 * Param(P_UX),
                                              s.ViewCentre.y - 0.001 * Param(P_UY), s.GridStepX, s.GridStepY,
                                              MachineToViewX(mx), MachineToViewY(my)));
        s.MarkerDrawn = true;
        Vec3 p{};
        if (s.MarkerPoint(mx, my, mz, p))
            gl.DrawMarkerPoint(p.x, p.y, p.z, true, Param(P_QUADRATPOINT) == 0);
    }
    glGetDoublev(GL_MODELVIEW_MATRIX, m_model);
    glGetDoublev(GL_PROJECTION_MATRIX, m_proj);
    glGetIntegerv(GL_VIEWPORT, m_viewport);
    m_haveMatrices = true;
    gl.SwapBuffers();
    s.Rendering = false;
    m_drawnKey = FrameKey();
    m_drawnKeyValid = true;
    ++m_framesDrawn;
}

PickResult TGraphicsView::PickAtCursor(int x, int y)
{
    PickResult r{};
    if (!OpenGl || !PanelOpenGl || !PanelOpenGl->ContextReady() || !m_haveMatrices)
        return r;
    const qreal dpr = PanelOpenGl->devicePixelRatioF();
    const int px = int(x * dpr), py = int(y * dpr);
    if (px < 0 || py < 0 || px > m_viewport[2] || py > m_viewport[3])
        return r;
    const double winX = px, winY = m_viewport[3] - py;
    GLfloat depth = 1;
    PanelOpenGl->makeCurrent();
    glReadPixels(px, int(winY), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    PanelOpenGl->doneCurrent();
    GLdouble ox, oy, oz;
    if (!gluUnProject(winX, winY, depth, m_model, m_proj, m_viewport, &ox, &oy, &oz) ||
        std::isnan(ox) || std::isnan(oy))
        return r;
    r.valid = true;
    r.raw = {ox, oy, oz};
    if (TheJobZeroPoints().viewMode == VIEW_JOB)
        r.point = {ConvertViewX(ox), ConvertViewY(oy), -ConvertViewZ(oz)};
    else
        r.point = {ConvertViewX(ox), ConvertViewY(oy), oz};
    return r;
}

// --- events ------------------------------------------------------------------------

void TGraphicsView::SyncButtons()
{
    if (m_tearingDown)
        return;
    const ViewButtons& b = State.buttons;
    zoombtn->setChecked(b.zoomDown);
    zoombtn->setEnabled(b.zoomEnabled || !OpenGl);
    ansichtbtn->setChecked(b.ansichtDown);
    cbMove->setChecked(b.moveDown);
    posbtn->setChecked(b.posDown);
    movebtn->setChecked(b.movetoDown);
    sbScale->setChecked(b.scaleDown);
    sbOrbit->setChecked(b.orbitDown);
    sbZAxis->setChecked(b.zAxisDown);
    sbGitter->setChecked(b.gridDown);
    sbDrehenOben->setChecked(b.drehenDown);
    sbDrehenOben->setToolTip(GetText(7, b.drehenHint ? b.drehenHint : 54));
    sbBackColor->setChecked(!State.DarkBackground);
    cbStartStopRender->setStyleSheet(b.renderRed ? QStringLiteral("background:red")
                                                 : QStringLiteral("background:silver"));
}

void TGraphicsView::ApplyCursor()
{
    if (PanelOpenGl)
        PanelOpenGl->setCursor(CursorShape(State.cursor));
}

void TGraphicsView::AfterHandler()
{
    if (State.viewChangeRequested) {
        State.viewChangeRequested = false;
        AnsichtBtnClick();
    }
    // The plot takes clicks in the mode the window's buttons show: a point
    // mode switched off (by its own button or by another mode) leaves no
    // click on the plot that still sets the zero point or moves the machine.
    const int plotMode = TheJobPreview().mouse.mode;
    const int wanted = State.PinMode ? PMM_SET_ZERO : State.MoveToPointMode ? PMM_MOVE_TO : PMM_NONE;
    if ((plotMode == PMM_SET_ZERO || plotMode == PMM_MOVE_TO || wanted != PMM_NONE) && plotMode != wanted)
        SetPreviewMouseMode(wanted);
    SyncButtons();
    ApplyCursor();
    if (OnStatusText)
        OnStatusText(6, QString::fromStdString(State.readout));
    if (PanelOpenGl) {
        PanelOpenGl->setToolTip(State.measureHint);
        PanelOpenGl->update();
    }
}

bool TGraphicsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != PanelOpenGl) {
        // A part of the window that holds the view changed its size while no
        // job is shown: the view is prepared again at its new size once the
        // window's layout has settled.
        if (event->type() == QEvent::Resize && !OpenGl && PanelOpenGl && PanelOpenGl->ContextReady() &&
            !m_reprepareAsked) {
            m_reprepareAsked = true;
            QTimer::singleShot(0, this, [this] {
                m_reprepareAsked = false;
                PrepareOpenGlSoon();
            });
        }
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const int x = int(e->position().x()), y = int(e->position().y());
        if (!OpenGl) {
            State.MouseDown(false, false, x, y, PickResult{});
            return true;
        }
        const bool left = e->button() == Qt::LeftButton;
        const PickResult pick = left && State.MeasureMode ? PickAtCursor(x, y) : PickResult{};
        State.MouseDown(e->button() == Qt::RightButton, left, x, y, pick);
        AfterHandler();
        return true;
    }
    case QEvent::MouseMove: {
        if (!OpenGl)
            return true;
        auto* e = static_cast<QMouseEvent*>(event);
        const int x = int(e->position().x()), y = int(e->position().y());
        const GlOrthoBox& w = OpenGl->WorldBox();
        const double ww = std::fabs(std::fabs(w.left) + w.right);
        const double wh = std::fabs(std::fabs(w.bottom) + w.top);
        if (State.MouseMove(x, y, PanelOpenGl->width(), PanelOpenGl->height(), ww, wh,
                            PickAtCursor(x, y)))
            AfterHandler();
        else
            ApplyCursor();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!OpenGl)
            return true;
        const auto r = State.MouseUp();
        if (r == TGraphicsViewState::UP_ANGLE_POINT && OnAnglePoint) {
            const int step = AngleScalingStep();
            OnAnglePoint(State.upX, State.upY, step);
            AnglePointPicked(step);
        }
        AfterHandler();
        return true;
    }
    case QEvent::Enter: State.MouseOutsideView = false; break;
    case QEvent::Leave:
        State.MouseOutsideView = true;
        State.cursor = "C_Arrow";
        ApplyCursor();
        break;
    case QEvent::Wheel: wheelEvent(static_cast<QWheelEvent*>(event)); return true;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void TGraphicsView::mousePressEvent(QMouseEvent* e) { QWidget::mousePressEvent(e); }

void TGraphicsView::wheelEvent(QWheelEvent* e)
{
    if (!OpenGl)
        return;
    State.Wheel(e->angleDelta().y());
    AfterHandler();
}
