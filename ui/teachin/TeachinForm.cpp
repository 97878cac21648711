/*
 * Builds the teach-in dialog in code and turns its clicks into calls on the teach-in sequence.
 * CreateTeachinForm makes a hidden form and starts its timer, which polls until the sequence asks
 * for the form to be shown. Button1Click then fixes the format and unlocks the recording controls.
 * Program changes come back through TeachinProgramChanged, which refills the list from
 * TheTeachin().program. On closing, done() shuts the camera view and the finished signal tells the
 * sequence. The free functions at the end reach the form through TheForms().TeachinForm, which is
 * null while no form exists.
 */
#include "TeachinForm.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "components/VarEdit.h"
#include "ui/camera/CameraForm.h"
#include "core/MachineStatusView.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/Frage.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "link/LinkState.h"
#include "sequences/teachin/Teachin.h"
#include "ui/dialogs/FormTexts.h"


namespace {

// Serves both as the form's widget tag and as the page F1 passes to OpenFormHelp.
constexpr int kFormTag = 50022;
constexpr int kAuxOutput = 3;


// The rectangle is relative to the parent, which also owns the panel by Qt's rules, so nothing
// here deletes it.
QFrame* MakePanel(QWidget* parent, const char* name, QRect r)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(r);
    return panel;
}

// DIN/ISO is the fallback and needs no test: the constructor ticks rbDINISO, and the three buttons
// exclude each other on Panel1.
TeachinFormat ChosenFormat(const TTeachinForm& f)
{
    if (f.rbHPGL->isChecked())
        return TeachinFormat::Hpgl;
    if (f.rbBohren->isChecked())
        return TeachinFormat::Drill;
    return TeachinFormat::DinIso;
}

// Flips the output and carries no wanted state, so cbUseMessgeraetClick has to pair a call on
// ticking with one on unticking. A call too many would leave the laser opposite to the box.
void ToggleAuxOutput()
{
    TheViews().ToggleTeachinOutput(kAuxOutput);
}

} // namespace

TTeachinForm::TTeachinForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TeachinForm"));
    setWindowTitle(QStringLiteral("Teachin"));
    SetWidgetTag(this, kFormTag);
    setMinimumSize(568, 345);
    resize(568, 345);

    Panel1 = MakePanel(this, "Panel1", QRect(8, 8, 552, 40));
    rbHPGL = MakeCaptioned<QRadioButton>(Panel1, "rbHPGL", QStringLiteral("HPGL"), 60091, QRect(8, 10, 70, 20));
    rbBohren = MakeCaptioned<QRadioButton>(Panel1, "rbBohren", QStringLiteral("Bohren"), 60092, QRect(80, 10, 80, 20));
    rbDINISO = MakeCaptioned<QRadioButton>(Panel1, "rbDINISO", QStringLiteral("DIN/ISO"), 60093, QRect(162, 10, 80, 20));
    rbDINISO->setChecked(true);
    Button1 = MakeCaptioned<QPushButton>(Panel1, "Button1", QStringLiteral("Teachin starten"), 30032, QRect(256, 7, 140, 26));
    Button2 = MakeCaptioned<QPushButton>(Panel1, "Button2", QStringLiteral("Nullpunkt anfahren"), 30031,
                                QRect(404, 7, 140, 26));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(8, 56, 200, 240);
    ListBox1->setEnabled(false);

    Panel2 = MakePanel(this, "Panel2", QRect(216, 56, 344, 240));
    // Two rows of five: k = 7 gives x = 8 + 2 * 44 = 96 and y = 8 + 1 * 22 = 30, with the caption
    // 8.
    for (int k = 0; k < 10; ++k) {
        const QByteArray name = "RadioButton" + QByteArray::number(k + 1);
        ToolButtons[k] = MakeCaptioned<QRadioButton>(Panel2, name.constData(), QString::number(k + 1), 0,
                                            QRect(8 + (k % 5) * 44, 8 + (k / 5) * 22, 42, 20));
        // clicked is not emitted by setChecked, so ticking the first tool below sends no
        // TeachinChooseTool.
        connect(ToolButtons[k], &QRadioButton::clicked, this, [this, k] { RadioButton1Click(ToolButtons[k]); });
    }
    ToolButtons[0]->setChecked(true);
    Button3 = MakeCaptioned<QPushButton>(Panel2, "Button3", QStringLiteral("Linie fahren"), 30033, QRect(8, 60, 120, 26));
    Button7 = MakeCaptioned<QPushButton>(Panel2, "Button7", QStringLiteral("Kreisbogen"), 30034, QRect(136, 60, 120, 26));
    Button4 = MakeCaptioned<QPushButton>(Panel2, "Button4", QStringLiteral("übernehmen"), 30035, QRect(8, 92, 120, 26));
    Button5 = MakeCaptioned<QPushButton>(Panel2, "Button5", QStringLiteral("löschen"), 30036, QRect(136, 92, 120, 26));
    Button6 = MakeCaptioned<QPushButton>(Panel2, "Button6", QStringLiteral("Programmende"), 30037, QRect(8, 124, 120, 26));
    // Radio buttons under one parent exclude each other. Heben and Senken need a panel of their
    // own, or choosing one would untick the tool.
    Panel3 = MakePanel(Panel2, "Panel3", QRect(8, 158, 160, 30));
    RadioButton11 = MakeCaptioned<QRadioButton>(Panel3, "RadioButton11", QStringLiteral("Heben"), 60184, QRect(6, 5, 74, 20));
    RadioButton12 = MakeCaptioned<QRadioButton>(Panel3, "RadioButton12", QStringLiteral("Senken"), 60185, QRect(82, 5, 74, 20));
    RadioButton11->setChecked(true);
    Panel4 = MakePanel(Panel2, "Panel4", QRect(176, 158, 160, 48));
    CheckBox1 = MakeCaptioned<QCheckBox>(Panel4, "CheckBox1", QStringLiteral("Spindel an"), 60098, QRect(6, 4, 150, 20));
    CheckBox2 = MakeCaptioned<QCheckBox>(Panel4, "CheckBox2", QStringLiteral("Kühlung an"), 60099, QRect(6, 24, 150, 20));
    Panel5 = MakePanel(Panel2, "Panel5", QRect(8, 196, 160, 36));
    Label1 = MakeCaptioned<QLabel>(Panel5, "Label1", QStringLiteral("Geschwindigkeit"), 60100, QRect(6, 8, 100, 20));
    VarEdit1 = new TVarEdit(Panel5);
    VarEdit1->setObjectName(QStringLiteral("VarEdit1"));
    VarEdit1->SetTyp(typInteger);
    VarEdit1->SetVorKommaStellen(3);
    VarEdit1->setGeometry(108, 6, 46, 22);

    BitBtn1 = MakeCaptioned<QPushButton>(this, "BitBtn1", QStringLiteral("Speichern"), 30038, QRect(8, 308, 100, 28));
    EndeBtn = MakeCaptioned<QPushButton>(this, "EndeBtn", QStringLiteral("&Ende"), 30039, QRect(460, 308, 100, 28));
    EndeBtn->setToolTip(GetText(7, 26));
    cbUseMessgeraet = MakeCaptioned<QCheckBox>(this, "cbUseMessgeraet", QStringLiteral("Messgerät aktivieren"), 0,
                                      QRect(120, 312, 330, 20));

    // Disabled at design until recording starts.
    for (QWidget* w : std::initializer_list<QWidget*>{ListBox1, Panel2, Button3, Button4, Button5, Button6, Button7,
                                                      RadioButton11, RadioButton12, CheckBox1, CheckBox2, Label1,
                                                      VarEdit1, BitBtn1})
        w->setEnabled(false);

    // Created idle; CreateTeachinForm starts it once the form is complete.
    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(EndeBtn, &QPushButton::clicked, this, [this] { EndeBtnClick(); });
    // The three format buttons reach RadioButton1Click too but match no branch there: ChosenFormat
    // reads them once, when recording starts.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{rbHPGL, rbBohren, rbDINISO, RadioButton11,
                                                                      RadioButton12, CheckBox1, CheckBox2})
        connect(b, &QAbstractButton::clicked, this, [this, b] { RadioButton1Click(b); });
    connect(cbUseMessgeraet, &QCheckBox::clicked, this, [this] { cbUseMessgeraetClick(); });
    VarEdit1->OnExit = [this](QObject*) { VarEdit1Change(); };
    // Clearing and refilling the list emits this signal as well; the flag keeps those moves from
    // reaching the sequence as a choice by the operator.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_showingProgram)
            TeachinSelectLine(row);
    });
    // The timer's modal show returns here: the sequence pops the mode.
    connect(this, &QDialog::finished, this, [] { TeachinFormClosed(); });

    // FormCreate: the measuring device by the parameter dialog's options.
    const bool laser = Param(P_USEMESSG) != 0;
    const bool camera = Param(P_USECAMG) != 0;
    // With neither option set the box is hidden and cannot be clicked. With both set the camera's
    // tag wins, as it is tested first.
    cbUseMessgeraet->setVisible(laser || camera);
    if (camera)
        SetWidgetTag(cbUseMessgeraet, 40398);
    else if (laser)
        SetWidgetTag(cbUseMessgeraet, 40395);
    // Scaling comes after all children have their geometry, so that it finds the complete form.
    // This is a reference, so whatever ComputeScaleTarget changes in the object is what ScaleForm
    // receives.
    const FormScaling& scaling = TheFormScaling();
    if (scaling.on) {
        ComputeScaleTarget();
        ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    }
    TheForms().TeachinForm = this;
    // The box starts unticked, and the sequence is told so at once instead of keeping a setting
    // from an earlier form.
    TeachinUseMeasuringDevice(false);
}

TTeachinForm::~TTeachinForm()
{
    CloseCameraView();
    // FreeTeachinForm clears the entry and deletes later, so by now it may point to a newer form,
    // which must stay registered.
    if (TheForms().TeachinForm == this)
        TheForms().TeachinForm = nullptr;
}

void TTeachinForm::showEvent(QShowEvent* event)
{
    LoadTexte(this);
    ShowTextIdHints(this);
    SetFormFontName(this, QStringLiteral("Arial"));
    QDialog::showEvent(event);
}

void TTeachinForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        OpenFormHelp(kFormTag);
        return;
    }
    // Esc does not leave teach-in: "Ende" does.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

// QDialog leads accept(), reject() and the window's close box through here, so the camera view
// goes with each of them, not just with Ende. The base call comes last because it emits finished,
// which runs TeachinFormClosed.
void TTeachinForm::done(int result)
{
    CloseCameraView();
    QDialog::done(result);
}

// May run several times in one closing, from EndeBtnClick, done() and the destructor; after the
// first the pointer is null and the rest return. It is cleared before close() so that code run by
// the closing no longer finds the view.
void TTeachinForm::CloseCameraView()
{
    if (!CameraView)
        return;
    TFCameraForm2* view = CameraView;
    CameraView = nullptr;
    view->close();
    // The view may be asking for its own end from inside its timer.
    view->deleteLater();
}

// The first request found stops the timer, and nothing restarts it: each form is shown this way
// once.
void TTeachinForm::Timer1Timer()
{
    if (!TeachinTakeShowRequest())
        return;
    Timer1->stop();
    // Modal for the operator; the main tick goes on meanwhile.
    setWindowModality(Qt::ApplicationModal);
    // show() returns at once, where exec() would hold the caller until the form closes. The
    // modality is set first because Qt does not apply it to a window already visible.
    show();
}

// Rebuilds the whole list. Without the flag, clear() would report row -1 to TeachinSelectLine
// before Selected() is read below, and the program's selection could be lost.
void TTeachinForm::ShowProgram()
{
    m_showingProgram = true;
    ListBox1->clear();
    ListBox1->addItems(TheTeachin().program.Lines());
    ListBox1->setCurrentRow(TheTeachin().program.Selected());
    m_showingProgram = false;
}

void TTeachinForm::Button1Click()
{
    // One way only: no code in this class enables these again, so choosing another format takes a
    // new form.
    for (QWidget* w : std::initializer_list<QWidget*>{Panel1, Button1, Button2, rbHPGL, rbBohren, rbDINISO})
        w->setEnabled(false);
    // Enabling Panel2 alone is not enough, since Qt keeps a child disabled that was disabled by
    // its own call. Button7 is left out because the lifted mode is ticked at the start, and
    // BitBtn1 waits for TeachinProgramChanged.
    for (QWidget* w : std::initializer_list<QWidget*>{Panel2, RadioButton11, RadioButton12, Button3, Button4, Button5,
                                                      Button6, ListBox1})
        w->setEnabled(true);
    for (QRadioButton* b : ToolButtons)
        b->setEnabled(true);
    const TeachinFormat format = ChosenFormat(*this);
    TeachinStartRecording(format);
    // For HPGL and drilling the feed, spindle and coolant controls stay disabled and the two mode
    // buttons keep their captions.
    if (format == TeachinFormat::DinIso) {
        for (QWidget* w : std::initializer_list<QWidget*>{Label1, VarEdit1, CheckBox1, CheckBox2})
            w->setEnabled(true);
        RadioButton11->setText(GetText(TEXT_MESSAGES, 96));
        RadioButton12->setText(GetText(TEXT_MESSAGES, 97));
    }
    ShowProgram();
}

// None of these six handlers touches the list; it follows when the sequence reports a change
// through TeachinProgramChanged.
void TTeachinForm::Button2Click() { TeachinJogToZero(); }
void TTeachinForm::Button3Click() { TeachinJogLine(); }
void TTeachinForm::Button4Click() { TeachinTakePosition(); }
void TTeachinForm::Button5Click() { TeachinDeleteSelected(); }
void TTeachinForm::Button6Click() { TeachinProgramEnd(); }
void TTeachinForm::Button7Click() { TeachinJogArc(); }

// Tells the controls apart by address. Tools count from 1, so the button at index 2 chooses tool
// 3.
void TTeachinForm::RadioButton1Click(QObject* sender)
{
    for (int k = 0; k < 10; ++k)
        if (sender == ToolButtons[k]) {
            TeachinChooseTool(k + 1);
            return;
        }
    // An arc can be driven only in the lowered mode, so Button7 is switched together with it.
    if (sender == RadioButton12) {
        Button7->setEnabled(true);
        TeachinChooseLowered(true);
    } else if (sender == RadioButton11) {
        Button7->setEnabled(false);
        TeachinChooseLowered(false);
    } else if (sender == CheckBox1) {
        TeachinSpindle(CheckBox1->isChecked());
    } else if (sender == CheckBox2) {
        TeachinCoolant(CheckBox2->isChecked());
    }
}

// Hooked to OnExit, so the feed is sent when the field is left and not at each keystroke.
void TTeachinForm::VarEdit1Change() { TeachinFeed(VarEdit1->GetErgebnis().toDouble()); }

void TTeachinForm::BitBtn1Click()
{
    TeachinSave();
}

void TTeachinForm::EndeBtnClick()
{
    // Saving comes before done(), while the form is still open and the sequence has not yet heard
    // of its end.
    if (!TheTeachin().saved)
        SaveTeachinProgram();
    CloseCameraView();
    TheViews().MarkDialogClick();
    done(1);
}

void TTeachinForm::cbUseMessgeraetClick()
{
    if (m_inMeasuringClick)
        return;
    m_inMeasuringClick = true;
    const bool on = cbUseMessgeraet->isChecked();
    // Both refusals untick the box with setChecked, which emits no clicked and so does not lead
    // back in here.
    if (on && TheMachineStatus().drivesNotReady) {
        cbUseMessgeraet->setChecked(false);
        ReportDrivesNotReady();  // closes teach-in at its next step
    } else if (on && TheMachineStatus().guardHoodOpen) {
        cbUseMessgeraet->setChecked(false);
        ShowErrorMessage(12);
    } else if (on) {
        if (Param(P_USEMESSG))
            ToggleAuxOutput();
        if (Param(P_USECAMG) && !CameraView) {
            CameraView = new TFCameraForm2(this);
            // No camera: the view is closed as if the box had been unticked.
            CameraView->OnNoCamera = [this] {
                // The callback may run inside show() below, while the outer call still holds the
                // flag. Without clearing it the nested call would return at its guard and leave
                // the view open.
                m_inMeasuringClick = false;
                cbUseMessgeraet->setChecked(false);
                cbUseMessgeraetClick();
            };
            CameraView->show();
        }
    } else if (CameraView) {
        CloseCameraView();
        // Ticking switched the pilot laser on as well: it goes off with the box.
        if (Param(P_USEMESSG))
            ToggleAuxOutput();
    } else {
        ToggleAuxOutput();
    }
    // Reads the box again instead of using `on`: with the guard hood open `on` is true, but the
    // box has been unticked and false must be sent.
    TeachinUseMeasuringDevice(cbUseMessgeraet->isChecked());
    m_inMeasuringClick = false;
}

void CreateTeachinForm()
{
    // Deleting null does nothing. An old form's destructor clears the entry, and the new
    // constructor then fills it.
    delete TheForms().TeachinForm;
    auto* form = new TTeachinForm;
    form->Timer1->start();
}

// A form still waiting for its show request is not visible and is left as it is.
void CloseTeachinForm(int result)
{
    if (TheForms().TeachinForm && TheForms().TeachinForm->isVisible())
        TheForms().TeachinForm->done(result);
}

void FreeTeachinForm()
{
    if (TheForms().TeachinForm) {
        // deleteLater waits for the event loop, so this may be called from within one of the
        // form's own handlers. The entry is cleared at once so that the functions here no longer
        // reach the dying form.
        TheForms().TeachinForm->deleteLater();
        TheForms().TeachinForm = nullptr;
    }
}

void TeachinProgramChanged()
{
    if (TheForms().TeachinForm) {
        TheForms().TeachinForm->ShowProgram();
        // The only place that enables saving, so the button stays grey until a first change is
        // reported.
        TheForms().TeachinForm->BitBtn1->setEnabled(true);
    }
}

// Folder and name are joined as they are, so the folder has to end with its separator. Choosing an
// existing file brings no question from the dialog, and cancelling returns an empty string.
QString ChooseTeachinSaveFile(const QString& folder, const QString& name, const QString& title)
{
    return QFileDialog::getSaveFileName(TheForms().TeachinForm, title, folder + name, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}
