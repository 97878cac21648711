// The motor test window larger than its design, as the screen setting makes
// it: the fields stay where they are read, the buttons keep their size, and a
// test that starts does not narrow the fields under the operator's eyes.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "TestHome.h"
#include "components/VarEdit.h"
#include "core/Texts.h"
#include "ui/tests/SonderWindows.h"

namespace {

class MotorTestLayout : public HomeTest {};

TEST_F(MotorTestLayout, FieldsAndButtonsKeepTheirSizeInALargeWindow)
{
    ShippedTexts texts;
    MotorTestModel model;
    model.ges = 12.5;
    model.rampe = 100;
    model.weg = 50;
    model.pause = 500;
    std::unique_ptr<SonderWindow> window = NewMotortestWindow(model);
    auto* dialog = dynamic_cast<QWidget*>(window.get());
    ASSERT_NE(dialog, nullptr);
    dialog->resize(1000, 666);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    auto* title = dialog->findChild<QLabel*>("Label1");
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->height(), 2 * title->sizeHint().height()) << "the title takes the window's upper half";
    for (const char* name : {"FahrBtn", "HaltBtn", "StopBtn", "EndeBtn"}) {
        auto* button = dialog->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_LE(button->width(), 2 * button->sizeHint().width()) << name << " is " << button->width() << " wide";
    }
    // The first field is the highest of them: the fields come right below the title.
    auto* speed = dialog->findChild<TVarEdit*>("ges");
    ASSERT_NE(speed, nullptr);
    EXPECT_LT(speed->y(), dialog->height() / 3) << "the fields start at " << speed->y();

    // A run starts: the window refreshes with its buttons and the axis locked.
    std::vector<int> widths;
    for (const char* name : {"ges", "rampe", "weg", "pause"})
        widths.push_back(dialog->findChild<TVarEdit*>(name)->width());
    model.busy = true;
    model.fahrEnabled = false;
    model.stopEnabled = model.haltEnabled = true;
    model.axisEnabled = false;
    window->Refresh();
    QApplication::processEvents();
    int i = 0;
    for (const char* name : {"ges", "rampe", "weg", "pause"})
        EXPECT_EQ(dialog->findChild<TVarEdit*>(name)->width(), widths[i++]) << name;
}

} // namespace
