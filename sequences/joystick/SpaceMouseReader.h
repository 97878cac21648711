// The 3D mouse through its driver's client library, loaded at run time: the
// program runs without it, and says so when the 3D mouse is chosen. The
// library's socket is watched in the event loop; each readable event is
// passed on as motion (three translations, three rotations) or a button.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class SpaceMouseReader {
public:
    enum class OpenResult {
        Open,       // a device is open and its events are watched
        NoLibrary,  // the library cannot be loaded or lacks a function
        NoDevice,   // no driver, no device, or the open failed
    };

    SpaceMouseReader();
    ~SpaceMouseReader();
    SpaceMouseReader(const SpaceMouseReader&) = delete;
    SpaceMouseReader& operator=(const SpaceMouseReader&) = delete;

    // The library's file: "libspnav.so.0" unless pointed elsewhere (tests).
    // Taken at the next Open.
    static void SetLibraryName(const QString& name);
    static QString LibraryName();

    OpenResult Open();
    void Close();
    bool IsOpen() const;
    // Reads every waiting event (the socket's notifier calls it).
    void Drain();

    std::function<void(int tx, int ty, int tz, int rx, int ry, int rz)> onMotion;
    std::function<void(int button, bool pressed)> onButton;

private:
    struct Library;
    std::unique_ptr<Library> lib_;
};
