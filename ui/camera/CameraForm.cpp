/*
 * Runs the live camera window from its first show to its close. The first show event calls Start,
 * which restores the bars and the window position, makes a camera source, settles on a camera and
 * opens it. From then on the source's frame callback stores each image and requests a repaint, and
 * paintEvent draws the image with the overlay on top. CameraState links the steps: while it is 0
 * no picture control is sent, no overlay is drawn, and the timer hands control back to the
 * creator. Moves of the bars take effect at once, but reach the program's parameters only through
 * the panel's OK button.
 */
#include "CameraForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "core/Views.h"
#include "core/Frage.h"
#include "core/ParamTable.h"
#include "core/ProgramRoot.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Texts.h"
#include "ui/dialogs/FormTexts.h"

// The default RunSelection ignores the result of exec and returns SelectedName, so a dialog closed
// without OK yields whatever the name was before, which Start has cleared to empty.
TFCameraForm2::Seams::Seams()
    : MakeSource(MakeQtCameraSource), RunSelection([](TFCameraAuswahl& dialog) {
          dialog.exec();
          return dialog.SelectedName;
      })
{
}

// Start reads these functions on the view's first show, so a replacement has to be in place before
// that.
TFCameraForm2::Seams& TFCameraForm2::TheSeams() { return ProgramRoot::Current().Part<Seams>(); }

namespace {

// Shown as the list entry and held in CameraName when there is no camera. It never becomes the
// remembered camera, because Start returns before its registry write in that case.
const QString kNoCamera = QStringLiteral("no camera found");
constexpr int kNoCameraQuestion = 20;

QSlider* MakeBar(QWidget* parent, const char* name, int maximum, int position, QRect r)
{
    // The range has to be set before the value, since QSlider clamps a value to the range it has
    // at that moment.
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, maximum);
    bar->setValue(position);
    bar->setTickPosition(QSlider::NoTicks);
    bar->setGeometry(r);
    return bar;
}


// A bar's maximum from the device's range; a bar left at 0 goes to its middle.
void FitBar(QSlider* bar, const std::optional<CameraControlRange>& range)
{
    if (!range)
        return;
    // Lowering the maximum also pulls down a bar that stands above it: with a device maximum of
    // 255, a bar at 300 goes to 255 and one at 0 goes to 127. Either change emits valueChanged,
    // which runs TrackBar1Change.
    bar->setMaximum(range->maximum);
    if (bar->value() == 0)
        bar->setValue(range->maximum / 2);
}

} // namespace

void PaintCameraOverlay(QPainter& painter, QSize size, bool squareOn, int square, bool circleOn, int circle)
{
    // The sizes are widget pixels about the integer centre. In a 640 by 480 window the centre is
    // 320, 240, and a square of 10 starts at 310 with width 19; the one-pixel outline adds one
    // more, so it covers columns 310 to 329. A size of 0 draws nothing even when the shape is on.
    // The cross-hair comes last so that it lies over both shapes.
    const int cw = size.width(), ch = size.height();
    const int cx = cw / 2, cy = ch / 2;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    if (squareOn && square > 0) {
        painter.setPen(QPen(QColor(0, 255, 0), 0));
        painter.drawRect(cx - square, cy - square, 2 * square - 1, 2 * square - 1);
    }
    if (circleOn && circle > 0) {
        painter.setPen(QPen(QColor(255, 255, 0), 0));
        painter.drawEllipse(QRect(cx - circle, cy - circle, 2 * circle - 1, 2 * circle - 1));
    }
    painter.setPen(QPen(QColor(255, 0, 0), 0));
    painter.drawLine(cx, 1, cx, ch);
    painter.drawLine(1, cy, cw, cy);
}

// --- selection ------------------------------------------------------------------------

TFCameraAuswahl::TFCameraAuswahl(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FCameraAuswahl"));
    setWindowTitle(QStringLiteral("Kamera"));
    SetWidgetTag(this, 40413);
    resize(341, 258);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(5, 8, 329, 205);
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setGeometry(260, 224, 75, 25);
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    LoadTexte(this);
    ShowTextIdHints(this);
}

void TFCameraAuswahl::bOKClick()
{
    // The current item of a list need not be selected, so both are checked. Without a selection
    // the dialog still closes and SelectedName stays as it was.
    if (QListWidgetItem* item = ListBox1->currentItem(); item && item->isSelected())
        SelectedName = item->text();
    accept();
}

// --- the view -------------------------------------------------------------------------------

TFCameraForm2::TFCameraForm2(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FCameraForm2"));
    setWindowTitle(QStringLiteral("Kamera"));
    SetWidgetTag(this, 40405);
    resize(640, 480);
    bVideoSettings = MakeCaptioned<QPushButton>(this, "bVideoSettings", QStringLiteral("Settings"), 60142, QRect(4, 4, 80, 25));
    pVideoSettings = new QWidget(this);
    pVideoSettings->setObjectName(QStringLiteral("pVideoSettings"));
    pVideoSettings->setAutoFillBackground(true);
    pVideoSettings->setStyleSheet(QStringLiteral("#pVideoSettings { background: silver; }"));
    pVideoSettings->setGeometry(640 - 312, 0, 312, 201);
    pVideoSettings->setVisible(false);
    Label1 = MakeCaptioned<QLabel>(pVideoSettings, "Label1", QStringLiteral("Brightness"), 40412, QRect(8, 8, 120, 18));
    TrackBar1 = MakeBar(pVideoSettings, "TrackBar1", 400, 0, QRect(130, 8, 170, 22));
    Label2 = MakeCaptioned<QLabel>(pVideoSettings, "Label2", QStringLiteral("Contrast"), 40408, QRect(8, 40, 120, 18));
    TrackBar2 = MakeBar(pVideoSettings, "TrackBar2", 400, 0, QRect(130, 40, 170, 22));
    cbUseRectangle =
        MakeCaptioned<QCheckBox>(pVideoSettings, "cbUseRectangle", QStringLiteral("Use Rectangle"), 40409, QRect(8, 72, 120, 20));
    tbUseRectangle = MakeBar(pVideoSettings, "tbUseRectangle", 100, 10, QRect(130, 72, 170, 22));
    cbUseCircle = MakeCaptioned<QCheckBox>(pVideoSettings, "cbUseCircle", QStringLiteral("Use Circle"), 40410, QRect(8, 104, 120, 20));
    tbUseCircle = MakeBar(pVideoSettings, "tbUseCircle", 100, 10, QRect(130, 104, 170, 22));
    lNotOffered = new QLabel(pVideoSettings);
    lNotOffered->setObjectName(QStringLiteral("lNotOffered"));
    lNotOffered->setWordWrap(true);
    lNotOffered->setGeometry(8, 130, 295, 34);
    bOK = MakeCaptioned<QPushButton>(pVideoSettings, "bOK", QStringLiteral("OK"), 0, QRect(228, 168, 75, 25));
    // Only created here; Start sets it running once the camera question is settled, so that
    // Timer1Timer cannot take the initial CameraState of 0 for a missing camera.
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(bVideoSettings, &QPushButton::pressed, this, [this] {
        pVideoSettings->setVisible(true);
        pVideoSettings->raise();
    });
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    // Both bars share one handler because SendPicture reads the two of them and sends the whole
    // set each time.
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    // The overlay bars only need a repaint, as paintEvent reads their positions directly.
    connect(tbUseRectangle, &QSlider::valueChanged, this, [this] { update(); });
    connect(tbUseCircle, &QSlider::valueChanged, this, [this] { update(); });
    connect(cbUseRectangle, &QCheckBox::toggled, this, [this](bool on) {
        RectangleOn = on;
        update();
    });
    connect(cbUseCircle, &QCheckBox::toggled, this, [this](bool on) {
        CircleOn = on;
        update();
    });
    LoadTexte(this);
    ShowTextIdHints(this);
    // The paging and arrow keys are kept from the panel's bars and boxes.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    TheForms().FCameraForm2 = this;
}

bool TFCameraForm2::eventFilter(QObject* watched, QEvent* event)
{
    // A key press of the listed keys is swallowed, so a focused slider does not move. For
    // ShortcutOverride the result is false and the event goes on to the child. With CameraState 0
    // the keys are left alone. The filter sits only on the children that exist when the
    // constructor ends; a control added later needs its own installEventFilter.
    if (CameraState != 0 && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: return event->type() == QEvent::KeyPress;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TFCameraForm2::~TFCameraForm2()
{
    // Covers a view that is freed without a close event; after a close this call does nothing.
    StoreGeometry();
    // Closed here while the members its callbacks use still exist. m_frame is declared after
    // m_source and would therefore be destroyed before it.
    if (m_source)
        m_source->Close();
    // Another view may have registered itself since, and its entry must not be cleared.
    if (TheForms().FCameraForm2 == this)
        TheForms().FCameraForm2 = nullptr;
}

void TFCameraForm2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        // Set before the call because Start can run modal dialogs, whose event loops may deliver
        // another show event; Start must not be entered twice.
        m_started = true;
        Start();
    }
}

void TFCameraForm2::Start()
{
    // The bars are filled before m_source exists, so the valueChanged signals they emit send
    // nothing to a camera.
    TrackBar1->setValue(Param(P_CBRIGHTNESS));
    TrackBar2->setValue(Param(P_CCONTRAST));
    tbUseRectangle->setValue(Param(P_CRECTPOS));
    tbUseCircle->setValue(Param(P_CCIRCPOS));
    cbUseRectangle->setChecked(Param(P_CQUADRATON) != 0);
    cbUseCircle->setChecked(Param(P_CCIRCLEON) != 0);
    RectangleOn = cbUseRectangle->isChecked();
    CircleOn = cbUseCircle->isChecked();

    // Each value is applied only if its read succeeds, so v never carries over from one key to the
    // next. Left and top may be negative, as on a screen left of the main one, while a height or
    // width must be above 0.
    QRect g = geometry();
    int32_t v = 0;
    if (RegistryRead(REG_CAMERA_LEFT, &v))
        g.moveLeft(v);
    if (RegistryRead(REG_CAMERA_TOP, &v))
        g.moveTop(v);
    if (RegistryRead(REG_CAMERA_HEIGHT, &v) && v > 0)
        g.setHeight(v);
    if (RegistryRead(REG_CAMERA_WIDTH, &v) && v > 0)
        g.setWidth(v);
    setGeometry(g);

    CameraName.clear();
    QString remembered;
    if (RegistryRead(REG_LAST_CAMERA, nullptr, nullptr, &remembered))
        CameraName = remembered;
    const Seams& seams = TheSeams();
    // Without a source EnumerateCameras sees an empty list, so this ends in the same way as having
    // no camera.
    m_source = seams.MakeSource ? seams.MakeSource() : nullptr;
    if (m_source)
        m_source->onFrame = [this](const QImage& frame) {
            m_frame = frame;
            update();
        };
    TFCameraAuswahl dialog(this);
    CameraState = EnumerateCameras(dialog);
    if (CameraState == 0) {
        TFrage box;
        box.Frage(kNoCameraQuestion);
        // The creator is told from the timer's first tick, not from here, so that it does not free
        // the view while its show event is still being handled.
        Timer1->start();
        return;
    }
    if (CameraState == 1) {
        // Preselecting the first row lets OK alone take the first camera.
        dialog.ListBox1->setCurrentRow(0);
        dialog.SelectedName.clear();
        CameraName = seams.RunSelection ? seams.RunSelection(dialog) : QString();
    } else {
        CameraName = FoundName;
    }
    RegistryWrite(REG_LAST_CAMERA, 0, 0, CameraName);
    // CameraState must already be non-zero here, otherwise TrackBar1Change returns without sending
    // the picture controls.
    OpenCameraCapture();
    raise();
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + CameraName);
    Timer1->start();
}

int TFCameraForm2::EnumerateCameras(TFCameraAuswahl& dialog)
{
    const QStringList cameras = m_source ? m_source->Cameras() : QStringList();
    if (cameras.isEmpty()) {
        CameraName = kNoCamera;
        dialog.ListBox1->addItem(kNoCamera);
        return 0;
    }
    // CameraName holds the remembered name on entry, and a match ends the search with FoundName
    // set to it. With cameras A and B and B remembered, the result is 2 and FoundName is B. With
    // nothing remembered both are listed and the result is 1, so the operator chooses. A single
    // camera gives 2 even if another name was remembered.
    int counted = 0;
    for (const QString& name : cameras) {
        FoundName = name;
        if (name == CameraName)
            return 2;
        dialog.ListBox1->addItem(name);
        ++counted;
    }
    return counted == 1 ? 2 : 1;
}

void TFCameraForm2::OpenCameraCapture()
{
    if (!m_source || !m_source->Open(CameraName))
        return;
    // Set before ApplySettings so that a check result arriving during that call is not missed. A
    // later result replaces the list that ApplySettings returned.
    m_source->onSettingsChecked = [this](const QStringList& names) {
        m_cameraMissing = names;
        ReportNotOffered();
    };
    m_cameraMissing = m_source->ApplySettings(Settings);
    FitBar(TrackBar1, m_source->Range(PictureControl::Brightness));
    FitBar(TrackBar2, m_source->Range(PictureControl::Contrast));
    // Called explicitly because FitBar may leave both bars unchanged, and then no signal would
    // send the first set of values.
    TrackBar1Change();
}

// Every picture control goes out together, so that a camera which reset one of
// them on its own gets it back with the next move of a bar.
void TFCameraForm2::SendPicture()
{
    const std::pair<PictureControl, int> values[] = {
        {PictureControl::Brightness, TrackBar1->value()},
        {PictureControl::BacklightCompensation, Settings.backlightCompensation},
        {PictureControl::Contrast, TrackBar2->value()},
        {PictureControl::Saturation, Settings.saturation},
        {PictureControl::Sharpness, Settings.sharpness},
    };
    // If the camera has a range for none of the five controls, Set is not called at all and each
    // counts as not taken. The caller must make sure that m_source is not null.
    bool offered = false;
    for (const auto& [control, value] : values)
        offered = offered || m_source->Range(control).has_value();
    const QStringList settingNames = CameraSettingNames();
    QStringList missing;
    for (const auto& [control, value] : values) {
        const bool taken = offered && m_source->Set(control, value);
        // A refused control is listed only if its name is among the camera setting names; others
        // are passed over silently.
        if (!taken && settingNames.contains(PictureControlName(control)))
            missing << PictureControlName(control);
    }
    m_pictureMissing = missing;
}

// A setting the camera does not take is said once, in the protocol and in the
// settings panel, rather than dropped without a word.
void TFCameraForm2::ReportNotOffered()
{
    QStringList names;
    // Walking the fixed name list gives the result a stable order and no duplicates, so the
    // comparison below detects real changes. Dragging a bar calls this at each step, and without
    // that comparison each step would add a protocol line.
    for (const QString& name : CameraSettingNames())
        if (m_cameraMissing.contains(name) || m_pictureMissing.contains(name))
            names << name;
    if (names == NotOffered)
        return;
    NotOffered = names;
    const QString list = names.join(QStringLiteral(", "));
    lNotOffered->setText(names.isEmpty() ? QString() : QStringLiteral("Not offered by this camera: ") + list);
    if (!names.isEmpty())
        ProtocolLog(QStringLiteral("Camera ") + CameraName + QStringLiteral(" does not offer: ") + list);
}

void TFCameraForm2::TrackBar1Change()
{
    if (!m_source || CameraState == 0)
        return;
    SendPicture();
    ReportNotOffered();
}

void TFCameraForm2::Timer1Timer()
{
    if (CameraState == 0) {
        // Stopped before the callback, and nothing is touched after it, since the creator may free
        // the view there.
        Timer1->stop();
        if (OnNoCamera)
            OnNoCamera();
        return;
    }
    pVideoSettings->raise();
    update();
}

void TFCameraForm2::bOKClick()
{
    pVideoSettings->setVisible(false);
    // All six values are handed over before the single ParamSichernClick call.
    ChangeSettings().Value(P_CBRIGHTNESS, TrackBar1->value());
    ChangeSettings().Value(P_CCONTRAST, TrackBar2->value());
    ChangeSettings().Value(P_CRECTPOS, tbUseRectangle->value());
    ChangeSettings().Value(P_CCIRCPOS, tbUseCircle->value());
    ChangeSettings().Value(P_CQUADRATON, cbUseRectangle->isChecked() ? 1 : 0);
    ChangeSettings().Value(P_CCIRCLEON, cbUseCircle->isChecked() ? 1 : 0);
    TheViews().ParamSichernClick();
    RectangleOn = cbUseRectangle->isChecked();
    CircleOn = cbUseCircle->isChecked();
    update();
}

void TFCameraForm2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // The image is stretched to the whole window without keeping its proportions. The overlay is
    // measured in window pixels, so resizing the window scales the picture but not the square or
    // circle.
    if (!m_frame.isNull())
        painter.drawImage(rect(), m_frame);
    if (CameraState != 0)
        PaintCameraOverlay(painter, size(), RectangleOn, tbUseRectangle->value(), CircleOn, tbUseCircle->value());
}

void TFCameraForm2::StoreGeometry()
{
    // A view that was never shown has only its default geometry, which must not overwrite the
    // stored one. The other flag keeps the destructor from writing again after a close.
    if (m_geometryStored || !m_started)
        return;
    m_geometryStored = true;
    // geometry() excludes the window frame, and Start restores with setGeometry in the same
    // measure, so the window does not creep by the frame's size between sessions.
    const QRect g = geometry();
    RegistryWrite(REG_CAMERA_LEFT, g.left());
    RegistryWrite(REG_CAMERA_TOP, g.top());
    RegistryWrite(REG_CAMERA_HEIGHT, g.height());
    RegistryWrite(REG_CAMERA_WIDTH, g.width());
}

void TFCameraForm2::closeEvent(QCloseEvent* event)
{
    StoreGeometry();
    QWidget::closeEvent(event);
}
