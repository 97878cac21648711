/*
 * Builds two modal-style laser test dialogs, one for the speed and grey-scale runs and one for the
 * cutting run, on a base that holds the edits, buttons and screen place they share. Parameters are
 * converted to display units for the edits; SyncModel mirrors the edits into the shared
 * LaserTestModel, and Refresh takes the enabled states back from it. The drive buttons take the
 * edits into the working copies, store the test settings as values and then call the sequence.
 * Each constructor creates, binds and fills the widgets before it registers the view and starts
 * its special function. Closing is routed through Ende, which ends the sequence first.
 */
#include "LaserTestWindows.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <cmath>
#include <cstdlib>

#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Texts.h"
#include "core/UnitConvert.h"
#include "sequences/special/Sonder.h"
#include "ui/dialogs/EditFieldTakers.h"
#include "ui/dialogs/FormTexts.h"
#include "files/ParamFiles.h"

namespace {

// F1 of the speed and grey-scale window opens this fixed page, not its tag.
constexpr int kLaserTestHelpPage = 30062;
// Here the page number is also the window's own tag; the speed and grey-scale window is tagged
// 30063 instead.
constexpr int kLaserCutHelpPage = 30062;

double Value(TVarEdit* edit) { return edit->GetErgebnis().toDouble(); }
int IntValue(TVarEdit* edit) { return edit->GetErgebnis().toInt(); }

// A parameter in the display unit, as an edit shows it.
double SpeedShown(int index) { return SpeedToDisplay(Param(index) * 0.001); }
// Both helpers scale the stored integer by 0.001 before converting: a parameter of 12500 goes into
// the conversion as 12.5.
double LengthShown(int index) { return LengthToDisplay(Param(index) * 0.001); }

// The test settings reach the parameter values directly: no change-log line,
// no send flag.
void StoreTestSettings(std::initializer_list<int> indices)
{
    // Only the working copies are read here, so the edits must have been taken over before the
    // call. Changed() follows once, after the last value.
    for (int i : indices)
        ChangeSettings().Value(i, ParamTable[i].working);
    ChangeSettings().Changed();
}

} // namespace

// --- shared --------------------------------------------------------------------------

TLaserTestWindowBase::TLaserTestWindowBase(QWidget* owner, const char* name, int leftCode, int topCode,
                                           int helpPage)
    : QDialog(owner), m_leftCode(leftCode), m_topCode(topCode), m_helpPage(helpPage)
{
    // The name passed in becomes the object name, and the two codes are the registry entries that
    // RestorePlace and StorePlace use.
    setObjectName(QString::fromLatin1(name));
    // Only Ende leaves the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // A fresh model replaces whatever an earlier test window left behind, so old flags and numbers
    // cannot reach this run. It has to happen before the derived constructors set flags or fill
    // edits.
    LaserModel() = LaserTestModel();
}

// The derived constructors register the window as the laser test view; clearing it here keeps that
// pointer from outliving the window.
TLaserTestWindowBase::~TLaserTestWindowBase() { SetLaserTestView(nullptr); }

// A tag of 0 leaves the label untagged. The unit labels are made that way, and SetUnitLabels sets
// their text instead.
QLabel* TLaserTestWindowBase::MakeLabel(QWidget* parent, const char* name, int tag, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    if (tag)
        SetWidgetTag(label, tag);
    return label;
}

// The numbers before and after give the digits on each side of the decimal point: 5 and 2 leave
// room for 12345.67. The signal is connected after the initial value is set, so creating an edit
// does not itself run SyncModel. Edits are also collected in m_edits, from which the speed window
// attaches its exit checks.
TVarEdit* TLaserTestWindowBase::MakeEdit(QWidget* parent, const char* name, bool real, int before, int after,
                                         bool sign)
{
    auto* edit = new TVarEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetTyp(real ? typReal : typInteger);
    edit->SetVorKommaStellen(before);
    edit->SetNachKommaStellen(after);
    edit->SetVorzeichen(sign);
    edit->SetInitialWert(0);
    // F1 in an edit reaches the window's key handler, which opens the help
    // page once.
    connect(edit, &QLineEdit::textChanged, this, [this] { SyncModel(); });
    m_edits << edit;
    return edit;
}

namespace {

// The main window's caption of manual moves, in the interface's language.
QString ManualCaption()
{
    // The German word stands in when the text table has no entry, so the button is not left blank.
    const QString text = GetText(1, 354);
    return text.isEmpty() ? QStringLiteral("Manuell") : text;
}

} // namespace

QPushButton* TLaserTestWindowBase::MakeButton(QWidget* parent, const char* name, int tag, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (tag)
        SetWidgetTag(b, tag);
    // In a QDialog, buttons are auto-default unless told otherwise, and Return in an edit would
    // then click one of them. Here that could start a movement.
    b->setAutoDefault(false);
    return b;
}

// Row 0 is left for the panel's heading, so the edits start at row 1. The return value is the
// first free row. PanelTest1 must already exist, because it becomes the parent of the labels;
// second edit and unit label may be null.
int TLaserTestWindowBase::AddEditRows(QGridLayout* grid, std::initializer_list<EditRow> rows)
{
    int row = 1;
    for (const EditRow& r : rows) {
        grid->addWidget(MakeLabel(PanelTest1, r.label, r.tag, QString::fromUtf8(r.text)), row, 0);
        grid->addWidget(r.edit, row, 1);
        if (r.second)
            grid->addWidget(r.second, row, 2);
        if (r.unit)
            grid->addWidget(r.unit, row, 3);
        ++row;
    }
    return row;
}

void TLaserTestWindowBase::SetUnitLabels(std::initializer_list<QLabel*> speeds, std::initializer_list<QLabel*> lengths)
{
    // The setting indexes both tables below, so only 0, 1 and 2 are usable.
    const int einh = Param(P_EINH);
    if (einh < 0 || einh > 2)
        return;  // the designed "mm/s" and "mm" stay
    // Settings 0 and 1 differ only in the speed text: 1 picks text 83 for speeds but the same
    // length text, 81, as 0 does. Setting 2 picks 85 and 84.
    static const int kSpeed[] = {82, 83, 85};
    static const int kLength[] = {81, 81, 84};
    for (QLabel* l : speeds)
        l->setText(GetText(TEXT_PARAMETERS, kSpeed[einh]));
    for (QLabel* l : lengths)
        l->setText(GetText(TEXT_PARAMETERS, kLength[einh]));
}

// Each coordinate is restored on its own, and a missing one keeps the window's current value. With
// neither stored, move() is not called at all, which leaves the placing of the dialog to Qt.
void TLaserTestWindowBase::RestorePlace()
{
    int32_t left = 0, top = 0;
    const bool hasLeft = RegistryRead(m_leftCode, &left);
    const bool hasTop = RegistryRead(m_topCode, &top);
    if (hasLeft || hasTop)
        move(hasLeft ? left : x(), hasTop ? top : y());
}

// Counterpart of RestorePlace; both Ende handlers call it while the window still has its final
// position.
void TLaserTestWindowBase::StorePlace()
{
    RegistryWrite(m_leftCode, x());
    RegistryWrite(m_topCode, y());
}

// A run needs both speeds and a distance: 10 and 50 with a distance of 0 keep the button disabled.
// The state set here lasts until the next Refresh, which overwrites it with the model's flag.
void TLaserTestWindowBase::EnableFahrenBySettings()
{
    FahrBtn->setEnabled(Value(vTestGMin) != 0 && Value(vTestGMax) != 0 && Value(vWeg) != 0);
}

void TLaserTestWindowBase::MarkClick() { TheViews().MarkDialogClick(); }

// The model receives the numbers as the edits show them, in display units, not the stored
// thousandths. All the edits read here must exist, which is why the derived versions return early
// during construction.
void TLaserTestWindowBase::SyncModel()
{
    LaserTestModel& m = LaserModel();
    m.vTestGMin = Value(vTestGMin);
    m.vTestGMax = Value(vTestGMax);
    m.vWeg = Value(vWeg);
    m.vFreiFahrWegX = Value(vFreiFahrWegX);
    m.vFreiFahrWegY = Value(vFreiFahrWegY);
    m.vGeschwindigkeitTest2 = IntValue(vGeschwindigkeitTest2);
    m.vGeschwindigkeitTest2a = Value(vGeschwindigkeitTest2a);
}

// The model decides here: any enabled state a handler set directly on these widgets is replaced.
void TLaserTestWindowBase::Refresh()
{
    const LaserTestModel& m = LaserModel();
    ManuellBtn->setEnabled(m.ManuellBtn);
    FahrBtn->setEnabled(m.FahrBtn);
    HaltBtn->setEnabled(m.HaltBtn);
    StopBtn->setEnabled(m.StopBtn);
    EndeBtn->setEnabled(m.EndeBtn);
    PanelTest1->setEnabled(m.PanelTest1);
}

// accept(), reject() and closing the window all arrive here. The first request is turned into
// Ende(), or ignored while EndeBtn is disabled. The Ende handlers set m_leaving and call done(1)
// again, and only that second call closes the dialog.
void TLaserTestWindowBase::done(int result)
{
    if (m_leaving) {
        QDialog::done(result);
        return;
    }
    if (EndeBtn->isEnabled())
        Ende();
}

void TLaserTestWindowBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        OpenFormHelp(m_helpPage);
        return;
    }
    // QDialog would turn Escape into reject(), and done() would then treat it as Ende, so the key
    // is dropped before it gets that far.
    if (event->key() == Qt::Key_Escape)
        return;  // only Ende leaves
    QDialog::keyPressEvent(event);
}

// --- speed and grey-scale test ---------------------------------------------------------

TFormLaserTest::TFormLaserTest(QWidget* owner)
    : TLaserTestWindowBase(owner, "FormLaserTest", REG_LASER_GRAVUR_TEST_LEFT, REG_LASER_GRAVUR_TEST_TOP,
                           kLaserTestHelpPage)
{
    SetWidgetTag(this, 30063);
    resize(500, 532);
    auto* outer = new QGridLayout(this);

    PanelTest1 = new QWidget(this);
    PanelTest1->setObjectName(QStringLiteral("PanelTest1"));
    auto* p1 = new QGridLayout(PanelTest1);
    p1->addWidget(MakeLabel(PanelTest1, "lGeschwindigkeitsTest", 30059, QStringLiteral("Laser Geschwindigkeitstest")),
                  0, 0, 1, 4);
    vTestGMin = MakeEdit(PanelTest1, "vTestGMin", true, 5, 2);
    vTestGMax = MakeEdit(PanelTest1, "vTestGMax", true, 5, 2);
    vWeg = MakeEdit(PanelTest1, "vWeg", true, 4, 2);
    // The last argument admits a sign. In this window the two free-travel edits and the focus
    // diameter are created with it; speeds, distance and levels are not.
    vFreiFahrWegX = MakeEdit(PanelTest1, "vFreiFahrWegX", true, 4, 2, true);
    vFreiFahrWegY = MakeEdit(PanelTest1, "vFreiFahrWegY", true, 4, 2, true);
    vFokusDurchmesser = MakeEdit(PanelTest1, "vFokusDurchmesser", true, 4, 2, true);
    vGeschwindigkeitTest2 = MakeEdit(PanelTest1, "vGeschwindigkeitTest2", false, 2, 0);
    vGeschwindigkeitTest2a = MakeEdit(PanelTest1, "vGeschwindigkeitTest2a", true, 4, 2);
    QLabel* minUnit = MakeLabel(PanelTest1, "lMinGeschwindigkeitAchseXUnit", 0, QStringLiteral("mm/s"));
    QLabel* maxUnit = MakeLabel(PanelTest1, "lMaxGeschwindigkeitAchseXUnit", 0, QStringLiteral("mm/s"));
    QLabel* wegUnit = MakeLabel(PanelTest1, "lWegstreckeUnit", 0, QStringLiteral("mm"));
    QLabel* freiUnit = MakeLabel(PanelTest1, "lFreifahrStreckeUnit", 0, QStringLiteral("mm"));
    QLabel* fokusUnit = MakeLabel(PanelTest1, "lFokusDurchmesser", 0, QStringLiteral("mm"));
    QLabel* speedUnit = MakeLabel(PanelTest1, "lLaserGeschwindigkeitUnit", 0, QStringLiteral("mm/s"));
    int row = AddEditRows(p1, {
        {"Label31", 30053, "min.Geschwindigkeit", vTestGMin, nullptr, minUnit},
        {"Label1", 30054, "max.Geschwindigkeit", vTestGMax, nullptr, maxUnit},
        {"Label5", 30055, "Wegstrecke", vWeg, nullptr, wegUnit},
        {"Label7", 30056, "Freifahrstrecke", vFreiFahrWegX, vFreiFahrWegY, freiUnit},
        {"Label2", 30069, "Fokusdurchmesser", vFokusDurchmesser, nullptr, fokusUnit},
        {"Label4", 30057, "Geschwindigkeit Graustufentest: Linie", vGeschwindigkeitTest2, nullptr, nullptr},
        {"Label6", 30058, "Geschwindigkeit Graustufentest", vGeschwindigkeitTest2a, nullptr, speedUnit},
    });
    FahrBtn = MakeButton(PanelTest1, "FahrBtn", 30006, QStringLiteral("Fahren"));
    // The seven rows above fill grid rows 1 to 7, so AddEditRows returns 8 and the button lands
    // below them.
    p1->addWidget(FahrBtn, row, 1);
    outer->addWidget(PanelTest1, 0, 0, 1, 5);

    PanelTest2 = new QWidget(this);
    PanelTest2->setObjectName(QStringLiteral("PanelTest2"));
    auto* p2 = new QGridLayout(PanelTest2);
    p2->addWidget(MakeLabel(PanelTest2, "lGraustufenTest", 30051, QStringLiteral("Laser Graustufentest")), 0, 0, 1, 3);
    auto* group = new QGroupBox(QStringLiteral("Graustufenabgleich"), PanelTest2);
    group->setObjectName(QStringLiteral("gbGraustufen"));
    SetWidgetTag(group, 40414);
    gbGraustufen = group;
    auto* g = new QGridLayout(group);
    vWeiss = MakeEdit(group, "vWeiss", false, 3, 0);
    vGrau = MakeEdit(group, "vGrau", false, 3, 0);
    // Created last of all the edits, and SyncModel uses it to tell whether the window is complete.
    // An edit that is created later and read there would need that check moved to it.
    vSchwarz = MakeEdit(group, "vSchwarz", false, 3, 0);
    // A thumb position stands for 100 minus the level, so the range 1 to 100 covers levels 99 down
    // to 0. The starting positions 100, 50 and 1 mean levels 0, 50 and 99 until FormShow sets the
    // stored ones.
    auto bar = [&](const char* name, int position) {
        auto* s = new QSlider(Qt::Vertical, group);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(1, 100);
        // Position 1 at the top, as the level (100 - position) grows upwards.
        s->setInvertedAppearance(true);
        s->setValue(position);
        return s;
    };
    tbWeiss = bar("tbWeiss", 100);
    tbGrau = bar("tbGrau", 50);
    tbSchwarz = bar("tbSchwarz", 1);
    int column = 0;
    for (auto [label, tag, text, trackbar, edit] :
         {std::tuple{"Label130", 40415, "Weiss", tbWeiss, vWeiss}, {"Label135", 40416, "Grau", tbGrau, vGrau},
          {"Label142", 40417, "Schwarz", tbSchwarz, vSchwarz}}) {
        g->addWidget(MakeLabel(group, label, tag, QString::fromLatin1(text)), 0, column);
        g->addWidget(trackbar, 1, column);
        g->addWidget(edit, 2, column);
        g->addWidget(new QLabel(QStringLiteral("%"), group), 2, column + 1);
        // Each level takes two grid columns, the second only for its percent sign: the edits sit
        // in columns 0, 2 and 4, the signs in 1, 3 and 5.
        column += 2;
    }
    p2->addWidget(group, 1, 0, 3, 1);
    bZNull = MakeButton(PanelTest2, "bZNull", 30049, QStringLiteral("Z-Null"));
    FahrBtnGraustufen = MakeButton(PanelTest2, "FahrBtnGraustufen", 30006, QStringLiteral("Fahren"));
    p2->addWidget(bZNull, 1, 1);
    p2->addWidget(FahrBtnGraustufen, 2, 1);
    outer->addWidget(PanelTest2, 1, 0, 1, 5);

    ManuellBtn = MakeButton(this, "ManuellBtn", 0, ManualCaption());
    ManuellBtn->setToolTip(GetText(6, 472));
    ManuellBtn->setStatusTip(GetText(6, 473));
    HaltBtn = MakeButton(this, "HaltBtn", 30047, QStringLiteral("Pause"));
    StopBtn = MakeButton(this, "StopBtn", 30001, QStringLiteral("Stop"));
    bbUebernehmen = MakeButton(this, "bbUebernehmen", 30050, QStringLiteral("Übernehmen"));
    EndeBtn = MakeButton(this, "EndeBtn", 30004, QStringLiteral("Ende"));
    // Pause and Stop have nothing to act on yet; Refresh enables them when the model says so.
    HaltBtn->setEnabled(false);
    StopBtn->setEnabled(false);
    column = 0;
    for (QPushButton* b : {ManuellBtn, HaltBtn, StopBtn, bbUebernehmen, EndeBtn})
        outer->addWidget(b, 2, column++);

    // FormCreate
    PrepareForm(this);
    SetFormFontName(this, QStringLiteral("Arial"));
    RestorePlace();
    // The button is shown only where a click has an effect, since bZNullClick tests the same
    // parameter.
    bZNull->setVisible(Param(P_KLHOEHENERM) != 0);
    SetUnitLabels({minUnit, maxUnit, speedUnit}, {wegUnit, fokusUnit, freiUnit});

    // Handlers are bound only now because they read several edits and track bars at once; bound
    // earlier, one could run while another widget is still missing.
    SetAndFire::BindChange(vTestGMin, [this](QObject*) { vTestGMinChange(); });
    SetAndFire::BindChange(vTestGMax, [this](QObject*) { vTestGMaxChange(); });
    SetAndFire::BindChange(vGeschwindigkeitTest2, [this](QObject*) { vGeschwindigkeitTest2Change(); });
    SetAndFire::BindChange(vGeschwindigkeitTest2a, [this](QObject*) { vGeschwindigkeitTest2aChange(); });
    SetAndFire::BindChange(tbWeiss, [this](QObject*) { tbWeissChange(); });
    SetAndFire::BindChange(tbGrau, [this](QObject*) { tbGrauChange(); });
    SetAndFire::BindChange(tbSchwarz, [this](QObject*) { tbSchwarzChange(); });
    // Leaving an edit takes over all the settings through CheckParam, not just that one. The
    // grey-scale line number is left out because it has no parameter of its own: it only selects a
    // speed for vGeschwindigkeitTest2a.
    for (TVarEdit* e : m_edits)
        if (e != vGeschwindigkeitTest2)
            e->OnExit = [this](QObject* sender) { CheckParam(sender); };
    connect(FahrBtn, &QPushButton::clicked, this, [this] { FahrBtnClick(); });
    connect(FahrBtnGraustufen, &QPushButton::clicked, this, [this] { FahrBtnGraustufenClick(); });
    // Pause and Stop share one handler, which tells them apart by the button handed to it.
    connect(HaltBtn, &QPushButton::clicked, this, [this] { HaltBtnClick(HaltBtn); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { HaltBtnClick(StopBtn); });
    connect(ManuellBtn, &QPushButton::clicked, this, [this] { ManuellBtnClick(); });
    connect(bZNull, &QPushButton::clicked, this, [this] { bZNullClick(); });
    connect(bbUebernehmen, &QPushButton::clicked, this, [this] { CheckParam(bbUebernehmen); });
    connect(EndeBtn, &QPushButton::clicked, this, [this] { EndeBtnClick(); });

    // Raised in advance, so a first press of Fahren takes the LaserSpeedTestContinue() branch. A
    // press of the grey-scale button lowers it, and FahrBtnClick then goes through
    // LaserSpeedTestStart() instead.
    LaserModel().SpeedTestPrepared = true;
    FormShow();
    // The view is registered after the fill and before the special function starts, so the
    // sequence meets a window whose edits and model already hold the stored settings.
    SetLaserTestView(this);
    StartSonderFunction(20);
}

void TFormLaserTest::showEvent(QShowEvent* event)
{
    // While this flag is up the change handlers return at once; from here on, input by the user
    // takes effect.
    LaserWindowFilling = false;
    QDialog::showEvent(event);
}

void TFormLaserTest::FormShow()
{
    SetAndFire::SetValue(vWeiss, Param(P_LASERB0));
    SetAndFire::SetValue(vGrau, Param(P_LASERB50));
    SetAndFire::SetValue(vSchwarz, Param(P_LASERB100));
    // The same mapping as in the constructor: a stored level of 30 puts the thumb at 70.
    SetAndFire::SetPosition(tbSchwarz, std::abs(Param(P_LASERB100) - 100));
    SetAndFire::SetPosition(tbGrau, std::abs(Param(P_LASERB50) - 100));
    SetAndFire::SetPosition(tbWeiss, std::abs(Param(P_LASERB0) - 100));
    // The stored maximum test speed is held to the slower of the two axis limits. tgMax is a
    // reference, so the second test sees what the first one stored: with 9000 stored and limits of
    // 8000 and 5000, the value drops to 8000 and then to 5000. The edits are filled afterwards and
    // show the limited speed.
    const ParamEntry& tgMax = ParamTable[P_LASERTGMAX];
    if (Param(P_GMX) < tgMax.value)
        ChangeSettings().Value(P_LASERTGMAX, Param(P_GMX));
    if (Param(P_GMY) < tgMax.value)
        ChangeSettings().Value(P_LASERTGMAX, Param(P_GMY));
    SetAndFire::SetValue(vTestGMax, SpeedShown(P_LASERTGMAX));
    SetAndFire::SetValue(vTestGMin, SpeedShown(P_LASERTGMIN));
    SetAndFire::SetValue(vWeg, LengthShown(P_LASERTWEG));
    SetAndFire::SetValue(vFokusDurchmesser, LengthShown(P_LASERFOCUS));
    SetAndFire::SetValue(vFreiFahrWegX, LengthShown(P_LASERTFWEG));
    SetAndFire::SetValue(vFreiFahrWegY, LengthShown(P_LASERTWEGY));
    SetAndFire::SetValue(vGeschwindigkeitTest2a, SpeedShown(P_GESLASER));
    // The working copies start from the values: the takers clamp against them.
    for (int i : {P_LASERTGMAX, P_LASERTGMIN, P_LASERTWEG, P_LASERFOCUS, P_LASERTFWEG, P_LASERTWEGY, P_GESLASER,
                  P_LASERB0, P_LASERB50, P_LASERB100})
        ChangeSettings().Working(i, ParamTable[i].value);
    // textChanged is emitted only when the text really changes, so an edit that already showed its
    // stored value sends nothing. This call makes sure the fresh model is filled anyway.
    SyncModel();
    LaserWindowFilling = false;
}

void TFormLaserTest::SyncModel()
{
    if (!vSchwarz)
        return;  // still being built
    TLaserTestWindowBase::SyncModel();
    LaserTestModel& m = LaserModel();
    m.vFokusDurchmesser = Value(vFokusDurchmesser);
    m.vWeiss = IntValue(vWeiss);
    m.vGrau = IntValue(vGrau);
    m.vSchwarz = IntValue(vSchwarz);
}

void TFormLaserTest::Refresh()
{
    TLaserTestWindowBase::Refresh();
    const LaserTestModel& m = LaserModel();
    bbUebernehmen->setEnabled(m.bbUebernehmen);
    bZNull->setEnabled(m.bZNull);
    gbGraustufen->setEnabled(m.gbGraustufen);
    // Qt disables children together with their parent, so bZNull and gbGraustufen can be used only
    // while this panel is enabled, whatever their own flags say.
    PanelTest2->setEnabled(m.PanelTest2);
}

void TFormLaserTest::vTestGMinChange()
{
    if (LaserWindowFilling)
        return;
    // A minimum above the maximum is lowered to it before it is taken over: 80 typed against a
    // maximum of 50 becomes 50.
    if (Value(vTestGMin) > Value(vTestGMax))
        SetAndFire::SetValue(vTestGMin, Value(vTestGMax));
    TakeSpeedEditXY(vTestGMin, P_LASERTGMIN);
    EnableFahrenBySettings();
    // The speed of the chosen grey-scale line depends on the range, so it is worked out again. The
    // handler reads the working copies, which is why the edit has to be taken over first.
    vGeschwindigkeitTest2Change();
}

void TFormLaserTest::vTestGMaxChange()
{
    if (LaserWindowFilling)
        return;
    TakeSpeedEditXY(vTestGMax, P_LASERTGMAX);
    // A maximum below the minimum is raised to it: 10 typed against a minimum of 20 becomes 20.
    // The second take is needed because the working copy still holds the smaller number, and the
    // line speeds are computed from that copy.
    if (Value(vTestGMax) < Value(vTestGMin)) {
        SetAndFire::SetValue(vTestGMax, Value(vTestGMin));
        TakeSpeedEditXY(vTestGMax, P_LASERTGMAX);
    }
    EnableFahrenBySettings();
    vGeschwindigkeitTest2Change();
}

void TFormLaserTest::vGeschwindigkeitTest2Change()
{
    if (LaserWindowFilling)
        return;
    int line = IntValue(vGeschwindigkeitTest2);
    if (line > 0) {
        FahrBtnGraustufen->setEnabled(true);
        // The speed range is split into ten steps, which gives eleven lines; a higher number is
        // set back to the last one.
        if (line > 11) {
            line = 11;
            SetAndFire::SetValue(vGeschwindigkeitTest2, line);
        }
        const int32_t lo = ParamTable[P_LASERTGMIN].working, hi = ParamTable[P_LASERTGMAX].working;
        const int32_t speed = (line - 1) * ((hi - lo) / 10) + lo;
        SetAndFire::SetValue(vGeschwindigkeitTest2a, SpeedToDisplay(speed * 0.001));
    } else {
        // Without a line number the run can still use a speed entered directly, so that edit
        // decides about the button.
        FahrBtnGraustufen->setEnabled(Value(vGeschwindigkeitTest2a) != 0);
    }
}

void TFormLaserTest::vGeschwindigkeitTest2aChange()
{
    if (LaserWindowFilling)
        return;
    // Only a positive speed is taken over; a zero leaves the working copy as it was, and the
    // button then depends on whether a line number is set.
    if (Value(vGeschwindigkeitTest2a) > 0) {
        FahrBtnGraustufen->setEnabled(true);
        TakeSpeedEditXY(vGeschwindigkeitTest2a, P_GESLASER);
    } else {
        FahrBtnGraustufen->setEnabled(IntValue(vGeschwindigkeitTest2) != 0);
    }
}

// The track bars keep white <= grey <= black and white >= the lowest and
// black <= the highest laser power; a thumb nearer the top is a higher level.
void TFormLaserTest::tbWeissChange()
{
    if (LaserWindowFilling || TrackBarUpdating)
        return;
    // The steps below move thumbs themselves. With the flag up, any track bar handler this sets
    // off returns at once instead of correcting the correction.
    TrackBarUpdating = true;
    if (IntValue(vWeiss) >= IntValue(vGrau)) {
        SetAndFire::SetValue(vWeiss, IntValue(vGrau) - 1);
        SetAndFire::SetPosition(tbWeiss, 100 - IntValue(vWeiss));
    }
    // A smaller position means a higher level: with grey at position 50, white dragged to 40 would
    // be level 60, so it is put back to 50.
    if (tbWeiss->value() < tbGrau->value())
        SetAndFire::SetPosition(tbWeiss, tbGrau->value());
    // The lowest laser power bounds white from below: a power of 5 allows positions up to 95,
    // which is level 5.
    if (tbWeiss->value() > 100 - ParamTable[P_LASERMINPWM].working)
        SetAndFire::SetPosition(tbWeiss, 100 - ParamTable[P_LASERMINPWM].working);
    // The edit is written from the final position, so number and thumb agree after the
    // corrections.
    SetAndFire::SetValue(vWeiss, 100 - tbWeiss->value());
    TrackBarUpdating = false;
}

void TFormLaserTest::tbGrauChange()
{
    if (LaserWindowFilling || TrackBarUpdating)
        return;
    TrackBarUpdating = true;
    // Grey is bounded on both sides. A number that has reached black goes one below it, one that
    // has reached white goes one above, and the thumb follows: with black at 90, a grey of 90
    // becomes 89 at position 11.
    if (IntValue(vGrau) >= IntValue(vSchwarz)) {
        SetAndFire::SetValue(vGrau, IntValue(vSchwarz) - 1);
        SetAndFire::SetPosition(tbGrau, 100 - IntValue(vGrau));
    } else if (IntValue(vGrau) <= IntValue(vWeiss)) {
        SetAndFire::SetValue(vGrau, IntValue(vWeiss) + 1);
        SetAndFire::SetPosition(tbGrau, 100 - IntValue(vGrau));
    }
    // The same bounds for the thumb itself: with black at position 10 and white at 90, grey stays
    // from 10 to 90.
    if (tbGrau->value() < tbSchwarz->value())
        SetAndFire::SetPosition(tbGrau, tbSchwarz->value());
    else if (tbGrau->value() > tbWeiss->value())
        SetAndFire::SetPosition(tbGrau, tbWeiss->value());
    SetAndFire::SetValue(vGrau, 100 - tbGrau->value());
    TrackBarUpdating = false;
}

void TFormLaserTest::tbSchwarzChange()
{
    if (LaserWindowFilling || TrackBarUpdating)
        return;
    TrackBarUpdating = true;
    // The mirror image of the white rule: black goes one above grey, so 50 against a grey of 50
    // becomes 51 at position 49.
    if (IntValue(vSchwarz) <= IntValue(vGrau)) {
        SetAndFire::SetValue(vSchwarz, IntValue(vGrau) + 1);
        SetAndFire::SetPosition(tbSchwarz, 100 - IntValue(vSchwarz));
    }
    if (tbSchwarz->value() > tbGrau->value())
        SetAndFire::SetPosition(tbSchwarz, tbGrau->value());
    // A highest power of 80 keeps the position at 20 or more, which is level 80 or less. This
    // limit is applied last and so has the final say over the thumb.
    if (tbSchwarz->value() < 100 - ParamTable[P_LASERMAXPWM].working)
        SetAndFire::SetPosition(tbSchwarz, 100 - ParamTable[P_LASERMAXPWM].working);
    SetAndFire::SetValue(vSchwarz, 100 - tbSchwarz->value());
    TrackBarUpdating = false;
}

// Takes the speeds and lengths into the working copies whoever calls, then stores the test
// settings as values. The sender selects the extra work: a level edit is held to the power range,
// and bbUebernehmen also stores the three levels and the laser speed. A drive button therefore
// leaves the stored laser speed alone.
void TFormLaserTest::CheckParam(QObject* sender)
{
    TakeSpeedEditXY(vGeschwindigkeitTest2a, P_GESLASER);
    TakeSpeedEditXY(vTestGMax, P_LASERTGMAX);
    TakeSpeedEditXY(vTestGMin, P_LASERTGMIN);
    TakeLengthEdit(vWeg, P_LASERTWEG);
    TakeLengthEdit(vFokusDurchmesser, P_LASERFOCUS);
    TakeLengthEdit(vFreiFahrWegX, P_LASERTFWEG);
    TakeLengthEdit(vFreiFahrWegY, P_LASERTWEGY);
    // A level outside the laser's power range is held to it at once, value
    // and working copy, without Übernehmen.
    auto level = [&](TVarEdit* edit, int index, QSlider* bar, bool low, bool high) {
        // The flags choose which bound applies: white is checked against the lowest power, black
        // against the highest, grey against both. With a lowest power of 5, a white level of 3
        // becomes 5 in value, working copy and edit.
        TakeIntegerEdit(edit, index);
        const int32_t lo = ParamTable[P_LASERMINPWM].working, hi = ParamTable[P_LASERMAXPWM].working;
        int32_t v = IntValue(edit);
        if (low && v < lo)
            v = lo;
        else if (high && v > hi)
            v = hi;
        if (v != IntValue(edit)) {
            ChangeSettings().Both(index, v);
            SetAndFire::SetValue(edit, v);
        }
        // The thumb follows the edit here, and the flag keeps the track bar handler from writing a
        // number back into it.
        TrackBarUpdating = true;
        SetAndFire::SetPosition(bar, 100 - IntValue(edit));
        TrackBarUpdating = false;
    };
    if (sender == vWeiss)
        level(vWeiss, P_LASERB0, tbWeiss, true, false);
    else if (sender == vGrau)
        level(vGrau, P_LASERB50, tbGrau, true, true);
    else if (sender == vSchwarz)
        level(vSchwarz, P_LASERB100, tbSchwarz, false, true);
    if (sender == bbUebernehmen) {
        ProtocolLog(QStringLiteral("Graustufenwerte und Lasergeschwindigkeit in Parameter gespeichert"));
        // The levels are read from the edits rather than the working copies, because moving a
        // thumb changes the edit alone.
        ChangeSettings().Value(P_LASERB0, IntValue(vWeiss));
        ChangeSettings().Value(P_LASERB50, IntValue(vGrau));
        ChangeSettings().Value(P_LASERB100, IntValue(vSchwarz));
        ProtocolLogF("Weiss == %d Grau == %d Schwarz == %d", IntValue(vWeiss), IntValue(vGrau), IntValue(vSchwarz));
        // The working copy was refreshed from the edit at the top of this method. The log line
        // comes after the store and so reports the value that was kept.
        ChangeSettings().Value(P_GESLASER, ParamTable[P_GESLASER].working);
        ProtocolLogF("Lasergeschwindigkeit == %d", ParamTable[P_GESLASER].value);
    }
    // The laser speed is not in this list: in this window it becomes a stored value only through
    // bbUebernehmen.
    StoreTestSettings({P_LASERTGMIN, P_LASERTGMAX, P_LASERTWEG, P_LASERTFWEG, P_LASERTWEGY, P_LASERFOCUS});
    SyncModel();
}

void TFormLaserTest::FahrBtnClick()
{
    MarkClick();
    // The settings must be taken over and stored before the sequence is called, so that the run
    // uses what the edits show.
    CheckParam(FahrBtn);
    // Pause, Stop and Manuell look at this flag to decide which of the two tests they act on.
    // Lowering GreyTestPrepared as well makes the next grey-scale press prepare again before it
    // can start.
    GreyTestSelected = false;
    LaserModel().GreyTestPrepared = false;
    bZNull->setEnabled(false);
    if (LaserModel().SpeedTestPrepared)
        LaserSpeedTestContinue();
    else
        LaserSpeedTestStart();
    ProtocolLog(QStringLiteral("Fahren Geschwindigkeitstest"));
}

void TFormLaserTest::FahrBtnGraustufenClick()
{
    MarkClick();
    CheckParam(FahrBtnGraustufen);
    // Mirrors FahrBtnClick: the grey-scale test becomes the one that Pause and Stop address, and
    // the speed test loses its prepared state.
    GreyTestSelected = true;
    LaserModel().SpeedTestPrepared = false;
    bZNull->setEnabled(false);
    // A press runs the test only if it is already prepared; otherwise the same button does the
    // preparing, and a further press is needed to start.
    if (LaserModel().GreyTestPrepared)
        LaserGreyTestStart();
    else
        LaserGreyTestPrepare();
    ProtocolLog(QStringLiteral("Fahren Graustufentest"));
}

void TFormLaserTest::HaltBtnClick(QObject* sender)
{
    MarkClick();
    const bool stop = sender == StopBtn;
    if (GreyTestSelected) {
        ProtocolLog(stop ? QStringLiteral("Stop Graustufentest") : QStringLiteral("Pause Graustufentest"));
        // Both halt functions take 1 for Stop and 2 for Pause.
        LaserGreyTestHalt(stop ? 1 : 2);
    } else {
        ProtocolLog(stop ? QStringLiteral("Stop Geschwindigkeitstest") : QStringLiteral("Pause Geschwindigkeitstest"));
        LaserSpeedTestHalt(stop ? 1 : 2);
    }
}

void TFormLaserTest::ManuellBtnClick()
{
    MarkClick();
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    // After manual mode is pushed, the selected test gets the same call that its Fahren button
    // makes when nothing is prepared.
    if (GreyTestSelected)
        LaserGreyTestPrepare();
    else
        LaserSpeedTestStart();
}

void TFormLaserTest::bZNullClick()
{
    MarkClick();
    if (Param(P_KLHOEHENERM) != 0)
        LaserMeasureZ();
}

void TFormLaserTest::EndeBtnClick()
{
    ProtocolLog(QStringLiteral("Lasertest Ende"));
    ChangeSettings().Changed();
    // The sequence is ended while the window still exists and is still the registered view.
    LaserTestEnd();
    StorePlace();
    // Called with EndeBtn as sender, this stores the test settings but not the levels or the laser
    // speed, which need bbUebernehmen.
    CheckParam(EndeBtn);
    MarkClick();
    // Must be set before done(); otherwise done() would take the call for a new request to close
    // and run Ende again.
    m_leaving = true;
    done(1);
}

// --- cutting test ----------------------------------------------------------------------

TFormLaserSchneidTest::TFormLaserSchneidTest(QWidget* owner)
    : TLaserTestWindowBase(owner, "FormLaserSchneidTest", REG_LASER_SCHNEID_TEST_LEFT, REG_LASER_SCHNEID_TEST_TOP,
                           kLaserCutHelpPage)
{
    SetWidgetTag(this, 30062);
    resize(464, 297);
    auto* outer = new QGridLayout(this);
    PanelTest1 = new QWidget(this);
    PanelTest1->setObjectName(QStringLiteral("PanelTest1"));
    auto* p1 = new QGridLayout(PanelTest1);
    p1->addWidget(MakeLabel(PanelTest1, "lGeschwindigkeitsTest", 30062, QStringLiteral("Laser Schneidtest")), 0, 0,
                  1, 4);
    vTestGMin = MakeEdit(PanelTest1, "vTestGMin", true, 5, 2);
    vTestGMax = MakeEdit(PanelTest1, "vTestGMax", true, 5, 2);
    vWeg = MakeEdit(PanelTest1, "vWeg", true, 3, 2);
    vFreiFahrWegX = MakeEdit(PanelTest1, "vFreiFahrWegX", true, 3, 2, true);
    vFreiFahrWegY = MakeEdit(PanelTest1, "vFreiFahrWegY", true, 3, 2, true);
    // One digit and no decimals limit the entry to 0 to 9, and the change handler then turns 0
    // into 1.
    vAnzahlFahrtProSchnitt = MakeEdit(PanelTest1, "vAnzahlFahrtProSchnitt", false, 1, 0);
    vAbstandschnitte = MakeEdit(PanelTest1, "vAbstandschnitte", true, 3, 2);
    vGeschwindigkeitTest2 = MakeEdit(PanelTest1, "vGeschwindigkeitTest2", false, 1, 0);
    vGeschwindigkeitTest2a = MakeEdit(PanelTest1, "vGeschwindigkeitTest2a", true, 3, 2);
    QLabel* minUnit = MakeLabel(PanelTest1, "lMinGeschwindigkeitAchseXUnit", 0, QStringLiteral("mm/s"));
    QLabel* maxUnit = MakeLabel(PanelTest1, "lMaxGeschwindigkeitAchseXUnit", 0, QStringLiteral("mm/s"));
    QLabel* wegUnit = MakeLabel(PanelTest1, "lWegstreckeUnit", 0, QStringLiteral("mm"));
    QLabel* freiUnit = MakeLabel(PanelTest1, "lFreifahrStreckeUnit", 0, QStringLiteral("mm"));
    QLabel* abstandUnit = MakeLabel(PanelTest1, "lAbstandSchnitte", 0, QStringLiteral("mm"));
    QLabel* speedUnit = MakeLabel(PanelTest1, "lLaserGeschwindigkeitUnit", 0, QStringLiteral("mm/s"));
    AddEditRows(p1, {
        {"Label31", 30053, "min.Geschwindigkeit", vTestGMin, nullptr, minUnit},
        {"Label1", 30054, "max.Geschwindigkeit", vTestGMax, nullptr, maxUnit},
        {"Label5", 30055, "Wegstrecke", vWeg, nullptr, wegUnit},
        {"Label7", 30056, "Freifahrstrecke", vFreiFahrWegX, vFreiFahrWegY, freiUnit},
        {"Label9", 30064, "Anzahl Fahrt pro Schnitt", vAnzahlFahrtProSchnitt, nullptr, nullptr},
        {"Label4", 30060, "Abstand Schnitte", vAbstandschnitte, nullptr, abstandUnit},
        {"Label6", 30061, "Bester Schnitt", vGeschwindigkeitTest2, nullptr, nullptr},
        {"Label11", 30058, "Geschwindigkeit", vGeschwindigkeitTest2a, nullptr, speedUnit},
    });
    outer->addWidget(PanelTest1, 0, 0, 1, 7);
    // The button is a child of the window here, not of PanelTest1 as in the speed window, so
    // disabling that panel does not disable it.
    FahrBtn = MakeButton(this, "FahrBtn", 30006, QStringLiteral("Fahren"));
    // Stays off until FormShow has filled the speeds and the distance and EnableFahrenBySettings
    // has checked them.
    FahrBtn->setEnabled(false);
    bZNull = MakeButton(this, "bZNull", 30049, QStringLiteral("Z-Null"));
    ManuellBtn = MakeButton(this, "ManuellBtn", 0, ManualCaption());
    ManuellBtn->setToolTip(GetText(6, 472));
    ManuellBtn->setStatusTip(GetText(6, 473));
    HaltBtn = MakeButton(this, "HaltBtn", 30047, QStringLiteral("Pause"));
    StopBtn = MakeButton(this, "StopBtn", 30001, QStringLiteral("Stop"));
    HaltBtn->setEnabled(false);
    StopBtn->setEnabled(false);
    bbUebernehmen = MakeButton(this, "bbUebernehmen", 30050, QStringLiteral("Übernehmen"));
    EndeBtn = MakeButton(this, "EndeBtn", 30004, QStringLiteral("Ende"));
    int column = 0;
    for (QPushButton* b : {FahrBtn, bZNull, ManuellBtn, HaltBtn, StopBtn, bbUebernehmen, EndeBtn})
        outer->addWidget(b, 1, column++);

    PrepareForm(this);
    SetFormFontName(this, QStringLiteral("Arial"));
    RestorePlace();
    bZNull->setVisible(Param(P_KLHOEHENERM) != 0);
    SetUnitLabels({minUnit, maxUnit, speedUnit}, {wegUnit, freiUnit, abstandUnit});

    // No exit handlers are attached in this constructor. The distance and free-travel edits reach
    // their working copies in bbUebernehmenClick, which Fahren, Übernehmen and Ende all go
    // through.
    SetAndFire::BindChange(vTestGMin, [this](QObject*) { vTestGMinChange(); });
    SetAndFire::BindChange(vTestGMax, [this](QObject*) { vTestGMaxChange(); });
    SetAndFire::BindChange(vGeschwindigkeitTest2, [this](QObject*) { vGeschwindigkeitTest2Change(); });
    SetAndFire::BindChange(vAnzahlFahrtProSchnitt, [this](QObject*) { vAnzahlFahrtProSchnittChange(); });
    connect(FahrBtn, &QPushButton::clicked, this, [this] { FahrBtnClick(FahrBtn); });
    connect(HaltBtn, &QPushButton::clicked, this, [this] { FahrBtnClick(HaltBtn); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { FahrBtnClick(StopBtn); });
    connect(ManuellBtn, &QPushButton::clicked, this, [this] { ManuellBtnClick(); });
    connect(bZNull, &QPushButton::clicked, this, [this] { bZNullClick(); });
    connect(bbUebernehmen, &QPushButton::clicked, this, [this] { bbUebernehmenClick(bbUebernehmen); });
    connect(EndeBtn, &QPushButton::clicked, this, [this] { EndeBtnClick(); });

    FormShow();
    SetLaserTestView(this);
    StartSonderFunction(21);
}

void TFormLaserSchneidTest::showEvent(QShowEvent* event)
{
    LaserWindowFilling = false;
    QDialog::showEvent(event);
}

// Unlike the speed test's window, the change handlers of the settings run while
// the window is filled (only the best-cut number waits for the fill's end).
void TFormLaserSchneidTest::FormShow()
{
    // The working copies are set before the edits, because the speed handlers run during the fill
    // and take the edits over against them.
    for (int i : {P_LASERTGMAX, P_LASERTGMIN, P_LASERTWEG, P_LASERTFWEG, P_LASERTWEGY, P_GESLASER, P_LASERSTFAWEG,
                  P_NUMDRPCUT})
        ChangeSettings().Working(i, ParamTable[i].value);
    // The maximum has to be filled before the minimum: vTestGMinChange lowers a minimum above the
    // maximum, and against a maximum edit still at 0 it would set the stored minimum to 0.
    SetAndFire::SetValue(vTestGMax, SpeedShown(P_LASERTGMAX));
    SetAndFire::SetValue(vTestGMin, SpeedShown(P_LASERTGMIN));
    SetAndFire::SetValue(vWeg, LengthShown(P_LASERTWEG));
    SetAndFire::SetValue(vFreiFahrWegX, LengthShown(P_LASERTFWEG));
    SetAndFire::SetValue(vFreiFahrWegY, LengthShown(P_LASERTWEGY));
    SetAndFire::SetValue(vGeschwindigkeitTest2a, SpeedShown(P_GESLASER));
    SetAndFire::SetValue(vAbstandschnitte, LengthShown(P_LASERSTFAWEG));
    SetAndFire::SetValue(vAnzahlFahrtProSchnitt, Param(P_NUMDRPCUT));
    // The edit may already have shown the stored number: its handler runs anyway.
    vAnzahlFahrtProSchnittChange();
    // The speed handlers checked the button while vWeg was still unfilled, and vWeg has no change
    // handler of its own, so the check is repeated once all three edits are set.
    EnableFahrenBySettings();
    SyncModel();
    LaserWindowFilling = false;
}

void TFormLaserSchneidTest::SyncModel()
{
    if (!vAbstandschnitte)
        return;  // still being built
    TLaserTestWindowBase::SyncModel();
    LaserTestModel& m = LaserModel();
    m.vAbstandschnitte = Value(vAbstandschnitte);
    m.vAnzahlFahrtProSchnitt = IntValue(vAnzahlFahrtProSchnitt);
}

void TFormLaserSchneidTest::vTestGMinChange()
{
    TakeSpeedEditXY(vTestGMin, P_LASERTGMIN);
    if (Value(vTestGMin) > Value(vTestGMax))
        SetAndFire::SetValue(vTestGMin, Value(vTestGMax));
    EnableFahrenBySettings();
}

void TFormLaserSchneidTest::vTestGMaxChange()
{
    TakeSpeedEditXY(vTestGMax, P_LASERTGMAX);
    if (Value(vTestGMax) < Value(vTestGMin))
        SetAndFire::SetValue(vTestGMax, Value(vTestGMin));
    EnableFahrenBySettings();
}

// The window counts the cuts from the slowest: number 1 is the minimum speed,
// the last cut the sequence makes.
void TFormLaserSchneidTest::vGeschwindigkeitTest2Change()
{
    if (LaserWindowFilling)
        return;
    int n = IntValue(vGeschwindigkeitTest2);
    // With no cut chosen, the speed already shown stays as it is.
    if (n <= 0)
        return;
    if (n > 11) {
        n = 11;
        SetAndFire::SetValue(vGeschwindigkeitTest2, n);
    }
    const int32_t lo = ParamTable[P_LASERTGMIN].working, hi = ParamTable[P_LASERTGMAX].working;
    // The same ten steps as in the grey-scale test: with 5000 and 25000 thousandths, cut 4 gives 3
    // * 2000 + 5000 = 11000, shown from 11. The result goes only into the edit; bbUebernehmenClick
    // takes it over later.
    const int32_t speed = (n - 1) * ((hi - lo) / 10) + lo;
    SetAndFire::SetValue(vGeschwindigkeitTest2a, SpeedToDisplay(speed * 0.001));
}

void TFormLaserSchneidTest::vAnzahlFahrtProSchnittChange()
{
    // Every cut needs at least one pass, so an entry that reads as 0 becomes 1.
    if (IntValue(vAnzahlFahrtProSchnitt) == 0)
        SetAndFire::SetValue(vAnzahlFahrtProSchnitt, 1);
}

// Takes the speeds and lengths over for every sender and stores the test settings. Only
// bbUebernehmen itself also writes the number of passes and the laser speed into the parameters.
void TFormLaserSchneidTest::bbUebernehmenClick(QObject* sender)
{
    TakeSpeedEditXY(vGeschwindigkeitTest2a, P_GESLASER);
    TakeSpeedEditXY(vTestGMax, P_LASERTGMAX);
    TakeSpeedEditXY(vTestGMin, P_LASERTGMIN);
    TakeLengthEdit(vWeg, P_LASERTWEG);
    TakeLengthEdit(vFreiFahrWegX, P_LASERTFWEG);
    TakeLengthEdit(vFreiFahrWegY, P_LASERTWEGY);
    if (sender == bbUebernehmen) {
        const int passes = IntValue(vAnzahlFahrtProSchnitt);
        if (passes > 0) {
            // Ten consecutive parameters from P_WPW1 on receive the same number, stored as passes
            // minus one: 3 passes are kept as 2. The check for a positive count above keeps -1
            // from being stored.
            for (int i = P_WPW1; i < P_WPW1 + 10; ++i) {
                ChangeSettings().Working(i, passes - 1);
                // Reset for each parameter, so the tool parameters are marked only when this
                // commit reports a change.
                uint8_t changed = 0;
                CommitParam(i, &changed, true);
                if (changed)
                    MarkToolParamsChanged();
            }
            ChangeSettings().Changed();
        }
        ChangeSettings().Value(P_GESLASER, ParamTable[P_GESLASER].working);
        ProtocolLogF("Lasergeschwindigkeit == %d", ParamTable[P_GESLASER].value);
    }
    StoreTestSettings({P_LASERTGMIN, P_LASERTGMAX, P_LASERTWEG, P_LASERTFWEG, P_LASERTWEGY});
    SyncModel();
}

void TFormLaserSchneidTest::FahrBtnClick(QObject* sender)
{
    MarkClick();
    if (sender == StopBtn) {
        ProtocolLog(QStringLiteral("Stop Schneiden Geschwindigkeitstest"));
        LaserCutTestHalt(1);
    } else if (sender == FahrBtn) {
        // Passing FahrBtn stores the test settings but leaves the laser speed and the passes per
        // cut unstored. It comes before LaserCutTestStart(), so the run works with the settings as
        // entered.
        bbUebernehmenClick(FahrBtn);
        ProtocolLog(QStringLiteral("Fahren Schneiden Geschwindigkeitstest"));
        bZNull->setEnabled(false);
        LaserCutTestStart();
    } else if (sender == HaltBtn) {
        ProtocolLog(QStringLiteral("Pause Schneiden Geschwindigkeitstest"));
        LaserCutTestHalt(2);
    }
}

void TFormLaserSchneidTest::ManuellBtnClick()
{
    MarkClick();
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    // This window has a single test, so no flag has to be consulted before preparing it again.
    LaserCutTestPrepare();
}

void TFormLaserSchneidTest::bZNullClick()
{
    MarkClick();
    if (Param(P_KLHOEHENERM) != 0)
        LaserMeasureZ();
}

void TFormLaserSchneidTest::EndeBtnClick()
{
    ProtocolLog(QStringLiteral("Lasertest Ende"));
    LaserCutTestEnd();
    StorePlace();
    // With EndeBtn as sender the speeds and distances are still stored on leaving, but a laser
    // speed or pass count that was not confirmed with Übernehmen is not.
    bbUebernehmenClick(EndeBtn);
    MarkClick();
    // Lets the following done() close the dialog instead of starting Ende a second time.
    m_leaving = true;
    done(1);
}
