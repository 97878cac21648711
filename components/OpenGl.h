// The OpenGL wrapper: one legacy (compatibility-profile) OpenGL context on a
// drawing panel, the 62 job display lists the preview builders fill, the
// outline-font lists, fixed-look primitives, lights and the projection over
// the job's world window.
//
// The job lists are recorded as data first (TGlRecorder), so a build that
// happens before the panel has shown is never lost and the recorded
// primitives can be inspected without a display. When the panel's context is
// current they go into vertex buffers (where the context has them: buffers
// of a bounded size, filled on a thread of their own with a context that
// shares the panel's objects, so that a frame never waits for the storage a
// software renderer allocates and clears; the recording released once it is
// in) or else into display lists, which keep the recording.
//
// A large job drawn by a software renderer takes longer than a frame may
// hold the window, so the job's lists are drawn into a picture of their own
// in pieces (each step at most about 10 ms: within the frame that begins it,
// then in steps of the event loop between frames, the part drawn so far shown
// every 100 ms) and the finished picture is put under the overlays every
// frame after; any change of the view's matrices, size or lists starts it
// again. A fast renderer finishes it within the first frame.
#pragma once

#include <QElapsedTimer>
#include <QOpenGLFunctions>
#include <QImage>
#include <QSurfaceFormat>
#include <QWidget>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "GlGeometry.h"
#include "GlSink.h"

// Whether this platform can give an OpenGL context at all. A QOpenGLWidget
// must not be created when it cannot (the offscreen platform aborts on it).
// Waits for the answer of a check begun in the background.
bool OpenGlContextAvailable();

// Asks the question above on a thread of its own while the program builds its
// windows: the first context loads the driver (with a software renderer, its
// compiler), long work that the GUI thread would otherwise wait for. Made
// after the application object and gone before it; going, it waits for the
// check.
class OpenGlCheckInBackground {
public:
    OpenGlCheckInBackground();
    ~OpenGlCheckInBackground();
    OpenGlCheckInBackground(const OpenGlCheckInBackground&) = delete;
    OpenGlCheckInBackground& operator=(const OpenGlCheckInBackground&) = delete;
};

class GlUploader;
class GlPresenter;
class GlVertexStore;
class QOpenGLContext;
class QOffscreenSurface;
class QWindow;

// The drawing panel: a widget holding a native window of its own that a
// compatibility-profile context with depth draws into, handing its three GL
// moments to its owner. A window and not a QOpenGLWidget: once a window
// holds a QOpenGLWidget, the toolkit puts the whole window on the screen
// through OpenGL at every repaint of any of its controls (a software
// renderer takes tens of milliseconds for that, and more for a new
// framebuffer whenever the layout resizes the view), while a window of its
// own costs the rest of the window nothing. The mouse and wheel events of the
// window reach this widget (and its event filters) as if they were its own.
//
// Where the context can share its objects with one on another thread, a
// frame is drawn into a picture of the panel's (what defaultFramebufferObject
// names) and put on the window by a thread of its own: with a software
// renderer, putting a frame on the window waits for the X server to copy it
// (and to answer a size query before the next), which would otherwise hold
// the GUI thread for as long as the server is busy.
class TGlPanel : public QWidget {
    Q_OBJECT
public:
    explicit TGlPanel(QWidget* parent = nullptr);
    std::function<void()> OnInit, OnPaint;
    std::function<void(int w, int h)> OnResize;
    bool ContextReady() const { return m_ready; }
    // Makes the context (and runs OnInit) without showing the panel; true
    // when it exists.
    bool PrepareContext();
    // Runs on this thread each time the uploader has put more of a list into
    // buffers (a repaint where it is not set).
    std::function<void()> OnUploaded;
    // Draws once, off screen, what a job's frames draw (lines and polygons
    // from a vertex buffer blended into a picture, the picture put on the
    // frame, a depth value read back), so that a software renderer's
    // first-use set-up is paid here and not in the first frame of a job, and
    // the window's buffers and the picture exist at the panel's size. Does
    // nothing when it was done at the panel's present size.
    void PrepareFirstFrame();
    // The picture drawn into by PrepareFirstFrame, if it has the size asked
    // for (null otherwise); the context must be current.
    std::unique_ptr<class QOpenGLFramebufferObject> TakePreparedPicture(int w, int h);
    // The thread that puts recorded lists into vertex buffers for this
    // panel's context (made with PrepareFirstFrame, or when first asked for);
    // null where the context cannot be shared with one of its own. Without
    // `make`, only the one there is.
    GlUploader* Uploader(bool make = true);
    ~TGlPanel() override;

    // What a QOpenGLWidget offers its users.
    void makeCurrent();
    void doneCurrent();
    QOpenGLContext* context() const { return m_context.get(); }
    unsigned defaultFramebufferObject() const;
    QSurfaceFormat format() const;
    // A frame soon (several requests make one frame).
    void update();
    // A frame now, where the panel is on the screen.
    void repaint();
    // Draws a frame and returns it (empty without a context).
    QImage grabFramebuffer();
    // The native window the panel draws into.
    QWindow* Surface() const { return m_window; }
    // Frames are put on the window by the panel's own thread (not the caller's).
    bool ShowsFramesOffThread() const { return m_presenter != nullptr; }
    // Waits until the frames handed to that thread are on the window (at once without it).
    void WaitUntilShown();

protected:
    bool event(QEvent* e) override;

private:
    friend class GlPanelWindow;
    // Draws one frame into the window's back buffer; `show` puts it on the screen.
    bool Render(bool show);
    // The window was exposed: it is given a frame.
    void Exposed();
    // The panel's size in device pixels: the size of its frames.
    QSize PixelSize() const;
    bool EnsureContext();
    void NoticeWindowSize();
    // The pictures frames are drawn into where another thread shows them.
    struct FramePicture {
        unsigned fbo = 0, colour = 0, depth = 0;
        QSize size;
    };
    void StartPresenter();
    void StopPresenter();
    // Picks the picture the next frame is drawn into (not the one being shown)
    // at `size`, makes it if needed and binds it; false when it cannot be had.
    bool BindFramePicture(const QSize& size);
    void DropFramePictures();
    void PresentFrame(bool exposed);
    std::unique_ptr<GlPresenter> m_presenter;
    std::unique_ptr<QOffscreenSurface> m_offscreen;
    FramePicture m_frames[2];
    int m_frameSlot = 0;
    int m_depthBits = 16;
    void ForwardEvent(QEvent* e);
    bool m_ready = false;
    QSize m_preparedSize;  // the size PrepareFirstFrame last prepared, in device pixels
    bool m_uploaderTried = false;
    bool m_contextFailed = false;
    QSize m_glSize;  // the size OnResize was last told, in device pixels
    QSize m_shownSize;  // the size of the frame last handed to the presenter
    bool m_frameDue = true;  // a frame was asked for (or the window hidden) since the last one shown
    QWindow* m_window = nullptr;
    QWidget* m_container = nullptr;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<class QOpenGLFramebufferObject> m_preparedPicture;
    std::unique_ptr<GlUploader> m_uploader;
    std::unique_ptr<class QTimer> m_toolTipWake;
    QPoint m_toolTipAt;
};

// One vertex of a job list held in a buffer.
struct GlBufferVertex {
    float x, y, z;
    uint8_t rgba[4];
};

// A list in vertex buffers: positions as floats (the precision the recording
// has, so a deep zoom shows no steps) and colours as bytes (what the frame
// holds), drawn as runs of line strips and polygons, one buffer a chunk.
struct GlBufferRun {
    uint32_t first, count;
    float width;
    bool polygon;
};
struct GlBufferChunk {
    unsigned buffer = 0;
    std::vector<GlBufferRun> runs;
    // Memory of our own that the buffer's vertices are in, where the context
    // takes such memory as a buffer's storage: it goes after the buffer.
    std::shared_ptr<GlVertexStore> storage;
    // The buffer's vertices as this process can read them (in `storage`);
    // null where only the context holds them.
    const GlBufferVertex* vertices = nullptr;
};

// How a view takes a vertex to the window: the projection times the model
// view (column-major, as OpenGL keeps them) and the viewport.
struct GlWindowMap {
    double m[16];
    double viewport[4];
    // The window position of (x, y, z); false where it lies outside the
    // depth range or behind the eye (the view cuts the line there).
    bool Place(double x, double y, double z, double& wx, double& wy) const;
};
GlWindowMap WindowMapOf(const double model[16], const double proj[16], const int viewport[4]);

// The vertices of a line strip that draw it as the view shows it: a vertex
// that lies on the way from the last vertex kept on to the next one, within
// `tolerance` pixels of that line and no nearer to the kept one than the
// vertex before it, in the same colour, adds nothing the window's pixels show
// and is left out. A vertex the view cuts the strip at is kept with its
// neighbours, as are the first and the last. Appends the indices kept (plus
// `base`) to `out`.
void StripVerticesShown(const GlBufferVertex* v, size_t count, const GlWindowMap& map, double tolerance,
                        uint32_t base, std::vector<uint32_t>& out);

// Vertices put where a buffer of the list will use them as they are: room
// for a fixed number, filled from the start, that never moves.
class GlVertexSpan {
public:
    GlVertexSpan(GlBufferVertex* at, size_t room) : m_at(at), m_room(room) {}
    void push_back(const GlBufferVertex& v)
    {
        if (m_size < m_room)
            m_at[m_size] = v;
        ++m_size;
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }
    const GlBufferVertex* data() const { return m_at; }
    // More vertices came than there was room for (those beyond it were dropped).
    bool Overflowed() const { return m_size > m_room; }

private:
    GlBufferVertex* m_at;
    size_t m_room;
    size_t m_size = 0;
};

// Where the reading of a recorded list into buffer chunks has come: a line
// strip that goes on in the next chunk starts there again at its last vertex.
struct GlListReader {
    size_t read = 0;  // commands of the recording taken
    bool inside = false, polygon = false, haveLast = false;
    float width = 1;
    uint8_t colour[4] = {255, 255, 255, 255};
    GlBufferVertex last{};
    // Takes the next vertices of `l` (about `piece`; a polygon is never cut)
    // into `staged` and `chunk`'s runs; true when the recording is read to its end.
    // `Staged` is a std::vector<GlBufferVertex> or a GlVertexSpan.
    template <class Staged>
    bool Next(const GlCmdList& l, size_t piece, Staged& staged, GlBufferChunk& chunk);
    // The most vertices that reading all of `l` in pieces of `piece` puts
    // into buffers, each buffer's first vertex `align` vertices apart from
    // the last one's end at most.
    static size_t MostVertices(const GlCmdList& l, size_t piece, size_t align);
};

class TOpenGl : public TGlRecorder {
public:
    TOpenGl();
    virtual ~TOpenGl();

    // Takes the panel as the context's window. `mode` 1 asks for software
    // rendering only (informational here: the platform picks the renderer).
    // The GL state (blending, font lists) is set up as soon as the panel's
    // context exists; returns true.
    bool CreateContext(TGlPanel* panel, int mode);
    // Releases the GL objects while the context can still be made current.
    bool DeleteContext(TGlPanel* panel);
    // Runs inside the panel's initializeGL.
    void ContextCreated();
    bool HasContext() const { return m_contextReady; }

    void DeleteLists() override;
    void GenLists() override;
    // Executes job list n (0..61), compiling what was recorded since. A large
    // recording is compiled in pieces over several frames, so that no frame
    // holds the window for long; until it is whole, the pieces compiled so
    // far are drawn and the panel is asked for another frame. Between
    // BeginJobLayer and EndJobLayer the list goes into the job's picture
    // instead (drawn by EndJobLayer).
    void CallList(uint8_t n);
    // Some recorded list is not wholly compiled yet.
    bool CompilePending() const;
    // Compiling, or the job's picture, is not finished yet, or the last frame
    // drew some list before it was whole: another frame is needed to show the job.
    bool DrawPending() const;
    // Commands per compiled piece and vertices per drawn piece of the job's
    // picture (at least 1). Takes effect for lists recorded after it (a list
    // held in a buffer no longer has its recording).
    void SetCompilePieceSize(size_t commands);
    // The lists called between these two are drawn through the job's picture
    // where the context can (buffers, framebuffer objects); EndJobLayer puts
    // the picture drawn so far on the frame. Elsewhere the lists are drawn
    // directly.
    void BeginJobLayer();
    void EndJobLayer();
    // Vertex buffers and the job's picture where the context has them (the
    // default); off: display lists drawn directly. Lists already in buffers
    // have no recording left: a change asks for the job to be built again
    // (OnListsLost).
    void SetUseBuffers(bool on);
    void SetUseJobLayer(bool on) { m_layerWanted = on; }
    // Time a frame may spend compiling and drawing before it leaves the rest
    // to the next (at least one piece is always done, so 0 means one piece).
    void SetFrameBudgetMs(int ms) { m_frameBudgetMs = ms; }
    // Vertices from which a picture's strips are drawn as its view shows them
    // (only the vertices the window's pixels tell apart); for pictures begun after it.
    void SetThinFrom(size_t vertices) { m_thinFrom = vertices; }
    // Vertices the renderer was given for the last picture completed.
    size_t PictureVerticesDrawn() const { return m_pictureDrawn; }
    bool UsesBuffers() const { return m_buffersOk && m_buffersWanted; }
    bool UsesJobLayer() const { return UsesBuffers() && m_layerOk && m_layerWanted; }
    // Bytes the job's vertices take in buffers (what the context holds for them).
    size_t BufferBytes() const;
    // Called when a new context finds lists whose recording was released
    // into the old one's buffers: the job is to be built again.
    std::function<void()> OnListsLost;
    void CallJobList(uint8_t n) { CallList(n); }
    uint8_t LastListCalled() const { return m_listIndex; }
    unsigned ListBase() const { return m_listBase; }
    // The outline-font lists, made when first asked for (the context must be
    // current): tessellating the glyphs takes a frame's time or more.
    unsigned FontListBase();

    // Immediate drawing; all expect the panel's context to be current.
    void ClearColor(float r, float g, float b, float a);
    void ClearScene();
    void SwapBuffers();  // the panel swaps after its paint; kept for callers' order
    void Scale(float x, float y, float z);
    void Translate(float x, float y, float z);
    void Rotate(float angle, float x, float y, float z);
    void DisableStipple();
    void SetupProjection(int w, int h);
    void SetWorldWindow(double maxX, double minX, double maxY, double minY, double maxZ,
                        double minZ);
    void StoreViewValues(double a, double b, double c, double d, double e, double f);
    void SetupLights(double scale);
    void DrawPoint(double x, double y, double z, bool selected, bool smooth);
    void DrawMarkerPoint(double x, double y, double z, bool selected, bool smooth);
    void DrawDashedRect(double x1, double x2, double y1, double y2);
    void DrawThickDashedRect(double x1, double x2, double y1, double y2);
    void DrawAxisCross(double x, double y, double z, int, int, bool withZ);
    void DrawAxisTicks(double x0, double y0, double stepX, double stepY, double divisor);
    void DrawGrid(double x0, double y0, double stepX, double stepY);
    void DrawLine2D(double x1, double y1, double x2, double y2, float r, float g, float b);

    // World window as given and the box actually set up.
    const GlOrthoBox& WorldBox() const { return m_box; }
    const double* WorldValues() const { return m_world; }
    const GlProjectionInfo& Projection() const { return m_proj; }
    const double* ViewValues() const { return m_view; }
    int StippleFactor() const { return m_stippleFactor; }
    uint16_t StipplePattern() const { return m_stipplePattern; }

protected:
    void ListCompleted(int n) override;
    void BeforeListsChange() override;

private:
    void CollectUploads(GlUploader& up);
    void StopUploads();
    bool UploadsRunning() const;
    void AfterUpload();
    void ScheduleLayerStep();
    void DrawLayerStep();
    void ContinueLayer();
    void CompilePiece(int n);
    void CompileDirty();
    void DropPieces(int n);
    void UploadPiece(int n);
    void ListInBuffers(int n);
    void DropBuffer(int n);
    void BindArrays(unsigned buffer);
    void UnbindArrays();
    void DrawBuffered(int n);
    bool DrawLayerPiece(size_t& budget);
    void ShowLayer();
    void BuildFontLists();
    void DrawDashed(double x1, double x2, double y1, double y2, float width, int factor,
                    uint16_t pattern);
    void DrawLines(const std::vector<GlLine>& lines);
    void DrawSinglePoint(double x, double y, double z, bool smooth, bool nicest, float r, float g,
                         float b);

    QPointer<TGlPanel> m_panel;
    bool m_contextReady = false;
    int m_mode = 0;
    unsigned m_listBase = 0;
    unsigned m_fontBase = 0;
    uint8_t m_listIndex = 0;
    bool m_dirty[JOB_LIST_COUNT] = {};
    // The compiled pieces of each list: the first is list base + n, the
    // others lists of their own; `m_compiled` commands of the recording are
    // in them. A line strip cut between two pieces is begun again in the
    // next one at its last vertex.
    struct Pieces {
        std::vector<unsigned> names;
        size_t compiled = 0;
        bool pending = false;
        bool resumeStrip = false;
        float width = 1;
        float last[3] = {0, 0, 0};
        // The colour set last, and the one the last vertex took (the cut
        // strip's first vertex takes it again, so the segment shades alike).
        float colour[4] = {0, 0, 0, 0}, lastColour[4] = {0, 0, 0, 0};
        bool haveColour = false, lastHasColour = false;
        bool stripHasVertex = false;  // the open strip has a vertex to resume from
    };
    Pieces m_pieces[JOB_LIST_COUNT];
    size_t m_pieceCommands;

    using Run = GlBufferRun;
    using Chunk = GlBufferChunk;
    struct Buffered {
        std::vector<Chunk> chunks;
        size_t vertices = 0;  // in the buffers
        bool done = false;
        bool queued = false;  // handed to the uploader, which reads the recording until done
        GlListReader reader;  // where the uploads on this thread have come
        uint32_t generation = 0;  // counts restarts, so the picture knows its lists changed
    };
    std::vector<GlBufferVertex> m_staging;
    Buffered m_buffered[JOB_LIST_COUNT];
    bool m_released[JOB_LIST_COUNT] = {};
    // Clears the released marks; a list that had one asks for the job again (OnListsLost).
    void ForgetReleasedLists();
    // A list changed since it was built loses its pieces and buffer; true when it had changed.
    bool DropIfDirty(int n);
    bool m_buffersOk = false, m_buffersWanted = true;
    QOpenGLFunctions m_fn;
    QElapsedTimer m_frameClock;
    bool m_frameClockRunning = false;

    // The job's picture: the lists in the order called, drawn into a
    // framebuffer with premultiplied alpha, up to where the drawing has come.
    struct Layer {
        std::vector<uint8_t> lists;
        std::vector<uint32_t> generations;
        double model[16] = {}, proj[16] = {};
        int viewport[4] = {};
        size_t list = 0, chunk = 0, run = 0, offset = 0;  // where drawing resumes
        size_t drawn = 0;  // vertices drawn so far
        bool valid = false, complete = false;
        // Large enough that its strips are drawn as the view shows them; the
        // vertices kept of the chunk being drawn (list, chunk), the range of
        // each of its runs among them, and how many were measured.
        bool thin = false;
        std::vector<uint32_t> thinIndices;
        std::vector<std::pair<uint32_t, uint32_t>> thinRuns;
        size_t thinList = SIZE_MAX, thinChunk = SIZE_MAX, thinMeasured = 0;
        size_t thinned = 0;  // vertices measured for the picture so far
    };
    void ThinChunk(const GlBufferChunk& c);
    std::unique_ptr<class QOpenGLFramebufferObject> m_layerFbo;
    Layer m_layer;
    std::vector<uint8_t> m_layerCalls;
    bool m_layerOpen = false;
    bool m_layerOk = false, m_layerWanted = true;
    size_t m_drawPiece;
    size_t m_drawPieceNow;  // at most m_drawPiece: smaller while pieces take too long
    void FitDrawPiece(qint64 tookNs);
    // The piece of the picture the renderer may still be drawing while this
    // thread sets up the next one (a sync object of the context), and the
    // context's sync functions (none where the context has no sync objects:
    // each piece is then waited for as it is drawn).
    struct PieceSync;
    std::unique_ptr<PieceSync> m_pieceSync;
    // Hands the piece just drawn to the renderer and waits for the one
    // before it.
    void EndDrawPiece();
    // Forgets the piece in the renderer's hands without waiting for it.
    void DropPieceSync();
    // The picture is complete: what its drawing held goes.
    void PictureDone();
    int m_frameBudgetMs;
    size_t m_thinFrom;
    size_t m_pictureDrawn = 0;  // vertices the renderer was given for the last picture
    bool m_frameProgress = false;  // this frame has taken a step of compiling or drawing
    // This frame drew some list directly before it was whole (compiled or in
    // buffers only in part, the rest coming later in the same frame): the
    // frame does not show the job, whatever is left to compile after it.
    bool m_frameShort = false;
    // List n is compiled or in buffers to its end, with nothing of it left to do.
    bool ListWhole(int n) const;
    bool m_waitingForUploads = false;  // the picture has drawn all that is in buffers yet
    // The rest of an unfinished picture is drawn in steps of the event loop
    // between frames, and put on the screen every so often: a frame costs a
    // software renderer as much again as the drawing, for putting it on the
    // window.
    std::unique_ptr<class QTimer> m_layerStep;
    QElapsedTimer m_sinceShown;
    bool m_layerStepDrew = false;  // since the picture was last shown
    bool m_showAsked = false;      // a frame to show the picture is asked for
    double m_world[6] = {};
    GlOrthoBox m_box{-1, 1, -1, 1, -1000, 1000};
    GlProjectionInfo m_proj{1, 0, 0};
    double m_view[6] = {};
    int m_stippleFactor = 20;
    uint16_t m_stipplePattern = 0x5555;
};
