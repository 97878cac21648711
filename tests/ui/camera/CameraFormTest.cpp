// The camera view over a fake camera: which camera it opens and when it asks,
// the overlay it paints, the settings panel and the stored geometry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <map>

#include "components/ScreenMetrics.h"
#include "TestHome.h"
#include "FakeViews.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/SettingsFile.h"
#include "core/WindowCheck.h"
#include "ui/camera/CameraForm.h"

namespace {

// A camera device: what it offers, and every picture control it was sent.
struct FakeCamera : CameraSource {
    // Empty by default, which stands for a machine without a camera.
    QStringList names;
    std::map<PictureControl, CameraControlRange> controls;
    QString opened;
    // Holds attempts, not successes: a control the device lacks is recorded too.
    std::vector<std::pair<PictureControl, int>> sent;
    QStringList Cameras() override { return names; }
    bool Open(const QString& d) override
    {
        if (names.isEmpty())
            return false;
        // An unknown name opens the last device. With Cam A and Cam B, passing on the vanished Cam
        // X would open Cam B, so a test that expects Cam A notices it.
        opened = names.contains(d) ? d : names.last();
        return true;
    }
    void Close() override {}
    std::optional<CameraControlRange> Range(PictureControl c) override
    {
        const auto it = controls.find(c);
        // No entry means the device does not have the control, which is how a test takes one away.
        return it == controls.end() ? std::nullopt : std::optional<CameraControlRange>(it->second);
    }
    bool Set(PictureControl c, int value) override
    {
        sent.emplace_back(c, value);
        return controls.count(c) != 0;
    }
    // The last `n` controls sent, in their order.
    std::vector<std::pair<PictureControl, int>> Last(size_t n) const
    {
        // Limited to what was sent, since going back further would step before the start of the
        // vector: asking for 5 of 3 gives all 3.
        return {sent.end() - static_cast<std::ptrdiff_t>(std::min(n, sent.size())), sent.end()};
    }
    QStringList offered;  // the settings the device takes
    std::vector<CameraSettings> applied;
    QStringList ApplySettings(const CameraSettings& s) override
    {
        // Keeps the whole set for the tests and answers with the names the device does not take,
        // in a fixed order.
        applied.push_back(s);
        QStringList missing;
        for (const char* name : {"exposure", "focus", "white balance"})
            if (!offered.contains(name))
                missing << name;
        return missing;
    }
};

// Replaces what the view gets from outside: the camera source, the selection dialog and the
// operator. A test fills in `fake` and the parameters first and calls Show afterwards, because the
// view opens its camera on the way up.
class CameraFormTest : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        TestViews().on = FakeViews::Entries();
        fake = new FakeCamera;
        // The source is handed over for good: the view owns the fake and deletes it. One fake
        // serves one view, and `fake` may be used only while that view lives.
        TFCameraForm2::TheSeams().MakeSource = [this] { return std::unique_ptr<CameraSource>(fake); };
        // Takes the place of the modal dialog, which would wait for an operator. It notes which
        // entry was preselected and accepts that one.
        TFCameraForm2::TheSeams().RunSelection = [this](TFCameraAuswahl& dialog) {
            ++selections;
            preselected = dialog.ListBox1->currentItem() ? dialog.ListBox1->currentItem()->text() : QString();
            // Must come before SelectedName is read, as the OK handler is what fills it.
            dialog.bOKClick();
            return dialog.SelectedName;
        };
        previous = SetOperatorSeam(&seam);
    }
    void TearDown() override
    {
        // The view goes first, while the seams it may still call are in place.
        delete view;
        // The scripted seam is a member of this fixture, so the earlier one must be back before
        // the fixture is destroyed.
        SetOperatorSeam(previous);
        TFCameraForm2::TheSeams().MakeSource = MakeQtCameraSource;
        TFCameraForm2::TheSeams().RunSelection = nullptr;
        TestViews().on = FakeViews::Entries();
    }
    TFCameraForm2* Show()
    {
        // The pointer is simply overwritten: a test that opens a second view deletes the first one
        // itself and supplies a new fake.
        view = new TFCameraForm2;
        // Set before show, so that a failed opening can already report to it. It only counts; the
        // view stays for TearDown to delete.
        view->OnNoCamera = [this] { ++closedByCreator; };
        view->show();
        return view;
    }
    static QString Stored(int code)
    {
        QString text;
        // A marker for a missing entry, which keeps it apart from one that was stored empty.
        return RegistryRead(code, nullptr, nullptr, &text) ? text : QStringLiteral("<none>");
    }

    FakeCamera* fake = nullptr;
    TFCameraForm2* view = nullptr;
    ScriptedOperatorSeam seam;
    OperatorSeam* previous = nullptr;
    int selections = 0, closedByCreator = 0;
    QString preselected;
};

TEST_F(CameraFormTest, WithoutACameraQuestion20AndTheCreatorClosesTheView)
{
    Show();
    EXPECT_EQ(view->CameraState, 0);
    ASSERT_EQ(seam.asked.size(), 1u);
    EXPECT_EQ(seam.asked[0].number, 20);
    // The call may come only once the event loop runs, so the test waits for it, for two seconds
    // at most.
    EXPECT_TRUE(QTest::qWaitFor([this] { return closedByCreator == 1; }, 2000));
    EXPECT_EQ(Stored(REG_LAST_CAMERA), "<none>");
    EXPECT_EQ(selections, 0);
}

TEST_F(CameraFormTest, WhichCameraOpensAndWhetherTheOperatorIsAsked)
{
    struct Case {
        const char* name;
        QStringList cameras;
        QString remembered;  // empty: none
        int state, selections;
        // In the rows, state 2 goes with a camera opened without asking and state 1 with one the
        // operator chose. In the last row Cam X is remembered but gone: the dialog comes up once
        // with Cam A preselected, and Cam A is then opened and remembered.
        QString opened;
    } const cases[] = {
        {"one, none remembered", {"Cam A"}, "", 2, 0, "Cam A"},
        {"remembered among several", {"Cam A", "Cam B", "Cam C"}, "Cam B", 2, 0, "Cam B"},
        {"several, none remembered", {"Cam A", "Cam B"}, "", 1, 1, "Cam A"},
        {"several, remembered one gone", {"Cam A", "Cam B"}, "Cam X", 1, 1, "Cam A"},
    };
    for (const Case& c : cases) {
        // Pending settings are written out before the file is removed, so that they do not bring
        // the last case's camera back.
        FlushSettings();
        QFile::remove(SettingsFilePath());
        if (!c.remembered.isEmpty())
            RegistryWrite(REG_LAST_CAMERA, 0, 0, c.remembered);
        // Deletes the old fake as well, which is why a new one follows.
        delete view;
        view = nullptr;
        fake = new FakeCamera;
        fake->names = c.cameras;
        selections = 0;
        preselected.clear();
        Show();
        EXPECT_EQ(view->CameraState, c.state) << c.name;
        EXPECT_EQ(selections, c.selections) << c.name;
        if (c.selections) {
            EXPECT_EQ(preselected, "Cam A") << c.name;
        }
        EXPECT_EQ(fake->opened, c.opened) << c.name;
        // What was opened is remembered in every row, also when it was already the remembered one.
        EXPECT_EQ(Stored(REG_LAST_CAMERA), c.opened) << c.name;
        EXPECT_TRUE(seam.asked.empty()) << c.name;
    }
}

TEST_F(CameraFormTest, OverlayCrossHairSquareAndCircle)
{
    const QColor red(255, 0, 0), green(0, 255, 0), yellow(255, 255, 0);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The painter ends with the block, so painting is finished before the pixels are read.
        QPainter p(&image);
        PaintCameraOverlay(p, image.size(), true, 20, true, 30);
    }
    const int cx = 100, cy = 50;
    // The cross-hair through the centre.
    EXPECT_EQ(image.pixelColor(cx, 5), red);
    EXPECT_EQ(image.pixelColor(cx, 95), red);
    EXPECT_EQ(image.pixelColor(5, cy), red);
    EXPECT_EQ(image.pixelColor(195, cy), red);
    // The square: half side 20, right and bottom edges exclusive.
    EXPECT_EQ(image.pixelColor(cx - 20, cy - 10), green);
    EXPECT_EQ(image.pixelColor(cx + 19, cy + 10), green);
    EXPECT_EQ(image.pixelColor(cx - 10, cy - 20), green);
    EXPECT_EQ(image.pixelColor(cx + 10, cy + 19), green);
    // Inside the square, but still black: only the outline is drawn.
    EXPECT_EQ(image.pixelColor(cx - 10, cy - 10), QColor(Qt::black));
    // The circle: radius 30 left and right of the centre, above and below.
    auto near = [&](int x, int y) {
        // Looks at the pixel and its eight neighbours, because where a curve falls is subject to
        // rounding.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (image.pixelColor(x + dx, y + dy) == yellow)
                    return true;
        return false;
    };
    EXPECT_TRUE(near(cx - 30, cy - 3));
    EXPECT_TRUE(near(cx + 29, cy + 3));
    EXPECT_TRUE(near(cx + 3, cy - 30));
    // This point is about 21 from the centre, well inside the radius of 30, so the circle is not
    // filled either.
    EXPECT_FALSE(near(cx + 15, cy + 15));

    // Size 0: both shrink to the centre; the cross-hair stays.
    image.fill(Qt::black);
    {
        QPainter p(&image);
        PaintCameraOverlay(p, image.size(), true, 0, true, 0);
    }
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for a pixel in either shape's colour; the red of the cross-hair is left out.
            coloured += c == green || c == yellow;
        }
    EXPECT_EQ(coloured, 0);
    EXPECT_EQ(image.pixelColor(cx, cy), red);
}

TEST_F(CameraFormTest, SettingsFromTheParametersAndOkStoresAndSaves)
{
    fake->names = {"Cam"};
    ParamTable[P_CRECTPOS].value = 200;  // beyond the bar: held at its end
    ParamTable[P_CCIRCPOS].value = 30;
    ParamTable[P_CQUADRATON].value = 0;
    ParamTable[P_CCIRCLEON].value = 1;
    int saves = 0;
    // Stands in for the main window's save of the parameters and counts how often it is asked for.
    TestViews().on.ParamSichernClick = [&] { ++saves; };
    Show();
    // The stored 200 shows as 100, the end of the bar.
    EXPECT_EQ(view->tbUseRectangle->value(), 100);
    EXPECT_EQ(view->tbUseCircle->value(), 30);
    EXPECT_FALSE(view->RectangleOn);
    EXPECT_TRUE(view->CircleOn);
    QTest::mousePress(view->bVideoSettings, Qt::LeftButton);
    EXPECT_TRUE(view->pVideoSettings->isVisible());
    view->cbUseRectangle->click();
    // The overlay follows the tick at once; the parameters get it only with OK, checked below.
    EXPECT_TRUE(view->RectangleOn);
    view->tbUseRectangle->setValue(40);
    view->bOK->click();
    EXPECT_FALSE(view->pVideoSettings->isVisible());
    EXPECT_EQ(Param(P_CQUADRATON), 1);
    EXPECT_EQ(Param(P_CCIRCLEON), 1);
    EXPECT_EQ(Param(P_CRECTPOS), 40);
    EXPECT_EQ(Param(P_CCIRCPOS), 30);
    EXPECT_EQ(saves, 1);
}

using PC = PictureControl;

// Opening and every move of a bar send all five picture controls: the two
// bars, no backlight compensation, the neutral saturation and no sharpening.
TEST_F(CameraFormTest, PictureControlsFromTheDevice)
{
    fake->names = {"Cam"};
    fake->offered = {"exposure", "focus", "white balance"};
    // Contrast is missing on purpose, to show what its bar does without a range from the device.
    fake->controls = {{PC::Brightness, {0, 255}},
                      {PC::BacklightCompensation, {0, 2}},
                      {PC::Saturation, {0, 100}},
                      {PC::Sharpness, {0, 7}}};
    ParamTable[P_CBRIGHTNESS].value = 0;
    ParamTable[P_CCONTRAST].value = 60;
    Show();
    EXPECT_EQ(view->TrackBar1->maximum(), 255);
    // With the parameter at 0 the bar stands at 127, the middle of 0 to 255 rounded down.
    EXPECT_EQ(view->TrackBar1->value(), 127);
    EXPECT_EQ(view->TrackBar2->maximum(), 400) << "no contrast control: the design range";
    using Sent = std::vector<std::pair<PC, int>>;
    // The full set expected after each change. The 50 for the saturation is the middle of the
    // device's 0 to 100.
    const auto picture = [](int brightness, int contrast) {
        return Sent{{PC::Brightness, brightness}, {PC::BacklightCompensation, 0}, {PC::Contrast, contrast},
                    {PC::Saturation, 50}, {PC::Sharpness, 0}};
    };
    EXPECT_EQ(fake->Last(5), picture(127, 60));
    // The missing contrast is not reported: neither brightness nor contrast appears in this list.
    EXPECT_TRUE(view->NotOffered.isEmpty()) << view->NotOffered.join(", ").toStdString();

    // The operator pages the contrast bar up with the mouse.
    QTest::mousePress(view->bVideoSettings, Qt::LeftButton);
    ASSERT_TRUE(view->TrackBar2->isVisible());
    // Emptied so that the count below covers the moves of the bar only and not the opening.
    fake->sent.clear();
    // Three pixels from the right end, beyond the handle, so the bar pages up and is not dragged.
    QTest::mouseClick(view->TrackBar2, Qt::LeftButton, {}, QPoint(view->TrackBar2->width() - 3, view->TrackBar2->height() / 2));
    ASSERT_GT(view->TrackBar2->value(), 60);
    EXPECT_EQ(fake->Last(5), picture(127, view->TrackBar2->value()));
    // A number that does not divide by five would mean that some change sent only part of the set.
    EXPECT_EQ(fake->sent.size() % 5, 0u) << "always all five";
}

// The paging and arrow keys do not move a focused bar while a camera shows.
TEST_F(CameraFormTest, PagingAndArrowKeysLeaveTheBarsAlone)
{
    fake->names = {"Cam"};
    fake->controls = {{PC::Brightness, {0, 255}}, {PC::Contrast, {0, 255}}};
    // Away from both ends, so that a key in either direction could move the bar.
    ParamTable[P_CBRIGHTNESS].value = 100;
    ParamTable[P_CCIRCPOS].value = 30;
    Show();
    QTest::mousePress(view->bVideoSettings, Qt::LeftButton);
    // Opening has already sent controls, so the later comparison is with this number and not with
    // 0.
    const size_t sent = fake->sent.size();
    // One bar for the picture and one for the overlay.
    for (QSlider* bar : {view->TrackBar1, view->tbUseCircle}) {
        const int before = bar->value();
        bar->setFocus();
        for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right,
                            Qt::Key_Up, Qt::Key_Down})
            QTest::keyClick(bar, key);
        EXPECT_EQ(bar->value(), before) << bar->objectName().toStdString();
    }
    EXPECT_EQ(fake->sent.size(), sent);
}

// Exposure, focus and white balance go to the camera when it opens, the
// picture controls with them; what it does not offer is said, not dropped.
TEST_F(CameraFormTest, TheCameraSettingsAreAppliedAndWhatTheCameraLacksIsSaid)
{
    ProtocolStart(home.file("KORVANT.PRO"), QStringLiteral("test"));
    fake->names = {"Cam"};
    fake->offered = {"exposure", "focus", "white balance"};
    fake->controls = {{PC::Brightness, {0, 255}}, {PC::Contrast, {0, 255}}, {PC::Saturation, {0, 100}}};
    Show();
    // Once for the opening, and fatal because the next line needs an element.
    ASSERT_EQ(fake->applied.size(), 1u);
    const CameraSettings& s = fake->applied.front();
    EXPECT_EQ(s.exposure, -11);
    EXPECT_EQ(s.focus, 12);
    EXPECT_EQ(s.whiteBalance, 127);
    // Exactly the two controls missing from the map above; the three camera settings were all
    // taken.
    EXPECT_EQ(view->NotOffered, (QStringList{"backlight compensation", "sharpness"}));
    QTest::mousePress(view->bVideoSettings, Qt::LeftButton);
    EXPECT_TRUE(view->lNotOffered->isVisible());
    EXPECT_TRUE(view->lNotOffered->text().contains("backlight compensation, sharpness")) << view->lNotOffered->text().toStdString();
    // Lines still held back must reach the file before it is read.
    ProtocolFlush();
    EXPECT_TRUE(ReadWholeFile(home.file("KORVANT.PRO")).contains("Camera Cam does not offer: backlight compensation, sharpness"));

    // A device that answers later, once it runs, is heard too.
    fake->onSettingsChecked(QStringList{"focus"});
    // The late answer takes its place in the fixed order, ahead of the picture controls, and is
    // not added at the end. What was missing before stays listed.
    EXPECT_EQ(view->NotOffered, (QStringList{"focus", "backlight compensation", "sharpness"}));
    ProtocolStart(QString(), QString());
}

TEST_F(CameraFormTest, ADeviceWithoutPictureControlsIsLeftAlone)
{
    fake->names = {"Cam"};
    Show();
    QTest::mousePress(view->bVideoSettings, Qt::LeftButton);
    // The bar can still be moved, but nothing may be sent to a device that reported no range.
    QTest::mouseClick(view->TrackBar1, Qt::LeftButton, {}, QPoint(view->TrackBar1->width() - 3, view->TrackBar1->height() / 2));
    EXPECT_TRUE(fake->sent.empty());
    // The design range, as no device range replaces it.
    EXPECT_EQ(view->TrackBar1->maximum(), 400);
    // Camera settings and picture controls share one list with an order of its own: white balance
    // comes last.
    EXPECT_EQ(view->NotOffered, (QStringList{"exposure", "focus", "backlight compensation", "saturation", "sharpness",
                                             "white balance"}));
}

TEST_F(CameraFormTest, TheViewKeepsItsGeometry)
{
    // The screen as the settings store last saw it: stored places count.
    StoreScreenMetrics();
    TheScreenCheck().screenChanged = false;
    const int metrics[4] = {SCREEN_VIRTUAL_WIDTH, SCREEN_VIRTUAL_HEIGHT, SCREEN_VIRTUAL_LEFT, SCREEN_VIRTUAL_TOP};
    // The stored screen is made equal to the present one; with a different screen the view would
    // not take its stored place.
    for (int i = 0; i < 4; ++i)
        TheScreenCheck().storedVirtualScreen[i] = TheScreenMetrics().values[metrics[i]];
    fake->names = {"Cam"};
    Show();
    view->setGeometry(30, 40, 500, 300);
    // The view is closed and deleted before the registry is read, so its place has been written by
    // then.
    view->close();
    delete view;
    view = nullptr;
    int32_t v = 0;
    ASSERT_TRUE(RegistryRead(REG_CAMERA_LEFT, &v));
    EXPECT_EQ(v, 30);
    ASSERT_TRUE(RegistryRead(REG_CAMERA_TOP, &v));
    EXPECT_EQ(v, 40);
    ASSERT_TRUE(RegistryRead(REG_CAMERA_HEIGHT, &v));
    EXPECT_EQ(v, 300);
    ASSERT_TRUE(RegistryRead(REG_CAMERA_WIDTH, &v));
    EXPECT_EQ(v, 500);
    // The first fake went with the first view.
    fake = new FakeCamera;
    fake->names = {"Cam"};
    Show();
    EXPECT_EQ(view->geometry(), QRect(30, 40, 500, 300));
}

TEST_F(CameraFormTest, FramesArePaintedUnderTheOverlay)
{
    fake->names = {"Cam"};
    Show();
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(QColor(10, 20, 30));
    // Calls the frame handler directly, as the device would with a new picture.
    fake->onFrame(frame);
    EXPECT_EQ(view->Frame().pixelColor(0, 0), QColor(10, 20, 30));
    const QImage shot = view->grab().toImage();
    // Row 400 lies far below the 48 rows of the frame, so its colour here shows that the picture
    // is scaled up to the view.
    EXPECT_EQ(shot.pixelColor(10, 400), QColor(10, 20, 30));
    // Same row, middle column: the cross-hair is painted over the picture.
    EXPECT_EQ(shot.pixelColor(view->width() / 2, 400), QColor(255, 0, 0));
}

} // namespace
