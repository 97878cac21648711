/*
 * Asks the operator for one of four places to start a job from, three of the options having a
 * number field beside them. The constructor builds the controls at fixed positions, puts an event
 * filter on them and ends with FormCreate, which loads texts, scales and places the dialog.
 * Nothing is started here: the buttons only close the dialog with a result code, and Choice tells
 * which option is checked.
 */
#include "StartFrom.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "components/VarEdit.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "ui/dialogs/FormTexts.h"

namespace {

constexpr int kFormTag = 50023;
constexpr int kDesignWidth = 392;
constexpr int kDesignHeight = 229;
constexpr unsigned kKeyF1 = 112;

QRadioButton* MakeRadio(QWidget* panel, const char* name, const char* caption, int tag, int top)
{
    auto* r = new QRadioButton(QString::fromUtf8(caption), panel);
    r->setObjectName(QLatin1String(name));
    SetWidgetTag(r, tag);
    r->setGeometry(8, top, 240, 21);
    return r;
}

// Integer edits: the percentages keep two typed decimals and give hundredths.
TVarEdit* MakeEdit(QWidget* panel, const char* name, int fractionDigits, int top)
{
    auto* e = new TVarEdit(panel);
    e->setObjectName(QLatin1String(name));
    e->SetTyp(typInteger);
    // One argument sets both sides of the point: 2 gives three digits before and two after it, 0
    // gives six digits and no decimals for the line count.
    e->SetVorKommaStellen(fractionDigits ? 3 : 6);
    e->SetNachKommaStellen(fractionDigits);
    e->SetInitialWert(0);
    e->setGeometry(256, top, 97, 21);
    return e;
}

QPushButton* MakeButton(QWidget* form, const char* name, const char* caption, int tag, int left)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), form);
    b->setObjectName(QLatin1String(name));
    SetWidgetTag(b, tag);
    b->setGeometry(left, 192, 97, 27);
    return b;
}

} // namespace

Tstartab::Tstartab(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("startab"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    SetWidgetTag(this, kFormTag);
    setWindowTitle(QStringLiteral("Start ab..."));
    resize(kDesignWidth, kDesignHeight);

    Label1 = new QLabel(QStringLiteral("Starte Job ab Programmstelle..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetWidgetTag(Label1, 60107);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(8, 8, 376, 20);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(8, 36, 376, 144);
    RadioButton1 = MakeRadio(Panel1, "RadioButton1", "Prozent %", 60103, 8);
    VarEdit1 = MakeEdit(Panel1, "VarEdit1", 2, 8);
    RadioButton2 = MakeRadio(Panel1, "RadioButton2", "Markierte Zeile in Echtzeitfenster", 60104, 42);
    RadioButton3 = MakeRadio(Panel1, "RadioButton3", "Abbruchstelle minus Prozent", 60105, 76);
    VarEdit2 = MakeEdit(Panel1, "VarEdit2", 2, 76);
    RadioButton4 = MakeRadio(Panel1, "RadioButton4", "Abbruchstelle minus Zeilen", 60106, 110);
    VarEdit3 = MakeEdit(Panel1, "VarEdit3", 0, 110);
    // Radio buttons with the same parent exclude each other in Qt, so checking one at the start
    // means an option is selected from then on.
    RadioButton1->setChecked(true);

    BitBtn1 = MakeButton(this, "BitBtn1", "Start", 30023, 88);
    BitBtn1->setDefault(true);
    BitBtn2 = MakeButton(this, "BitBtn2", "Abbruch", 30003, 208);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    // Key preview: the help key works whichever control has the focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Comes last, since the texts, font and scaling apply to controls that must already exist.
    FormCreate();
}

void Tstartab::FormCreate()
{
    LoadTexte(this);
    ShowTextIdHints(this);
    // The design size is a minimum and is set before scaling, so that the scaling starts from it.
    resize(std::max(width(), kDesignWidth), std::max(height(), kDesignHeight));
    SetFormFontName(this, QStringLiteral("Arial"));
    // Held by reference, so that sizes ComputeScaleTarget changes in it reach the ScaleForm call
    // below.
    const FormScaling& scaling = TheFormScaling();
    if (scaling.on) {
        ComputeScaleTarget();
        ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    }
    // Centring has to follow the scaling because it uses the final size. For a main window of 1000
    // by 800 at (100, 100), the centres (599, 499) and (195, 114) of an unscaled dialog give (404,
    // 385).
    if (QWidget* main = parentWidget())
        move(main->geometry().center() - rect().center());
}

int Tstartab::Choice() const
{
    const QRadioButton* radios[4] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    for (int i = 0; i < 4; ++i)
        if (radios[i]->isChecked())
            return i + 1;
    // Falls back to the option the constructor checks.
    return 1;
}

void Tstartab::FormKeyDown(unsigned key)
{
    // Expects the code in kKeyF1, not a Qt::Key value; both event handlers translate before
    // calling.
    if (key == kKeyF1)
        OpenFormHelp(kFormTag);
}

void Tstartab::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        FormKeyDown(kKeyF1);
        return;
    }
    // Other keys keep their QDialog meaning; Escape, for one, rejects the dialog with result 0.
    QDialog::keyPressEvent(event);
}

bool Tstartab::eventFilter(QObject* watched, QEvent* event)
{
    // Sees a child's key press before the child does. Returning true ends the event there, so F1
    // does not travel on to keyPressEvent and open the help twice.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        FormKeyDown(kKeyF1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tstartab::BitBtn1Click()
{
    TheViews().MarkDialogClick();
    done(1);
}

void Tstartab::BitBtn2Click()
{
    TheViews().MarkDialogClick();
    // Result 2 is neither QDialog::Accepted (1) nor Rejected (0), so this button can be told from
    // Escape, and neither accepted() nor rejected() is emitted.
    done(2);
}
