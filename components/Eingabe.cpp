/*
 * Builds a keypad whose buttons act as keystrokes on an edit of its own, so clicked and typed
 * input take the same path through that edit. The constructor copies type and places from the
 * caller's edit, and ShowModal carries the values in and out around the modal question. Enter,
 * clicked or pressed in the edit, accepts the dialog.
 */
#include "Eingabe.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

#include "BLEdit.h"
#include "DialogBox.h"
#include "VirtualKeys.h"

namespace {

// Top left corner in form pixels. Columns lie 64 apart and rows 48, so buttons of 57 by 41 leave
// gaps of 7.
struct DigitPlace {
    int digit, left, top;
};

const DigitPlace kDigits[] = {
    {7, 16, 56}, {8, 80, 56}, {9, 144, 56},
    {4, 16, 104}, {5, 80, 104}, {6, 144, 104},
    {1, 16, 152}, {2, 80, 152}, {3, 144, 152},
    {0, 80, 200},
};

} // namespace

TEingabe::TEingabe(TBLEdit* edit) : QDialog(edit ? edit->window() : nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(225, 282);
    // The fixed size must be set before this, because rect() supplies half the form: on a 1920 x
    // 1080 screen at the origin, (959, 539) - (112, 140) puts the corner at (847, 399).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Edit = new TBLEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->move(16, 16);
    Edit->OpensKeypad = false;
    if (edit) {
        Edit->SetTyp(edit->Typ());
        Edit->SetVorKommaStellen(edit->VorKommaStellen());
        Edit->SetNachKommaStellen(edit->NachKommaStellen());
    }
    Edit->OnKyEnter = [this](QObject*) { BEnterClick(); };

    for (const DigitPlace& d : kDigits) {
        B[d.digit] = MakeButton(QString::number(d.digit), d.left, d.top);
        connect(B[d.digit], &QToolButton::clicked, this, [this, n = d.digit] { DigitClick(n); });
    }
    BPkt = MakeButton(QStringLiteral("."), 16, 200);
    connect(BPkt, &QToolButton::clicked, this, &TEingabe::BPktClick);
    BVz = MakeButton(QStringLiteral("+/-"), 144, 200);
    connect(BVz, &QToolButton::clicked, this, &TEingabe::BVzClick);
    BEnter = MakeButton(QStringLiteral("Enter"), 144, 8);
    connect(BEnter, &QToolButton::clicked, this, &TEingabe::BEnterClick);
    Edit->setFocus();
}

// Speed buttons: they never take the focus from the keypad's edit.
QToolButton* TEingabe::MakeButton(const QString& caption, int left, int top)
{
    auto* b = new QToolButton(this);
    b->setText(caption);
    b->setGeometry(left, top, 57, 41);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void TEingabe::DigitClick(int digit) { Edit->KeyPress(QChar('0' + digit)); }

void TEingabe::BPktClick() { Edit->KeyPress(QChar('.')); }

void TEingabe::BVzClick()
{
    // The sign goes in as a key press rather than a character, unlike the digits and the point.
    unsigned short key = VK_SUBTRACT;
    Edit->KeyDown(key, Qt::NoModifier);
}

void TEingabe::BEnterClick() { accept(); }

// Unlike the constructor, this needs a non-null edit. The values are copied back whatever the
// result is, so a caller that treats cancel differently must look at the return value.
int TEingabe::ShowModal(TBLEdit* edit)
{
    Edit->SetlInitialWert(edit->lErgebnis());
    Edit->SetrInitialWert(edit->rErgebnis());
    DialogBox box(this);
    OperatorRequest request;
    request.box = &box;
    request.title = windowTitle();
    request.buttons = {OperatorButton{OPERATOR_OK, QStringLiteral("Enter")}};
    request.escapeResult = OPERATOR_CANCEL;
    const int result = AskOperator(request);
    edit->SetlInitialWert(Edit->lErgebnis());
    edit->SetrInitialWert(Edit->rErgebnis());
    return result;
}
