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
    // Each new frame.
    std::function<void(const QImage&)> onFrame;
};

// The program's cameras: Qt Multimedia, with brightness and contrast through
// the device's V4L2 controls where it has them.
std::unique_ptr<CameraSource> MakeQtCameraSource();
