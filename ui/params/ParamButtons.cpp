// The compact panel's service button: the backlash and direction controls of
// the service stay hidden until the service lock grants access, and once shown
// they stay for the life of the dialog.
#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <cstring>

#include "PagesDlg.h"
#include "core/OperatorSeam.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "files/SettingsLock.h"
#include "core/MachineMessages.h"
#include "files/ParamFiles.h"

namespace {

constexpr const char* kServiceControls[] = {
    "P2SpielX", "P2SpielY", "P2SpielZ", "P2CBInvertX", "P2CBInvertY", "P2CBInvertZ",
    "Label268", "Label269", "Label270", "Label271", "Label272",
};

// The picture button of each machine message, message 1 first.
constexpr const char* kPictureButtons[10] = {"Button26", "Button28", "Button37", "Button38", "Button39",
                                             "Button40", "Button41", "Button42", "Button43", "Button44"};
constexpr int kPicturePathMax = static_cast<int>(sizeof(MachineMessageRecord::picture)) - 1;
// The picture kinds a machine message has always offered.
const char* const kPictureFilter = "(*.jpg *.jpeg *.bmp *.ico *.emf *.wmf)";

void Tell(const QString& text)
{
    OperatorRequest request;
    request.kind = OperatorBoxKind::Message;
    request.heading = text;
    request.buttons = {{OPERATOR_OK, QStringLiteral("OK")}};
    request.escapeResult = OPERATOR_OK;
    AskOperator(request);
}

} // namespace

void TPagesDlg::BindServiceButton()
{
    for (const char* name : kServiceControls)
        Control(name)->hide();
    ChooseFile = [this](const QString& title, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(this, title, dir, filter);
    };
    for (const char* name : kPictureButtons)
        connect(Find<QAbstractButton>(name), &QAbstractButton::clicked, this, [this, name] { Button26Click(Control(name)); });
    connect(Find<QAbstractButton>("Button49"), &QAbstractButton::clicked, this, [this] { Button49Click(Control("Button49")); });
    connect(Find<QAbstractButton>("StSysBnt"), &QAbstractButton::clicked, this, [this] { StSysBntClick(sender()); });
}

void TPagesDlg::StSysBntClick(QObject*)
{
    if (!SystemLock())
        return;
    for (const char* name : kServiceControls)
        Control(name)->show();
}

void TPagesDlg::Button26Click(QObject* sender)
{
    int n = -1;
    for (int k = 0; k < 10; ++k)
        if (sender && sender->objectName() == QLatin1String(kPictureButtons[k]))
            n = k;
    if (n < 0)
        return;
    const QString path = ChooseFile(GetText(5, 21), TheStartup().programPath, QString::fromLatin1(kPictureFilter));
    if (path.isEmpty())
        return;
    // A cut path would name another file or none: refuse it and keep the old one.
    const QByteArray stored = path.toLocal8Bit();
    if (stored.size() > kPicturePathMax) {
        Tell(QStringLiteral("Der Pfad ist zu lang (höchstens %1 Zeichen).").arg(kPicturePathMax));
        return;
    }
    SetMachineMessagePicture(n, stored);
    QPixmap picture;
    if (!picture.load(path)) {
        Tell(QStringLiteral("Das Bild kann nicht geladen werden: ") + path);
        return;
    }
    if (auto* preview = Find<QLabel>(QByteArray("Image" + QByteArray::number(n + 1)).constData()))
        preview->setPixmap(picture.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TPagesDlg::Button49Click(QObject*)
{
    const QString dir = TheParamFiles().externalEditorPath.isEmpty() ? QString() : QFileInfo(TheParamFiles().externalEditorPath).absolutePath();
    const QString path = ChooseFile(GetText(5, 25), dir, QString());
    // Cancelling removes the external editor. A choice is kept as chosen,
    // case and all, when it is an executable file; it is started later as a
    // program with arguments, never through a shell.
    QString accepted;
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isExecutable()) {
            Tell(QStringLiteral("Keine ausführbare Datei: ") + path);
            return;
        }
        accepted = path;
    }
    SetExternalEditor(accepted);
    if (auto* edit = Find<QLineEdit>("ExtEdit"))
        edit->setText(accepted);
}
