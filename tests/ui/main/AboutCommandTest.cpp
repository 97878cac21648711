// The About command: the box it fills (title by controller family and OEM
// mode, date, version, picture), the two ways to choose it, and the service
// door giving the main window's items back through the settings model.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "MachineState.h"
#include "ServiceAccess.h"
#include "Texts.h"
#include "files/SettingsLock.h"
#include "ui/about/AboutBox.h"
#include "link/MachineStatus.h"

namespace {

// Opens the About box from a main window and checks what it shows while it is up. RunAbout queues
// a reader, runs the choosing action, which blocks while the box is open, and returns copies of
// the texts and picture data, because the box no longer exists afterwards. Family, USB flag and
// service flags are global, so TearDown sets them back to 0 before the window fixture is taken
// down.
class AboutCommand : public MainWindowTest {
protected:
    // What the box showed while it was up.
    struct Seen {
        bool shown = false;
        QString title, date, version;
        // Equal cache keys mean that two pixmaps share the same contents, so a key is enough to
        // tell which picture was shown.
        qint64 pictureKey = 0;
        QSize pictureSize;
        QSize placeSize;
    };

    void SetUp() override
    {
        MainWindowTest::SetUp();
        ResetAboutBoxState();
        TheServiceAccess().serviceMode = 0;
        TheServiceAccess().serviceUnlocked = 0;
        TheSettingsLock().acceptTick = 0;
    }

    void TearDown() override
    {
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().controllerUsb = 0;
        TheServiceAccess().serviceMode = 0;
        TheServiceAccess().serviceUnlocked = 0;
        MainWindowTest::TearDown();
    }

    // Chooses the command through `choose` and closes the box once `inBox` ran.
    Seen RunAbout(const std::function<void()>& choose, const std::function<void(TAboutBox*)>& inBox = {})
    {
        Seen seen;
        // Must be queued before choose(), which returns only after the box has closed; the zero
        // timer fires in the event loop of the open box. If there is no box by then, shown stays
        // false and the caller's check fails.
        QTimer::singleShot(0, [&] {
            TAboutBox* box = TheForms().AboutBox;
            if (!box)
                return;
            seen.shown = box->isVisible();
            seen.title = box->Label1->text();
            seen.date = box->Label10->text();
            seen.version = box->Label11->text();
            seen.pictureKey = box->Image1->pixmap().cacheKey();
            seen.pictureSize = box->Image1->pixmap().size();
            seen.placeSize = box->Image1->size();
            if (inBox)
                inBox(box);
            // Comes last, since inBox still needs the open box; accepting it lets choose() return.
            box->accept();
        });
        choose();
        EXPECT_EQ(TheForms().AboutBox, nullptr) << "the box is freed after it closed";
        return seen;
    }
};

TEST_F(AboutCommand, MenuAndToolBarShowTheBoxWithItsDesignPicture)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    EXPECT_TRUE(form->UeberKorvant1->isEnabled());
    EXPECT_TRUE(form->InfoBtn->isEnabled());

    const Seen fromMenu = RunAbout([&] { form->UeberKorvant1->trigger(); });
    EXPECT_TRUE(fromMenu.shown);
    EXPECT_EQ(fromMenu.pictureKey, TAboutBox::DesignPicture().cacheKey()) << "no korvant.BMP beside the program";
    EXPECT_EQ(fromMenu.date, GetText(TEXT_VERSION, 1));
    EXPECT_EQ(fromMenu.version, GetText(TEXT_VERSION, 2));
    EXPECT_FALSE(fromMenu.version.isEmpty());

    const Seen fromButton = RunAbout([&] { form->InfoBtn->click(); });
    EXPECT_TRUE(fromButton.shown);

    // A machine builder's picture beside the program takes the design one's place.
    QImage own(40, 20, QImage::Format_RGB32);
    own.fill(Qt::red);
    ASSERT_TRUE(own.save(home.file("korvant.BMP"), "BMP"));
    const Seen withOwn = RunAbout([&] { form->UeberKorvant1->trigger(); });
    EXPECT_NE(withOwn.pictureKey, TAboutBox::DesignPicture().cacheKey());
    EXPECT_EQ(withOwn.pictureSize.width(), withOwn.placeSize.width()) << "scaled into the picture's place";
    // The image is 40 by 20, so the height must be half the width, with one pixel allowed for
    // rounding. A width of 101 gives 50, and 49 to 51 pass.
    EXPECT_NEAR(withOwn.pictureSize.height(), withOwn.pictureSize.width() / 2, 1) << "proportions kept";
}

TEST_F(AboutCommand, TitleNamesTheEditionOfTheControllerFamily)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    const QString program = GetText(TEXT_TITLES, 12);
    struct Case {
        int family;
        int usb;
        int oem;
        QString title;
    };
    // OEM 0 and 1 put Korvant in front, the higher values the program's own title. Family 4 adds
    // Tamaro, 3 Varnis and 2 Ostrel, while 0 and 1 show the program title alone. USB is appended
    // for families 2 and 3 but not for 4 or 1.
    const Case cases[] = {
        {4, 0, 0, "Korvant Tamaro"},
        {4, 0, 1, "Korvant Tamaro"},
        {4, 1, 0, "Korvant Tamaro"},
        {4, 0, 2, program + " Tamaro"},
        {4, 0, 7, program + " Tamaro"},
        {2, 0, 0, "Korvant Ostrel"},
        {2, 1, 1, "Korvant Ostrel USB"},
        {3, 1, 3, program + " Varnis USB"},
        {3, 0, 0, "Korvant Varnis"},
        {1, 0, 0, program},
        {1, 1, 2, program},
        {0, 0, 0, program},
    };
    for (const Case& c : cases) {
        // Changed while the window is already open, so the box has to take these values anew each
        // time it is chosen.
        TheMachineState().controllerFamily = c.family;
        LinkMachineStatus().controllerUsb = c.usb;
        ParamTable[P_OEM].value = c.oem;
        const Seen seen = RunAbout([&] { form->UeberKorvant1->trigger(); });
        EXPECT_EQ(seen.title, c.title) << c.family << "/" << c.usb << "/" << c.oem;
    }
}

TEST_F(AboutCommand, ServiceDoorInOemSevenGivesTheParameterMenuBack)
{
    ASSERT_TRUE(SetLockWord(0, QStringLiteral("door-word")));
    ParamTable[P_OEM].value = 7;
    Open();
    SetOEMMode(form);
    // These three make sure the items were really taken away first; otherwise the expectations at
    // the end could hold without the door doing anything.
    ASSERT_FALSE(form->Parameter1->menuAction()->isEnabled());
    ASSERT_FALSE(form->ParameterBtn->isEnabled());
    ASSERT_FALSE(form->Maschine1->isVisible());

    // Plays the operator at the password panel by entering the word stored above and answering OK.
    // The cast leaves any other box without an answer from here.
    boxes.onAsk = [](OperatorRequest& r) {
        if (auto* panel = dynamic_cast<TPasswortpanel*>(r.box)) {
            panel->SetEntry(QStringLiteral("door-word"));
            return int(OPERATOR_OK);
        }
        return int(OPERATOR_NONE);
    };
    RunAbout([&] { form->UeberKorvant1->trigger(); },
             [](TAboutBox* box) {
                 QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
                 // sendEvent returns only after the picture has handled the double-click, so this
                 // happens before RunAbout accepts the box.
                 QApplication::sendEvent(box->Image1, &e);
             });
    EXPECT_TRUE(form->Parameter1->menuAction()->isEnabled());
    EXPECT_TRUE(form->ParameterBtn->isEnabled());
    EXPECT_TRUE(form->Maschine1->isVisible());
    EXPECT_EQ(TheServiceAccess().serviceUnlocked, 1);
    // The settings model must agree with the widgets, as the pages are shown or hidden by it.
    EXPECT_TRUE(TheMachineSettings().Shown(Setting::SystemPage));
    EXPECT_TRUE(TheMachineSettings().Shown(Setting::MachineMonitoringPage));
}

} // namespace
