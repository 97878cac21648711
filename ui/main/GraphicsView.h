// The graphics view of the main window: the OpenGL panel showing the job's
// display lists with grid, axes, area rectangles and the live machine
// position, its tool bar of view buttons and tool buttons, the graphics
// timer, and the mouse handling (zoom, pan, orbit, measure, pin, move to a
// point). Where this platform gives no OpenGL context, the panel is a plain
// placeholder and `OpenGl` stays null; everything else keeps working.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "GraphicsViewState.h"

class QLabel;
class QToolButton;
class TColorBut;
class TGlPanel;
class TOpenGl;
class TThreadedTimer;

class TGraphicsView : public QWidget {
    Q_OBJECT
public:
    explicit TGraphicsView(QWidget* parent = nullptr);
    ~TGraphicsView() override;

    TGraphicsViewState State;
    TOpenGl* OpenGl = nullptr;               // null while no view exists
    TThreadedTimer* GraphicsTimer = nullptr;
    TGlPanel* PanelOpenGl = nullptr;         // null where no OpenGL context can be had
    QWidget* Placeholder = nullptr;          // shown instead of the panel then
    QWidget* Panel2 = nullptr;               // the view tool bar

    // A job load: the view is created when there is none, then returned to neutral.
    void ShowJob();
    void InitGraphicsView();
    // Creates the panel's context and does the renderer's first-use set-up
    // while no job is shown (the panel stays hidden), so that the first job's
    // view and frame do not pay for them. Asked for (PrepareOpenGlSoon) when
    // the view is made, shown or not, and again when the window's layout
    // changes its size; does nothing without OpenGL or once a view exists.
    void PrepareOpenGl();
    // PrepareOpenGl once the event loop runs and no start-up check talks to
    // the controller without a box open (see the definition).
    void PrepareOpenGlSoon();
    void FreeGraphicsView();
    void ResetViewState();
    void ReturnToPlainInteraction();
    void CalcViewExtents();
    void ResizeGlViewport();
    // The view-change button (ansichtbtn): next view kind, job view rebuilt.
    void AnsichtBtnClick();
    // One frame now (tests and the graphics timer's tick).
    void GraphicsTick();
    // Draws one frame and returns the picture (empty without OpenGL).
    QImage GrabFrame();
    // The point under panel pixel (x, y), from the last frame's matrices.
    PickResult PickAtCursor(int x, int y);

    // The status-bar panel 6 read-out and the job-view status fields.
    std::function<void(int panel, const QString& text)> OnStatusText;
    // The two-point measurement takes a picked point (µm) with its step.
    std::function<void(int32_t x, int32_t y, int step)> OnAnglePoint;

    // The view buttons' handlers, for the window's commands that call them.
    void vollbtnClick() { Run(&TGraphicsViewState::VollBtn); }
    void sbDrehenObenClick() { Run(&TGraphicsViewState::DrehenOben); }
    void sbOrbitClick() { Run(&TGraphicsViewState::Orbit); }
    void sbScaleClick() { Run(&TGraphicsViewState::Scale); }
    void posbtnClick() { Run(&TGraphicsViewState::PosBtn); }
    void movebtnClick() { Run(&TGraphicsViewState::MoveBtn); }
    void cbMoveClick() { Run(&TGraphicsViewState::CbMove); }
    void zoombtnClick() { Run(&TGraphicsViewState::ZoomBtn); }
    void sbBackColorClick() { Run(&TGraphicsViewState::BackColor); }
    void sbGitterClick() { Run(&TGraphicsViewState::Gitter); }
    void sbZAxisClick() { Run(&TGraphicsViewState::ZAxis); }
    void cbStartStopRenderClick() { Run(&TGraphicsViewState::StartStopRender); }
    void Run(void (TGraphicsViewState::*handler)())
    {
        (State.*handler)();
        AfterHandler();
    }

    // A click on tool button n: 0 werk0, 1..10 werk1..werk10, 11 CBLeerWege.
    void ToolButtonClick(int n);
    // The next page of ten tools (cbNextWerkzeugGroup).
    void NextToolPage();
    // Called after the tool buttons' looks changed (TheJobPreview().view.buttons), for a
    // window that shows them on buttons of its own.
    std::function<void()> OnToolButtons;
    // Called after a build decided which view buttons a job allows
    // (TheJobPreview().view.viewButtonEnabled), for the window's own buttons.
    std::function<void()> OnViewButtons;

    // Frames drawn so far (whole frames of the view, overlays included).
    int FramesDrawn() const { return m_framesDrawn; }

    // Called by the job-view notifications (installed by the view).
    void JobViewChanged(int what);

    // Buttons, by their names in the window.
    QToolButton *vollbtn, *sbDrehenOben, *sbOrbit, *sbScale, *posbtn, *movebtn, *cbMove,
        *zoombtn, *sbBackColor, *sbGitter, *sbZAxis, *cbStartStopRender, *ansichtbtn;
    // The plot's replay: each click of SimBtn one speed faster (past the
    // fastest it stops), SimResetBtn draws it anew from the job's start.
    QToolButton *SimBtn = nullptr, *SimResetBtn = nullptr;
    void SimBtnClick();
    void SimResetBtnClick();
    // The 2-D plot, not the OpenGL panel, is what the view shows.
    bool PlotInFront() const;
    TColorBut* werk[11] = {};  // werk0 .. werk10
    TColorBut* CBLeerWege = nullptr;
    QToolButton* cbNextWerkzeugGroup = nullptr;

protected:
    void mousePressEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBar();
    void ShowPlotReplay(bool on);
    void SyncButtons();
    void AfterHandler();
    void DrawFrame();
    // What the next frame would show, as far as it can be told without
    // drawing: the view state, the panel's size, the recorded lists, the tools
    // shown and the machine's marker. A tick draws only when it changed.
    uint64_t FrameKey() const;
    int m_framesDrawn = 0;
    void SetupPanel(int w, int h);
    void ApplyCursor();

    class QStackedLayout* m_stack = nullptr;
    double m_model[16] = {}, m_proj[16] = {};
    int m_viewport[4] = {};
    bool m_haveMatrices = false;
    uint64_t m_drawnKey = 0;      // FrameKey() of the last frame drawn
    bool m_drawnKeyValid = false;
    bool m_tearingDown = false;  // in the destructor: the window's widgets may be gone
    bool m_prepareAsked = false;
    bool m_reprepareAsked = false;
    bool m_prepareWaiting = false;  // PrepareOpenGlSoon waits for the check
    // Lays out the hidden widgets between the view and its window as they
    // will be when shown.
    void LayOutHiddenParents();
};
