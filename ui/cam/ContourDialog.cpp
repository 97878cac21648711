// The "2D-CAM" dialog. Its controls carry the working copies of the optimiser's
// parameters; Start makes them the values, saves them with the job and runs
// the optimiser with the dialog as the result page. The run yields to the
// event loop as it goes, so Cancel and the main window stay usable.
#include "ContourDialog.h"
#include "core/JobFile.h"
#include "core/ProgramRoot.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>
#include <initializer_list>

#include "components/KeyGrabber.h"
#include "components/VarEdit.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamIndex.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PathHelpers.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "files/EditFieldTransfer.h"
#include "files/OptionsFile.h"
#include "job/JobLoader.h"
#include "ui/dialogs/EditFieldTakers.h"
#include "ui/dialogs/FormTexts.h"

namespace {
// A type of its own, because the program root hands out its parts by type.
struct ContourDialogCancel {
    std::function<void()> hook{};
};
} // namespace

// Returns a reference, so a caller assigns the hook through it. It is empty until then, and
// calling an empty std::function throws, which is why KMCancelBtnClick() tests it first.
std::function<void()>& ContourDialogCancelHook()
{
    return ProgramRoot::Current().Part<ContourDialogCancel>().hook;
}

namespace {

// 112 is also the character code of "p", so this number must be compared with key codes only.
constexpr unsigned kVirtualKeyF1 = 112;
constexpr int kFormTag = 10202;

// The scale factors are plain factors in thousandths, shown as the factor.
constexpr int kScaleParams[] = {P_KMSKALIERENX, P_KMSKALIERENY};

// An edit of the dialog, as wide as its longest number (sign and point
// included) in its own font: the pages' grids give it that room at every
// scale, and it never grows past its cell as it fills.
class CamEdit : public TVarEdit {
public:
    explicit CamEdit(QWidget* parent) : TVarEdit(parent) { SetAutoSize(false); }

    QSize sizeHint() const override
    {
        // Digits before the point, the point with the digits after it, and the sign. An edit with
        // 3 and 3 digits counts 3 + 4 + 1 = 8 characters, one with 2 and 0 counts 3.
        const int chars = VorKommaStellen() + (NachKommaStellen() ? NachKommaStellen() + 1 : 0) + 1;
        const QFontMetrics fm(font());
        // The line edit's own frame and margins around the digits it needs.
        const QSize line = QLineEdit::sizeHint();
        // QLineEdit's own hint reserves room for 17 "x". That part is taken out and replaced by
        // the needed digits plus one spare, which leaves only the frame and margins of the
        // original hint.
        return {line.width() - 17 * fm.horizontalAdvance(QLatin1Char('x')) +
                    fm.horizontalAdvance(QString(chars + 1, QLatin1Char('0'))),
                line.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

TVarEdit* MakeEdit(QWidget* parent, const char* name, int whole, int decimals)
{
    auto* edit = new CamEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetTyp(decimals > 0 ? typReal : typInteger);
    edit->SetVorKommaStellen(static_cast<unsigned short>(whole));
    edit->SetNachKommaStellen(static_cast<unsigned short>(decimals));
    edit->SetInitialWert(0);
    edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return edit;
}

// The design text shows until LoadTexte() runs in showEvent() and puts in the text that belongs to
// the tag.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& design, int tag)
{
    auto* label = new QLabel(design, parent);
    label->setObjectName(QLatin1String(name));
    SetWidgetTag(label, tag);
    return label;
}

QCheckBox* MakeBox(QWidget* parent, const char* name, const QString& design, int tag)
{
    auto* box = new QCheckBox(design, parent);
    box->setObjectName(QLatin1String(name));
    SetWidgetTag(box, tag);
    return box;
}

// The tasks page's grid: two narrow columns that indent a line by its depth
// under the task it belongs to, the caption, an axis letter, an edit, its
// unit (or the second axis letter), a second edit, and the free rest.
enum TaskColumn : int { kIndent1, kIndent2, kCaption, kAxis, kEdit, kUnit, kEdit2, kRest, kTaskColumns };
// The column numbers double as depths: a line of depth 1 starts in kIndent2 and one of depth 2 in
// kCaption. The order of the enumerators is therefore part of the layout.
constexpr int kIndentWidth = 14;

void Enable(std::initializer_list<QWidget*> controls, bool on)
{
    for (QWidget* w : controls)
        w->setEnabled(on);
}

// Clearing a ticked tasks box emits toggled, so its rule in CBKMClick() runs inside this call. The
// enabled state is set afterwards and so has the last word over whatever that rule did to the box.
void Untick(QCheckBox* box, bool enabled)
{
    box->setChecked(false);
    box->setEnabled(enabled);
}

// Takes the value from the parameter index, in the form ShownEditValue() gives it for lengths. A
// new value must therefore be stored before this is called.
void ShowLength(TVarEdit* edit, int index)
{
    edit->SetInitialWert(ShownEditValue(EditKind::Length, index));
    edit->update();
}

void ShowInteger(TVarEdit* edit, int32_t v)
{
    edit->SetInitialWert(v);
    edit->update();
}

// Compares in 64 bits and narrows only after the clamp, so a value such as 5000000000 ends at the
// parameter's maximum instead of wrapping.
int32_t Clamped(int index, int64_t v)
{
    const ParamEntry& p = ParamTable[index];
    return static_cast<int32_t>(std::clamp<int64_t>(v, p.minValue, p.maxValue));
}

} // namespace

// Folds a tool number onto 1 or 2 for controller family 4, keeping odd and even apart: 7 goes 5,
// 3, 1 and 4 becomes 2. Zero and negative numbers become 1. For every other family the number
// passes unchanged.
int32_t LimitToTwoTools(int32_t n)
{
    if (TheMachineState().controllerFamily != 4)
        return n;
    if (n < 1)
        return 1;
    while (n > 2)
        n -= 2;
    return n;
}

// The order matters here. The pages are built and their signals connected first, then the job's
// options are read, the controls filled and the enabling rules applied. All of this runs while
// m_opening is set, so the rules that fire on the way change working copies only.
TKonturform::TKonturform(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Konturform"));
    SetWidgetTag(this, kFormTag);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(402, 353);
    if (height() < 352 || width() < 400)
        resize(std::max(width(), 400), std::max(height(), 352));

    // Laid out, not placed: the rows take what their texts need in either
    // language and at every scale of the forms.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 6);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    BuildTasksPage();
    BuildSettingsPage();
    BuildResultsPage();

    KMOkBtn = new QPushButton(QStringLiteral("Start"), this);
    KMResetBtn = new QPushButton(QStringLiteral("Reset"), this);
    KMFertigBtn = new QPushButton(QStringLiteral("Fertig"), this);
    KMCancelBtn = new QPushButton(QStringLiteral("Abbruch"), this);
    const struct {
        QPushButton* button;
        const char* name;
        int tag;
    } buttons[] = {{KMOkBtn, "KMOkBtn", 30023},
                   {KMResetBtn, "KMResetBtn", 30042},
                   {KMFertigBtn, "KMFertigBtn", 30039},
                   {KMCancelBtn, "KMCancelBtn", 30003}};
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    layout->addLayout(buttonRow);
    for (const auto& b : buttons) {
        b.button->setObjectName(QLatin1String(b.name));
        SetWidgetTag(b.button, b.tag);
        b.button->setMinimumSize(90, 27);
        // In a QDialog an auto-default button takes over Enter when it gets the focus. With that
        // off, Enter stays with Start.
        b.button->setAutoDefault(false);
        buttonRow->addWidget(b.button);
    }
    buttonRow->addStretch(1);
    KMOkBtn->setDefault(true);
    // There is nothing to take back or accept before a run; KMOkBtnClick() enables both when the
    // optimiser returns.
    KMResetBtn->setEnabled(false);
    KMFertigBtn->setEnabled(false);
    connect(KMOkBtn, &QPushButton::clicked, this, [this] { KMOkBtnClick(); });
    connect(KMResetBtn, &QPushButton::clicked, this, [this] { KMResetBtnClick(); });
    connect(KMFertigBtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(KMCancelBtn, &QPushButton::clicked, this, [this] { KMCancelBtnClick(); });

    KeyGrabber1 = new TKeyGrabber(this);
    KeyGrabber1->setObjectName(QStringLiteral("KeyGrabber1"));
    KeyGrabber1->OnKeyDown = [this](QObject*, unsigned short& key, Qt::KeyboardModifiers) { FormKeyDown(key); };

    SetFormFontName(this, QStringLiteral("Arial"));
    // Each coordinate is moved separately with the other kept, so a missing registry entry leaves
    // that direction as it was.
    int32_t v = 0;
    if (RegistryRead(REG_CAM_LEFT, &v))
        move(v, y());
    if (RegistryRead(REG_CAM_TOP, &v))
        move(x(), v);

    ProtocolLog(QStringLiteral("CAM dialog"));
    // Must come before the pages are filled, as they take their values from Param().
    ReadOptionsFile(JobFilePath());
    FillTasksPage();
    ApplyCreationRules();
    FillSettingsPage();

    PageControl1->setCurrentWidget(TSAufgaben);
    // The service field shows only while the parameter dialog's service page does.
    steps->setVisible(TheMachineSettings().Shown(Setting::SystemPage));
    // Filled even when the field is hidden: Start reads it back regardless, and would otherwise
    // set the stage limit to the 0 that MakeEdit() put in.
    ShowInteger(steps, TheContourOptimiser().stageLimit);

    // Runs after FillSettingsPage(), which would overwrite these working copies with the stored
    // values again.
    if (TheMachineState().controllerFamily == 4) {
        for (int n = 1; n <= 2; ++n) {
            // Only the dialog's copies: opening it changes no setting, Start
            // commits them.
            for (int p : {P_KMWERK1 + n - 1, P_KMREIHE1 + n - 1})
                ChangeSettings().Working(p, LimitToTwoTools(Param(p)));
            ShowInteger(KMWerk[n], ParamTable[P_KMWERK1 + n - 1].working);
            ShowInteger(KMReihe[n], ParamTable[P_KMREIHE1 + n - 1].working);
        }
        for (int n = 3; n <= kRows; ++n) {
            for (QWidget* w : std::initializer_list<QWidget*>{RowNumber[n], KMWerk[n], KMRadius[n], KMInnen[n],
                                                              KMUZS[n], KMReihe[n]})
                w->hide();
            // The hidden rows still get defined working copies, their own number and radius 0,
            // because Start commits every row whether it is visible or not.
            ChangeSettings().Working(P_KMWERK1 + n - 1, n);
            ChangeSettings().Working(P_KMREIHE1 + n - 1, n);
            ChangeSettings().Working(P_KMRADIUS1 + n - 1, 0);
            ShowInteger(KMWerk[n], n);
            ShowInteger(KMReihe[n], n);
            KMRadius[n]->SetInitialWert(0);
            KMInnen[n]->setChecked(false);
            KMUZS[n]->setChecked(false);
        }
    }
    // From here on SetValue() changes the settings too, not just the working copies.
    m_opening = false;
    const FormScaling& scaling = TheFormScaling();
    // Scaled last, when all controls exist and have their contents.
    if (scaling.on) {
        ComputeScaleTarget();
        ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    }
}

// Rules and clicks write through here. While the dialog opens only the working copy changes, so
// showing a job whose rules zero the approach leaves the setting itself alone. Afterwards the
// value is written at once, without waiting for Start.
void TKonturform::SetValue(int index, int32_t v)
{
    ChangeSettings().Working(index, v);
    if (!m_opening)
        ChangeSettings().Value(index, v);
}

TKonturform::~TKonturform()
{
    // The counterpart of the two reads in the constructor; the next dialog opens at this place.
    RegistryWrite(REG_CAM_LEFT, x());
    RegistryWrite(REG_CAM_TOP, y());
    ProtocolLog(QStringLiteral("CAM dialog end"));
}

void TKonturform::BuildTasksPage()
{
    TSAufgaben = new QWidget;
    TSAufgaben->setObjectName(QStringLiteral("TSAufgaben"));
    SetWidgetTag(TSAufgaben, 60141);
    PageControl1->addTab(TSAufgaben, QStringLiteral("Aufgaben"));
    QWidget* p = TSAufgaben;
    CBKMBereinigen = MakeBox(p, "CBKMBereinigen", QStringLiteral("Daten bereinigen"), 60147);
    CBKMSkalieren = MakeBox(p, "CBKMSkalieren", QStringLiteral("Daten skalieren"), 60148);
    Label1 = MakeLabel(p, "Label1", QStringLiteral("Skalierungsfaktoren"), 60149);
    Label2 = MakeLabel(p, "Label2", QStringLiteral("X"), 0);
    KMSkalX = MakeEdit(p, "KMSkalX", 3, 3);
    Label3 = MakeLabel(p, "Label3", QStringLiteral("Y"), 0);
    KMSkalY = MakeEdit(p, "KMSkalY", 3, 3);
    CBKMKonturenSuchen = MakeBox(p, "CBKMKonturenSuchen", QStringLiteral("Konturen/Linien suchen"), 60150);
    Label23 = MakeLabel(p, "Label23", QStringLiteral("Fangfenster"), 60151);
    KMFang = MakeEdit(p, "KMFang", 2, 3);
    Label24 = MakeLabel(p, "Label24", QStringLiteral("mm"), 0);
    CBKMNesting = MakeBox(p, "CBKMNesting", QStringLiteral("Umschlossene Konturen erkennen"), 60160);
    CBKMKonturenEFertig = MakeBox(p, "CBKMKonturenEFertig", QStringLiteral("Teile einzeln fertigstellen"), 60176);
    CBKMRadien = MakeBox(p, "CBKMRadien", QStringLiteral("Radienkorrektur berechnen"), 60152);
    CBKMAlteKontur = MakeBox(p, "CBKMAlteKontur", QStringLiteral("alte Konturen integrieren"), 60153);
    Label9 = MakeLabel(p, "Label9", QStringLiteral("Anfahrstrecke"), 60175);
    KMAnfahr = MakeEdit(p, "KMAnfahr", 2, 3);
    Label10 = MakeLabel(p, "Label10", QStringLiteral("mm"), 0);
    CBKMSchleppmesser = MakeBox(p, "CBKMSchleppmesser", QStringLiteral("Schleppmesserkorrektur berechnen"), 60177);
    Label11 = MakeLabel(p, "Label11", QStringLiteral("Schleppmesser Versatz"), 60178);
    KMSchleppmesser = MakeEdit(p, "KMSchleppmesser", 2, 3);
    Label12 = MakeLabel(p, "Label12", QStringLiteral("mm"), 0);
    CBKMLeerwege = MakeBox(p, "CBKMLeerwege", QStringLiteral("Leerwege optimieren"), 60154);
    steps = MakeEdit(p, "steps", 1, 0);

    // The lines top down: a task, or a value line (caption, edit, unit) of
    // the task above it, each at its depth.
    struct TaskLine {
        // Also the grid column in which the line starts, from 0 to 2.
        int depth;
        QWidget* first;  // the task's box or the line's caption
        QWidget* axis = nullptr;
        QWidget* edit = nullptr;
        QWidget* unit = nullptr;
        QWidget* edit2 = nullptr;
    };
    // The scale line uses the unit column for its second axis letter, so X, KMSkalX, Y and KMSkalY
    // fit in one row. The last line has only a second edit, which puts the service field in line
    // with KMSkalY.
    const TaskLine lines[] = {
        {0, CBKMBereinigen},
        {0, CBKMSkalieren},
        {1, Label1, Label2, KMSkalX, Label3, KMSkalY},
        {0, CBKMKonturenSuchen},
        {1, Label23, nullptr, KMFang, Label24},
        {1, CBKMNesting},
        {1, CBKMKonturenEFertig},
        {1, CBKMRadien},
        {2, CBKMAlteKontur},
        {2, Label9, nullptr, KMAnfahr, Label10},
        {1, CBKMSchleppmesser},
        {2, Label11, nullptr, KMSchleppmesser, Label12},
        {0, CBKMLeerwege, nullptr, nullptr, nullptr, steps},
    };
    auto* grid = new QGridLayout(p);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    grid->setColumnMinimumWidth(kIndent1, kIndentWidth);
    grid->setColumnMinimumWidth(kIndent2, kIndentWidth);
    int row = 0;
    for (const TaskLine& line : lines) {
        if (!line.edit && !line.edit2) {
            // A task takes the whole line from its depth on.
            grid->addWidget(line.first, row, line.depth, 1, kTaskColumns - line.depth);
        } else if (!line.edit) {
            // The box spans all columns before the edit: at depth 0 these are columns 0 to 5, with
            // the edit in 6.
            grid->addWidget(line.first, row, line.depth, 1, kEdit2 - line.depth);
            grid->addWidget(line.edit2, row, kEdit2);
        } else {
            // The caption ends before the axis column whatever its depth: at depth 1 it spans
            // columns 1 and 2, at depth 2 only column 2. This keeps the edits of all lines under
            // each other.
            grid->addWidget(line.first, row, line.depth, 1, kAxis - line.depth);
            if (line.axis)
                grid->addWidget(line.axis, row, kAxis, Qt::AlignRight);
            grid->addWidget(line.edit, row, kEdit);
            if (line.unit)
                grid->addWidget(line.unit, row, kUnit);
            if (line.edit2)
                grid->addWidget(line.edit2, row, kEdit2);
        }
        ++row;
    }
    // After the 13 lines, row is 13, an empty row that takes the spare height and keeps the lines
    // together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(kRest, 1);

    for (QCheckBox* box : {CBKMBereinigen, CBKMSkalieren, CBKMKonturenSuchen, CBKMNesting, CBKMKonturenEFertig,
                           CBKMRadien, CBKMAlteKontur, CBKMSchleppmesser, CBKMLeerwege})
        // As the operator's click does, a change made by the program runs the rules too.
        connect(box, &QCheckBox::toggled, this, [this, box] { CBKMClick(box); });
    // A new edit in this list needs its own case in KMSkalXExit(), which takes anything it doesn't
    // recognise for the P_KMSCHLEPPWEG edit.
    for (TVarEdit* edit : {KMSkalX, KMSkalY, KMFang, KMAnfahr, KMSchleppmesser})
        edit->OnExit = [this, edit](QObject*) { KMSkalXExit(edit); };
}

void TKonturform::BuildSettingsPage()
{
    TSEinstellungen = new QWidget;
    TSEinstellungen->setObjectName(QStringLiteral("TSEinstellungen"));
    SetWidgetTag(TSEinstellungen, 60142);
    PageControl1->addTab(TSEinstellungen, QStringLiteral("Einstellungen"));
    QWidget* p = TSEinstellungen;
    auto* grid = new QGridLayout(p);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    const struct {
        const char* name;
        const char* design;
        int tag;
    } headings[] = {{"LabelWerk", "Neue Wkz.nummer", 60155}, {"LabelRadius", "Radius", 60156},
                    {"LabelInnen", "Innen", 60157},          {"LabelUZS", "Gleichlauf", 60158},
                    {"LabelReihe", "Reihenfolge", 60159}};
    int column = 1;
    for (const auto& h : headings)
        grid->addWidget(MakeLabel(p, h.name, QString::fromUtf8(h.design), h.tag), 0, column++, Qt::AlignHCenter);
    // Rows count from 1 because grid row 0 holds the headings. The number is also the suffix of
    // the object names, so row 3 has KMWerk3 and KMRadius3.
    for (int n = 1; n <= kRows; ++n) {
        const QByteArray suffix = QByteArray::number(n);
        RowNumber[n] = MakeLabel(p, QByteArray("LabelRow" + suffix).constData(), QString::number(n), 0);
        KMWerk[n] = MakeEdit(p, QByteArray("KMWerk" + suffix).constData(), 2, 0);
        KMRadius[n] = MakeEdit(p, QByteArray("KMRadius" + suffix).constData(), 2, 3);
        KMInnen[n] = MakeBox(p, QByteArray("KMInnen" + suffix).constData(), QString(), 0);
        KMUZS[n] = MakeBox(p, QByteArray("KMUZS" + suffix).constData(), QString(), 0);
        KMReihe[n] = MakeEdit(p, QByteArray("KMReihe" + suffix).constData(), 2, 0);
        grid->addWidget(RowNumber[n], n, 0, Qt::AlignRight);
        column = 1;
        for (QWidget* w : std::initializer_list<QWidget*>{KMWerk[n], KMRadius[n], KMInnen[n], KMUZS[n], KMReihe[n]})
            grid->addWidget(w, n, column++, Qt::AlignHCenter);
        for (TVarEdit* edit : {KMWerk[n], KMRadius[n], KMReihe[n]})
            edit->OnExit = [this, edit](QObject*) { KMWerk1Exit(edit); };
        // Connected to clicked, not toggled: filling the page with setChecked() must not write
        // parameters, only the operator's click may.
        for (QCheckBox* box : {KMInnen[n], KMUZS[n]})
            connect(box, &QCheckBox::clicked, this, [this, box] { KMInnen1Click(box); });
    }
    grid->setRowStretch(kRows + 1, 1);
    // After five controls from column 1 on, column is 6, the first free one, which takes the spare
    // width.
    grid->setColumnStretch(column, 1);
}

void TKonturform::BuildResultsPage()
{
    TSErgebnisse = new QWidget;
    TSErgebnisse->setObjectName(QStringLiteral("TSErgebnisse"));
    SetWidgetTag(TSErgebnisse, 60143);
    PageControl1->addTab(TSErgebnisse, QStringLiteral("Ergebnisse"));
    auto* grid = new QGridLayout(TSErgebnisse);
    grid->setContentsMargins(12, 8, 12, 6);
    grid->setHorizontalSpacing(12);
    for (int n = 1; n <= 9; ++n) {
        const QByteArray suffix = QByteArray::number(n);
        KMErgebnis[n] = MakeLabel(TSErgebnisse, QByteArray("KMErgebnis" + suffix).constData(), QString(), 0);
        KMWert[n] = MakeLabel(TSErgebnisse, QByteArray("KMWert" + suffix).constData(), QString(), 0);
        grid->addWidget(KMErgebnis[n], n - 1, 0);
        grid->addWidget(KMWert[n], n - 1, 1);
        // Only the first line shows at the start, carrying the text set below; ShowLine() brings
        // up the others as a run reports them.
        KMErgebnis[n]->setVisible(n == 1);
        KMWert[n]->setVisible(false);
    }
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(1, 1);
    KMErgebnis[1]->setText(GetText(6, 137));
}

// Copies the stored parameters into the working copies and the controls. Start commits every
// edit's parameter, touched or not, so each working copy must be set here. The boxes need none, as
// Start writes theirs from their ticks.
void TKonturform::FillTasksPage()
{
    const struct {
        QCheckBox* box;
        int param;
    } boxes[] = {{CBKMBereinigen, P_KMBEREINIGEN}, {CBKMSkalieren, P_KMSKALIEREN},
                 {CBKMKonturenSuchen, P_KMSUCHEN},  {CBKMNesting, P_KMNESTING},
                 {CBKMKonturenEFertig, P_KMEFERTIG}, {CBKMRadien, P_KMRADIEN},
                 {CBKMAlteKontur, P_KMALTKONTUR},   {CBKMSchleppmesser, P_KMSCHLEPP},
                 {CBKMLeerwege, P_KMLEERWEGE}};
    // The edits first: a box's rule may set an edit's value to 0.
    for (int i = 0; i < 2; ++i) {
        // Stored in thousandths: 1500 shows as 1.5.
        const int p = kScaleParams[i];
        ChangeSettings().Working(p, Param(p));
        (i == 0 ? KMSkalX : KMSkalY)->SetInitialWert(Param(p) / 1000.0);
    }
    for (auto [edit, p] : {std::pair{KMFang, P_KMFANG}, std::pair{KMAnfahr, P_KMANFAHR},
                           std::pair{KMSchleppmesser, P_KMSCHLEPPWEG}}) {
        ChangeSettings().Working(p, Param(p));
        ShowLength(edit, p);
    }
    // Each box that gets ticked runs its rule in CBKMClick(), so the order of the table counts. If
    // both P_KMRADIEN and P_KMSCHLEPP are set, CBKMSchleppmesser comes later and clears CBKMRadien
    // again.
    for (const auto& b : boxes)
        b.box->setChecked(Param(b.param) > 0);
}

// A box that stays clear emits no toggled while the page is filled, so its rule for "off" has not
// run. This sets the enabled states that belong to the clear boxes.
void TKonturform::ApplyCreationRules()
{
    Enable({KMSkalX, KMSkalY, Label1}, CBKMSkalieren->isChecked());
    if (CBKMKonturenSuchen->isChecked()) {
        Enable({Label23, Label24, KMFang}, true);
        CBKMNesting->setChecked(Param(P_KMNESTING) > 0);
        CBKMKonturenEFertig->setChecked(Param(P_KMEFERTIG) > 0);
        Enable({CBKMNesting, CBKMKonturenEFertig, CBKMRadien, CBKMSchleppmesser}, true);
    } else {
        Enable({Label23, Label24, KMFang}, false);
        for (QCheckBox* box : {CBKMNesting, CBKMKonturenEFertig, CBKMRadien, CBKMSchleppmesser})
            Untick(box, false);
    }
    if (!CBKMRadien->isChecked()) {
        Untick(CBKMAlteKontur, false);
        Enable({KMAnfahr, Label9, Label10}, false);
        CBKMSchleppmesser->setEnabled(true);
    }
    if (!CBKMSchleppmesser->isChecked())
        Enable({Label11, Label12, KMSchleppmesser}, false);
}

void TKonturform::FillSettingsPage()
{
    // As on the tasks page, every row's working copies are refreshed, because Start commits them
    // all. The parameters of one kind lie one after another, so row 1 is the base index itself and
    // row n lies n - 1 further on.
    for (int n = 1; n <= kRows; ++n) {
        const int werk = P_KMWERK1 + n - 1, reihe = P_KMREIHE1 + n - 1, radius = P_KMRADIUS1 + n - 1;
        for (int p : {werk, reihe, radius})
            ChangeSettings().Working(p, Param(p));
        ShowInteger(KMWerk[n], Param(werk));
        ShowInteger(KMReihe[n], Param(reihe));
        ShowLength(KMRadius[n], radius);
        KMInnen[n]->setChecked(Param(P_KMINNEN1 + n - 1) == 1);
        KMUZS[n]->setChecked(Param(P_KMLINKS1 + n - 1) == 1);
    }
}

// The value goes first, as ShowLength() shows what is stored for the index.
void TKonturform::ZeroApproach()
{
    SetValue(P_KMANFAHR, 0);
    ShowLength(KMAnfahr, P_KMANFAHR);
}

// Keeps the tasks consistent: CBKMRadien and CBKMSchleppmesser exclude each other, and both go
// when CBKMKonturenSuchen is cleared. A setChecked() in here that changes a box calls this method
// again before it returns. The nesting ends because setting a box to the state it already has
// emits nothing. What follows such a call may therefore override what the inner rule did.
void TKonturform::CBKMClick(QCheckBox* box)
{
    const bool on = box->isChecked();
    if (box == CBKMSkalieren) {
        Enable({KMSkalX, KMSkalY, Label1, Label2, Label3}, on);
    } else if (box == CBKMRadien && on) {
        Enable({CBKMAlteKontur, KMAnfahr, Label9, Label10}, true);
        // CBKMKonturenSuchen must be ticked before CBKMSchleppmesser is cleared below. Clearing
        // that box runs its own rule, which disables CBKMAlteKontur and KMAnfahr and enables them
        // again only if CBKMKonturenSuchen is ticked.
        if (!CBKMKonturenSuchen->isChecked()) {
            Enable({Label23, Label24, KMFang}, true);
            CBKMKonturenSuchen->setChecked(true);
        }
        CBKMSchleppmesser->setChecked(false);
        Enable({Label11, Label12, KMSchleppmesser}, false);
    } else if (box == CBKMRadien) {
        Untick(CBKMAlteKontur, false);
        KMAnfahr->setEnabled(false);
        ZeroApproach();
        Enable({Label9, Label10}, false);
    } else if (box == CBKMSchleppmesser && on) {
        Untick(CBKMAlteKontur, false);
        Enable({KMAnfahr, Label9, Label10}, false);
        Enable({Label11, Label12, KMSchleppmesser}, true);
        // If CBKMRadien was ticked, its rule for "off" already zeroes the approach. The call below
        // covers the case in which it was clear and no rule ran.
        CBKMRadien->setChecked(false);
        ZeroApproach();
    } else if (box == CBKMSchleppmesser) {
        Untick(CBKMAlteKontur, false);
        KMAnfahr->setEnabled(false);
        ZeroApproach();
        Enable({Label9, Label10, Label11, Label12}, false);
        SetValue(P_KMSCHLEPPWEG, 0);
        ShowLength(KMSchleppmesser, P_KMSCHLEPPWEG);
        KMSchleppmesser->setEnabled(false);
        // With this task gone the other one becomes available again, but only while the contour
        // search that both depend on is ticked.
        if (CBKMKonturenSuchen->isChecked())
            Enable({CBKMRadien, CBKMAlteKontur, KMAnfahr, Label9, Label10}, true);
    } else if (box == CBKMKonturenSuchen && on) {
        Enable({KMFang, Label23, Label24, CBKMNesting, CBKMKonturenEFertig, CBKMRadien, CBKMSchleppmesser}, true);
    } else if (box == CBKMKonturenSuchen) {
        Enable({KMFang, Label23, Label24}, false);
        // CBKMKonturenSuchen already reads as clear when these rules run, so the rule of
        // CBKMSchleppmesser further down does not enable CBKMRadien again.
        for (QCheckBox* b : {CBKMNesting, CBKMKonturenEFertig, CBKMRadien})
            Untick(b, false);
        KMAnfahr->setEnabled(false);
        ZeroApproach();
        Enable({Label9, Label10}, false);
        Untick(CBKMAlteKontur, false);
        Untick(CBKMSchleppmesser, false);
        Enable({Label11, Label12, KMSchleppmesser}, false);
    }
}

void TKonturform::KMSkalXExit(TVarEdit* edit)
{
    if (edit == KMSkalX || edit == KMSkalY) {
        // A factor, whatever the unit system: thousandths, held to the range.
        const int p = edit == KMSkalX ? P_KMSKALIERENX : P_KMSKALIERENY;
        bool isNumber = false;
        const double typed = edit->GetErgebnis().toDouble(&isNumber);
        // Typed 1.25 is stored as 1250, held to the parameter's limits. Text that is no number
        // leaves the working copy alone, and the edit then shows the last good factor again.
        if (isNumber)
            ChangeSettings().Working(p, Clamped(p, std::llround(typed * 1000.0)));
        edit->SetInitialWert(ParamTable[p].working / 1000.0);
        edit->update();
        return;
    }
    const int p = edit == KMFang ? P_KMFANG : edit == KMAnfahr ? P_KMANFAHR : P_KMSCHLEPPWEG;
    TakeLengthEdit(edit, p);
}

// One handler serves the three edits of all rows and finds the row by comparing pointers. Only
// working copies are written here for the limited tool numbers; Start commits them.
void TKonturform::KMWerk1Exit(TVarEdit* edit)
{
    for (int n = 1; n <= kRows; ++n) {
        if (edit == KMRadius[n]) {
            TakeLengthEdit(edit, P_KMRADIUS1 + n - 1);
        } else if (edit == KMWerk[n] || edit == KMReihe[n]) {
            const int p = (edit == KMWerk[n] ? P_KMWERK1 : P_KMREIHE1) + n - 1;
            if (TheMachineState().controllerFamily == 4 && n <= 2) {
                // A typed 5 becomes 1 and a 6 becomes 2. Text that is no number reads as 0 and so
                // becomes 1.
                const int32_t limited = LimitToTwoTools(static_cast<int32_t>(std::lround(edit->GetErgebnis().toDouble())));
                ChangeSettings().Working(p, limited);
                ShowInteger(edit, limited);
            } else {
                TakeIntegerEdit(edit, p);
            }
        }
    }
}

// Written straight to the settings through SetValue(), which is why the commits in KMOkBtnClick()
// leave these two kinds of parameters out.
void TKonturform::KMInnen1Click(QCheckBox* box)
{
    for (int n = 1; n <= kRows; ++n) {
        if (box == KMInnen[n])
            SetValue(P_KMINNEN1 + n - 1, box->isChecked() ? 1 : 0);
        else if (box == KMUZS[n])
            SetValue(P_KMLINKS1 + n - 1, box->isChecked() ? 1 : 0);
    }
}

void TKonturform::KMOkBtnClick()
{
    // The run handles events, so a second call can arrive while the first is still on the stack;
    // two runs must not nest.
    if (m_running)
        return;
    // An edit still being typed in counts as left.
    if (auto* edit = qobject_cast<TVarEdit*>(focusWidget()); edit && edit->OnExit)
        edit->OnExit(edit);
    // Read directly from the edit, also when the field is hidden; the constructor filled it with
    // the current limit.
    SetOptimiserStageLimit(static_cast<int32_t>(std::lround(steps->GetErgebnis().toDouble())));
    const struct {
        QCheckBox* box;
        int param;
    } boxes[] = {{CBKMBereinigen, P_KMBEREINIGEN}, {CBKMRadien, P_KMRADIEN},
                 {CBKMAlteKontur, P_KMALTKONTUR},   {CBKMNesting, P_KMNESTING},
                 {CBKMLeerwege, P_KMLEERWEGE},     {CBKMSkalieren, P_KMSKALIEREN},
                 {CBKMKonturenSuchen, P_KMSUCHEN},  {CBKMKonturenEFertig, P_KMEFERTIG},
                 {CBKMSchleppmesser, P_KMSCHLEPP}};
    // Start is where the dialog's choices become settings, each through the
    // logged commit.
    for (const auto& b : boxes) {
        ChangeSettings().Working(b.param, b.box->isChecked() ? 1 : 0);
        CommitParam(b.param);
    }
    // These already have their working copies from the exit handlers or from filling the pages;
    // only the commit is left.
    for (int p : {P_KMSKALIERENX, P_KMSKALIERENY, P_KMFANG, P_KMANFAHR, P_KMSCHLEPPWEG})
        CommitParam(p);
    for (int n = 0; n < kRows; ++n)
        for (int p : {P_KMWERK1 + n, P_KMRADIUS1 + n, P_KMREIHE1 + n})
            CommitParam(p);

    // Start stays disabled after the run as well, until Reset has brought back the job from before
    // it.
    Enable({KMOkBtn, KMFertigBtn, KMResetBtn}, false);
    PageControl1->setCurrentWidget(TSErgebnisse);
    // Saved after the commits, so that the file gets the new values, and before the run, so that
    // they are kept even if the run is cancelled.
    SaveOptionsFile(JobFilePath());
    // An abort asked for earlier must not carry over into the new run.
    ClearAbortRequest();
    SetBusyCursor(true);
    // Set around exactly this call: reject() relies on it to know that the optimiser is still
    // below it on the stack.
    m_running = true;
    RunContourOptimiser(this);
    m_running = false;
    SetBusyCursor(false);
    Enable({KMFertigBtn, KMResetBtn}, true);
    KMCancelBtn->setEnabled(false);
    // A close asked for during the run was put off by reject() and is carried out now that nothing
    // of the run is left on the stack.
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QDialog::reject();
    }
}

// During a run reject() only notes the wish to close, so the dialog stays until the optimiser has
// returned; otherwise it closes at once.
void TKonturform::KMCancelBtnClick()
{
    if (ContourDialogCancelHook())
        ContourDialogCancelHook()();
    CancelContourOptimiser();
    reject();
}

// Escape and the window's close button arrive here too, through QDialog, so they are put off
// during a run just as the Cancel button is.
void TKonturform::reject()
{
    if (m_running) {
        // The run is still on the stack below this click: tell it to stop and
        // close once it has returned.
        CancelContourOptimiser();
        m_closeAfterRun = true;
        return;
    }
    QDialog::reject();
}

// Brings the dialog back to its state before the run: Start and Cancel are available again, Reset
// and KMFertigBtn are not, and the tasks page is in front. The parameters that Start committed are
// not touched here.
void TKonturform::KMResetBtnClick()
{
    ReturnToPreOptimiserJob();
    KMOkBtn->setEnabled(true);
    Enable({KMFertigBtn, KMResetBtn}, false);
    KMCancelBtn->setEnabled(true);
    OptimiserProgress progress;
    progress.SetSink(this);
    progress.Show(0, 0);
    PageControl1->setCurrentWidget(TSAufgaben);
}

void TKonturform::SetBusyCursor(bool busy)
{
    for (QWidget* w : std::initializer_list<QWidget*>{this, PageControl1, TSAufgaben, TSEinstellungen, TSErgebnisse}) {
        if (busy)
            w->setCursor(Qt::WaitCursor);
        else
            w->unsetCursor();
    }
}

void TKonturform::FormKeyDown(unsigned key)
{
    if (key != kVirtualKeyF1)
        return;
    // The help page goes by the tag of the open tab: on the tasks page, tag 60141, it is 60141.pdf
    // in the help directory. If that can't be read the general manual is tried, and if that fails
    // too a message tells the operator.
    const QString page = TheStartup().helpDir + QString::number(WidgetTag(PageControl1->currentWidget())) + QStringLiteral(".pdf");
    if (FileReadable(page)) {
        ShellOpenFile(page);
        return;
    }
    const QString manual = TheStartup().programDir + QStringLiteral("Korvant.pdf");
    if (FileReadable(manual)) {
        ShellOpenFile(manual);
        return;
    }
    TFrage box;
    box.Frage(17);
}

void TKonturform::keyPressEvent(QKeyEvent* event)
{
    // Only the F1 key itself: a typed letter whose character code happens to
    // equal F1's virtual key code is no help request.
    if (event->key() == Qt::Key_F1) {
        FormKeyDown(kVirtualKeyF1);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TKonturform::showEvent(QShowEvent* event)
{
    // The title is the dialog's name in the interface's language (its tag's
    // text), as every other caption of the dialog.
    LoadTexte(this);
    // The settings page's boxes have no text of their own: their column's
    // heading and their row name them.
    for (int n = 1; n <= kRows; ++n) {
        // Must follow LoadTexte(), to pick up the heading in the current language. The heading is
        // found by the object name given in BuildSettingsPage() and used without a test, so the
        // two names have to stay equal.
        KMInnen[n]->setAccessibleName(findChild<QLabel*>(QStringLiteral("LabelInnen"))->text() + QLatin1Char(' ') +
                                      QString::number(n));
        KMUZS[n]->setAccessibleName(findChild<QLabel*>(QStringLiteral("LabelUZS"))->text() + QLatin1Char(' ') +
                                    QString::number(n));
    }
    ShowTextIdHints(this);
    QDialog::showEvent(event);
}

void TKonturform::ResetLines(const QString& title)
{
    for (int n = 1; n <= 9; ++n) {
        KMErgebnis[n]->setVisible(n == 1);
        KMWert[n]->setVisible(false);
        KMWert[n]->clear();
    }
    KMErgebnis[1]->setText(title);
}

void TKonturform::ShowLine(int line, const QString& text)
{
    if (line < 1 || line > 9)
        return;
    KMErgebnis[line]->setText(text);
    KMErgebnis[line]->show();
    // Clears what an earlier step left beside this line, so ShowValue() has to come after
    // ShowLine() for its value to remain.
    KMWert[line]->clear();
    KMWert[line]->show();
}

void TKonturform::ShowValue(int line, const QString& value)
{
    if (line >= 1 && line <= 9)
        KMWert[line]->setText(value);
}

void ShowContourOptimiserDialog()
{
    auto* form = new TKonturform(nullptr);
    TheForms().Konturform = form;
    // Returns when the dialog closes. As reject() waits for a running optimiser, the form is not
    // deleted below a run that still uses it as its result page.
    form->exec();
    delete form;
    // Cleared because the form is gone, so that users of TheForms() don't keep a dangling pointer.
    TheForms().Konturform = nullptr;
}
