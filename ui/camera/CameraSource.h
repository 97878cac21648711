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
// manual focus for the close view of the work, no backlight compensation, a
// neutral saturation, no sharpening and a fixed white balance, so that the
// picture does not change on its own while the machine moves under it.
struct CameraSettings {
    int exposure = -11;             // base-2 logarithm of the exposure time in seconds
    int focus = 12;                 // millimetres
    int backlightCompensation = 0;  // on the device's own scale
    int saturation = 50;            // on the device's own scale
    int sharpness = 0;              // on the device's own scale
    int whiteBalance = 127;         // colour temperature in kelvin, held to the device's range
};

// The names a camera's settings are reported by, in CameraSettings' order.
QStringList CameraSettingNames();

// The device's picture controls, in the order the view sends them.
enum class PictureControl { Brightness, BacklightCompensation, Contrast, Saturation, Sharpness };
// The name a picture control is reported by (one of CameraSettingNames for
// those the settings hold).
QString PictureControlName(PictureControl control);

class CameraSource {
public:
    virtual ~CameraSource() = default;
    // The cameras by their descriptions, in the system's order.
    virtual QStringList Cameras() = 0;
    // Opens the camera with this description, else the last one listed;
    // false when there is none.
    virtual bool Open(const QString& description) = 0;
    virtual void Close() = 0;
    // A picture control's range, when the device has it. A source that
    // knows none offers none.
    virtual std::optional<CameraControlRange> Range(PictureControl control);
    // Sends a picture control's value (held to its range); false when the
    // device has no such control or refused the value.
    virtual bool Set(PictureControl control, int value);
    // Applies the exposure, focus and white balance of `settings` to the open
    // camera and keeps them for when it starts again; the names
    // (CameraSettingNames) of those it does not offer. A source that knows
    // none offers none.
    virtual QStringList ApplySettings(const CameraSettings& settings);
    // A later answer of the device to the settings (once it runs, some tell
    // what they offer only then): the names it does not offer.
    std::function<void(const QStringList& notOffered)> onSettingsChecked;
    // Each new frame.
    std::function<void(const QImage&)> onFrame;
};

// The program's cameras: Qt Multimedia (exposure, focus and white balance
// through QCamera's features), with the picture controls through the
// device's V4L2 controls where it has them (Qt's camera has none for these).
std::unique_ptr<CameraSource> MakeQtCameraSource();
