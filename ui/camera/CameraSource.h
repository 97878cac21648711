// The cameras the view can show, behind a small interface: the program uses
// Qt Multimedia (QtCameraSource), tests a fake with frames and controls.
#pragma once

#include <QImage>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct CameraControlRange {
    int minimum = 0;
    int maximum = 0;
};

// The settings a camera gets when it opens: a short manual exposure and a
// manual focus for the close view of the work, a neutral saturation, no
// sharpening and a fixed white balance, so that the picture does not change
// on its own while the machine moves under it.
struct CameraSettings {
    int exposure = -11;      // base-2 logarithm of the exposure time in seconds
    int focus = 12;          // millimetres
    int saturation = 50;     // on the device's own scale
    int sharpness = 0;       // on the device's own scale
    int whiteBalance = 127;  // colour temperature in kelvin, held to the device's range
};

// The names a camera's settings are reported by, in CameraSettings' order.
QStringList CameraSettingNames();

class CameraSource {
public:
    virtual ~CameraSource() = default;
    // The cameras by their descriptions, in the system's order.
    virtual QStringList Cameras() = 0;
    // Opens the camera with this description, else the last one listed;
    // false when there is none.
    virtual bool Open(const QString& description) = 0;
    virtual void Close() = 0;
    // The picture controls, when the device has them.
    virtual std::optional<CameraControlRange> BrightnessRange() = 0;
    virtual std::optional<CameraControlRange> ContrastRange() = 0;
    virtual void SetPicture(int brightness, int contrast) = 0;
    // Applies `settings` to the open camera and keeps them for when it
    // starts again; the names (CameraSettingNames) of those it does not
    // offer. A source that knows none offers none.
    virtual QStringList ApplySettings(const CameraSettings& settings);
    // A later answer of the device to the settings (once it runs, some tell
    // what they offer only then): the names it does not offer.
    std::function<void(const QStringList& notOffered)> onSettingsChecked;
    // Each new frame.
    std::function<void(const QImage&)> onFrame;
};

// The program's cameras: Qt Multimedia (exposure, focus and white balance
// through QCamera's features), with brightness, contrast, saturation and
// sharpness through the device's V4L2 controls where it has them (Qt's
// camera has none for these).
std::unique_ptr<CameraSource> MakeQtCameraSource();
