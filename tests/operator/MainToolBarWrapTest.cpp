// The main window's tool buttons as the operator sees them in a window of a
// small and of a large screen: every tool's button and the idle-path button
// stand in the window, none hidden behind a tool bar's extension arrow; with
// room enough (a screen 1920 wide) they share the line of the view buttons.
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "MainWindowFixture.h"

namespace {

class MainToolBarWrap : public MainWindowTest {
protected:
    void ShowAt(const QSize& size)
    {
        form->showNormal();
        form->resize(size);
        QApplication::processEvents();
        ASSERT_TRUE(RunUntil([&] { return form->size() == size; }, 5000));
        // The bars settle after the window's resize.
        RunFor(50);
    }
    std::vector<QToolButton*> ToolButtons() const
    {
        std::vector<QToolButton*> buttons(form->werk.begin(), form->werk.end());
        buttons.push_back(form->CBLeerWege);
        buttons.push_back(form->cbNextWerkzeugGroup);
        return buttons;
    }
    static bool ExtensionShown(QToolBar* bar)
    {
        for (QToolButton* b : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            if (b->isVisible())
                return true;
        return false;
    }
};

TEST_F(MainToolBarWrap, EveryToolButtonStandsInTheWindowOnASmallAndALargeScreen)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    for (QSize size : {QSize(1024, 740), QSize(800, 600), QSize(1600, 960), QSize(1920, 1040)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        ShowAt(size);
        for (QToolButton* b : ToolButtons()) {
            ASSERT_NE(b, nullptr);
            if (b->text() == QLatin1String("0") && !b->isVisibleTo(form))
                continue;  // tool 0 is shown only where the job uses it
            EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
            const QRect r(b->mapTo(form, QPoint()), b->size());
            EXPECT_TRUE(form->rect().contains(r)) << b->text().toStdString();
        }
        EXPECT_FALSE(ExtensionShown(form->ToolBar3)) << "tools behind the arrow";
        // On the view buttons' line where both fit, else on a line of their own.
        const bool fit = form->ToolBar2->sizeHint().width() + form->ToolBar3->sizeHint().width() <= form->width();
        if (fit) {
            EXPECT_EQ(form->ToolBar3->y(), form->ToolBar2->y()) << "on the view buttons' line";
        } else {
            EXPECT_GT(form->ToolBar3->y(), form->ToolBar2->y()) << "on a line of their own";
        }
        if (size.width() >= 1920) {
            EXPECT_TRUE(fit) << "a large screen has room for both";
        }
    }
}

} // namespace
