/*
 * Sends synthetic key events to a TKeyGrabber and checks which virtual key codes and modifiers its
 * OnKeyDown and OnKeyUp handlers receive. The fixture places the grabber beside a line edit in a
 * shown form; its handlers append to two lists, which the tests compare with the expected entries.
 * Showing the form and giving the grabber the focus has to happen before a key is sent. The last
 * test puts a grabber in a dialog instead, where Return and Escape work the dialog and reach the
 * handler only if the dialog has no use for them.
 */
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

#include "KeyGrabber.h"

namespace {

// The defaulted comparison lets whole lists be compared, so a missing, extra or reordered key
// fails as well as a wrong code.
struct Seen {
    unsigned short key;
    Qt::KeyboardModifiers shift;
    bool operator==(const Seen&) const = default;
};

// A form with an edit and a grabber that has the focus.
class KeyGrabberTest : public ::testing::Test {
protected:
    // Declared before the two children because they take its address; as their parent it also
    // deletes them.
    QWidget form;
    // Qt's tab order follows creation, so Tab on the grabber, the last child, wraps round to this
    // edit.
    QLineEdit* edit = new QLineEdit(&form);
    TKeyGrabber* grabber = new TKeyGrabber(&form);
    std::vector<Seen> down, up;

    void SetUp() override
    {
        // The modifier keys arrive as keys of their own (16 to 18); the
        // tables below look at the others.
        grabber->OnKeyDown = [this](QObject* sender, unsigned short& key, Qt::KeyboardModifiers shift) {
            EXPECT_EQ(sender, grabber);
            if (key < 16 || key > 18)
                down.push_back({key, shift});
            // key is a reference, so the zero reaches the caller. The recording has to come before
            // it, or the list would hold 0.
            key = 0;  // has no further effect
        };
        grabber->OnKeyUp = [this](QObject*, unsigned short& key, Qt::KeyboardModifiers shift) {
            if (key < 16 || key > 18)
                up.push_back({key, shift});
        };
        form.resize(200, 100);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The test goes on even if activation does not come within two seconds: form.focusWidget()
        // names the form's focus child in an inactive window too.
        form.activateWindow();
        (void)QTest::qWaitForWindowActive(&form, 2000);
        grabber->setFocus();
    }
};

TEST_F(KeyGrabberTest, HasNoAreaButHoldsTheFocus)
{
    EXPECT_EQ(grabber->size(), QSize(0, 0));
    EXPECT_EQ(form.focusWidget(), grabber);
}

TEST_F(KeyGrabberTest, ReportsKeysAsVirtualKeyCodesWithTheShiftState)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        unsigned short code;
        Qt::KeyboardModifiers shift;
    };
    // Keypad digits are 96 plus the digit, so 5 gives 101; function keys are 111 plus their
    // number, so F3 gives 114. The keypad flag selects the code and is then missing from the
    // reported shift state.
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, 37, Qt::NoModifier},
        {Qt::Key_Up, Qt::NoModifier, 38, Qt::NoModifier},
        {Qt::Key_Right, Qt::ShiftModifier, 39, Qt::ShiftModifier},
        {Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier, 40, Qt::ControlModifier | Qt::AltModifier},
        {Qt::Key_F1, Qt::NoModifier, 112, Qt::NoModifier},
        {Qt::Key_F3, Qt::NoModifier, 114, Qt::NoModifier},
        {Qt::Key_0, Qt::KeypadModifier, 96, Qt::NoModifier},
        {Qt::Key_5, Qt::KeypadModifier, 101, Qt::NoModifier},
        {Qt::Key_9, Qt::KeypadModifier, 105, Qt::NoModifier},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 106, Qt::NoModifier},
        {Qt::Key_Slash, Qt::KeypadModifier, 111, Qt::NoModifier},
        {Qt::Key_A, Qt::NoModifier, 65, Qt::NoModifier},
        {Qt::Key_Pause, Qt::NoModifier, 19, Qt::NoModifier},
        {Qt::Key_Semicolon, Qt::NoModifier, 186, Qt::NoModifier},
        // Return and Escape mean nothing to a plain form: the grabber has them.
        {Qt::Key_Return, Qt::NoModifier, 13, Qt::NoModifier},
        {Qt::Key_Escape, Qt::NoModifier, 27, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        down.clear();
        up.clear();
        // One click is a press and a release, hence one entry in each list.
        QTest::keyClick(grabber, c.key, c.modifiers);
        EXPECT_EQ(down, (std::vector<Seen>{{c.code, c.shift}}));
        EXPECT_EQ(up, (std::vector<Seen>{{c.code, c.shift}}));
        EXPECT_EQ(form.focusWidget(), grabber);
    }
}

TEST_F(KeyGrabberTest, TabMovesTheFocusOn)
{
    QTest::keyClick(grabber, Qt::Key_Tab);
    EXPECT_TRUE(down.empty());
    EXPECT_EQ(form.focusWidget(), edit);
}

TEST_F(KeyGrabberTest, RepeatedKeysArriveOncePerRepeat)
{
    for (int i = 0; i < 3; ++i) {
        // The last argument is the auto-repeat flag: the first press is a fresh one, the next two
        // are repeats.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(grabber, &repeat);
    }
    EXPECT_EQ(down, (std::vector<Seen>(3, Seen{40, Qt::NoModifier})));
}

TEST_F(KeyGrabberTest, WithoutAHandlerKeysAreSwallowed)
{
    grabber->OnKeyDown = nullptr;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // A new event starts out accepted. Clearing that first means the check below shows that the
    // grabber took the key.
    press.ignore();
    QApplication::sendEvent(grabber, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(form.focusWidget(), grabber);
}

// In a dialog Escape cancels and Return presses the default button; the
// grabber leaves them to it.
TEST(KeyGrabberInDialog, LeavesReturnAndEscapeToTheDialog)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* grabber = new TKeyGrabber(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    layout->addWidget(ok);
    ok->setDefault(true);
    // Keeps the button from taking the focus away from the grabber.
    ok->setFocusPolicy(Qt::NoFocus);
    int okClicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
    std::vector<unsigned short> down;
    grabber->OnKeyDown = [&](QObject*, unsigned short& key, Qt::KeyboardModifiers) { down.push_back(key); };
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    grabber->setFocus();
    QTest::keyClick(grabber, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    QTest::keyClick(grabber, Qt::Key_F2);
    QTest::keyClick(grabber, Qt::Key_Escape);
    // 113 is F2; neither Return nor Escape left an entry.
    EXPECT_EQ(down, std::vector<unsigned short>{113});
    EXPECT_FALSE(dialog.isVisible());

    // Without a default button Return is the grabber's.
    ok->setDefault(false);
    // A push button in a dialog is auto-default from the start, and showing the dialog would make
    // it the default button again.
    ok->setAutoDefault(false);
    dialog.show();
    grabber->setFocus();
    QTest::keyClick(grabber, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(down, (std::vector<unsigned short>{113, 13}));
}

} // namespace
