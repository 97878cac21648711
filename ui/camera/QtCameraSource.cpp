/*
 * Runs a camera through Qt Multimedia and hands its frames on as QImages, while the picture
 * controls go past Qt over a separate handle on the V4L2 device. Open chooses device and format,
 * builds the QCamera, opens the control handle and starts the camera; frames then reach onFrame
 * through the video sink. ApplySettings keeps the settings and tries them at once, and they are
 * tried again when the camera turns active if onSettingsChecked is set to take the answer. The
 * base class's defaults for a source without controls stand here too.
 */
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "CameraSource.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The view's design size: the format closest to it is taken.
constexpr int kDesignWidth = 640, kDesignHeight = 480;

// Owns one file descriptor on a video device, -1 while none is open. Without one, Range gives
// nothing and the setters give false, so callers need no check of their own.
class V4l2Controls {
public:
    ~V4l2Controls() { Close(); }
    void Open(const QByteArray& path)
    {
        Close();
        // An id of another form opens nothing, and a failed ::open returns -1, so both end in the
        // closed state.
        if (path.startsWith("/dev/"))
            m_fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    std::optional<CameraControlRange> Range(uint32_t id) const
    {
        if (m_fd < 0)
            return std::nullopt;
        v4l2_queryctrl q{};
        q.id = id;
        // A control the driver lists but marks as disabled counts as absent.
        if (::ioctl(m_fd, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
            return std::nullopt;
        return CameraControlRange{q.minimum, q.maximum};
    }
    // False when the device has no such control or refused the value.
    bool Set(uint32_t id, int value) const
    {
        if (m_fd < 0)
            return false;
        v4l2_control c{};
        c.id = id;
        c.value = value;
        return ::ioctl(m_fd, VIDIOC_S_CTRL, &c) == 0;
    }
    // The value held to the control's range; false when there is none.
    bool SetClamped(uint32_t id, int value) const
    {
        const std::optional<CameraControlRange> r = Range(id);
        // With a range of 0 to 250, a value of 300 is sent as 250.
        return r && Set(id, std::clamp(value, r->minimum, r->maximum));
    }

private:
    int m_fd = -1;
};

} // namespace

// Apply picks its names from this list by position (0, 1 and 5), so a new order here must be
// followed there.
QStringList CameraSettingNames()
{
    return {QStringLiteral("exposure"),   QStringLiteral("focus"),     QStringLiteral("backlight compensation"),
            QStringLiteral("saturation"), QStringLiteral("sharpness"), QStringLiteral("white balance")};
}

QString PictureControlName(PictureControl control)
{
    switch (control) {
    case PictureControl::Brightness: return QStringLiteral("brightness");
    case PictureControl::BacklightCompensation: return QStringLiteral("backlight compensation");
    case PictureControl::Contrast: return QStringLiteral("contrast");
    case PictureControl::Saturation: return QStringLiteral("saturation");
    case PictureControl::Sharpness: return QStringLiteral("sharpness");
    }
    // Reached only by a value outside the enum.
    return {};
}

QStringList CameraSource::ApplySettings(const CameraSettings&)
{
    return {QStringLiteral("exposure"), QStringLiteral("focus"), QStringLiteral("white balance")};
}

std::optional<CameraControlRange> CameraSource::Range(PictureControl) { return std::nullopt; }

bool CameraSource::Set(PictureControl, int) { return false; }

namespace {

class QtCameraSource : public CameraSource {
public:
    QtCameraSource()
    {
        // The sink is a member, so the connection ends with this object. onFrame is looked up at
        // each frame and may be set after Open.
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, [this](const QVideoFrame& frame) {
            if (onFrame)
                onFrame(frame.toImage());
        });
    }
    // Closes first, so that the session lets go of the camera before the members are destroyed.
    ~QtCameraSource() override { Close(); }

    QStringList Cameras() override
    {
        QStringList names;
        for (const QCameraDevice& d : QMediaDevices::videoInputs())
            names << d.description();
        return names;
    }

    // True says that a camera was found and told to start, not that it is running yet.
    bool Open(const QString& description) override
    {
        Close();
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        if (devices.isEmpty())
            return false;
        QCameraDevice device = devices.last();
        // Of several cameras with the same description the first is taken.
        for (const QCameraDevice& d : devices)
            if (d.description() == description) {
                device = d;
                break;
            }
        m_camera = std::make_unique<QCamera>(device);
        QCameraFormat best;
        int bestDistance = INT_MAX;
        for (const QCameraFormat& f : device.videoFormats()) {
            // Sum of the differences in width and height: 800 x 600 gives 160 + 120 = 280, 640 x
            // 360 gives 0 + 120 = 120 and wins. On a tie the earlier format stays.
            const int distance = std::abs(f.resolution().width() - kDesignWidth) +
                                 std::abs(f.resolution().height() - kDesignHeight);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = f;
            }
        }
        // A device that lists no formats keeps the camera's default.
        if (!best.isNull())
            m_camera->setCameraFormat(best);
        m_session.setCamera(m_camera.get());
        m_session.setVideoSink(&m_sink);
        m_controls.Open(device.id());
        // Some backends tell what a camera offers only once it runs.
        QObject::connect(m_camera.get(), &QCamera::activeChanged, [this](bool active) {
            // The camera is the sender, so the connection goes with it at Close. Settings given
            // before Open get their turn here.
            if (active && m_settings && onSettingsChecked)
                onSettingsChecked(Apply(*m_settings));
        });
        // Started last, so that the handler above is in place before the camera can turn active.
        m_camera->start();
        return true;
    }

    QStringList ApplySettings(const CameraSettings& settings) override
    {
        m_settings = settings;
        return Apply(settings);
    }

    void Close() override
    {
        // Stopping may signal activeChanged(false), which the handler ignores. The session is
        // detached before the camera it points to is deleted.
        if (m_camera)
            m_camera->stop();
        m_session.setCamera(nullptr);
        m_camera.reset();
        m_controls.Close();
    }

    std::optional<CameraControlRange> Range(PictureControl control) override { return m_controls.Range(IdOf(control)); }
    bool Set(PictureControl control, int value) override { return m_controls.SetClamped(IdOf(control), value); }

private:
    static uint32_t IdOf(PictureControl control)
    {
        switch (control) {
        case PictureControl::Brightness: return V4L2_CID_BRIGHTNESS;
        case PictureControl::BacklightCompensation: return V4L2_CID_BACKLIGHT_COMPENSATION;
        case PictureControl::Contrast: return V4L2_CID_CONTRAST;
        case PictureControl::Saturation: return V4L2_CID_SATURATION;
        case PictureControl::Sharpness: return V4L2_CID_SHARPNESS;
        }
        // 0 is no V4L2 control id, so the query for it fails and the control counts as absent.
        return 0;
    }

    // Tries each setting by itself, so one that is not offered does not hold up the others. With
    // no camera open all three names come back.
    QStringList Apply(const CameraSettings& s)
    {
        QStringList missing;
        const QStringList names = CameraSettingNames();
        QCamera* cam = m_camera.get();
        const QCamera::Features features = cam ? cam->supportedFeatures() : QCamera::Features();
        if (cam && cam->isExposureModeSupported(QCamera::ExposureManual) &&
            features.testFlag(QCamera::Feature::ManualExposureTime)) {
            cam->setExposureMode(QCamera::ExposureManual);
            // The default of -11 gives 2^-11 = 1/2048 s, about half a millisecond.
            cam->setManualExposureTime(std::ldexp(1.0f, s.exposure));
        } else {
            missing << names[0];
        }
        // The focus in device steps where the device has them; else Qt's
        // manual focus at its nearest distance, which is what a few
        // millimetres are for any camera.
        if (!m_controls.Set(V4L2_CID_FOCUS_AUTO, 0) || !m_controls.SetClamped(V4L2_CID_FOCUS_ABSOLUTE, s.focus)) {
            // Reached when switching autofocus off or sending the V4L2 focus value failed; s.focus
            // plays no part on this path.
            if (cam && cam->isFocusModeSupported(QCamera::FocusModeManual) &&
                features.testFlag(QCamera::Feature::FocusDistance)) {
                cam->setFocusMode(QCamera::FocusModeManual);
                cam->setFocusDistance(0.0f);
            } else {
                missing << names[1];
            }
        }
        if (cam && cam->isWhiteBalanceModeSupported(QCamera::WhiteBalanceManual)) {
            cam->setWhiteBalanceMode(QCamera::WhiteBalanceManual);
            if (features.testFlag(QCamera::Feature::ColorTemperature))
                cam->setColorTemperature(s.whiteBalance);
        } else {
            missing << names[5];
        }
        return missing;
    }

    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    std::unique_ptr<QCamera> m_camera;
    V4l2Controls m_controls;
    // Survives Close, so a camera opened later gets the same settings.
    std::optional<CameraSettings> m_settings;
};

} // namespace

std::unique_ptr<CameraSource> MakeQtCameraSource() { return std::make_unique<QtCameraSource>(); }
