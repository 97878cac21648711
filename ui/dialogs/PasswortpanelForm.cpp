// The window of the password box: a masked edit, OK and Abbruch, bound to its
// TPasswortpanel.
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "FormTexts.h"
#include "OperatorForms.h"
#include "components/VarEdit.h"
#include "files/SettingsLock.h"

namespace {

// Writes typed text straight into the box and reports button clicks through box.Press; it does not
// close itself. The lambdas hold the box by reference, so the box must outlive the window.
class TPasswortpanelForm : public QDialog {
public:
    explicit TPasswortpanelForm(TPasswortpanel& box)
    {
        setObjectName(QStringLiteral("Passwortpanel"));
        setWindowTitle(box.title);
        SetWidgetTag(this, TPasswortpanel::kFormTag);
        setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
        auto* label = new QLabel(box.Label1.text(), this);
        label->setObjectName(QStringLiteral("Label1"));
        label->setAlignment(Qt::AlignCenter);
        SetWidgetTag(label, TPasswortpanel::kTextTag);
        auto* edit = new TVarEdit(this);
        edit->setObjectName(QStringLiteral("VarEdit1"));
        edit->SetTyp(typString);
        edit->SetVorKommaStellen(20);
        // Set before the entry is loaded below, so a longer stored entry is shown cut to its first
        // 20 characters.
        edit->setMaxLength(20);
        edit->setEchoMode(QLineEdit::Password);
        // The style's own mask character differs from platform to platform;
        // the box shows every typed character as '*'.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
        edit->SetEingabeLeft(200);
        edit->SetEingabeTop(100);
        edit->SetEingabeWidth(750);
        edit->SetEingabeHeight(400);
        // Filled before textChanged is connected, so loading the entry does not write it back to
        // the box. From then on each edit replaces the box's entry.
        edit->setText(box.Entry());
        connect(edit, &QLineEdit::textChanged, this,
                [&box](const QString& text) { box.SetEntry(text); });
        auto* ok = new QPushButton(box.BitBtn2.text(), this);
        ok->setObjectName(QStringLiteral("BitBtn2"));
        SetWidgetTag(ok, TPasswortpanel::kOkTag);
        // As the default button, OK also answers the Enter key.
        ok->setDefault(true);
        auto* cancel = new QPushButton(box.BitBtn3.text(), this);
        cancel->setObjectName(QStringLiteral("BitBtn3"));
        SetWidgetTag(cancel, TPasswortpanel::kCancelTag);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addWidget(edit);
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(ok);
        row->addWidget(cancel);
        row->addStretch();
        layout->addLayout(row);
        setMinimumSize(332, 139);
        SetFormFontName(this, QStringLiteral("Arial"));
        connect(ok, &QPushButton::clicked, this, [&box] { box.Press(OPERATOR_OK); });
        connect(cancel, &QPushButton::clicked, this, [&box] { box.Press(OPERATOR_CANCEL); });
        ShowTextIdHints(this);
        // Puts the cursor in the edit, so the operator can type without clicking first.
        edit->setFocus();
    }
};

} // namespace

// The window is made without a parent, so deleting it is up to the caller.
QDialog* NewPasswortpanelForm(TPasswortpanel& box) { return new TPasswortpanelForm(box); }
