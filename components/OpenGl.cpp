#include "OpenGl.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFont>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <QOffscreenSurface>
#include <QPlatformSurfaceEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainterPath>
#include <QSurfaceFormat>
#include <QFontMetricsF>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <malloc.h>
#include <sys/mman.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

namespace {
QSurfaceFormat LegacyFormat()
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setVersion(2, 1);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(8);
    f.setDepthBufferSize(16);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

void PutTextureOnFrame(GLuint texture);

// Storage for the vertices the tessellator invents where outlines cross: the
// polygon data each polygon is begun with.
using TessExtra = std::deque<std::array<GLdouble, 3>>;

void GLAPIENTRY TessBegin(GLenum type) { glBegin(type); }
void GLAPIENTRY TessEnd() { glEnd(); }
void GLAPIENTRY TessVertex(void* data) { glVertex3dv(static_cast<const GLdouble*>(data)); }
void GLAPIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    TessExtra& extra = *static_cast<TessExtra*>(data);
    extra.push_back({coords[0], coords[1], coords[2]});
    *out = extra.back().data();
}
} // namespace

namespace {
bool MakeLegacyContext()
{
    QOpenGLContext ctx;
    ctx.setFormat(LegacyFormat());
    return ctx.create();
}

// The answer, once known, and the check that is finding it out.
struct ContextCheck {
    std::mutex mutex;
    int known = -1;
    std::thread worker;
    std::atomic<bool> answer{false};
};

ContextCheck& TheContextCheck()
{
    static ContextCheck check;
    return check;
}

// Takes the background check's answer; the caller holds the mutex.
void JoinContextCheck(ContextCheck& check)
{
    if (!check.worker.joinable())
        return;
    check.worker.join();
    check.known = check.answer.load() ? 1 : 0;
}
} // namespace

bool OpenGlContextAvailable()
{
    ContextCheck& check = TheContextCheck();
    std::lock_guard<std::mutex> lock(check.mutex);
    JoinContextCheck(check);
    if (check.known < 0)
        check.known = MakeLegacyContext() ? 1 : 0;
    return check.known == 1;
}

OpenGlCheckInBackground::OpenGlCheckInBackground()
{
    ContextCheck& check = TheContextCheck();
    std::lock_guard<std::mutex> lock(check.mutex);
    if (check.known >= 0 || check.worker.joinable())
        return;
    check.worker = std::thread([&check] { check.answer.store(MakeLegacyContext()); });
}

OpenGlCheckInBackground::~OpenGlCheckInBackground()
{
    ContextCheck& check = TheContextCheck();
    std::lock_guard<std::mutex> lock(check.mutex);
    JoinContextCheck(check);
}

// --- the uploader ----------------------------------------------------------------

#ifndef GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD
#define GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD 0x9160
#endif

namespace {
constexpr size_t kPageBytes = 4096;
// A buffer's vertices in our own storage begin on a page of their own.
constexpr size_t kPinAlign = kPageBytes / sizeof(GlBufferVertex);
constexpr size_t kHugePageBytes = size_t(2) << 20;
size_t RoundUpTo(size_t n, size_t step) { return (n + step - 1) / step * step; }
} // namespace

// The vertices of one list's buffers in memory of our own, which the
// buffers take as their storage where the context can (GL_AMD_pinned_memory):
// a software renderer otherwise allocates new storage for every buffer,
// clears it and copies the vertices in, touching each page three times
// where the vertices need it once. Sized once for the whole list; pages
// not written to cost nothing.
class GlVertexStore {
public:
    static std::shared_ptr<GlVertexStore> Make(size_t vertices)
    {
        const size_t bytes = RoundUpTo(std::max<size_t>(vertices, 1) * sizeof(GlBufferVertex), kPageBytes);
        void* p = nullptr;
        try {
            // A large list takes whole 2 MB pages where the system gives them.
            p = bytes >= kHugePageBytes ? AllocateGlListStorage(bytes)
                                        : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        if (!p || p == MAP_FAILED)
            return nullptr;
        return std::shared_ptr<GlVertexStore>(new GlVertexStore(static_cast<GlBufferVertex*>(p), bytes));
    }
    ~GlVertexStore()
    {
        if (m_bytes >= kHugePageBytes)
            FreeGlListStorage(m_at, m_bytes);
        else
            munmap(m_at, m_bytes);
    }
    GlVertexStore(const GlVertexStore&) = delete;
    GlVertexStore& operator=(const GlVertexStore&) = delete;
    GlBufferVertex* At(size_t vertex) const { return m_at + vertex; }
    size_t Room() const { return m_bytes / sizeof(GlBufferVertex); }

private:
    GlVertexStore(GlBufferVertex* at, size_t bytes) : m_at(at), m_bytes(bytes) {}
    GlBufferVertex* m_at;
    size_t m_bytes;
};

// Puts recorded lists into vertex buffers on a thread of its own, through a
// context that shares its objects with the panel's: a software renderer
// allocates and clears the storage of every new buffer, which would
// otherwise take most of a frame's time while a large job comes in. The
// recordings it is given are only read, and stay untouched by their owner
// until it has reported them done or has been stopped.
class GlUploader : public QThread {
public:
    struct Job {
        int list;
        const GlCmdList* commands;
        size_t piece;  // vertices a buffer
    };
    struct Result {
        int list;
        GlBufferChunk chunk;  // no buffer: nothing was left to put in one
        size_t vertices;
        bool last;  // the list is wholly in buffers
    };

    // Null where no context sharing the panel's can be had; the panel's
    // context is current again afterwards.
    static std::unique_ptr<GlUploader> Make(TGlPanel* panel);
    ~GlUploader() override;
    void Queue(const Job& job);
    // The results so far, in the order made, appended to `out`.
    void Take(std::vector<Result>& out);
    // Drops the jobs not begun and ends the one running after its current
    // buffer; returns when the thread reads no recording any more.
    void Stop();

protected:
    void run() override;

private:
    GlUploader() = default;
    TGlPanel* m_panel = nullptr;
    QThread* m_home = nullptr;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Job> m_jobs;
    std::vector<Result> m_results;
    bool m_busy = false, m_quit = false;
    std::atomic<bool> m_cancel{false};
};

namespace {
// A context of a thread of ours that shares `share`'s objects, or none where
// the two cannot share.
std::unique_ptr<QOpenGLContext> SharingContext(QOpenGLContext* share, const QSurfaceFormat& format)
{
    auto c = std::make_unique<QOpenGLContext>();
    c->setFormat(format);
    c->setShareContext(share);
    if (!c->create() || c->shareContext() != share)
        return nullptr;
    return c;
}
} // namespace

std::unique_ptr<GlUploader> GlUploader::Make(TGlPanel* panel)
{
    QOpenGLContext* share = panel->context();
    if (!share || !QOpenGLContext::supportsThreadedOpenGL())
        return nullptr;
    std::unique_ptr<GlUploader> up(new GlUploader);
    up->m_panel = panel;
    up->m_home = QThread::currentThread();
    up->m_context = SharingContext(share, share->format());
    up->m_surface = std::make_unique<QOffscreenSurface>();
    up->m_surface->setFormat(share->format());
    up->m_surface->create();
    bool ok = up->m_context && up->m_surface->isValid();
    if (ok) {
        ok = up->m_context->makeCurrent(up->m_surface.get());
        if (ok) {
            QOpenGLFunctions fn(up->m_context.get());
            ok = fn.hasOpenGLFeature(QOpenGLFunctions::Buffers);
            up->m_context->doneCurrent();
        }
    }
    panel->makeCurrent();
    if (!ok)
        return nullptr;
    up->m_context->moveToThread(up.get());
    up->start();
    return up;
}

GlUploader::~GlUploader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_jobs.clear();
        m_cancel = true;
    }
    m_wake.notify_all();
    wait();
    m_context.reset();
    m_surface.reset();
}

void GlUploader::Queue(const Job& job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(job);
    }
    m_wake.notify_one();
}

void GlUploader::Take(std::vector<Result>& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Result& r : m_results)
        out.push_back(std::move(r));
    m_results.clear();
}

void GlUploader::Stop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_jobs.clear();
    m_cancel = true;
    m_idle.wait(lock, [this] { return !m_busy; });
    m_cancel = false;
}

void GlUploader::run()
{
    m_context->makeCurrent(m_surface.get());
    QOpenGLFunctions fn(m_context.get());
    const bool pinnable = m_context->hasExtension(QByteArrayLiteral("GL_AMD_pinned_memory"));
    std::vector<GlBufferVertex> staged;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
        if (m_quit)
            break;
        const Job job = m_jobs.front();
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        GlListReader reader;
        // The list's vertices go straight into their store where the buffers
        // can take it; else they are staged and copied into the driver's.
        std::shared_ptr<GlVertexStore> store;
        size_t stored = 0;
        if (pinnable)
            store = GlVertexStore::Make(GlListReader::MostVertices(*job.commands, job.piece, kPinAlign));
        for (bool end = false; !end && !m_cancel.load(std::memory_order_relaxed);) {
            Result r{job.list, {}, 0, false};
            const GlBufferVertex* data = nullptr;
            size_t count = 0;
            if (store) {
                const GlListReader before = reader;
                GlVertexSpan span(store->At(stored), store->Room() - stored);
                end = r.last = reader.Next(*job.commands, job.piece, span, r.chunk);
                if (span.Overflowed()) {
                    // Cannot happen while the store is as large as the list
                    // can need; the rest is copied as before.
                    store.reset();
                    reader = before;
                    r.chunk = GlBufferChunk{};
                } else {
                    data = span.data();
                    count = span.size();
                }
            }
            if (!store) {
                end = r.last = reader.Next(*job.commands, job.piece, staged, r.chunk);
                data = staged.data();
                count = staged.size();
            }
            if (count) {
                const GLsizeiptr bytes = GLsizeiptr(count * sizeof(GlBufferVertex));
                fn.glGenBuffers(1, &r.chunk.buffer);
                bool pinned = false;
                if (store) {
                    for (int k = 0; k < 8 && fn.glGetError() != GL_NO_ERROR; ++k) {
                    }
                    fn.glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, r.chunk.buffer);
                    fn.glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, bytes, data, GL_STATIC_DRAW);
                    fn.glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);
                    pinned = fn.glGetError() == GL_NO_ERROR;
                }
                if (pinned) {
                    r.chunk.storage = store;
                    r.chunk.vertices = data;
                    stored = RoundUpTo(stored + count, kPinAlign);
                } else {
                    fn.glBindBuffer(GL_ARRAY_BUFFER, r.chunk.buffer);
                    fn.glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
                    fn.glBindBuffer(GL_ARRAY_BUFFER, 0);
                    // Refused: the rest of the list is copied as well.
                    if (store) {
                        store.reset();
                        stored = 0;
                    }
                }
                // The panel's context may use the buffer only once it is whole.
                fn.glFinish();
                r.vertices = count;
            }
            {
                std::lock_guard<std::mutex> g(m_mutex);
                m_results.push_back(std::move(r));
            }
            // A frame takes it in; the panel asks for none while it waits for this.
            QMetaObject::invokeMethod(
                m_panel,
                [p = m_panel] {
                    if (p->OnUploaded)
                        p->OnUploaded();
                    else
                        p->update();
                },
                Qt::QueuedConnection);
        }
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
    lock.unlock();
    m_context->doneCurrent();
    m_context->moveToThread(m_home);
}

// --- the presenter ---------------------------------------------------------------

namespace {
// Swaps the drawable current on this thread through GLX itself: Qt's own
// swap refuses a window that was never exposed, and a software renderer
// reads a window's size again only after a swap, making buffers of the new
// size in the next frame. False where the context is not GLX's.
bool SwapCurrentDrawable(QOpenGLContext* context)
{
#if QT_CONFIG(xcb_glx_plugin)
    if (!context->nativeInterface<QNativeInterface::QGLXContext>())
        return false;
    using CurrentDisplay = void* (*)();
    using CurrentDrawable = unsigned long (*)();
    using Swap = void (*)(void*, unsigned long);
    auto display = reinterpret_cast<CurrentDisplay>(context->getProcAddress("glXGetCurrentDisplay"));
    auto drawable = reinterpret_cast<CurrentDrawable>(context->getProcAddress("glXGetCurrentDrawable"));
    auto swap = reinterpret_cast<Swap>(context->getProcAddress("glXSwapBuffers"));
    if (!display || !drawable || !swap)
        return false;
    void* d = display();
    const unsigned long w = drawable();
    if (!d || !w)
        return false;
    swap(d, w);
    return true;
#else
    Q_UNUSED(context);
    return false;
#endif
}
} // namespace

// Puts the panel's finished frames on its window, on a thread of its own
// with a context that shares the panel's objects: with a software renderer
// a swap copies the frame into the X server and waits for its answer, and a
// busy server (another client reading the screen, a large window being
// drawn) would otherwise hold the GUI thread that long. A frame's picture is
// whole when handed over; while one is being shown, the panel draws its next
// frame into its other picture.
class GlPresenter : public QThread {
public:
    // Null where no context sharing the panel's can draw on the window from
    // another thread; the panel's context is current on nothing afterwards.
    static std::unique_ptr<GlPresenter> Make(QOpenGLContext* share, QWindow* window);
    ~GlPresenter() override;
    // The picture (0 or 1) the next frame is to be drawn into: `last` unless
    // it is being shown. A wish to show it that was not taken yet is dropped
    // (the new frame replaces it).
    int SlotToDraw(int last);
    // Shows the colour `texture` of picture `slot`, `size` in pixels; on a
    // window not exposed, through GLX alone (the window's buffers then take
    // the frame's size, and nothing shows).
    void Show(int slot, unsigned texture, QSize size, bool exposed);
    // Returns when every frame handed over is on the window.
    void WaitIdle();

protected:
    void run() override;

private:
    struct Request {
        int slot = -1;
        unsigned texture = 0;
        QSize size;
        bool exposed = false;
    };
    GlPresenter() = default;
    QWindow* m_window = nullptr;
    QThread* m_home = nullptr;
    std::unique_ptr<QOpenGLContext> m_context;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    Request m_pending;
    int m_showing = -1;
    bool m_quit = false;
};

std::unique_ptr<GlPresenter> GlPresenter::Make(QOpenGLContext* share, QWindow* window)
{
    if (!share || !window || !window->handle() || !QOpenGLContext::supportsThreadedOpenGL())
        return nullptr;
    std::unique_ptr<GlPresenter> p(new GlPresenter);
    p->m_window = window;
    p->m_home = QThread::currentThread();
    p->m_context = SharingContext(share, window->requestedFormat());
    // Made current once here: the window's drawable is set up for it now,
    // and a context that cannot draw on the window is found out before any
    // frame depends on it.
    bool ok = p->m_context && p->m_context->makeCurrent(window);
    if (p->m_context)
        p->m_context->doneCurrent();
    if (!ok)
        return nullptr;
    p->m_context->moveToThread(p.get());
    p->start();
    return p;
}

GlPresenter::~GlPresenter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    wait();
    m_context.reset();
}

int GlPresenter::SlotToDraw(int last)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int slot = m_showing == last ? 1 - last : last;
    if (m_pending.slot == slot)
        m_pending = Request{};
    return slot;
}

void GlPresenter::Show(int slot, unsigned texture, QSize size, bool exposed)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = Request{slot, texture, size, exposed};
    }
    m_wake.notify_one();
}

void GlPresenter::WaitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_quit || (m_pending.slot < 0 && m_showing < 0); });
}

void GlPresenter::run()
{
    const bool current = m_context->makeCurrent(m_window);
    if (current) {
        // The picture is copied as it is: no blending, depth, light or fog.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_DITHER);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_pending.slot >= 0; });
        if (m_quit)
            break;
        const Request r = m_pending;
        m_pending = Request{};
        m_showing = r.slot;
        lock.unlock();
        if (current) {
            // Texel for pixel: the picture and the window have the same size.
            glViewport(0, 0, r.size.width(), r.size.height());
            glBindTexture(GL_TEXTURE_2D, r.texture);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0), glVertex2f(-1, -1);
            glTexCoord2f(1, 0), glVertex2f(1, -1);
            glTexCoord2f(1, 1), glVertex2f(1, 1);
            glTexCoord2f(0, 1), glVertex2f(-1, 1);
            glEnd();
            glBindTexture(GL_TEXTURE_2D, 0);
            if (r.exposed)
                m_context->swapBuffers(m_window);
            else if (!SwapCurrentDrawable(m_context.get()))
                glFinish();
        }
        lock.lock();
        m_showing = -1;
        m_idle.notify_all();
    }
    m_idle.notify_all();
    lock.unlock();
    if (current)
        m_context->doneCurrent();
    m_context->moveToThread(m_home);
}

// --- panel -------------------------------------------------------------------

// The panel's native window: frames are drawn when the toolkit asks for an
// update or the window is exposed, and its input goes on to the panel.
class GlPanelWindow : public QWindow {
public:
    explicit GlPanelWindow(TGlPanel* panel) : m_panel(panel)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        setFormat(WindowFormat());
        // Keys stay with the main window's controls: a click on the view
        // does not take the keyboard.
        setFlag(Qt::WindowDoesNotAcceptFocus);
    }

    // The window's pixels have no alpha: where a compositor puts windows
    // together, the view must not show what lies behind it.
    static QSurfaceFormat WindowFormat()
    {
        QSurfaceFormat f = LegacyFormat();
        f.setAlphaBufferSize(0);
        return f;
    }

protected:
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::UpdateRequest:
            m_panel->Render(true);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Enter:
        case QEvent::Leave:
            m_panel->ForwardEvent(e);
            return true;
        case QEvent::PlatformSurface:
            // The thread that shows frames draws on this surface: it stops
            // before the surface goes (frames then go on the window directly).
            if (static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                m_panel->StopPresenter();
            break;
        default: break;
        }
        return QWindow::event(e);
    }
    void exposeEvent(QExposeEvent*) override
    {
        if (isExposed())
            m_panel->Exposed();
        else
            // Hidden, the view is not asked for frames: what it shows may
            // have changed by the time it is shown again.
            m_panel->m_frameDue = true;
    }

private:
    TGlPanel* m_panel;
};

TGlPanel::TGlPanel(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    m_window = new GlPanelWindow(this);
    m_container = QWidget::createWindowContainer(m_window, this);
    m_container->setFocusPolicy(Qt::NoFocus);
    m_container->setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
    m_toolTipWake = std::make_unique<QTimer>();
    m_toolTipWake->setSingleShot(true);
    QObject::connect(m_toolTipWake.get(), &QTimer::timeout, this, [this] {
        if (toolTip().isEmpty() || !isVisible())
            return;
        QHelpEvent help(QEvent::ToolTip, m_toolTipAt, mapToGlobal(m_toolTipAt));
        QCoreApplication::sendEvent(this, &help);
    });
}

bool TGlPanel::EnsureContext()
{
    if (m_ready)
        return true;
    if (m_contextFailed)
        return false;
    if (!m_window->handle())
        m_window->resize(std::max(1, width()), std::max(1, height()));
    m_window->create();
    auto ctx = std::make_unique<QOpenGLContext>();
    ctx->setFormat(m_window->requestedFormat());
    if (!m_window->handle() || !ctx->create() || !ctx->makeCurrent(m_window)) {
        m_contextFailed = true;
        return false;
    }
    m_context = std::move(ctx);
    m_ready = true;
    m_glSize = QSize();
    // The frames' pictures keep the depth precision the window's frames have.
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    m_depthBits = depth > 0 ? depth : 16;
    StartPresenter();
    if (OnInit)
        OnInit();
    return true;
}

bool TGlPanel::PrepareContext() { return EnsureContext(); }

void TGlPanel::StartPresenter()
{
    if (m_presenter || !m_context)
        return;
    QOpenGLFunctions fn(m_context.get());
    if (!fn.hasOpenGLFeature(QOpenGLFunctions::Framebuffers))
        return;
    auto presenter = GlPresenter::Make(m_context.get(), m_window);
    if (presenter) {
        if (!m_offscreen) {
            m_offscreen = std::make_unique<QOffscreenSurface>();
            m_offscreen->setFormat(m_context->format());
            m_offscreen->create();
        }
        if (m_offscreen->isValid() && m_context->makeCurrent(m_offscreen.get())) {
            m_presenter = std::move(presenter);
            return;
        }
    }
    presenter.reset();
    m_context->makeCurrent(m_window);
}

void TGlPanel::StopPresenter()
{
    if (!m_presenter)
        return;
    m_presenter.reset();
    if (m_context && m_offscreen && m_context->makeCurrent(m_offscreen.get())) {
        DropFramePictures();
        m_context->doneCurrent();
    }
}

void TGlPanel::WaitUntilShown()
{
    if (m_presenter)
        m_presenter->WaitIdle();
}

namespace {
bool MakeFramePicture(QOpenGLFunctions& fn, unsigned& fbo, unsigned& colour, unsigned& depth,
                      const QSize& size, int depthBits)
{
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    fn.glGenRenderbuffers(1, &depth);
    fn.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    const GLenum depthFormat = depthBits > 24   ? GL_DEPTH_COMPONENT32
                               : depthBits > 16 ? GL_DEPTH_COMPONENT24
                                                : GL_DEPTH_COMPONENT16;
    fn.glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, size.width(), size.height());
    fn.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    fn.glGenFramebuffers(1, &fbo);
    fn.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    fn.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    fn.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    return fn.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
} // namespace

bool TGlPanel::BindFramePicture(const QSize& size)
{
    m_frameSlot = m_presenter->SlotToDraw(m_frameSlot);
    FramePicture& f = m_frames[m_frameSlot];
    QOpenGLFunctions fn(m_context.get());
    if (!f.fbo || f.size != size) {
        if (f.fbo) {
            fn.glDeleteFramebuffers(1, &f.fbo);
            fn.glDeleteRenderbuffers(1, &f.depth);
            glDeleteTextures(1, &f.colour);
        }
        f = FramePicture{};
        if (!MakeFramePicture(fn, f.fbo, f.colour, f.depth, size, m_depthBits)) {
            fn.glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
        f.size = size;
    }
    fn.glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    return true;
}

void TGlPanel::DropFramePictures()
{
    QOpenGLFunctions fn(m_context.get());
    for (FramePicture& f : m_frames) {
        if (f.fbo)
            fn.glDeleteFramebuffers(1, &f.fbo);
        if (f.depth)
            fn.glDeleteRenderbuffers(1, &f.depth);
        if (f.colour)
            glDeleteTextures(1, &f.colour);
        f = FramePicture{};
    }
    fn.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void TGlPanel::PresentFrame(bool exposed)
{
    const FramePicture& f = m_frames[m_frameSlot];
    // The other thread's context reads the picture: it must be whole first.
    glFinish();
    m_presenter->Show(m_frameSlot, f.colour, f.size, exposed);
}

void TGlPanel::makeCurrent()
{
    if (!m_context)
        return;
    if (!m_presenter) {
        m_context->makeCurrent(m_window);
        return;
    }
    m_context->makeCurrent(m_offscreen.get());
    if (const unsigned fbo = m_frames[m_frameSlot].fbo)
        QOpenGLFunctions(m_context.get()).glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

void TGlPanel::doneCurrent()
{
    // Drawing through the panel's own surface, the context stays current on
    // it: made current again after a release, a software renderer asks the X
    // server for the surface's size before it draws, and the server may be
    // busy putting a frame on the screen.
    if (m_context && !m_presenter)
        m_context->doneCurrent();
}

unsigned TGlPanel::defaultFramebufferObject() const
{
    if (m_presenter)
        return m_frames[m_frameSlot].fbo;
    return m_context ? m_context->defaultFramebufferObject() : 0;
}

QSurfaceFormat TGlPanel::format() const
{
    return m_context ? m_context->format() : m_window->requestedFormat();
}

QSize TGlPanel::PixelSize() const
{
    const qreal dpr = devicePixelRatioF();
    return {std::max(1, int(width() * dpr)), std::max(1, int(height() * dpr))};
}

void TGlPanel::update()
{
    m_frameDue = true;
    if (m_window->isExposed())
        m_window->requestUpdate();
}

void TGlPanel::Exposed()
{
    // Nothing asked for a new frame since the last one was shown at this
    // size: the window gets that one again instead of the same drawn anew,
    // which on a software renderer holds this thread up for as long as the
    // renderer takes (the window is exposed twice in a row when first shown).
    if (m_presenter && !m_frameDue && m_context) {
        const QSize size = PixelSize();
        if (m_shownSize == size && m_frames[m_frameSlot].size == size) {
            makeCurrent();
            PresentFrame(true);
            return;
        }
    }
    Render(true);
}

void TGlPanel::repaint()
{
    if (m_window->isExposed())
        Render(true);
}

bool TGlPanel::Render(bool show)
{
    if (!EnsureContext())
        return false;
    // What asks for a frame while this one is drawn asks for the next.
    const bool wasDue = std::exchange(m_frameDue, false);
    makeCurrent();
    const QSize size = PixelSize();
    if (m_presenter && !BindFramePicture(size)) {
        // No picture to draw into: frames go on the window directly.
        StopPresenter();
        makeCurrent();
    }
    if (size != m_glSize) {
        m_glSize = size;
        if (OnResize)
            OnResize(size.width(), size.height());
    }
    glViewport(0, 0, size.width(), size.height());
    if (OnPaint)
        OnPaint();
    if (show && m_window->isExposed()) {
        if (QOpenGLContext::currentContext() != m_context.get())
            makeCurrent();
        if (m_presenter) {
            PresentFrame(true);
            m_shownSize = size;
        } else {
            m_context->swapBuffers(m_window);
        }
    } else if (wasDue) {
        m_frameDue = true;
    }
    return true;
}

QImage TGlPanel::grabFramebuffer()
{
    if (!Render(false))
        return QImage();
    const QSize size = PixelSize();
    const int w = size.width(), h = size.height();
    QImage img(w, h, QImage::Format_RGBX8888);
    if (QOpenGLContext::currentContext() != m_context.get())
        makeCurrent();
    if (m_presenter)
        QOpenGLFunctions(m_context.get()).glBindFramebuffer(GL_FRAMEBUFFER, m_frames[m_frameSlot].fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
    img = img.mirrored();
    // What was read is what the screen shows next.
    if (m_window->isExposed()) {
        if (m_presenter)
            PresentFrame(true);
        else
            m_context->swapBuffers(m_window);
    }
    return img;
}

void TGlPanel::ForwardEvent(QEvent* e)
{
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter) {
        // The window has its own cursor: it follows the one this panel shows
        // (its own or a parent's, such as the wait cursor of a load).
        const QCursor c = cursor();
        if (m_window->cursor().shape() != c.shape() || c.shape() == Qt::BitmapCursor)
            m_window->setCursor(c);
    }
    if (e->type() == QEvent::MouseMove) {
        const auto* m = static_cast<QMouseEvent*>(e);
        if (m->buttons() == Qt::NoButton && !toolTip().isEmpty()) {
            m_toolTipAt = m->position().toPoint();
            m_toolTipWake->start(
                style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this, nullptr));
        }
    } else if (e->type() != QEvent::Enter) {
        m_toolTipWake->stop();
    }
    // The panel and the window have the same size and place: the event's
    // positions hold for the panel as they are.
    QCoreApplication::sendEvent(this, e);
}

bool TGlPanel::event(QEvent* e)
{
    if (e->type() == QEvent::CursorChange)
        m_window->setCursor(cursor());
    return QWidget::event(e);
}

GlUploader* TGlPanel::Uploader(bool make)
{
    if (!m_uploader && make && !m_uploaderTried && m_ready && context()) {
        m_uploaderTried = true;
        m_uploader = GlUploader::Make(this);
    }
    return m_uploader.get();
}

TGlPanel::~TGlPanel()
{
    m_uploader.reset();
    StopPresenter();
    if (m_context) {
        makeCurrent();
        m_preparedPicture.reset();
        doneCurrent();
    }
    m_context.reset();
    m_offscreen.reset();
    // The window goes while the panel is whole: its surface's end and a last
    // exposure reach the panel, which the base class's deletion of its
    // children would only do once the panel's own part is gone.
    delete std::exchange(m_container, nullptr);
    m_window = nullptr;
}

// A software renderer (Mesa's) reads the window's size again only after a
// swap, and allocates and clears buffers of the new size in the next frame:
// tens of milliseconds on the GUI thread. A size change made while the panel
// is hidden would leave that to the job's first frame, so the hidden window's
// (unseen) buffers are swapped here. Qt's own swap refuses a window that was
// never exposed; GLX's does not. Other platforms are left alone.
void TGlPanel::NoticeWindowSize() { SwapCurrentDrawable(m_context.get()); }

void TGlPanel::PrepareFirstFrame()
{
    const QSize size = PixelSize();
    const int w = size.width(), h = size.height();
    if (!EnsureContext() || m_preparedSize == size)
        return;
    m_preparedSize = size;
    // The window's buffers are made at the size the frames will have: the
    // window follows the panel only once it is shown.
    const bool resized = m_window->size() != QSize(width(), height());
    m_window->resize(width(), height());
    makeCurrent();
    if (m_presenter) {
        // Both pictures frames are drawn into, at the frames' size: the
        // other one is drawn into while one is being shown.
        const int first = m_frameSlot;
        m_frameSlot = 1 - first;
        if (BindFramePicture(size)) {
            glClearColor(0.9f, 0.9f, 0.9f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        m_frameSlot = first;
        if (!BindFramePicture(size)) {
            StopPresenter();
            makeCurrent();
        }
    }
    if (resized && !m_presenter)
        NoticeWindowSize();
    QOpenGLFunctions fn(context());
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.9f, 0.9f, 0.9f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Plain and dashed lines and a point, as the grid, axes and rectangles.
    glColor4f(0, 0, 0, 0.5f);
    glBegin(GL_LINES);
    glVertex3f(-0.5f, 0, 0), glVertex3f(0.5f, 0, 0);
    glEnd();
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x0F0F);
    glBegin(GL_LINE_LOOP);
    glVertex3f(-0.5f, -0.5f, 0), glVertex3f(0.5f, -0.5f, 0), glVertex3f(0.5f, 0.5f, 0);
    glEnd();
    // The grid's thin dashed lines.
    glLineWidth(0.5f);
    glBegin(GL_LINES);
    glVertex3f(-0.5f, 0.25f, 0), glVertex3f(0.5f, 0.25f, 0);
    glEnd();
    glLineWidth(1);
    glDisable(GL_LINE_STIPPLE);
    glPointSize(3);
    glBegin(GL_POINTS);
    glVertex3f(0, 0, 0);
    glEnd();
    glPointSize(1);
    GLfloat depth = 1;
    glReadPixels(w / 2, h / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    if (fn.hasOpenGLFeature(QOpenGLFunctions::Buffers) &&
        fn.hasOpenGLFeature(QOpenGLFunctions::Framebuffers) &&
        fn.hasOpenGLFeature(QOpenGLFunctions::BlendFuncSeparate) &&
        QOpenGLFramebufferObject::hasOpenGLFramebufferObjects()) {
        auto picture = std::make_unique<QOpenGLFramebufferObject>(w, h);
        if (picture->isValid()) {
            picture->bind();
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            const GlBufferVertex v[5] = {{-0.5f, -0.5f, 0, {0, 0, 255, 255}},
                                         {0.5f, 0.5f, 0, {255, 0, 0, 128}},
                                         {-0.2f, 0.2f, 0, {0, 128, 0, 255}},
                                         {0.2f, 0.2f, 0, {0, 128, 0, 255}},
                                         {0, -0.2f, 0, {0, 128, 0, 255}}};
            GLuint buffer = 0;
            fn.glGenBuffers(1, &buffer);
            fn.glBindBuffer(GL_ARRAY_BUFFER, buffer);
            fn.glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glVertexPointer(3, GL_FLOAT, GLsizei(sizeof(GlBufferVertex)), nullptr);
            glColorPointer(4, GL_UNSIGNED_BYTE, GLsizei(sizeof(GlBufferVertex)),
                           reinterpret_cast<const void*>(offsetof(GlBufferVertex, rgba)));
            fn.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                   GL_ONE_MINUS_SRC_ALPHA);
            glDrawArrays(GL_LINE_STRIP, 0, 2);
            glLineWidth(3);
            glDrawArrays(GL_LINE_STRIP, 0, 2);
            glLineWidth(1);
            glDrawArrays(GL_POLYGON, 2, 3);
            glFinish();
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
            fn.glBindBuffer(GL_ARRAY_BUFFER, 0);
            fn.glDeleteBuffers(1, &buffer);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            fn.glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
            PutTextureOnFrame(picture->texture());
            m_preparedPicture = std::move(picture);
        }
    }
    glReadPixels(w / 2, h / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glFinish();
    // The hidden window's buffers take the frames' size on the thread that
    // shows them (nothing is seen of this).
    if (m_presenter && !m_window->isExposed())
        PresentFrame(false);
    // Making the uploader's context takes a frame's time or more.
    Uploader();
    doneCurrent();
}

std::unique_ptr<QOpenGLFramebufferObject> TGlPanel::TakePreparedPicture(int w, int h)
{
    if (!m_preparedPicture || m_preparedPicture->size() != QSize(w, h)) {
        m_preparedPicture.reset();
        return nullptr;
    }
    return std::move(m_preparedPicture);
}

// --- wrapper -----------------------------------------------------------------

namespace {
// Commands of one compiled piece, and the compile time one call may spend
// before it leaves the rest to the next frame (at least one piece is always
// compiled, so every frame makes progress).
constexpr size_t kPieceCommands = 16384;
// Vertices of one drawn piece of the job's picture: a software renderer
// draws this many long lines in a few milliseconds.
constexpr size_t kDrawPiece = 8192;
// The smallest a piece becomes while pieces take too long.
constexpr size_t kMinDrawPiece = 512;
constexpr qint64 kCompileBudgetMs = 10;
// Vertices of a picture after which the renderer's freed working memory is
// given back to the system.
constexpr size_t kGiveBackAfter = size_t(1) << 20;
// How often an unfinished picture is put on the screen.
constexpr qint64 kShowEveryMs = 100;
// Where a picture has this many vertices or more, most of its time is the
// renderer's work a line, and most of its lines are far shorter than a pixel
// or go on straight: its strips are drawn as the view shows them.
constexpr size_t kThinFrom = size_t(1) << 20;
// How far (in pixels) a vertex left out may lie from the line drawn instead.
constexpr double kThinTolerance = 1.0 / 16;

using BufferVertex = GlBufferVertex;
constexpr size_t kVertexBytes = sizeof(BufferVertex);
static_assert(kVertexBytes == 16);

uint8_t ColourByte(float v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
} // namespace

struct TOpenGl::PieceSync {
    PFNGLFENCESYNCPROC fence = nullptr;
    PFNGLCLIENTWAITSYNCPROC wait = nullptr;
    PFNGLDELETESYNCPROC drop = nullptr;
    GLsync drawing = nullptr;  // the piece handed to the renderer last
};

TOpenGl::TOpenGl()
    : m_pieceCommands(kPieceCommands), m_drawPiece(kDrawPiece), m_drawPieceNow(kDrawPiece),
      m_frameBudgetMs(kCompileBudgetMs), m_thinFrom(kThinFrom)
{
}

void TOpenGl::FitDrawPiece(qint64 tookNs)
{
    // A piece that takes most of a step's time (a busy machine leaves the
    // renderer's threads waiting for cores) makes the step overrun and holds
    // the window: the next pieces are smaller, and grow back to the set size
    // while they take a fraction of it. Without a time limit, the size is as set.
    if (m_frameBudgetMs <= 0)
        return;
    const qint64 budgetNs = qint64(m_frameBudgetMs) * 1000000;
    if (tookNs > budgetNs / 2 && m_drawPieceNow > kMinDrawPiece)
        m_drawPieceNow = std::max(kMinDrawPiece, m_drawPieceNow / 2);
    else if (tookNs < budgetNs / 8 && m_drawPieceNow < m_drawPiece)
        m_drawPieceNow = std::min(m_drawPiece, m_drawPieceNow * 2);
}
// A software renderer's threads draw a piece once it is handed to them,
// while this thread is free to set up the next one: waiting for each piece
// as it is drawn would leave them and this thread taking turns. Only the
// piece before is waited for: with more in the renderer's hands it would
// hold the memory of each (kept by the process after the picture is done)
// and the frame that shows the picture would wait for all of them.
void TOpenGl::EndDrawPiece()
{
    PieceSync* s = m_pieceSync.get();
    GLsync next = s ? s->fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
    if (!next) {
        DropPieceSync();
        glFinish();
        return;
    }
    if (s->drawing) {
        constexpr GLuint64 kSecondNs = 1000000000;
        for (int seconds = 0; seconds < 60; ++seconds)
            if (s->wait(s->drawing, 0, kSecondNs) != GL_TIMEOUT_EXPIRED)
                break;
        s->drop(s->drawing);
    }
    s->drawing = next;
}

void TOpenGl::PictureDone()
{
    DropPieceSync();
    std::vector<uint32_t>().swap(m_layer.thinIndices);
    decltype(m_layer.thinRuns)().swap(m_layer.thinRuns);
    m_layer.thinList = m_layer.thinChunk = SIZE_MAX;
    // The renderer has freed the working memory of all it drew (as has the
    // measuring of a large picture's strips), but the allocator keeps it for
    // the process: for the 10 M-line job about 4 MB held while the job is
    // shown, where the memory per element has little room left. It goes back
    // to the system on a thread of its own, as giving it back walks all of
    // the allocator's memory.
    if (m_layer.drawn + m_layer.thinned >= kGiveBackAfter) {
        try {
            std::thread([] { malloc_trim(0); }).detach();
        } catch (const std::system_error&) {
        }
    }
    m_pictureDrawn = m_layer.drawn;
    m_layer.drawn = m_layer.thinned = 0;
}

void TOpenGl::DropPieceSync()
{
    if (m_pieceSync && m_pieceSync->drawing) {
        m_pieceSync->drop(m_pieceSync->drawing);
        m_pieceSync->drawing = nullptr;
    }
}

TOpenGl::~TOpenGl()
{
    // The uploader must not read the recordings any more.
    StopUploads();
    if (m_panel)
        m_panel->OnUploaded = nullptr;
}

bool TOpenGl::CreateContext(TGlPanel* panel, int mode)
{
    m_panel = panel;
    if (panel)
        panel->OnUploaded = [this] { AfterUpload(); };
    m_mode = mode;
    m_listBase = 0;
    m_lineWidth = 1;
    if (panel && panel->ContextReady()) {
        panel->makeCurrent();
        ContextCreated();
        panel->doneCurrent();
    }
    return true;
}

void TOpenGl::ContextCreated()
{
    m_contextReady = true;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    m_listBase = 0;  // a new context holds none of the old lists
    for (bool& d : m_dirty)
        d = true;
    for (Pieces& p : m_pieces)
        p = Pieces{};
    for (Buffered& b : m_buffered)
        b = Buffered{};
    // The old picture belonged to the old context, which freed it.
    m_layerFbo.reset();
    m_layer = Layer{};
    m_fn.initializeOpenGLFunctions();
    m_buffersOk = m_fn.hasOpenGLFeature(QOpenGLFunctions::Buffers);
    // The old context's sync objects went with it.
    m_pieceSync.reset();
    if (QOpenGLContext* ctx = QOpenGLContext::currentContext();
        ctx && (ctx->hasExtension(QByteArrayLiteral("GL_ARB_sync")) ||
                ctx->format().version() >= qMakePair(3, 2))) {
        auto sync = std::make_unique<PieceSync>();
        sync->fence = reinterpret_cast<PFNGLFENCESYNCPROC>(ctx->getProcAddress("glFenceSync"));
        sync->wait = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(ctx->getProcAddress("glClientWaitSync"));
        sync->drop = reinterpret_cast<PFNGLDELETESYNCPROC>(ctx->getProcAddress("glDeleteSync"));
        if (sync->fence && sync->wait && sync->drop)
            m_pieceSync = std::move(sync);
    }
    m_layerOk = m_fn.hasOpenGLFeature(QOpenGLFunctions::Framebuffers) &&
                m_fn.hasOpenGLFeature(QOpenGLFunctions::BlendFuncSeparate) &&
                QOpenGLFramebufferObject::hasOpenGLFramebufferObjects();
    m_fontBase = 0;
    ForgetReleasedLists();
}

bool TOpenGl::DeleteContext(TGlPanel* panel)
{
    StopUploads();
    TGlPanel* p = panel ? panel : m_panel.data();
    if (p && p->ContextReady() && m_contextReady) {
        p->makeCurrent();
        DropPieceSync();
        for (int n = 0; n < JOB_LIST_COUNT; ++n) {
            DropPieces(n);
            DropBuffer(n);
        }
        m_layerFbo.reset();
        if (m_listBase)
            glDeleteLists(m_listBase, JOB_LIST_COUNT);
        if (m_fontBase)
            glDeleteLists(m_fontBase, 256);
        p->doneCurrent();
    }
    m_listBase = 0;
    m_fontBase = 0;
    m_contextReady = false;
    m_pieceSync.reset();
    for (Pieces& p : m_pieces)
        p = Pieces{};
    for (Buffered& b : m_buffered)
        b = Buffered{};
    m_layerFbo.reset();
    m_layer = Layer{};
    m_layerStep.reset();
    if (m_panel)
        m_panel->OnUploaded = nullptr;
    m_panel = nullptr;
    return true;
}

unsigned TOpenGl::FontListBase()
{
    if (!m_fontBase && m_contextReady)
        BuildFontLists();
    return m_fontBase;
}

void TOpenGl::BuildFontLists()
{
    m_fontBase = glGenLists(256);
    if (!m_fontBase)
        return;
    QFont font(QStringLiteral("DejaVu Sans"));
    constexpr int em = 64;
    font.setPixelSize(em);
    font.setStyleStrategy(QFont::PreferAntialias);
    const double k = 1.0 / em;
    const double depth = 0.1;
    TessExtra extra;
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(TessBegin));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(TessEnd));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(TessCombine));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    for (int c = 0; c < 255; ++c) {
        QPainterPath path;
        path.addText(0, 0, font, QString(QChar(c)));
        const QList<QPolygonF> polys = path.toSubpathPolygons();
        std::vector<std::array<GLdouble, 3>> pts;
        glNewList(m_fontBase + c, GL_COMPILE);
        // Front and back faces, then the walls of the extrusion.
        for (double z : {0.0, -depth}) {
            pts.clear();
            for (const QPolygonF& poly : polys)
                for (const QPointF& p : poly)
                    pts.push_back({p.x() * k, -p.y() * k, z});
            size_t i = 0;
            gluTessBeginPolygon(tess, &extra);
            for (const QPolygonF& poly : polys) {
                gluTessBeginContour(tess);
                for (int j = 0; j < poly.size(); ++j, ++i)
                    gluTessVertex(tess, pts[i].data(), pts[i].data());
                gluTessEndContour(tess);
            }
            gluTessEndPolygon(tess);
        }
        for (const QPolygonF& poly : polys) {
            glBegin(GL_QUAD_STRIP);
            for (const QPointF& p : poly) {
                glVertex3d(p.x() * k, -p.y() * k, 0);
                glVertex3d(p.x() * k, -p.y() * k, -depth);
            }
            glEnd();
        }
        const QFontMetricsF fm(font);
        glTranslated(fm.horizontalAdvance(QChar(c)) * k, 0, 0);
        glEndList();
    }
    gluDeleteTess(tess);
}

void TOpenGl::DeleteLists()
{
    StopUploads();
    TGlRecorder::DeleteLists();
    for (bool& d : m_dirty)
        d = true;
    for (bool& r : m_released)
        r = false;
}

void TOpenGl::GenLists()
{
    TGlRecorder::GenLists();
    for (bool& d : m_dirty)
        d = true;
    for (bool& r : m_released)
        r = false;
}

void TOpenGl::ListCompleted(int n)
{
    if (n >= 0 && n < JOB_LIST_COUNT) {
        StopUploads();
        m_dirty[n] = true;
        m_released[n] = false;
    }
}

void TOpenGl::DropPieces(int n)
{
    Pieces& p = m_pieces[n];
    for (size_t i = 1; i < p.names.size(); ++i)
        glDeleteLists(p.names[i], 1);
    p = Pieces{};
}

void TOpenGl::CompilePiece(int n)
{
    Pieces& p = m_pieces[n];
    const GlCmdList& l = m_lists[n];
    size_t end = std::min(l.size(), p.compiled + m_pieceCommands);
    unsigned name = p.names.empty() ? m_listBase + n : glGenLists(1);
    if (!name) {
        p.pending = false;
        return;
    }
    p.names.push_back(name);
    glNewList(name, GL_COMPILE);
    // Each piece stands on its own: every primitive gives its vertices their
    // colours, and a primitive that draws nothing (a strip of one vertex, a
    // polygon of two) is left out. A display list compiler may otherwise take
    // a list that begins with such a primitive, or with a colour that it is to
    // pass on, for another (the piece then draws stray lines).
    struct Held {
        float v[3];
        float c[4];
        bool hasColour;
    };
    Held held[3];
    int heldCount = 0;
    bool begun = false;
    float emitted[4] = {0, 0, 0, 0};
    bool emittedValid = false;
    float widthSet = -1;
    auto put = [&](const Held& h) {
        if (h.hasColour && !(emittedValid && std::equal(h.c, h.c + 4, emitted))) {
            glColor4fv(h.c);
            std::copy(h.c, h.c + 4, emitted);
            emittedValid = true;
        }
        glVertex3fv(h.v);
    };
    bool inside = false, strip = false;
    auto vertex = [&](const Held& h) {
        if (begun) {
            put(h);
            return;
        }
        held[heldCount++] = h;
        if (heldCount < (strip ? 2 : 3))
            return;
        if (strip && p.width != widthSet)
            glLineWidth(widthSet = p.width);
        glBegin(strip ? GL_LINE_STRIP : GL_POLYGON);
        for (int k = 0; k < heldCount; ++k)
            put(held[k]);
        heldCount = 0;
        begun = true;
    };
    auto close = [&] {
        if (begun)
            glEnd();
        begun = false;
        heldCount = 0;
    };
    if (p.resumeStrip) {
        inside = strip = true;
        if (p.stripHasVertex)
            vertex({{p.last[0], p.last[1], p.last[2]},
                    {p.lastColour[0], p.lastColour[1], p.lastColour[2], p.lastColour[3]},
                    p.lastHasColour});
    }
    size_t i = p.compiled;
    for (; i < l.size(); ++i) {
        // A piece ends only where a polygon is not open.
        if (i >= end && !(inside && !strip))
            break;
        const GlCmd& c = l[i];
        switch (c.op) {
        case GLC_LINE_STRIP:
            close();
            p.width = c.a;
            inside = strip = true;
            p.stripHasVertex = false;
            break;
        case GLC_POLYGON:
            close();
            inside = true;
            strip = false;
            break;
        case GLC_END:
            close();
            inside = strip = false;
            p.width = 1;
            break;
        case GLC_VERTEX:
            if (inside)
                vertex({{c.a, c.b, c.c}, {p.colour[0], p.colour[1], p.colour[2], p.colour[3]},
                        p.haveColour});
            p.last[0] = c.a, p.last[1] = c.b, p.last[2] = c.c;
            std::copy(p.colour, p.colour + 4, p.lastColour);
            p.lastHasColour = p.haveColour;
            p.stripHasVertex = strip;
            break;
        case GLC_COLOR:
            p.colour[0] = c.a, p.colour[1] = c.b, p.colour[2] = c.c, p.colour[3] = c.d;
            p.haveColour = true;
            break;
        }
    }
    p.resumeStrip = inside && strip && i < l.size();
    close();
    if (widthSet >= 0 && widthSet != 1)
        glLineWidth(1);
    glEndList();
    p.compiled = i;
    p.pending = i < l.size();
}

// --- lists in vertex buffers --------------------------------------------------

void TOpenGl::DropBuffer(int n)
{
    Buffered& b = m_buffered[n];
    if (m_contextReady)
        for (const Chunk& c : b.chunks)
            m_fn.glDeleteBuffers(1, &c.buffer);
    const uint32_t generation = b.generation + 1;
    b = Buffered{};
    b.generation = generation;
}

template <class Staged>
bool GlListReader::Next(const GlCmdList& l, size_t piece, Staged& staged, GlBufferChunk& chunk)
{
    staged.clear();
    chunk.runs.clear();
    if (inside && !polygon) {
        chunk.runs.push_back({0, 0, width, false});
        if (haveLast) {
            staged.push_back(last);
            chunk.runs.back().count = 1;
        }
    }
    size_t added = 0;
    size_t i = read;
    for (; i < l.size(); ++i) {
        // A buffer ends only where a polygon is not open: a polygon is
        // always whole in one buffer.
        if (added >= piece && !(inside && polygon))
            break;
        const GlCmd& c = l[i];
        switch (c.op) {
        case GLC_LINE_STRIP:
        case GLC_POLYGON:
            polygon = c.op == GLC_POLYGON;
            width = polygon ? 1.0f : c.a;
            chunk.runs.push_back({uint32_t(staged.size()), 0, width, polygon});
            inside = true;
            haveLast = false;
            break;
        case GLC_END:
            inside = false;
            haveLast = false;
            break;
        case GLC_VERTEX:
            if (inside) {
                const GlBufferVertex v{c.a, c.b, c.c, {colour[0], colour[1], colour[2], colour[3]}};
                staged.push_back(v);
                ++chunk.runs.back().count;
                ++added;
                last = v;
                haveLast = true;
            }
            break;
        case GLC_COLOR:
            colour[0] = ColourByte(c.a), colour[1] = ColourByte(c.b);
            colour[2] = ColourByte(c.c), colour[3] = ColourByte(c.d);
            break;
        }
    }
    read = i;
    if (!added) {
        staged.clear();
        chunk.runs.clear();
    }
    return i >= l.size();
}

template bool GlListReader::Next(const GlCmdList&, size_t, std::vector<GlBufferVertex>&, GlBufferChunk&);
template bool GlListReader::Next(const GlCmdList&, size_t, GlVertexSpan&, GlBufferChunk&);

size_t GlListReader::MostVertices(const GlCmdList& l, size_t piece, size_t align)
{
    // Every buffer but the last takes `piece` vertex commands or more, and
    // each buffer adds at most the strip vertex it begins again with and the
    // gap before it.
    const size_t buffers = l.size() / std::max<size_t>(piece, 1) + 1;
    return l.size() + buffers * (1 + align);
}

GlWindowMap WindowMapOf(const double model[16], const double proj[16], const int viewport[4])
{
    GlWindowMap w{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double v = 0;
            for (int k = 0; k < 4; ++k)
                v += proj[k * 4 + r] * model[c * 4 + k];
            w.m[c * 4 + r] = v;
        }
    for (int i = 0; i < 4; ++i)
        w.viewport[i] = viewport[i];
    return w;
}

bool GlWindowMap::Place(double x, double y, double z, double& wx, double& wy) const
{
    const double cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const double cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const double cz = m[2] * x + m[6] * y + m[10] * z + m[14];
    const double cw = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (!(cw > 0) || !(std::abs(cz) <= cw))
        return false;
    wx = viewport[0] + (cx / cw + 1) * 0.5 * viewport[2];
    wy = viewport[1] + (cy / cw + 1) * 0.5 * viewport[3];
    return std::isfinite(wx) && std::isfinite(wy);
}

void StripVerticesShown(const GlBufferVertex* v, size_t count, const GlWindowMap& map, double tolerance,
                        uint32_t base, std::vector<uint32_t>& out)
{
    if (count == 0)
        return;
    auto keep = [&](size_t i) { out.push_back(base + uint32_t(i)); };
    auto sameColour = [](const GlBufferVertex& a, const GlBufferVertex& b) {
        return std::memcmp(a.rgba, b.rgba, sizeof a.rgba) == 0;
    };
    // The last vertex kept (the anchor), the direction the strip leaves it in
    // once it is further than the tolerance, and how far along that the
    // vertex before the current one came.
    double ax = 0, ay = 0, dx = 0, dy = 0, along = 0;
    bool anchorPlaced = map.Place(v[0].x, v[0].y, v[0].z, ax, ay);
    bool haveDir = false;
    size_t anchor = 0;
    keep(0);
    // Whether vertex i may be left out, measured from the anchor; sets the
    // direction when it is the first one far enough from it.
    auto onTheWay = [&](double px, double py) {
        const double ex = px - ax, ey = py - ay;
        if (!haveDir) {
            const double len = std::hypot(ex, ey);
            if (len > tolerance) {
                dx = ex / len, dy = ey / len;
                along = len;
                haveDir = true;
            }
            return true;
        }
        const double t = ex * dx + ey * dy;
        if (std::abs(ex * dy - ey * dx) > tolerance || t < along)
            return false;
        along = t;
        return true;
    };
    double px = ax, py = ay;  // where vertex i - 1 lies
    for (size_t i = 1; i < count; ++i) {
        double qx = 0, qy = 0;
        const bool placed = map.Place(v[i].x, v[i].y, v[i].z, qx, qy);
        const bool prevKept = anchor == i - 1;
        if (!placed || !anchorPlaced || !sameColour(v[i], v[anchor])) {
            // The segment to here is drawn as it is.
            if (!prevKept)
                keep(i - 1);
            keep(i);
            anchor = i, anchorPlaced = placed, haveDir = false;
            ax = qx, ay = qy, px = qx, py = qy;
            continue;
        }
        if (!onTheWay(qx, qy)) {
            // The vertex before is where the strip turns: it is kept, and
            // this one measured from there.
            keep(i - 1);
            anchor = i - 1, haveDir = false;
            ax = px, ay = py;
            onTheWay(qx, qy);
        }
        px = qx, py = qy;
    }
    if (anchor != count - 1)
        keep(count - 1);
}

// Takes the next vertices of list n's recording into a buffer of their own,
// made at its final size with them, on this thread (where there is no
// uploader). Buffers of a bounded size spread the cost of new storage over
// the frames that fill them.
void TOpenGl::UploadPiece(int n)
{
    Buffered& b = m_buffered[n];
    GlCmdList& l = m_lists[n];
    Chunk chunk;
    const bool end = b.reader.Next(l, m_pieceCommands, m_staging, chunk);
    if (!m_staging.empty()) {
        m_fn.glGenBuffers(1, &chunk.buffer);
        m_fn.glBindBuffer(GL_ARRAY_BUFFER, chunk.buffer);
        m_fn.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_staging.size() * kVertexBytes),
                          m_staging.data(), GL_STATIC_DRAW);
        m_fn.glBindBuffer(GL_ARRAY_BUFFER, 0);
        b.vertices += m_staging.size();
        b.chunks.push_back(std::move(chunk));
    }
    if (end)
        ListInBuffers(n);
}

void TOpenGl::ListInBuffers(int n)
{
    m_buffered[n].done = true;
    m_buffered[n].queued = false;
    // The buffers hold the list now; its recording is not kept.
    if (!m_lists[n].empty()) {
        GlCmdList().swap(m_lists[n]);
        m_released[n] = true;
    }
}

void TOpenGl::CollectUploads(GlUploader& up)
{
    std::vector<GlUploader::Result> results;
    up.Take(results);
    for (GlUploader::Result& r : results) {
        Buffered& b = m_buffered[r.list];
        if (r.chunk.buffer) {
            b.vertices += r.vertices;
            b.chunks.push_back(std::move(r.chunk));
        }
        if (r.last)
            ListInBuffers(r.list);
    }
}

void TOpenGl::StopUploads()
{
    GlUploader* up = m_panel ? m_panel->Uploader(false) : nullptr;
    if (!up)
        return;
    up->Stop();
    CollectUploads(*up);
    // A list stopped half-way is put into buffers again from its start.
    for (int n = 0; n < JOB_LIST_COUNT; ++n)
        if (m_buffered[n].queued) {
            m_buffered[n].queued = false;
            m_dirty[n] = true;
        }
}

bool TOpenGl::UploadsRunning() const
{
    for (const Buffered& b : m_buffered)
        if (b.queued)
            return true;
    return false;
}

void TOpenGl::BeforeListsChange() { StopUploads(); }

void TOpenGl::BindArrays(unsigned buffer)
{
    m_fn.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, GLsizei(kVertexBytes), nullptr);
    glColorPointer(4, GL_UNSIGNED_BYTE, GLsizei(kVertexBytes),
                   reinterpret_cast<const void*>(offsetof(BufferVertex, rgba)));
}

void TOpenGl::UnbindArrays()
{
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    m_fn.glBindBuffer(GL_ARRAY_BUFFER, 0);
    glLineWidth(1);
}

void TOpenGl::DrawBuffered(int n)
{
    const Buffered& b = m_buffered[n];
    if (b.chunks.empty())
        return;
    float width = -1;
    for (const Chunk& c : b.chunks) {
        BindArrays(c.buffer);
        for (const Run& r : c.runs) {
            if (r.polygon) {
                glDrawArrays(GL_POLYGON, GLint(r.first), GLsizei(r.count));
                continue;
            }
            if (r.width != width)
                glLineWidth(width = r.width);
            glDrawArrays(GL_LINE_STRIP, GLint(r.first), GLsizei(r.count));
        }
    }
    UnbindArrays();
}

// --- the job's picture ----------------------------------------------------------

void TOpenGl::ThinChunk(const Chunk& c)
{
    Layer& L = m_layer;
    L.thinIndices.clear();
    L.thinRuns.clear();
    L.thinMeasured = 0;
    const GlWindowMap map = WindowMapOf(L.model, L.proj, L.viewport);
    for (const Run& r : c.runs) {
        const uint32_t first = uint32_t(L.thinIndices.size());
        if (!r.polygon) {
            StripVerticesShown(c.vertices + r.first, r.count, map, kThinTolerance, r.first, L.thinIndices);
            L.thinMeasured += r.count;
        }
        L.thinRuns.emplace_back(first, uint32_t(L.thinIndices.size()));
    }
    L.thinList = L.list;
    L.thinChunk = L.chunk;
    L.thinned += L.thinMeasured;
}

void TOpenGl::BeginJobLayer()
{
    m_frameShort = false;
    m_layerCalls.clear();
    m_layerOpen = m_contextReady && UsesJobLayer();
    m_frameProgress = false;
    if (!m_layerOpen)
        m_layer.valid = false;
    if (!m_frameClockRunning) {
        m_frameClock.start();
        m_frameClockRunning = true;
    }
}

// Draws the next lists of the picture until about `budget` vertices are
// drawn; false when nothing more can be drawn now (the picture is complete
// or waits for the rest of a list to be uploaded).
bool TOpenGl::DrawLayerPiece(size_t& budget)
{
    Layer& L = m_layer;
    unsigned bound = 0;
    float width = -1;
    bool more = true;
    while (more && L.list < L.lists.size()) {
        const Buffered& b = m_buffered[L.lists[L.list]];
        if (L.chunk >= b.chunks.size()) {
            if (!b.done) {
                more = false;  // the rest of the list is not in its buffers yet
                m_waitingForUploads = true;
                break;
            }
            ++L.list, L.chunk = L.run = L.offset = 0;
            continue;
        }
        const Chunk& c = b.chunks[L.chunk];
        if (L.run >= c.runs.size()) {
            ++L.chunk, L.run = L.offset = 0;
            continue;
        }
        if (bound != c.buffer)
            BindArrays(bound = c.buffer);
        const Run& r = c.runs[L.run];
        const bool thin = L.thin && c.vertices && !r.polygon;
        if (thin && (L.thinList != L.list || L.thinChunk != L.chunk)) {
            ThinChunk(c);
            // Measuring costs about a tenth of drawing a vertex.
            budget -= std::min(budget, L.thinMeasured / 10);
        }
        if (r.polygon) {
            glDrawArrays(GL_POLYGON, GLint(r.first), GLsizei(r.count));
            L.drawn += r.count;
            budget -= std::min(budget, size_t(r.count));
            ++L.run;
        } else {
            // A strip drawn in parts: each part starts at the last vertex of
            // the one before, so no segment is missing. Where the strip is
            // drawn as the view shows it, the parts are of its kept vertices.
            const size_t n = thin ? L.thinRuns[L.run].second - L.thinRuns[L.run].first : r.count;
            const size_t upto = std::min<size_t>(n, L.offset + std::max<size_t>(budget, 1));
            const size_t from = L.offset ? L.offset - 1 : 0;
            if (upto > from) {
                if (r.width != width)
                    glLineWidth(width = r.width);
                if (thin)
                    glDrawElements(GL_LINE_STRIP, GLsizei(upto - from), GL_UNSIGNED_INT,
                                   L.thinIndices.data() + L.thinRuns[L.run].first + from);
                else
                    glDrawArrays(GL_LINE_STRIP, GLint(r.first + from), GLsizei(upto - from));
            }
            L.drawn += upto - L.offset;
            budget -= std::min(budget, upto - L.offset);
            L.offset = upto;
            if (L.offset >= n)
                ++L.run, L.offset = 0;
        }
        if (budget == 0)
            break;
    }
    if (bound)
        UnbindArrays();
    if (L.list >= L.lists.size()) {
        L.complete = true;
        return false;
    }
    return more;
}

void TOpenGl::EndJobLayer()
{
    m_frameClockRunning = false;
    if (!m_layerOpen)
        return;
    m_layerOpen = false;
    Layer& L = m_layer;
    double model[16], proj[16];
    int viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<uint32_t> generations;
    for (uint8_t n : m_layerCalls)
        generations.push_back(m_buffered[n].generation);
    const bool same = L.valid && L.lists == m_layerCalls && L.generations == generations &&
                      std::memcmp(L.model, model, sizeof model) == 0 &&
                      std::memcmp(L.proj, proj, sizeof proj) == 0 &&
                      std::memcmp(L.viewport, viewport, sizeof viewport) == 0;
    const int w = std::max(1, viewport[2]), h = std::max(1, viewport[3]);
    const GLuint shown = m_panel ? m_panel->defaultFramebufferObject() : 0;
    if (!same) {
        // Any change of the view or of the lists: the picture starts again.
        if (!m_layerFbo || m_layerFbo->size() != QSize(w, h)) {
            m_layerFbo.reset();
            if (m_panel)
                m_layerFbo = m_panel->TakePreparedPicture(w, h);
            if (!m_layerFbo)
                m_layerFbo = std::make_unique<QOpenGLFramebufferObject>(w, h);
            // Making it binds the framebuffer the toolkit saw bound last.
            m_fn.glBindFramebuffer(GL_FRAMEBUFFER, shown);
        }
        L = Layer{};
        L.lists = m_layerCalls;
        L.generations = std::move(generations);
        size_t vertices = 0;
        for (uint8_t n : m_layerCalls)
            vertices += std::max<size_t>(m_buffered[n].vertices, m_lists[n].size());
        L.thin = vertices >= m_thinFrom;
        std::memcpy(L.model, model, sizeof model);
        std::memcpy(L.proj, proj, sizeof proj);
        std::memcpy(L.viewport, viewport, sizeof viewport);
        L.valid = m_layerFbo->isValid();
        if (!L.valid) {
            // No picture to be had: the lists are drawn directly.
            m_layerFbo.reset();
            m_layerOk = false;
            for (uint8_t n : m_layerCalls) {
                DrawBuffered(n);
                if (!ListWhole(n))
                    m_frameShort = true;
            }
            if (m_frameShort && m_panel && !UploadsRunning())
                m_panel->update();
            return;
        }
        m_layerFbo->bind();
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        m_frameProgress = true;
        m_fn.glBindFramebuffer(GL_FRAMEBUFFER, shown);
    }
    m_waitingForUploads = false;
    // Where steps between frames draw the picture, a frame only shows it:
    // putting it on the window is a frame's cost already.
    const bool draw = !L.complete && !(same && m_layerStepDrew);
    m_layerStepDrew = false;
    m_showAsked = false;
    if (draw) {
        m_layerFbo->bind();
        // Premultiplied: the picture is put on the frame as the lines would
        // have blended onto it.
        m_fn.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                 GL_ONE_MINUS_SRC_ALPHA);
        // Every frame takes at least one step: a piece uploaded, the picture
        // begun or a piece drawn.
        while (!m_frameProgress || m_frameClock.elapsed() < m_frameBudgetMs) {
            QElapsedTimer piece;
            piece.start();
            size_t budget = m_drawPieceNow;
            const bool more = DrawLayerPiece(budget);
            m_frameProgress = true;
            if (!more)
                break;
            // A software renderer does the work when asked for the result:
            // a piece's time is known once the one before it is drawn.
            EndDrawPiece();
            FitDrawPiece(piece.nsecsElapsed());
        }
        if (L.complete)
            PictureDone();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        m_fn.glBindFramebuffer(GL_FRAMEBUFFER, shown);
    }
    ShowLayer();
    m_sinceShown.start();
    if (!L.complete && m_panel)
        ContinueLayer();
}

// What follows a frame or step that left the picture unfinished: the next
// step, or nothing while the uploader works (its next buffer brings the next
// step), or a frame where what is missing must be put into buffers first.
void TOpenGl::ContinueLayer()
{
    if (!m_waitingForUploads)
        ScheduleLayerStep();
    else if (!UploadsRunning())
        m_panel->update();
}

void TOpenGl::ScheduleLayerStep()
{
    if (!m_layerStep) {
        m_layerStep = std::make_unique<QTimer>();
        m_layerStep->setSingleShot(true);
        m_layerStep->setInterval(0);
        QObject::connect(m_layerStep.get(), &QTimer::timeout, [this] { DrawLayerStep(); });
    }
    m_layerStep->start();
}

void TOpenGl::AfterUpload()
{
    if (m_layer.valid && !m_layer.complete)
        ScheduleLayerStep();
    else if (m_panel)
        m_panel->update();
}

// Draws the next pieces of the job's picture between frames, with the
// matrices and viewport of the frame that began it.
void TOpenGl::DrawLayerStep()
{
    Layer& L = m_layer;
    if (!m_panel || !m_contextReady || !m_layerFbo || !L.valid || L.complete)
        return;
    for (size_t i = 0; i < L.lists.size(); ++i)
        if (m_buffered[L.lists[i]].generation != L.generations[i]) {
            // The lists changed: the next frame begins the picture again.
            m_panel->update();
            return;
        }
    // A step and the frame that shows its work run apart, so the event loop
    // runs between them; the frame brings the next step.
    if (m_showAsked)
        return;
    if (m_layerStepDrew && m_sinceShown.elapsed() >= kShowEveryMs) {
        m_showAsked = true;
        m_panel->update();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    m_panel->makeCurrent();
    if (GlUploader* up = m_panel->Uploader(false))
        CollectUploads(*up);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(L.viewport[0], L.viewport[1], L.viewport[2], L.viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixd(L.proj);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixd(L.model);
    m_layerFbo->bind();
    m_fn.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_waitingForUploads = false;
    bool more = true;
    do {
        QElapsedTimer piece;
        piece.start();
        size_t budget = m_drawPieceNow;
        more = DrawLayerPiece(budget);
        EndDrawPiece();
        FitDrawPiece(piece.nsecsElapsed());
        m_layerStepDrew = true;
    } while (more && clock.elapsed() < m_frameBudgetMs);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_fn.glBindFramebuffer(GL_FRAMEBUFFER, m_panel->defaultFramebufferObject());
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (L.complete)
        PictureDone();
    m_panel->doneCurrent();
    if (L.complete) {
        m_showAsked = true;
        m_panel->update();
    } else {
        ContinueLayer();
    }
}

namespace {
// Covers the frame with the texture, premultiplied (as the job's picture holds it).
void PutTextureOnFrame(GLuint texture)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
} // namespace

void TOpenGl::ShowLayer() { PutTextureOnFrame(m_layerFbo->texture()); }

void TOpenGl::CompileDirty()
{
    if (!m_contextReady)
        return;
    if (!m_frameClockRunning) {
        m_frameClock.start();
        m_frameClockRunning = true;
    }
    QElapsedTimer& clock = m_frameClock;
    if (UsesBuffers()) {
        if (GlUploader* up = m_panel ? m_panel->Uploader() : nullptr) {
            CollectUploads(*up);
            for (int n = 0; n < JOB_LIST_COUNT; ++n) {
                if (n == m_open)
                    continue;
                Buffered& b = m_buffered[n];
                DropIfDirty(n);
                if (b.done || b.queued)
                    continue;
                if (m_lists[n].empty()) {
                    b.done = true;
                    continue;
                }
                b.queued = true;
                up->Queue({n, &m_lists[n], m_pieceCommands});
            }
            return;
        }
        bool uploadedOne = false;
        for (int n = 0; n < JOB_LIST_COUNT; ++n) {
            if (n == m_open)
                continue;
            DropIfDirty(n);
            while (!m_buffered[n].done) {
                // An empty list costs nothing: it takes no piece of the frame's share.
                const bool work = !m_lists[n].empty();
                if (work && (uploadedOne || m_frameProgress) &&
                    clock.elapsed() >= m_frameBudgetMs)
                    return;
                UploadPiece(n);
                if (work)
                    uploadedOne = m_frameProgress = true;
            }
        }
        return;
    }
    if (!m_listBase) {
        m_listBase = glGenLists(JOB_LIST_COUNT);
        if (!m_listBase)
            return;
        for (bool& d : m_dirty)
            d = true;
    }
    bool compiledOne = false;
    for (int n = 0; n < JOB_LIST_COUNT; ++n) {
        if (n == m_open)
            continue;
        if (DropIfDirty(n))
            m_pieces[n].pending = true;
        while (m_pieces[n].pending) {
            // An empty list costs nothing: it takes no piece of the frame's share
            // (a frame over its budget would otherwise spend its one piece on it).
            const bool work = !m_lists[n].empty();
            if (work && compiledOne && clock.elapsed() >= m_frameBudgetMs)
                return;
            CompilePiece(n);
            compiledOne = compiledOne || work;
        }
    }
}

void TOpenGl::SetCompilePieceSize(size_t commands)
{
    StopUploads();
    m_pieceCommands = m_drawPiece = m_drawPieceNow = std::max<size_t>(1, commands);
    // A list in buffers has no recording left to cut again: it stays.
    for (int n = 0; n < JOB_LIST_COUNT; ++n)
        if (!m_released[n])
            m_dirty[n] = true;
}

bool TOpenGl::CompilePending() const
{
    const bool buffers = UsesBuffers();
    for (int n = 0; n < JOB_LIST_COUNT; ++n)
        if (m_dirty[n] || (buffers ? !m_buffered[n].done : m_pieces[n].pending))
            return true;
    return false;
}

bool TOpenGl::ListWhole(int n) const
{
    if (m_dirty[n])
        return false;
    return UsesBuffers() ? m_buffered[n].done : !m_pieces[n].pending;
}

bool TOpenGl::DrawPending() const
{
    return CompilePending() || m_frameShort ||
           (UsesJobLayer() && m_layer.valid && !m_layer.complete);
}

void TOpenGl::SetUseBuffers(bool on)
{
    if (on == m_buffersWanted)
        return;
    StopUploads();
    m_buffersWanted = on;
    for (bool& d : m_dirty)
        d = true;
    ForgetReleasedLists();
}

bool TOpenGl::DropIfDirty(int n)
{
    if (!m_dirty[n])
        return false;
    DropPieces(n);
    DropBuffer(n);
    m_dirty[n] = false;
    return true;
}

void TOpenGl::ForgetReleasedLists()
{
    // Lists whose recording went into buffers can only be built again.
    bool lost = false;
    for (bool& r : m_released) {
        lost = lost || r;
        r = false;
    }
    if (lost && OnListsLost)
        OnListsLost();
}

size_t TOpenGl::BufferBytes() const
{
    size_t bytes = 0;
    for (const Buffered& b : m_buffered)
        bytes += b.vertices * kVertexBytes;
    return bytes;
}

void TOpenGl::CallList(uint8_t n)
{
    m_listIndex = n;
    if (n >= JOB_LIST_COUNT || !m_contextReady)
        return;
    CompileDirty();
    if (m_layerOpen) {
        m_layerCalls.push_back(n);
        return;
    }
    if (UsesBuffers()) {
        DrawBuffered(n);
    } else if (m_listBase) {
        glListBase(m_listBase);
        for (unsigned name : m_pieces[n].names)
            glCallList(name);
    }
    // The lists are compiled in the order of their numbers, not in the order
    // they are called, and the uploader may bring a list's last buffer before
    // the frame's next call: a list drawn short stays short in this frame even
    // when nothing is left to do once the frame is over.
    if (!ListWhole(n))
        m_frameShort = true;
    m_frameClockRunning = false;
    if ((m_frameShort || CompilePending()) && m_panel && !UploadsRunning())
        m_panel->update();
}

void TOpenGl::ClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }

void TOpenGl::ClearScene()
{
    // A frame starts with its clear: its budget counts from here.
    m_frameClock.start();
    m_frameClockRunning = true;
    m_frameShort = false;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void TOpenGl::SwapBuffers() { glFlush(); }

void TOpenGl::Scale(float x, float y, float z) { glScalef(x, y, z); }
void TOpenGl::Translate(float x, float y, float z) { glTranslatef(x, y, z); }
void TOpenGl::Rotate(float angle, float x, float y, float z) { glRotatef(angle, x, y, z); }
void TOpenGl::DisableStipple() { glDisable(GL_LINE_STIPPLE); }

void TOpenGl::SetupProjection(int w, int h)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    m_proj = ProjectionFor(w, h);
    glViewport(0, 0, w, h);
}

void TOpenGl::SetWorldWindow(double maxX, double minX, double maxY, double minY, double maxZ,
                             double minZ)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double v[6] = {maxX, minX, maxY, minY, maxZ, minZ};
    std::copy(v, v + 6, m_world);
    m_box = WorldWindowBox(maxX, minX, maxY, minY, maxZ, minZ);
    glOrtho(m_box.left, m_box.right, m_box.bottom, m_box.top, m_box.nearZ, m_box.farZ);
}

void TOpenGl::StoreViewValues(double a, double b, double c, double d, double e, double f)
{
    const double v[6] = {a, b, c, d, e, f};
    std::copy(v, v + 6, m_view);
}

void TOpenGl::SetupLights(double scale)
{
    if (scale == 0)
        scale = 1;
    glEnable(GL_COLOR_MATERIAL);
    const GLfloat specular[4] = {0.5f, 1.75f, 0.5f, GLfloat(1.0 / scale)};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.25f);
    const GLfloat maxX = GLfloat(m_world[0]), minX = GLfloat(m_world[1]);
    const GLfloat maxY = GLfloat(m_world[2]), minY = GLfloat(m_world[3]);
    const GLfloat maxZ = GLfloat(m_world[4]);
    const GLfloat s = GLfloat(scale);
    const GLfloat pos0[4] = {maxX / s, maxY / s, maxZ / s, 1.0f};
    const GLfloat pos1[4] = {maxX / s, maxY / s, maxZ / s, 3.0f};
    const GLfloat dir[3] = {(maxX + minX) / 2, (maxY + minY) / 2, maxZ};
    glLightfv(GL_LIGHT0, GL_POSITION, pos0);
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, dir);
    glLightfv(GL_LIGHT1, GL_POSITION, pos1);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, dir);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
}

void TOpenGl::DrawSinglePoint(double x, double y, double z, bool smooth, bool nicest, float r,
                              float g, float b)
{
    if (smooth) {
        glEnable(GL_POINT_SMOOTH);
        glHint(GL_POINT_SMOOTH_HINT, nicest ? GL_NICEST : GL_DONT_CARE);
    } else {
        glDisable(GL_POINT_SMOOTH);
    }
    glPointSize(10);
    glColor4f(r, g, b, 1);
    glBegin(GL_POINTS);
    glVertex3d(x, y, z);
    glEnd();
    glDisable(GL_POINT_SMOOTH);
}

void TOpenGl::DrawPoint(double x, double y, double z, bool selected, bool smooth)
{
    const float c = selected ? 0.5f : 0.1f;
    DrawSinglePoint(x, y, z, smooth, true, c, c, c);
}

void TOpenGl::DrawMarkerPoint(double x, double y, double z, bool selected, bool smooth)
{
    if (selected)
        DrawSinglePoint(x, y, z, smooth, false, 1, 0, 0);
    else
        DrawSinglePoint(x, y, z, smooth, false, 0.1f, 0.1f, 0.1f);
}

void TOpenGl::DrawDashed(double x1, double x2, double y1, double y2, float width, int factor,
                         uint16_t pattern)
{
    m_stippleFactor = factor;
    m_stipplePattern = pattern;
    glLineWidth(width);
    glLineStipple(factor, pattern);
    glEnable(GL_LINE_STIPPLE);
    glColor4f(0.5f, 0.5f, 0.5f, 1);
    const std::vector<double> p = DashedRectStrip(x1, x2, y1, y2);
    glBegin(GL_LINE_STRIP);
    for (size_t i = 0; i < p.size(); i += 2)
        glVertex3d(p[i], p[i + 1], 0);
    glEnd();
    glDisable(GL_LINE_STIPPLE);
    glLineWidth(1);
}

void TOpenGl::DrawDashedRect(double x1, double x2, double y1, double y2)
{
    DrawDashed(x1, x2, y1, y2, 2, 20, 0x5555);
}

void TOpenGl::DrawThickDashedRect(double x1, double x2, double y1, double y2)
{
    DrawDashed(x1, x2, y1, y2, 5, 5, 0x0F0F);
}

void TOpenGl::DrawLines(const std::vector<GlLine>& lines)
{
    glBegin(GL_LINES);
    for (const GlLine& l : lines) {
        glColor4f(l.r, l.g, l.b, 1);
        glVertex3d(l.x1, l.y1, l.z1);
        glVertex3d(l.x2, l.y2, l.z2);
    }
    glEnd();
}

void TOpenGl::DrawAxisCross(double x, double y, double z, int, int, bool withZ)
{
    DrawLines(AxisCrossLines(x, y, z, withZ));
}

void TOpenGl::DrawAxisTicks(double x0, double y0, double stepX, double stepY, double divisor)
{
    DrawLines(AxisTickLines(m_box, x0, y0, stepX, stepY, divisor));
}

void TOpenGl::DrawGrid(double x0, double y0, double stepX, double stepY)
{
    glLineWidth(0.5f);
    glLineStipple(1, 0x0F0F);
    glEnable(GL_LINE_STIPPLE);
    DrawLines(GridLines(x0, y0, stepX, stepY));
    glDisable(GL_LINE_STIPPLE);
    glLineWidth(1);
}

void TOpenGl::DrawLine2D(double x1, double y1, double x2, double y2, float r, float g, float b)
{
    glColor4f(r, g, b, 1);
    glBegin(GL_LINES);
    glVertex2d(x1, y1);
    glVertex2d(x2, y2);
    glEnd();
}
