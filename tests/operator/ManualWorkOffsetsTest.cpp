// The work offsets G54 to G59 chosen on the manual panel with the mouse: the
// workpiece coordinates of every axis, those standing still included, are
// the machine position minus the chosen offset, and the offsets' page hides
// the jog page below it completely.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

#include "OperatorManualFixture.h"
#include "core/UnitConvert.h"
#include "core/WorkOffsets.h"

namespace {

class ManualWorkOffsetsTest : public OperatorPanel<PlayedJogMachine> {
protected:
    void SetUp() override
    {
        OperatorPanel::SetUp();
        ParamTable[P_USEMULTIPLE0].value = 1;
        // G54 at machine zero; the others apart in every axis.
        for (int n = 0; n < 6; ++n)
            for (int axis = 0; axis < 4; ++axis)
                ParamTable[WorkOffsetParam(n, axis)].value = n == 0 ? 0 : -1000 * (5 * n + axis);
        TheWorkOffsets().selectedZeroPoint = 0;
        ParamTable[P_NULLC].value = 0;
        for (int index : {P_UX, P_UY, P_UZ, P_X4U})
            ParamTable[index].value = 0;
        pos[0] = 12000;
        pos[1] = 0;
        pos[2] = -3000;
    }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    QString Shown(const char* label) const
    {
        return Panel()->template ControlAs<QLabel>(QString::fromLatin1(label))->text().trimmed();
    }
    static QString Expected(int32_t machine, int32_t zero)
    {
        return QString::asprintf("%6.3f", LengthToDisplay((double(machine) - zero) * 0.001)).trimmed();
    }
};

TEST_F(ManualWorkOffsetsTest, EveryAxisShowsMachineMinusTheChosenOffset)
{
    OpenPanel();
    static const char* const kRel[3] = {"RelPosX", "RelPosY", "RelPosZ"};
    for (int axis = 0; axis < 3; ++axis)
        ASSERT_EQ(Shown(kRel[axis]), Expected(pos[axis], 0)) << kRel[axis];
    for (int n : {1, 4, 0, 2}) {
        SCOPED_TRACE(QStringLiteral("G%1").arg(54 + n).toStdString());
        Click("bMultipleZero");
        ASSERT_FALSE(Panel()->Control(QStringLiteral("gbNullpunktEinstellung"))->isHidden());
        Click(QStringLiteral("Button%1").arg(n + 1).toLatin1().constData());
        Play(50);
        ASSERT_EQ(TheWorkOffsets().selectedZeroPoint, n);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(Shown(kRel[axis]), Expected(pos[axis], Param(WorkOffsetParam(n, axis)))) << kRel[axis];
    }
}

TEST_F(ManualWorkOffsetsTest, TheOffsetPageHidesTheJogArrowsBelowIt)
{
    TManuellPanel* p = OpenPanel();
    ASSERT_TRUE(Panel()->Control(QStringLiteral("FahrPanel"))->isVisible());
    Click("bMultipleZero");
    QWidget* page = p->Control(QStringLiteral("gbNullpunktEinstellung"));
    ASSERT_TRUE(page->isVisible());
    QApplication::processEvents();
    const QImage over = p->grab().toImage();
    // The same window with nothing below the page: what the page itself draws.
    QWidget* jogPage = p->Control(QStringLiteral("FahrPanel"));
    jogPage->hide();
    QApplication::processEvents();
    const QImage alone = p->grab().toImage();
    jogPage->show();
    ASSERT_EQ(over.size(), alone.size());
    const qreal dpr = over.devicePixelRatio();
    // Every pixel where a jog button or its label lies under the page.
    int checked = 0, differing = 0;
    for (QWidget* w : jogPage->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->children().size() > 0)
            continue;
        const QRect r = QRect(w->mapTo(p, QPoint(0, 0)), w->size()).intersected(QRect(page->mapTo(p, QPoint(0, 0)), page->size()));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QPoint at(int(x * dpr), int(y * dpr));
                ++checked;
                differing += over.pixel(at) != alone.pixel(at) ? 1 : 0;
            }
    }
    ASSERT_GT(checked, 1000);
    EXPECT_EQ(differing, 0) << "of " << checked << " pixels under the page, " << differing
                            << " show the jog page through it";
}

} // namespace
