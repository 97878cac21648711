// Every window and dialog of the program as an operator meets it after a
// start with the screen setting SCREEN 0 (design size) and 5 (the screen), in
// German and in English: no visible control cut off by its window or lying
// over another, no caption empty, reading as an object name, as the
// missing-text marker, as a bare number or as a text of the other language.
// Each window leaves a screenshot in <build>/test-artifacts/WindowAudit/.
#include <QDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "MainWindowFixture.h"
#include "ModalBox.h"
#include "WindowChecks.h"
#include "core/FahrMeldung.h"
#include "core/Frage.h"
#include "core/Home.h"
#include "core/MachineMessages.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "link/MachineTypeChoice.h"
#include "sequences/jobrun/JobPanel.h"
#include "ui/about/AboutBox.h"
#include "files/SettingsLock.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/dialogs/GuiOperatorSeam.h"
#include "ui/dialogs/OperatorForms.h"
#include "ui/cam/ContourDialog.h"
#include "ui/camera/CameraForm.h"
#include "ui/editor/EditForm.h"
#include "ui/jobpanel/PlottenPanel.h"
#include "ui/machine/FProfilSelect.h"
#include "ui/machine/ProfilForm.h"
#include "ui/machine/TypwahlForm.h"
#include "ui/enginepanel/Tinfo.h"
#include "ui/main/FMakroOffsetXYZ.h"
#include "ui/main/FileList.h"
#include "ui/main/Werkwaehlenform.h"
#include "ui/manual/JoyCal.h"
#include "ui/manual/ManJoyPanel.h"
#include "ui/manual/ManuellPanel.h"
#include "ui/operator/PosInfo.h"
#include "ui/operator/StartFrom.h"
#include "ui/operator/Stopwatch.h"
#include "ui/params/PagesDlg.h"
#include "ui/teachin/TeachinForm.h"
#include "ui/tests/LaserTestWindows.h"
#include "ui/tests/MessForm.h"
#include "ui/tests/SonderWindows.h"
#include "ui/texteditor/TextEditForm.h"

namespace {

using window_checks::Finding;

struct AuditCase {
    int language;  // 0 German, 1 English
    int screen;    // the SCREEN setting the program was started with
    QSize display; // the screen it runs on
};

std::string CaseName(const ::testing::TestParamInfo<AuditCase>& info)
{
    return std::string(info.param.language == 0 ? "German" : "English") + "Screen" +
           std::to_string(info.param.screen);
}

class WindowAudit : public MainWindowTest, public ::testing::WithParamInterface<AuditCase> {
protected:
    FormScreen display;
    std::vector<Finding> findings;
    QString artifacts;

    void SetUp() override
    {
        // The screen of the case for the main window and every form, from
        // the first start on (which sets SCREEN from it).
        display = FormScreen{QRect(QPoint(0, 0), GetParam().display), QRect(QPoint(0, 0), GetParam().display)};
        PlayFormScreen(&display);
        MainWindowTest::SetUp();
        artifacts = TestHome::buildDir() + QStringLiteral("/test-artifacts/WindowAudit");
        QDir().mkpath(artifacts);
        // The home a first start of the program seeds.
        ASSERT_TRUE(EnsureKorvantHome(nullptr, nullptr));
        // A first start in the fresh home, the setting and the language the
        // operator picks, saved, and the start the audit looks at.
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        ParamTable[P_SCREEN].value = ParamTable[P_SCREEN].working = GetParam().screen;
        ParamTable[P_TX].value = ParamTable[P_TX].working = GetParam().language;
        form->ParamSichernClick();
        Close();
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        ASSERT_EQ(Param(P_SCREEN), GetParam().screen);
        ASSERT_EQ(GetText(1, 311), GetParam().language == 0 ? QStringLiteral("Beenden") : QStringLiteral("Exit"));
        // The other language's own texts: what differs from this language's text of the same number.
        QSet<QString>& other = window_checks::OtherLanguageTexts();
        other.clear();
        const int language = GetParam().language;
        for (int section = 0; section < TEXT_SECTION_COUNT; ++section)
            for (int id = 0; id < TEXT_ID_COUNT; ++id) {
                SetLanguageIndex(1 - language);
                const QString foreign = GetText(section, id);
                SetLanguageIndex(language);
                const QString own = GetText(section, id);
                if (!foreign.isEmpty() && !own.isEmpty() && foreign != own)
                    other.insert(foreign);
            }
        // A word both languages use, each for another text, is no leftover.
        for (int section = 0; section < TEXT_SECTION_COUNT; ++section)
            for (int id = 0; id < TEXT_ID_COUNT; ++id)
                other.remove(GetText(section, id));
    }
    void TearDown() override
    {
        delete TheForms().PagesDlg;
        TheForms().PagesDlg = nullptr;
        TheParamDialog().mainWindow = {};
        window_checks::OtherLanguageTexts().clear();
        SetLanguageIndex(0);
        MainWindowTest::TearDown();
        PlayFormScreen(nullptr);
    }

    QString Suffix() const
    {
        return QStringLiteral("-%1-screen%2")
            .arg(GetParam().language == 0 ? QStringLiteral("German") : QStringLiteral("English"))
            .arg(GetParam().screen);
    }

    // Shows `w` as the operator gets it, audits it and keeps its picture.
    void Look(const QString& window, QWidget* w)
    {
        ASSERT_NE(w, nullptr) << window.toStdString();
        if (!w->isVisible())
            w->show();
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        QString file = window + Suffix();
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
        w->grab().save(artifacts + QLatin1Char('/') + file + QStringLiteral(".png"));
        for (const Finding& f : window_checks::Audit(window, w))
            findings.push_back(f);
    }

    // A window the program makes, owned by the test.
    template <class W>
    void LookAt(const QString& window, std::unique_ptr<W> owned)
    {
        auto* w = dynamic_cast<QWidget*>(owned.get());
        Look(window, w);
        if (w)
            w->hide();
        owned.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A box the program shows modally through its own seam: looked at once
    // it is up, then closed with its button `close`.
    void LookAtModal(const QString& window, const char* close, const std::function<void()>& open)
    {
        GuiOperatorSeam gui;
        ScopedOperatorSeam shown(&gui);
        const bool looked = WhileModalShown(open, [&](QDialog* box) {
            Look(window, box);
            auto* button = box->findChild<QPushButton*>(QString::fromLatin1(close));
            if (button)
                button->click();
            else
                box->done(OPERATOR_CANCEL);
        });
        EXPECT_TRUE(looked) << window.toStdString() << " was never shown";
    }

    // Every sheet of every page control of the dialog, one after the other,
    // the sheets within a sheet while it is the one shown.
    void LookAtEverySheet(const QString& window, QWidget* dialog)
    {
        Look(window, dialog);
        LookAtSheetsIn(window, dialog, dialog);
    }
    void LookAtSheetsIn(const QString& window, QWidget* dialog, QWidget* within)
    {
        for (QTabWidget* tabs : within->findChildren<QTabWidget*>()) {
            // Only the page controls directly within: the deeper ones are
            // walked when their sheet is up.
            QWidget* outer = tabs->parentWidget();
            while (outer && outer != within && !qobject_cast<QTabWidget*>(outer))
                outer = outer->parentWidget();
            if (outer != within || !tabs->isVisible())
                continue;
            const int shown = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i))
                    continue;
                tabs->setCurrentIndex(i);
                const QString page = tabs->widget(i)->objectName();
                Look(window + QLatin1Char(' ') + (page.isEmpty() ? tabs->tabText(i) : page), dialog);
                LookAtSheetsIn(window, dialog, tabs->widget(i));
            }
            tabs->setCurrentIndex(shown);
        }
    }

    void Report()
    {
        for (const Finding& f : findings)
            ADD_FAILURE() << window_checks::Describe(f);
    }
};

TEST_P(WindowAudit, EveryWindowFitsAndReads)
{
    Look(QStringLiteral("main"), form);

    {
        auto panel = std::make_unique<TManuellPanel>(form);
        panel->show();
        for (int page = 0; page < 6; ++page) {
            panel->ShowFunctionPage(page);
            Look(QStringLiteral("manual panel page %1").arg(page), panel.get());
        }
        LookAt(QStringLiteral("manual panel"), std::move(panel));
    }

    // The full dialog of controller family 0 and the compact panel of the
    // built-in engine's family.
    const int family = TheMachineState().controllerFamily;
    for (int dialogFamily : {0, family}) {
        TheMachineState().controllerFamily = dialogFamily;
        TheForms().PagesDlg = new TPagesDlg;
        InstallParamDialogMainWindow(form);
        TheForms().PagesDlg->FormShow();
        TheForms().PagesDlg->show();
        LookAtEverySheet(QStringLiteral("parameter dialog family %1").arg(dialogFamily), TheForms().PagesDlg);
        TheForms().PagesDlg->hide();
        TheForms().PagesDlg->FormHide();
        delete TheForms().PagesDlg;
        TheForms().PagesDlg = nullptr;
        if (dialogFamily == family)
            break;
    }
    TheMachineState().controllerFamily = family;

    StatusWindowModel status;
    LookAt(QStringLiteral("status"), NewSteuerungWindow(status));
    SignalTestModel signalRows;
    LookAt(QStringLiteral("signal test"), NewSignaltestWindow(signalRows));
    MotorTestModel motors;
    LookAt(QStringLiteral("motor test"), NewMotortestWindow(motors));
    for (IoTestWindowKind kind : {IoTestWindowKind::ZT, IoTestWindowKind::QN, IoTestWindowKind::QN2})
        LookAt(QStringLiteral("I/O test %1").arg(int(kind)), NewIoTestWindow(kind));
    LookAt(QStringLiteral("laser test"), std::make_unique<TFormLaserTest>(form));
    LookAt(QStringLiteral("laser cutting test"), std::make_unique<TFormLaserSchneidTest>(form));
    LookAt(QStringLiteral("digitizing"), std::make_unique<TMessForm>(form));
    LookAt(QStringLiteral("machine type"), std::make_unique<TTypwahlForm>(TheMachineTypeChoice(), std::function<void()>(), form));
    LookAt(QStringLiteral("profiles"), std::make_unique<TProfilform>(form));
    LookAt(QStringLiteral("profile choice"), std::make_unique<TFProfilSelect>(form));
    LookAt(QStringLiteral("editor"), std::make_unique<TEditForm>(form));
    {
        auto cam = std::make_unique<TKonturform>(form);
        cam->show();
        LookAtEverySheet(QStringLiteral("2D-CAM"), cam.get());
    }
    LookAt(QStringLiteral("About"), std::make_unique<TAboutBox>(form));
    LookAt(QStringLiteral("language editor"), std::make_unique<TFTextEdit>(form));
    LookAt(QStringLiteral("start from"), std::make_unique<Tstartab>(form));
    LookAt(QStringLiteral("position"), std::make_unique<TPosInfo>(form));
    LookAt(QStringLiteral("stopwatch"), std::make_unique<Tuhrform>(form));
    LookAt(QStringLiteral("camera"), std::make_unique<TFCameraForm2>(form));
    LookAt(QStringLiteral("camera choice"), std::make_unique<TFCameraAuswahl>(form));
    LookAt(QStringLiteral("teach-in"), std::make_unique<TTeachinForm>(form));
    JobPanel jobPanel;
    LookAt(QStringLiteral("job panel"), std::make_unique<TPlottenPanel>(jobPanel, form));
    LookAt(QStringLiteral("tool choice"), std::make_unique<Twerkwaehlenform>(form));
    LookAt(QStringLiteral("macro offset"), std::make_unique<TFMakroOffsetXYZ>(form));
    LookAt(QStringLiteral("3D mouse"), std::make_unique<TManJoyPanel>(nullptr, form));
    LookAt(QStringLiteral("joystick calibration"), std::make_unique<Tjoycal>(form));
    {
        // The boxes: the motion box with its input LEDs, as homing shows it,
        // and a machine message.
        TFahrMeldung motion;
        motion.ShowLeds(true);
        LookAt(QStringLiteral("motion box"), std::unique_ptr<QDialog>(NewFahrMeldungForm(motion)));
        TEMeldForm message;
        message.Label1.setText(QStringLiteral("Schutzhaube offen"));
        LookAt(QStringLiteral("machine message"), std::unique_ptr<QDialog>(NewEMeldForm(message)));
    }
    // Every question the program asks; the two whose heading the caller
    // gives get one of their callers' texts.
    for (int n = 1; n <= 29; ++n)
        LookAtModal(QStringLiteral("question %1").arg(n), "B1Frage", [n] {
            TFrage box;
            if (n == 10 || n == 25)
                box.LFrage = GetText(TEXT_FORM_LABELS, 23) + QLatin1Char(' ') + GetText(TEXT_CAPTIONS, 98);
            box.Frage(n);
        });
    LookAtModal(QStringLiteral("settings lock"), "BitBtn3", [] {
        TPasswortpanel box;
        box.ShowModal();
    });
    LookAt(QStringLiteral("program listing"), std::make_unique<TFileList>(form));
    {
        // The built-in engine's own panel is captioned in English alone, as
        // the engine library shows it to every host.
        const size_t before = findings.size();
        LookAt(QStringLiteral("engine panel"), std::make_unique<Tinfo>());
        findings.erase(std::remove_if(findings.begin() + before, findings.end(),
                                      [](const Finding& f) { return f.reason == window_checks::kOtherLanguage; }),
                       findings.end());
    }

    Report();
}

INSTANTIATE_TEST_SUITE_P(Starts, WindowAudit,
                         ::testing::Values(AuditCase{0, 0, {1024, 768}}, AuditCase{1, 0, {1024, 768}},
                                           AuditCase{0, 5, {1600, 1000}}, AuditCase{1, 5, {1600, 1000}}),
                         CaseName);

} // namespace

namespace {

// The audit itself: a control whose caption number lies past the end of the
// text table (the next after the last of a section) is a finding, not an
// empty caption that passes.
TEST(WindowChecks, ACaptionNumberBeyondTheTextTableIsAFinding)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Planted"));
    auto* inside = new QLabel(QStringLiteral("Zusatz"), &window);
    inside->setObjectName(QStringLiteral("lInside"));
    SetWidgetTag(inside, 4 * 10000 + TEXT_ID_COUNT - 1);
    auto* beyond = new QLabel(QString(), &window);
    beyond->setObjectName(QStringLiteral("lBeyond"));
    SetWidgetTag(beyond, 4 * 10000 + TEXT_ID_COUNT);
    std::vector<window_checks::Finding> beyondTable;
    for (const window_checks::Finding& f : window_checks::Audit(QStringLiteral("planted"), &window))
        if (f.reason == window_checks::kBeyondTable)
            beyondTable.push_back(f);
    ASSERT_EQ(beyondTable.size(), 1u);
    EXPECT_EQ(beyondTable.front().control, QStringLiteral("lBeyond"));
    EXPECT_EQ(beyondTable.front().detail, QStringLiteral("4/%1").arg(TEXT_ID_COUNT));
}

} // namespace
