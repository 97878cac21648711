#include "MachineMessages.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextCodec>
#include <QVBoxLayout>

#include "CoreServices.h"
#include "FahrMeldung.h"
#include "FormTexts.h"
#include "Frage.h"
#include "OperatorSeam.h"
#include "SharedState.h"

bool g_InputMessagesEnabled = false;
TEMeldForm* EMeldForm = nullptr;

namespace {
QString FromCodePage(const char* text, int size)
{
    const int length = static_cast<int>(qstrnlen(text, size));
    if (QTextCodec* codec = QTextCodec::codecForName("Windows-1252"))
        return codec->toUnicode(text, length);
    return QString::fromLatin1(text, length);
}
} // namespace

TEMeldForm::TEMeldForm(QWidget* owner) : QDialog(owner)
{
    SetWidgetTag(this, 50004);
    setWindowTitle(QStringLiteral("Meldung"));
    auto* layout = new QVBoxLayout(this);
    Image1 = new QLabel(this);
    Label1 = new QLabel(this);
    SetWidgetTag(Label1, 40270);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    EMeldBild = new QLabel(this);
    EMeldBild->setFixedSize(280, 280);
    EMeldBild->setAlignment(Qt::AlignCenter);
    EMeldBild->setScaledContents(true);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    SetWidgetTag(OKBtn, 30000);
    layout->addWidget(Image1);
    layout->addWidget(Label1);
    layout->addWidget(EMeldBild, 0, Qt::AlignCenter);
    layout->addWidget(OKBtn, 0, Qt::AlignCenter);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        CallService(g_Services.MarkDialogClick);
        done(OPERATOR_OK);
    });
    setMinimumSize(592, 373);
    LoadTexte(this);
    ShowTextIdHints(this);
}

TEMeldForm::~TEMeldForm()
{
    if (EMeldForm == this)
        EMeldForm = nullptr;
}

bool TEMeldForm::LoadPicture(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QPixmap picture;
    if (!picture.load(path))
        return false;
    EMeldBild->setPixmap(picture);
    return true;
}

int TEMeldForm::ShowModal()
{
    OperatorRequest request;
    request.kind = OperatorBoxKind::Message;
    request.title = windowTitle();
    request.heading = Label1->text();
    request.buttons = {{OPERATOR_OK, OKBtn->text()}};
    request.escapeResult = OPERATOR_OK;
    request.form = this;
    return AskOperator(request);
}

void TEMeldForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        OpenFormHelp(50004);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ShowMachineMessages(bool show)
{
    if (!g_InputMessagesEnabled)
        return false;
    for (int k = 0; k < MACHINE_MESSAGE_COUNT; ++k) {
        MachineMessageRecord& m = MachineMessage[k];
        if (!m.pending)
            continue;
        if (!show) {
            if (m.stopFlag)
                return true;
            continue;
        }
        TEMeldForm box;
        EMeldForm = &box;
        box.LoadPicture(FromCodePage(m.picture, sizeof m.picture));
        box.Label1->setText(FromCodePage(m.text, sizeof m.text));
        box.ShowModal();
        EMeldForm = nullptr;
        if (m.quitFlag) {
            m.lastPending = m.pending;
            m.pending = 0;
        }
    }
    return false;
}
