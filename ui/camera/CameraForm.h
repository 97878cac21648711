// The camera view: one window that paints each frame of the camera and the
// aiming overlay over it (red cross-hair through the centre, green square and
// yellow circle of the sizes the operator sets), with a small settings panel.
// Its creator (the teach-in form, the manual panel) shows it without a modal
// loop and closes and frees it; with no camera it asks its creator to close it
// through OnNoCamera.
#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "CameraSource.h"
#include "ui/dialogs/UiForms.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QTimer;

// Paints the overlay on a client area of `size`: the square (half side
// `square`) and the circle (radius `circle`) when on, then the cross-hair.
void PaintCameraOverlay(QPainter& painter, QSize size, bool squareOn, int square, bool circleOn, int circle);

// The camera selection: the cameras by their descriptions, the first one
// preselected.
class TFCameraAuswahl : public QDialog {
    Q_OBJECT
public:
    explicit TFCameraAuswahl(QWidget* owner = nullptr);
    void bOKClick();
    QListWidget* ListBox1;
    QPushButton* bOK;
    QString SelectedName;
};

class TFCameraForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TFCameraForm2(QWidget* owner = nullptr);
    ~TFCameraForm2() override;

    // 0 no camera; 1 chosen by the operator; 2 remembered or the only one.
    int CameraState = 0;
    QString CameraName;
    QString FoundName;
    QString SelectedName;
    bool RectangleOn = false, CircleOn = false;

    QPushButton* bVideoSettings;
    QWidget* pVideoSettings;
    QLabel* Label1;
    QSlider* TrackBar1;  // brightness
    QLabel* Label2;
    QSlider* TrackBar2;  // contrast
    QCheckBox* cbUseRectangle;
    QSlider* tbUseRectangle;
    QCheckBox* cbUseCircle;
    QSlider* tbUseCircle;
    QLabel* lNotOffered;  // the settings the camera does not offer, when any
    QPushButton* bOK;
    QTimer* Timer1;

    void bOKClick();
    // A move of the brightness or contrast bar: the picture controls go to
    // the camera again.
    void TrackBar1Change();
    void Timer1Timer();
    // The settings the camera gets when it opens, and those it did not take.
    CameraSettings Settings;
    QStringList NotOffered;
    // The last frame shown.
    const QImage& Frame() const { return m_frame; }

    // The creator closes and frees the view (no camera found).
    std::function<void()> OnNoCamera;

    struct Seams {
        Seams();
        // Where the view takes its cameras; tests put a fake in.
        std::function<std::unique_ptr<CameraSource>()> MakeSource;
        // Shows the selection dialog modally and returns its choice; tests answer it.
        std::function<QString(TFCameraAuswahl&)> RunSelection;
    };
    static Seams& TheSeams();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Start();
    int EnumerateCameras(TFCameraAuswahl& dialog);
    void OpenCameraCapture();
    void StoreGeometry();
    void SendPicture();
    void ReportNotOffered();
    std::unique_ptr<CameraSource> m_source;
    QStringList m_cameraMissing;   // of exposure, focus and white balance
    QStringList m_pictureMissing;  // of the picture controls the settings hold
    QImage m_frame;
    bool m_started = false;
    bool m_geometryStored = false;
};
