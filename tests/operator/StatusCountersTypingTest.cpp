// Correcting an operating counter in the status window by typing: the
// operator double-clicks the total, types into the masked editors ("___45")
// and confirms with the editors' OK button.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <QTimer>

#include "MotionFixture.h"
#include "components/VarEdit.h"
#include "core/RecentFiles.h"
#include "core/Texts.h"
#include "sequences/special/Sonder.h"
#include "ui/tests/SonderWindows.h"

namespace {

class StatusCountersTyping : public MotionTest {
protected:
    std::optional<ShippedTexts> texts;  // after the start, which reads the home's own

    void SetUp() override
    {
        MotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        InstallSonderWindows();
        texts.emplace();
    }
    void TearDown() override
    {
        SetSonderViews({});
        ResetSonder();
        SetLanguageIndex(0);
        texts.reset();
        MotionTest::TearDown();
    }
    // Runs the status function; `act` runs once the window is up.
    void RunStatus(std::function<void(QDialog*)> act)
    {
        bool ran = false;
        QTimer::singleShot(0, [act, &ran] {
            auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            act(w);
            ran = true;
        });
        TheSonder().function = 1;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
        ASSERT_TRUE(RunUntilMode(MODE_IDLE));
        EXPECT_TRUE(ran);
    }
    static void Click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, w->height() / 2));
        QApplication::processEvents();
    }
};

// Typing only the seconds keeps the hours and minutes shown; typing all
// three replaces them. Each case in English and German.
TEST_F(StatusCountersTyping, TypedSecondsAreTakenThroughTheMask)
{
    struct Case {
        const char* field;   // editor typed into (null: none)
        const char* keys;
        uint32_t expected;
    };
    const uint32_t before = 2 * 3600 + 3 * 60 + 7;
    const Case cases[] = {
        {"editSec", "45", 2 * 3600 + 3 * 60 + 45},
        {"editMin", "59", 2 * 3600 + 59 * 60 + 7},
        {"editHour", "120", 120 * 3600 + 3 * 60 + 7},
        {nullptr, "", before},
    };
    for (int language : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << language << " " << (c.field ? c.field : "none") << " " << c.keys);
            SetLanguageIndex(language);
            SetOperatingCounter(900, before);
            RunStatus([&](QDialog* w) {
                w->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(w));
                QTest::mouseDClick(w->findChild<QLabel*>("lbwzg"), Qt::LeftButton);
                QApplication::processEvents();
                if (c.field) {
                    auto* edit = w->findChild<TVarEdit*>(c.field);
                    Click(edit);
                    QTest::keyClicks(edit, QString::fromLatin1(c.keys));
                }
                Click(w->findChild<QPushButton*>("EditYes"));
                Click(w->findChild<QPushButton*>("BitBtn1"));
            });
            EXPECT_EQ(GetOperatingCounter(900), c.expected);
        }
}

} // namespace
