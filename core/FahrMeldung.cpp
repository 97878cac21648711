#include "FahrMeldung.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "FormTexts.h"

TFahrMeldung* g_ErrorBox = nullptr;
bool g_MessageBoxOpen = false;

TFahrMeldung::TFahrMeldung(QWidget* owner) : QDialog(owner)
{
    g_MessageBoxOpen = true;
    setWindowTitle(QStringLiteral("Meldung"));
    SetWidgetTag(this, 50004);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Referenzfahrt läuft..."), this);
    SetWidgetTag(Label1, 60000);
    Label2 = new QLabel(this);
    Image1 = new QLabel(this);
    Image1->hide();
    BitBtn1 = new QPushButton(QStringLiteral("Stop"), this);
    BitBtn2 = new QPushButton(QStringLiteral("OK"), this);
    SetWidgetTag(BitBtn2, 30001);
    BitBtn2->hide();
    for (QLabel* label : {Label1, Label2}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAlignment(Qt::AlignCenter);
    }
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Image1);
    layout->addWidget(BitBtn1);
    layout->addWidget(BitBtn2);
    Ms100Timer = new QTimer(this);
    Ms100Timer->setInterval(100);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(OPERATOR_CANCEL); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(OPERATOR_OK); });
    setMinimumSize(442, 141);
    LoadTexte(this);
    ShowTextIdHints(this);
}

TFahrMeldung::~TFahrMeldung() { g_MessageBoxOpen = false; }

int TFahrMeldung::ShowModal()
{
    m_request = OperatorRequest();
    m_request.kind = kind;
    m_request.number = number;
    m_request.argument = argument;
    m_request.title = windowTitle();
    m_request.heading = Label1->text();
    m_request.text = Label2->text();
    m_request.buttons = {{OPERATOR_CANCEL, BitBtn1->text(), !BitBtn1->isHidden()},
                         {OPERATOR_OK, BitBtn2->text(), !BitBtn2->isHidden()}};
    m_request.escapeResult = BitBtn1->isHidden() ? OPERATOR_NONE : OPERATOR_CANCEL;
    m_request.form = this;
    return AskOperator(m_request);
}

void TFahrMeldung::SetModalResult(int result) { Operator().Close(m_request, result); }
