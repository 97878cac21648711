/*
 * Loads the 3D mouse's client library with dlopen, opens the device through it and turns waiting
 * events into onMotion and onButton calls. Open fills a Library record step by step and moves it
 * into lib_ after the last step has worked, so lib_ is non-null exactly while a device is open. A
 * QSocketNotifier on the library's descriptor then calls Drain from the event loop. Close drops
 * the record, and its destructor undoes the steps.
 */
#include "SpaceMouseReader.h"
#include "core/ProgramRoot.h"

#include <QSocketNotifier>
#include <dlfcn.h>

#include "core/ProtocolLog.h"

namespace {

// The library's event record: a type, then motion or button fields.
constexpr int kEventMotion = 1;
constexpr int kEventButton = 2;

// The library writes into these records, so the order and types of the fields must match its own.
// period and data are not read here but keep the size right.
struct MotionEvent {
    int type;
    int x, y, z;
    int rx, ry, rz;
    unsigned int period;
    int* data;
};
struct ButtonEvent {
    int type;
    int press;
    int bnum;
};
// type comes first in both records, so it can be read before it is known which one applies.
union Event {
    int type;
    MotionEvent motion;
    ButtonEvent button;
};

struct SpaceMouseLibrary {
    QString name = QStringLiteral("libspnav.so.0");
};

QString& Name()
{
    return ProgramRoot::Current().Part<SpaceMouseLibrary>().name;
}

} // namespace

struct SpaceMouseReader::Library {
    void* handle = nullptr;
    int (*open)() = nullptr;
    int (*close)() = nullptr;
    int (*fd)() = nullptr;
    int (*sensitivity)(double) = nullptr;
    int (*pollEvent)(Event*) = nullptr;
    bool deviceOpen = false;
    std::unique_ptr<QSocketNotifier> notifier;

    // Also runs for a record given up halfway through Open. The notifier goes before the
    // descriptor it watches is closed, and dlclose comes last because close is code inside the
    // library.
    ~Library()
    {
        notifier.reset();
        if (deviceOpen && close)
            close();
        if (handle)
            dlclose(handle);
    }
    template <typename F>
    bool Resolve(F& f, const char* symbol)
    {
        f = reinterpret_cast<F>(dlsym(handle, symbol));
        return f != nullptr;
    }
};

// Defined here, where Library is complete; the unique_ptr could not delete it from the header.
SpaceMouseReader::SpaceMouseReader() = default;
SpaceMouseReader::~SpaceMouseReader() = default;

void SpaceMouseReader::SetLibraryName(const QString& name) { Name() = name; }
QString SpaceMouseReader::LibraryName() { return Name(); }

SpaceMouseReader::OpenResult SpaceMouseReader::Open()
{
    Close();
    auto lib = std::make_unique<Library>();
    lib->handle = dlopen(Name().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) {
        ProtocolLog(QStringLiteral("3D mouse library not loaded: ") + QString::fromLocal8Bit(dlerror()));
        return OpenResult::NoLibrary;
    }
    if (!lib->Resolve(lib->open, "spnav_open") || !lib->Resolve(lib->close, "spnav_close") ||
        !lib->Resolve(lib->fd, "spnav_fd") || !lib->Resolve(lib->sensitivity, "spnav_sensitivity") ||
        !lib->Resolve(lib->pollEvent, "spnav_poll_event")) {
        ProtocolLog(QStringLiteral("3D mouse library incomplete"));
        return OpenResult::NoLibrary;
    }
    if (lib->open() == -1)
        return OpenResult::NoDevice;
    lib->deviceOpen = true;
    const int fd = lib->fd();
    if (fd < 0)
        return OpenResult::NoDevice;
    lib->sensitivity(4.0);
    lib->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(lib->notifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
    lib_ = std::move(lib);
    return OpenResult::Open;
}

void SpaceMouseReader::Close() { lib_.reset(); }

bool SpaceMouseReader::IsOpen() const { return lib_ != nullptr; }

void SpaceMouseReader::Drain()
{
    if (!lib_)
        return;
    Event event{};
    // lib_ is tested again on each pass because a callback may have called Close.
    while (lib_ && lib_->pollEvent(&event) > 0) {
        if (event.type == kEventMotion) {
            if (onMotion)
                onMotion(event.motion.x, event.motion.y, event.motion.z, event.motion.rx, event.motion.ry,
                         event.motion.rz);
        } else if (event.type == kEventButton) {
            if (onButton)
                onButton(event.button.bnum, event.button.press != 0);
        }
        event = Event{};
    }
}
