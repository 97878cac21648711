#include "WelcomeForm.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QVBoxLayout>

#include "WelcomeScreen.h"
#include "core/FahrMeldung.h"

TWelcomeForm::TWelcomeForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("WelcomeForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(g_WelcomePicturePath));
    Image1->installEventFilter(this);
    layout->addWidget(Image1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_panel0 = new QLabel(StatusBar1);
    StatusBar1->addWidget(m_panel0, 1);
    layout->addWidget(StatusBar1);
    g_MessageBoxOpen = true;
}

TWelcomeForm::~TWelcomeForm() { g_MessageBoxOpen = false; }

void TWelcomeForm::SetPanelText(const QString& text) { m_panel0->setText(text); }

QString TWelcomeForm::PanelText() const { return m_panel0->text(); }

int TWelcomeForm::ShowModal()
{
    m_request = OperatorRequest();
    m_request.kind = OperatorBoxKind::Message;
    m_request.title = windowTitle();
    m_request.text = PanelText();
    m_request.form = this;
    return AskOperator(m_request);
}

void TWelcomeForm::SetModalResult(int result) { Operator().Close(m_request, result); }

void TWelcomeForm::Image1Click() { ExpireWelcomeScreen(); }

bool TWelcomeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonPress)
        Image1Click();
    return QDialog::eventFilter(watched, event);
}
