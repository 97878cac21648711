// A two-dimensional job loaded with the optimiser offered and decided by
// AUTOSORT is optimised, and the window goes on to load the result.
#include <QFile>
#include <QFileInfo>

#include "MainWindowFixture.h"
#include "core/JobFile.h"
#include "core/ParamIndex.h"
#include "job/optimiser/ContourModel.h"
#include "ui/cam/ContourDialog.h"

#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Hands a plot file to the window through the registry with automatic sorting on, and checks that
// the window ends up with the optimised file the optimiser wrote beside it. A second test opens
// the CAM dialog from its button and cancels it from inside. Both wait for the start-up check
// before they touch the window.
class OptimiserHandover : public MainWindowTest {};

TEST_F(OptimiserHandover, AutosortOptimisesTheJobAndTheWindowLoadsTheResult)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_LOG].value = 1;
    ParamTable[P_AI].value = 1;
    ParamTable[P_AUTOSORT].value = 1;
    ParamTable[P_KMLEERWEGE].value = 1;
    const QString job = home.file("job.plt");
    // Made absolute because it is compared character by character with JobFilePath and with the
    // protocol entry.
    const QString opt = QFileInfo(home.file("job.OPT")).absoluteFilePath();
    {
        // The enclosing block closes the file, so its content is on disk before the window is told
        // about it.
        QFile f(job);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("IN;SP1;PU400,400;PD3600,400,3600,2400,400,2400,400,400;PU800,800;PD1200,800;PU;SP0;\n");
    }
    RegistryWrite(REG_NEW_FILE, 0, 0, job);
    // The path is part of the condition, since the loaded mode alone could also belong to the
    // unsorted job.
    ASSERT_TRUE(RunUntil([&] { return JobFilePath() == opt && TheModes().currentMode == MODE_JOB_LOADED; }));
    ASSERT_TRUE(RunUntil([] { return !JobReloadPending(); }));
    EXPECT_TRUE(ReadWholeFile(opt).startsWith("* KORVANT DATA\r\n"));
    EXPECT_EQ(TheContourOptimiser().preOptimiserJobFile, job);
    // Two hand-overs were taken: the job and, once, its optimised file.
    const QStringList log = ProtocolTexts();
    QStringList taken;
    // The path of a hand-over is the entry right after its heading, so the loop stops one short of
    // the end.
    for (int i = 0; i + 1 < log.size(); ++i)
        if (log[i] == "(Registry NewFile)")
            taken << log[i + 1];
    EXPECT_EQ(taken, (QStringList{"(" + job + ")", "(" + opt + ")"}));
    // The optimised job is not offered again.
    EXPECT_FALSE(QFile::exists(home.file("job.OPT.OPT")));
}
} // namespace

namespace {
TEST_F(OptimiserHandover, TheCamButtonOpensTheDialogModally)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ASSERT_TRUE(form->CAMbtn->isEnabled());
    bool seen = false;
    // Queued before the click, because the click returns only when the modal dialog closes. The
    // dialog's own event loop runs this and cancels it; otherwise the test would hang.
    QTimer::singleShot(0, [&] {
        seen = TheForms().Konturform != nullptr && TheForms().Konturform->isModal() && TheForms().Konturform->isVisible();
        if (TheForms().Konturform)
            TheForms().Konturform->KMCancelBtn->click();
    });
    form->CAMbtn->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(TheForms().Konturform, nullptr);
}
} // namespace
