// The 2D-CAM dialog opened from the main window's tool bar and run with the
// mouse: Start optimises the loaded job and the window goes on to load the
// result, Reset loads the job of before, and a job another program hands over
// while a run reads the loaded one waits until the run has ended.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "CamDialogSupport.h"
#include "MainWindowFixture.h"
#include "core/JobFile.h"
#include "core/ParamIndex.h"
#include "job/DataFormats.h"
#include "job/optimiser/ContourModel.h"
#include "ui/cam/ContourDialog.h"

namespace {

class CamDialogRun : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TheContourOptimiser().preOptimiserJobFile.clear();
    }

    // Clicks the tool bar's 2D-CAM button; `act` gets the dialog once it is up.
    void OpenCam(const std::function<void(TKonturform*)>& act) { OpenCamDialog(form, act); }

    // A click on the box's tick square.
    static void Tick(QCheckBox* box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, square.center());
    }

    QString WriteJob(const char* name, const QByteArray& text)
    {
        const QString path = QFileInfo(home.file(name)).absoluteFilePath();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    static QString NewFile()
    {
        QString value;
        RegistryStoredText(REG_NEW_FILE, &value);
        return value;
    }

    // The hand-over has been taken and its job stands loaded.
    bool Loaded(const QString& path)
    {
        return RunUntil([&] {
            return NewFile() == QLatin1String("nul") && JobFilePath() == path &&
                   TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending();
        });
    }

    void HandOver(const QString& path)
    {
        RegistryWrite(REG_NEW_FILE, 0, 0, path);
        ASSERT_TRUE(Loaded(path));
    }

    static int ShownLines(TKonturform* d)
    {
        int shown = 0;
        for (int n = 1; n <= 9; ++n)
            shown += d->KMErgebnis[n]->isVisibleTo(d->TSErgebnisse) ? 1 : 0;
        return shown;
    }

    void Prepare()
    {
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        ParamTable[P_REGCONTROL].value = 1;
        ParamTable[P_AI].value = 1;  // as the shipped template: the result is read as a data file
        ParamTable[P_AUTOSORT].value = 0;  // no offer after loading
        for (int p : {P_KMBEREINIGEN, P_KMSUCHEN, P_KMRADIEN, P_KMLEERWEGE, P_KMSKALIEREN, P_KMEFERTIG})
            ParamTable[p].value = 0;
    }
};

TEST_F(CamDialogRun, StartLoadsTheOptimisedJobAndResetTheJobOfBefore)
{
    Prepare();
    const QString job =
        WriteJob("job.plt", "IN;SP1;PU400,400;PD3600,400,3600,2400,400,2400,400,400;PU800,800;PD1200,800;PU;SP0;\n");
    const QString opt = QFileInfo(home.file("job.OPT")).absoluteFilePath();
    HandOver(job);
    const int32_t jobFormat = Param(P_SP);

    bool optLoaded = false, jobBack = false;
    int linesAfterRun = -1, linesAfterReset = -1;
    OpenCam([&](TKonturform* d) {
        Tick(d->CBKMLeerwege);
        EXPECT_TRUE(d->CBKMLeerwege->isChecked());
        QTest::mouseClick(d->KMOkBtn, Qt::LeftButton);
        EXPECT_EQ(d->PageControl1->currentWidget(), d->TSErgebnisse);
        EXPECT_FALSE(d->KMOkBtn->isEnabled());
        EXPECT_TRUE(d->KMResetBtn->isEnabled());
        EXPECT_TRUE(d->KMFertigBtn->isEnabled());
        EXPECT_FALSE(d->KMCancelBtn->isEnabled());
        linesAfterRun = ShownLines(d);
        // The window takes the result while the dialog is still open.
        optLoaded = Loaded(opt) && Param(P_SP) == DATA_FORMAT_DATAFILE;

        QTest::mouseClick(d->KMResetBtn, Qt::LeftButton);
        EXPECT_EQ(d->PageControl1->currentWidget(), d->TSAufgaben);
        EXPECT_TRUE(d->KMOkBtn->isEnabled());
        EXPECT_FALSE(d->KMFertigBtn->isEnabled());
        EXPECT_TRUE(d->KMCancelBtn->isEnabled());
        linesAfterReset = ShownLines(d);
        jobBack = Loaded(job) && Param(P_SP) == jobFormat;
        QTest::mouseClick(d->KMCancelBtn, Qt::LeftButton);
    });
    // Reading, tools, idle moves and the file.
    EXPECT_EQ(linesAfterRun, 4);
    EXPECT_TRUE(optLoaded);
    EXPECT_TRUE(ReadWholeFile(opt).startsWith("* KORVANT DATA"));
    EXPECT_EQ(linesAfterReset, 1);
    EXPECT_TRUE(jobBack);
    EXPECT_EQ(JobFilePath(), job);
}

// Another program hands a job over while the run reads the loaded one (its
// stages let the main tick in): the hand-over stays pending, the run's result
// belongs to the job it read, and the window loads it after the run.
TEST_F(CamDialogRun, AJobHandedOverDuringARunWaitsForItsEnd)
{
    Prepare();
    QByteArray text = "IN;SP1;";
    for (int row = 0; row < 40; ++row)
        for (int col = 0; col < 60; ++col)
            text += QByteArray("PU") + QByteArray::number(col * 100) + ',' + QByteArray::number(row * 100) + ";PD" +
                    QByteArray::number(col * 100 + 40) + ',' + QByteArray::number(row * 100) + ';';
    text += "PU;SP0;\n";
    const QString big = WriteJob("big.plt", text);
    const QString other = WriteJob("other.plt", "IN;SP1;PU0,0;PD400,0;PU;SP0;\n");
    const QString bigOpt = QFileInfo(home.file("big.OPT")).absoluteFilePath();
    HandOver(big);

    bool handedOverDuringRun = false;
    QString loadedDuringRun, pendingDuringRun;
    OpenCam([&](TKonturform* d) {
        Tick(d->CBKMLeerwege);
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (!d->Running() || handedOverDuringRun)
                return;
            handedOverDuringRun = true;
            RegistryWrite(REG_NEW_FILE, 0, 0, other);
            // The main tick goes on while the run's stage lets it in.
            RunFor(500);
            loadedDuringRun = JobFilePath();
            pendingDuringRun = NewFile();
        });
        during.start(1);
        QTest::mouseClick(d->KMOkBtn, Qt::LeftButton);
        during.stop();
        EXPECT_TRUE(d->KMFertigBtn->isEnabled());
        EXPECT_TRUE(Loaded(bigOpt));
        QTest::mouseClick(d->KMFertigBtn, Qt::LeftButton);
    });
    ASSERT_TRUE(handedOverDuringRun) << "the run never let the main tick in";
    EXPECT_EQ(loadedDuringRun, big);
    EXPECT_EQ(pendingDuringRun, other);
    EXPECT_FALSE(QFile::exists(home.file("other.OPT")));
    EXPECT_EQ(TheContourOptimiser().preOptimiserJobFile, big);
    EXPECT_EQ(JobFilePath(), bigOpt);
}

} // namespace
