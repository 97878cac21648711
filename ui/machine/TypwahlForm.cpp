/*
 * Shows the language and machine-type boxes and drives a MachineTypeChoice until it reports that
 * it may close. The constructor begins the choice, fills the boxes and starts the timer; OK and
 * Cancel hand the decision to the choice and merely hide the form. From then on MTTimerTimer keeps
 * stepping it, and at the end stops the timer and quits the loop in which RunModal waits. The
 * closing paths closeEvent and reject ask the same MayClose, so the window cannot be dismissed
 * early.
 */
#include "TypwahlForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/Views.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "link/MachineTypeChoice.h"
#include "ui/dialogs/FormTexts.h"

// The choice is held by reference and must outlive the form. The window flags ask for a title bar
// but no close button.
TTypwahlForm::TTypwahlForm(MachineTypeChoice& choice, std::function<void()> mainTick, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_Choice(choice),
      m_MainTick(std::move(mainTick))
{
    setObjectName(QStringLiteral("TTypwahlForm"));
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setMinimumSize(492, 333);
    resize(492, 333);

    Panel1 = new QWidget(this);
    Panel1->setGeometry(16, 16, 460, 250);
    Label1 = new QLabel(QStringLiteral("Bitte wählen Sie die Sprache....\nPlease select your language...."), Panel1);
    Label1->setGeometry(16, 8, 428, 36);
    Label2 = new QLabel(QStringLiteral("Sélectionner la langue...."), Panel1);
    Label2->setGeometry(16, 44, 428, 18);
    CBSprache = new QComboBox(Panel1);
    CBSprache->setObjectName(QStringLiteral("CBSprache"));
    CBSprache->setGeometry(16, 66, 428, 24);
    Label3 = new QLabel(QStringLiteral("Bitte Maschinentyp wählen....\nPlease select your machine type...."), Panel1);
    Label3->setGeometry(16, 120, 428, 36);
    Label4 = new QLabel(QStringLiteral("Sélectionner la machine...."), Panel1);
    Label4->setGeometry(16, 156, 428, 18);
    CBMaschine = new QComboBox(Panel1);
    CBMaschine->setObjectName(QStringLiteral("CBMaschine"));
    CBMaschine->setGeometry(16, 178, 428, 24);

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setGeometry(150, 285, 90, 30);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(252, 285, 90, 30);

    // The choice has to begin before HasList and Entries are asked. Without a list the type box is
    // hidden with its labels, and as no entry can be picked, OK stays disabled.
    m_Choice.Begin();
    if (m_Choice.HasList()) {
        CBMaschine->addItems(m_Choice.Entries());
    } else {
        CBMaschine->hide();
        Label3->hide();
        Label4->hide();
    }
    // CBMaschineChange is connected only further down, so this preselection does not enable OK;
    // the operator has to change the entry.
    CBMaschine->setCurrentIndex(0);
    OkBtn->setEnabled(false);
    // Entries are added in table order, so an entry's index is its language number; the
    // preselection, the Cancel label and Choose rely on that. The last index is inclusive, and the
    // second bound keeps the loop inside the table.
    for (int i = 0; i <= TheTexts().lastLanguageIndex && i < TEXT_LANGUAGE_COUNT; ++i)
        CBSprache->addItem(FromCodePage(TheTexts().languageNames[i]));
    CBSprache->setCurrentIndex(Param(P_TX));
    // The form's notes speak every language until one is chosen; the button
    // speaks the one chosen above it.
    auto cancelText = [this] {
        const int language = CBSprache->currentIndex();
        const QString text =
            language >= 0 && language < TEXT_LANGUAGE_COUNT ? TheTexts().table[TEXT_FORM_LABELS][3][language] : QString();
        CancelBtn->setText(text.isEmpty() ? QStringLiteral("Cancel") : text);
    };
    // The preselection above came before the connection below, so the first label has to be set by
    // hand.
    cancelText();
    connect(CBSprache, &QComboBox::currentIndexChanged, this, cancelText);
    const FormScaling& scaling = TheFormScaling();
    if (scaling.on) {
        ComputeScaleTarget();
        ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    }

    connect(CBMaschine, &QComboBox::currentIndexChanged, this, [this] { CBMaschineChange(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    MTTimer = new QTimer(this);
    MTTimer->setTimerType(Qt::PreciseTimer);
    MTTimer->setInterval(2);
    connect(MTTimer, &QTimer::timeout, this, [this] { MTTimerTimer(); });
    // Timeouts need a running event loop, which RunModal supplies.
    MTTimer->start();
}

void TTypwahlForm::CBMaschineChange() { OkBtn->setEnabled(MachineTypeChoice::MayConfirm(CBMaschine->currentIndex())); }

void TTypwahlForm::OkBtnClick()
{
    TheViews().MarkDialogClick();
    // With no language selected the index is -1, and language 0 is passed on instead.
    m_Choice.Choose(CBSprache->currentIndex() < 0 ? 0 : CBSprache->currentIndex(), CBMaschine->currentIndex(),
                    CBMaschine->currentText());
    hide();
}

void TTypwahlForm::CancelBtnClick()
{
    TheViews().MarkDialogClick();
    m_Choice.Cancel();
    hide();
}

// The main tick runs before the step, so the step works with the state that tick leaves. Once the
// choice may close, the timer stops first, so that no further step follows the end.
void TTypwahlForm::MTTimerTimer()
{
    if (m_MainTick)
        m_MainTick();
    m_Choice.Step(uint32_t(TheProtocolLog().msClock));
    if (m_Choice.MayClose()) {
        MTTimer->stop();
        hide();
        if (m_Loop)
            m_Loop->quit();
    }
}

void TTypwahlForm::RunModal()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    m_Loop = &loop;
    // If the choice has already ended, no later tick would quit the loop and exec would wait
    // forever. m_Loop is set beforehand because the timer quits through it, and cleared afterwards
    // because the loop is a local object.
    if (!m_Choice.MayClose())
        loop.exec();
    m_Loop = nullptr;
    hide();
}

// Covers a close request from the window system, such as Alt+F4; an ignored event leaves the form
// open and its timer running.
void TTypwahlForm::closeEvent(QCloseEvent* event)
{
    if (m_Choice.MayClose())
        event->accept();
    else
        event->ignore();
}

// Esc closes nothing: only the finish ends the dialog.
void TTypwahlForm::reject()
{
    if (m_Choice.MayClose())
        QDialog::reject();
}

void RunMachineTypeChoice(std::function<void()> mainTick)
{
    // The form and its timer are gone when this returns, so they call mainTick no more.
    TTypwahlForm form(TheMachineTypeChoice(), std::move(mainTick));
    form.RunModal();
}
