// The "2D-CAM" dialog. Its controls carry the working copies of the optimiser's
// parameters; Start makes them the values, saves them with the job and runs
// the optimiser with the dialog as the result page. The run yields to the
// event loop as it goes, so Cancel and the main window stay usable.
#include "ContourDialog.h"

#include <QCheckBox>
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

TKonturform* Konturform = nullptr;
std::function<void()> g_ContourDialogCancelHook;

namespace {

constexpr unsigned kVirtualKeyF1 = 112;
constexpr int kFormTag = 10202;

// The scale factors are plain factors in thousandths, shown as the factor.
constexpr int kScaleParams[] = {P_KMSKALIERENX, P_KMSKALIERENY};

TVarEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int whole, int decimals)
{
    auto* edit = new TVarEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetTyp(decimals > 0 ? typReal : typInteger);
    edit->SetVorKommaStellen(static_cast<unsigned short>(whole));
    edit->SetNachKommaStellen(static_cast<unsigned short>(decimals));
    edit->SetInitialWert(0);
    edit->setGeometry(x, y, decimals > 0 ? 64 : 36, 21);
    return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& design, int tag, int x, int y, int w = 120)
{
    auto* label = new QLabel(design, parent);
    label->setObjectName(QLatin1String(name));
    SetWidgetTag(label, tag);
    label->setGeometry(x, y + 3, w, 16);
    return label;
}

QCheckBox* MakeBox(QWidget* parent, const char* name, const QString& design, int tag, int x, int y, int w = 260)
{
    auto* box = new QCheckBox(design, parent);
    box->setObjectName(QLatin1String(name));
    SetWidgetTag(box, tag);
    box->setGeometry(x, y, w, 19);
    return box;
}

void Enable(std::initializer_list<QWidget*> controls, bool on)
{
    for (QWidget* w : controls)
        w->setEnabled(on);
}

void Untick(QCheckBox* box, bool enabled)
{
    box->setChecked(false);
    box->setEnabled(enabled);
}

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

int32_t Clamped(int index, int64_t v)
{
    const ParamEntry& p = ParamTable[index];
    return static_cast<int32_t>(std::clamp<int64_t>(v, p.minValue, p.maxValue));
}

} // namespace

int32_t LimitToTwoTools(int32_t n)
{
    if (g_ControllerFamily != 4)
        return n;
    if (n < 1)
        return 1;
    while (n > 2)
        n -= 2;
    return n;
}

TKonturform::TKonturform(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Konturform"));
    SetWidgetTag(this, kFormTag);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(402, 353);
    if (height() < 352 || width() < 400)
        resize(std::max(width(), 400), std::max(height(), 352));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(4, 4, 394, 306);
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
    int left = 8;
    for (const auto& b : buttons) {
        b.button->setObjectName(QLatin1String(b.name));
        SetWidgetTag(b.button, b.tag);
        b.button->setGeometry(left, 318, 90, 27);
        b.button->setAutoDefault(false);
        left += 98;
    }
    KMOkBtn->setDefault(true);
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
    int32_t v = 0;
    if (RegistryRead(REG_CAM_LEFT, &v))
        move(v, y());
    if (RegistryRead(REG_CAM_TOP, &v))
        move(x(), v);

    ProtocolLog(QStringLiteral("CAM dialog"));
    ReadOptionsFile(g_JobFileName);
    FillTasksPage();
    ApplyCreationRules();
    FillSettingsPage();

    PageControl1->setCurrentWidget(TSAufgaben);
    // The service field shows only while the parameter dialog's service page does.
    steps->setVisible(TheMachineSettings().Shown(Setting::SystemPage));
    ShowInteger(steps, g_OptimiserStageLimit);

    if (g_ControllerFamily == 4) {
        for (int n = 1; n <= 2; ++n) {
            // Only the dialog's copies: opening it changes no setting, Start
            // commits them.
            for (int p : {P_KMWERK1 + n - 1, P_KMREIHE1 + n - 1})
                ParamTable[p].working = LimitToTwoTools(Param(p));
            ShowInteger(KMWerk[n], ParamTable[P_KMWERK1 + n - 1].working);
            ShowInteger(KMReihe[n], ParamTable[P_KMREIHE1 + n - 1].working);
        }
        for (int n = 3; n <= kRows; ++n) {
            for (QWidget* w : std::initializer_list<QWidget*>{RowNumber[n], KMWerk[n], KMRadius[n], KMInnen[n],
                                                              KMUZS[n], KMReihe[n]})
                w->hide();
            ParamTable[P_KMWERK1 + n - 1].working = n;
            ParamTable[P_KMREIHE1 + n - 1].working = n;
            ParamTable[P_KMRADIUS1 + n - 1].working = 0;
            ShowInteger(KMWerk[n], n);
            ShowInteger(KMReihe[n], n);
            KMRadius[n]->SetInitialWert(0);
            KMInnen[n]->setChecked(false);
            KMUZS[n]->setChecked(false);
        }
    }
    m_opening = false;
    if (g_ScaleForms) {
        ComputeScaleTarget();
        ScaleForm(this, true, g_ScaleToWidth, g_ScaleToHeight, g_ScaleFromWidth, g_ScaleFromHeight);
    }
}

void TKonturform::SetValue(int index, int32_t v)
{
    ParamTable[index].working = v;
    if (!m_opening)
        ParamTable[index].value = v;
}

TKonturform::~TKonturform()
{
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
    CBKMBereinigen = MakeBox(p, "CBKMBereinigen", QStringLiteral("Daten bereinigen"), 60147, 8, 6);
    CBKMSkalieren = MakeBox(p, "CBKMSkalieren", QStringLiteral("Daten skalieren"), 60148, 8, 28);
    Label1 = MakeLabel(p, "Label1", QStringLiteral("Skalierungsfaktoren"), 60149, 28, 48);
    Label2 = MakeLabel(p, "Label2", QStringLiteral("X"), 0, 160, 48, 12);
    KMSkalX = MakeEdit(p, "KMSkalX", 174, 48, 3, 3);
    Label3 = MakeLabel(p, "Label3", QStringLiteral("Y"), 0, 250, 48, 12);
    KMSkalY = MakeEdit(p, "KMSkalY", 264, 48, 3, 3);
    CBKMKonturenSuchen = MakeBox(p, "CBKMKonturenSuchen", QStringLiteral("Konturen/Linien suchen"), 60150, 8, 74);
    Label23 = MakeLabel(p, "Label23", QStringLiteral("Fangfenster"), 60151, 28, 94);
    KMFang = MakeEdit(p, "KMFang", 174, 94, 2, 3);
    Label24 = MakeLabel(p, "Label24", QStringLiteral("mm"), 0, 242, 94, 30);
    CBKMNesting = MakeBox(p, "CBKMNesting", QStringLiteral("Umschlossene Konturen erkennen"), 60160, 28, 118);
    CBKMKonturenEFertig =
        MakeBox(p, "CBKMKonturenEFertig", QStringLiteral("Teile einzeln fertigstellen"), 60176, 28, 138);
    CBKMRadien = MakeBox(p, "CBKMRadien", QStringLiteral("Radienkorrektur berechnen"), 60152, 28, 158);
    CBKMAlteKontur = MakeBox(p, "CBKMAlteKontur", QStringLiteral("alte Konturen integrieren"), 60153, 48, 178);
    Label9 = MakeLabel(p, "Label9", QStringLiteral("Anfahrstrecke"), 60175, 48, 198);
    KMAnfahr = MakeEdit(p, "KMAnfahr", 174, 198, 2, 3);
    Label10 = MakeLabel(p, "Label10", QStringLiteral("mm"), 0, 242, 198, 30);
    CBKMSchleppmesser =
        MakeBox(p, "CBKMSchleppmesser", QStringLiteral("Schleppmesserkorrektur berechnen"), 60177, 28, 222);
    Label11 = MakeLabel(p, "Label11", QStringLiteral("Schleppmesser Versatz"), 60178, 48, 242);
    KMSchleppmesser = MakeEdit(p, "KMSchleppmesser", 174, 242, 2, 3);
    Label12 = MakeLabel(p, "Label12", QStringLiteral("mm"), 0, 242, 242, 30);
    CBKMLeerwege = MakeBox(p, "CBKMLeerwege", QStringLiteral("Leerwege optimieren"), 60154, 8, 262);
    steps = MakeEdit(p, "steps", 330, 262, 1, 0);

    for (QCheckBox* box : {CBKMBereinigen, CBKMSkalieren, CBKMKonturenSuchen, CBKMNesting, CBKMKonturenEFertig,
                           CBKMRadien, CBKMAlteKontur, CBKMSchleppmesser, CBKMLeerwege})
        // As the operator's click does, a change made by the program runs the rules too.
        connect(box, &QCheckBox::toggled, this, [this, box] { CBKMClick(box); });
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
    MakeLabel(p, "LabelWerk", QStringLiteral("Neue Wkz.nummer"), 60155, 36, 2, 90);
    MakeLabel(p, "LabelRadius", QStringLiteral("Radius"), 60156, 130, 2, 70);
    MakeLabel(p, "LabelInnen", QStringLiteral("Innen"), 60157, 204, 2, 50);
    MakeLabel(p, "LabelUZS", QStringLiteral("Gleichlauf"), 60158, 250, 2, 60);
    MakeLabel(p, "LabelReihe", QStringLiteral("Reihenfolge"), 60159, 314, 2, 70);
    for (int n = 1; n <= kRows; ++n) {
        const int y = 4 + n * 24;
        const QByteArray suffix = QByteArray::number(n);
        RowNumber[n] = MakeLabel(p, QByteArray("LabelRow" + suffix).constData(), QString::number(n), 0, 8, y, 20);
        KMWerk[n] = MakeEdit(p, QByteArray("KMWerk" + suffix).constData(), 56, y, 2, 0);
        KMRadius[n] = MakeEdit(p, QByteArray("KMRadius" + suffix).constData(), 130, y, 2, 3);
        KMInnen[n] = MakeBox(p, QByteArray("KMInnen" + suffix).constData(), QString(), 0, 214, y, 20);
        KMUZS[n] = MakeBox(p, QByteArray("KMUZS" + suffix).constData(), QString(), 0, 268, y, 20);
        KMReihe[n] = MakeEdit(p, QByteArray("KMReihe" + suffix).constData(), 330, y, 2, 0);
        for (TVarEdit* edit : {KMWerk[n], KMRadius[n], KMReihe[n]})
            edit->OnExit = [this, edit](QObject*) { KMWerk1Exit(edit); };
        for (QCheckBox* box : {KMInnen[n], KMUZS[n]})
            connect(box, &QCheckBox::clicked, this, [this, box] { KMInnen1Click(box); });
    }
}

void TKonturform::BuildResultsPage()
{
    TSErgebnisse = new QWidget;
    TSErgebnisse->setObjectName(QStringLiteral("TSErgebnisse"));
    SetWidgetTag(TSErgebnisse, 60143);
    PageControl1->addTab(TSErgebnisse, QStringLiteral("Ergebnisse"));
    for (int n = 1; n <= 9; ++n) {
        const QByteArray suffix = QByteArray::number(n);
        KMErgebnis[n] = MakeLabel(TSErgebnisse, QByteArray("KMErgebnis" + suffix).constData(), QString(), 0, 12,
                                  4 + n * 26, 220);
        KMWert[n] = MakeLabel(TSErgebnisse, QByteArray("KMWert" + suffix).constData(), QString(), 0, 240,
                              4 + n * 26, 140);
        KMErgebnis[n]->setVisible(n == 1);
        KMWert[n]->setVisible(false);
    }
    KMErgebnis[1]->setText(GetText(6, 137));
}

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
        const int p = kScaleParams[i];
        ParamTable[p].working = Param(p);
        (i == 0 ? KMSkalX : KMSkalY)->SetInitialWert(Param(p) / 1000.0);
    }
    for (auto [edit, p] : {std::pair{KMFang, P_KMFANG}, std::pair{KMAnfahr, P_KMANFAHR},
                           std::pair{KMSchleppmesser, P_KMSCHLEPPWEG}}) {
        ParamTable[p].working = Param(p);
        ShowLength(edit, p);
    }
    for (const auto& b : boxes)
        b.box->setChecked(Param(b.param) > 0);
}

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
    for (int n = 1; n <= kRows; ++n) {
        const int werk = P_KMWERK1 + n - 1, reihe = P_KMREIHE1 + n - 1, radius = P_KMRADIUS1 + n - 1;
        for (int p : {werk, reihe, radius})
            ParamTable[p].working = Param(p);
        ShowInteger(KMWerk[n], Param(werk));
        ShowInteger(KMReihe[n], Param(reihe));
        ShowLength(KMRadius[n], radius);
        KMInnen[n]->setChecked(Param(P_KMINNEN1 + n - 1) == 1);
        KMUZS[n]->setChecked(Param(P_KMLINKS1 + n - 1) == 1);
    }
}

void TKonturform::ZeroApproach()
{
    SetValue(P_KMANFAHR, 0);
    ShowLength(KMAnfahr, P_KMANFAHR);
}

void TKonturform::CBKMClick(QCheckBox* box)
{
    const bool on = box->isChecked();
    if (box == CBKMSkalieren) {
        Enable({KMSkalX, KMSkalY, Label1, Label2, Label3}, on);
    } else if (box == CBKMRadien && on) {
        Enable({CBKMAlteKontur, KMAnfahr, Label9, Label10}, true);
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
        if (CBKMKonturenSuchen->isChecked())
            Enable({CBKMRadien, CBKMAlteKontur, KMAnfahr, Label9, Label10}, true);
    } else if (box == CBKMKonturenSuchen && on) {
        Enable({KMFang, Label23, Label24, CBKMNesting, CBKMKonturenEFertig, CBKMRadien, CBKMSchleppmesser}, true);
    } else if (box == CBKMKonturenSuchen) {
        Enable({KMFang, Label23, Label24}, false);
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
        if (isNumber)
            ParamTable[p].working = Clamped(p, std::llround(typed * 1000.0));
        edit->SetInitialWert(ParamTable[p].working / 1000.0);
        edit->update();
        return;
    }
    const int p = edit == KMFang ? P_KMFANG : edit == KMAnfahr ? P_KMANFAHR : P_KMSCHLEPPWEG;
    TakeLengthEdit(edit, p);
}

void TKonturform::KMWerk1Exit(TVarEdit* edit)
{
    for (int n = 1; n <= kRows; ++n) {
        if (edit == KMRadius[n]) {
            TakeLengthEdit(edit, P_KMRADIUS1 + n - 1);
        } else if (edit == KMWerk[n] || edit == KMReihe[n]) {
            const int p = (edit == KMWerk[n] ? P_KMWERK1 : P_KMREIHE1) + n - 1;
            if (g_ControllerFamily == 4 && n <= 2) {
                const int32_t limited = LimitToTwoTools(static_cast<int32_t>(std::lround(edit->GetErgebnis().toDouble())));
                ParamTable[p].working = limited;
                ShowInteger(edit, limited);
            } else {
                TakeIntegerEdit(edit, p);
            }
        }
    }
}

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
    if (m_running)
        return;
    // An edit still being typed in counts as left.
    if (auto* edit = qobject_cast<TVarEdit*>(focusWidget()); edit && edit->OnExit)
        edit->OnExit(edit);
    g_OptimiserStageLimit = static_cast<int32_t>(std::lround(steps->GetErgebnis().toDouble()));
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
        ParamTable[b.param].working = b.box->isChecked() ? 1 : 0;
        CommitParam(b.param);
    }
    for (int p : {P_KMSKALIERENX, P_KMSKALIERENY, P_KMFANG, P_KMANFAHR, P_KMSCHLEPPWEG})
        CommitParam(p);
    for (int n = 0; n < kRows; ++n)
        for (int p : {P_KMWERK1 + n, P_KMRADIUS1 + n, P_KMREIHE1 + n})
            CommitParam(p);

    Enable({KMOkBtn, KMFertigBtn, KMResetBtn}, false);
    PageControl1->setCurrentWidget(TSErgebnisse);
    SaveOptionsFile(g_JobFileName);
    g_OptimiserAbort = false;
    SetBusyCursor(true);
    m_running = true;
    RunContourOptimiser(this);
    m_running = false;
    SetBusyCursor(false);
    Enable({KMFertigBtn, KMResetBtn}, true);
    KMCancelBtn->setEnabled(false);
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QDialog::reject();
    }
}

void TKonturform::KMCancelBtnClick()
{
    if (g_ContourDialogCancelHook)
        g_ContourDialogCancelHook();
    CancelContourOptimiser();
    reject();
}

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
    const QString page = g_HelpDir + QString::number(WidgetTag(PageControl1->currentWidget())) + QStringLiteral(".pdf");
    if (FileReadable(page)) {
        ShellOpenFile(page);
        return;
    }
    const QString manual = g_ProgramDir + QStringLiteral("Korvant.pdf");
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
    LoadTexte(this);
    setWindowTitle(QStringLiteral("2D-CAM"));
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
    Konturform = form;
    form->exec();
    delete form;
    Konturform = nullptr;
}
