/*
 * Builds the modal window in which an operator sets up and runs the digitizing of a surface, and
 * passes data between its controls and the measuring sequence. CreateMessWindow makes the form
 * hidden with its timer running; the timer opens the modal loop once a show is pending, and
 * afterwards unregisters the form and frees it. The sequence reads and writes the fields through
 * Field and SetField in thousandths of a millimetre, while the operator sees display units. Start,
 * stop, approach and end clicks go on to the sequence's functions. The file and transform buttons
 * work directly on the shared TheMessGrid, and AfterGridChange then brings the fields back in line
 * with it.
 */
#include "MessForm.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "components/AutoLed.h"
#include "components/KeyGrabber.h"
#include "components/VarEdit.h"
#include "core/ErrorReporter.h"
#include "core/Frage.h"
#include "core/ParamTable.h"
#include "core/Registry.h"
#include "core/Texts.h"
#include "core/UnitConvert.h"
#include "link/LinkState.h"
#include "sequences/digitizing/MesGrid.h"
#include "ui/dialogs/FormTexts.h"


namespace {

// Shown when either save handler fails to write its file.
constexpr int kErrorCannotWrite = 41;
// Shown both for a file with a bad header and for one that ends too early.
constexpr int kErrorBadMeasurementFile = 107;


// Positions are dialog coordinates before scaling; the constructor gives each field the same size,
// 100 by 21.
struct FieldPlace {
    MessField field;
    const char* name;
    int left, top;
};
// The constructor pairs this table by index with its own edits array, so a row moved here must be
// moved there too, or a field gets another one's name and place.
constexpr FieldPlace kFields[] = {
    {MESS_FIELD_X_MIN, "minx", 180, 40},   {MESS_FIELD_Y_MIN, "miny", 290, 40},
    {MESS_FIELD_X_MAX, "maxx", 180, 72},   {MESS_FIELD_Y_MAX, "maxy", 290, 72},
    {MESS_FIELD_X_DIFF, "diffx", 188, 104}, {MESS_FIELD_Y_DIFF, "diffy", 298, 104},
    {MESS_FIELD_Z_INIT, "startz", 290, 148}, {MESS_FIELD_Z_REL, "hochz", 290, 176},
    {MESS_FIELD_SPEED, "vmess", 290, 204},
};

// The name is both the button's object name and the key by which minvertbtnClick finds the kind,
// so renaming a button at run time would cut it off from its transform.
struct TransformButton {
    const char* name;
    int kind;
    int hintId;
    int left;
};
constexpr TransformButton kTransforms[] = {
    {"minvertbtn", MESS_INVERT, 27, 202},          {"mduprebtn", MESS_DUPLICATE_RIGHT, 28, 234},
    {"mduplibtn", MESS_DUPLICATE_LEFT, 29, 266},   {"mdupobbtn", MESS_DUPLICATE_TOP, 30, 298},
    {"mdupunbtn", MESS_DUPLICATE_BOTTOM, 31, 330},
};

// The transform buttons' pictures: the measured surface as a grid cell, and
// for a duplicate its mirror image on the side it is added.
QIcon TransformGlyph(int kind)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 20), 1.2));
    if (kind == MESS_INVERT) {
        // The surface and its negative: a wave above and below the line.
        p.drawLine(QPointF(2, 10), QPointF(18, 10));
        // Both curves run from (2, 10) to (18, 10). With control points at y = 1 the upper one
        // peaks at (10 + 3 + 3 + 10) / 8 = 3.25, and the lower one mirrors it at 16.75, which
        // keeps both inside the 20 pixel picture.
        QPainterPath up, down;
        up.moveTo(2, 10);
        up.cubicTo(6, 1, 14, 1, 18, 10);
        down.moveTo(2, 10);
        down.cubicTo(6, 19, 14, 19, 18, 10);
        p.drawPath(up);
        p.setPen(QPen(QColor(20, 20, 20), 1.2, Qt::DotLine));
        p.drawPath(down);
        return QIcon(pixmap);
    }
    // The grid and its copy beside it, dotted.
    QRectF grid(6, 6, 8, 8), copy = grid;
    // The two 8 pixel squares are moved apart until they share an edge: for a copy on the right
    // the grid covers x 2 to 10 and the copy 10 to 18. Pixel y grows downwards, so a copy at the
    // top gets the smaller y. Any kind not listed is drawn as a copy at the bottom.
    switch (kind) {
    case MESS_DUPLICATE_RIGHT: grid.moveLeft(2); copy.moveLeft(10); break;
    case MESS_DUPLICATE_LEFT: grid.moveLeft(10); copy.moveLeft(2); break;
    case MESS_DUPLICATE_TOP: grid.moveTop(10); copy.moveTop(2); break;
    default: grid.moveTop(2); copy.moveTop(10); break;
    }
    p.fillRect(grid, QColor(120, 120, 120));
    p.drawRect(grid);
    p.setPen(QPen(QColor(20, 20, 20), 1.2, Qt::DotLine));
    p.drawRect(copy);
    return QIcon(pixmap);
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int tag, int left, int top, int width = 160)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Tag 0 means that the label gets no tag, as with the axis letters and the units, whose text
    // the constructor supplies.
    if (tag)
        SetWidgetTag(label, tag);
    label->setGeometry(left, top, width, 18);
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int tag, int left, int top)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    SetWidgetTag(button, tag);
    button->setGeometry(left, top, 85, 25);
    return button;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text, int tag, int left, int top)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    SetWidgetTag(box, tag);
    box->setGeometry(left, top, 150, 18);
    return box;
}

// The folder of the last saved file (the text up to its last separator), and
// the file name to offer in it.
QString OfferedPath(const QString& fileName)
{
    QString last;
    // With no stored path the bare file name is offered, without a folder.
    if (!RegistryRead(REG_LAST_MESS_DIR, nullptr, nullptr, &last) || last.isEmpty())
        return fileName;
    // Either kind of separator may end the folder, so the later of the two counts; a missing one
    // gives -1. For C:\data\a.MES the cut is 7, the first 8 characters are kept, and NONAME.MES is
    // offered as C:/data/NONAME.MES.
    const qsizetype cut = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? fileName : last.left(cut + 1).replace(QLatin1Char('\\'), QLatin1Char('/')) + fileName;
}

bool IsSpeed(MessField f) { return f == MESS_FIELD_SPEED; }

} // namespace

TMessFormDialogs StandardMessFormDialogs()
{
    // Both functions change path only when the dialog was accepted with a file selected; on false
    // the caller's path is as it was.
    TMessFormDialogs d;
    d.open = [](QWidget* parent, QString& path) {
        QFileDialog dialog(parent, QStringLiteral("mmmmm"), path);
        dialog.setNameFilter(QStringLiteral("Messdatei (*.MES *.mes)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("MES"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().first();
        return true;
    };
    d.save = [](QWidget* parent, QString& path, const QString& suffix) {
        QFileDialog dialog(parent, QStringLiteral("mmmmm"), path);
        dialog.setNameFilter(QStringLiteral("Mess- oder CNC-Datei (*.MES *.CNC *.mes *.cnc)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt appends this suffix when the typed name has none, so the caller decides between MES
        // and CNC although the filter shows both.
        dialog.setDefaultSuffix(suffix);
        dialog.selectFile(path);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().first();
        return true;
    };
    return d;
}

TMessForm::TMessForm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // The window flags leave out the close button, so the ways out for the operator are the Ende
    // button and whatever ends up in reject.
    setObjectName(QStringLiteral("MessForm"));
    setWindowTitle(QStringLiteral("Digitalisieren"));
    SetWidgetTag(this, kFormTag);
    resize(480, 464);

    // This box is only a frame: the fields and labels seen in it are children of the dialog, use
    // dialog coordinates and lie above it because they are created later.
    auto* group = new QGroupBox(QStringLiteral("Bereich und Maße"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    SetWidgetTag(group, 60073);
    group->setGeometry(8, 0, 457, 257);
    Label(this, "Label17", QStringLiteral("X"), 0, 220, 20, 20);
    Label(this, "Label18", QStringLiteral("Y"), 0, 330, 20, 20);
    // The corner rows hold their label, the teach button and the fields:
    // the label takes two lines left of the button.
    for (QLabel* corner : {Label(this, "Label24", QStringLiteral("Linke untere Ecke"), 60074, 16, 38, 92),
                           Label(this, "Label1", QStringLiteral("Rechte obere Ecke"), 60075, 16, 70, 92)}) {
        corner->setWordWrap(true);
        corner->resize(corner->width(), 30);
    }
    Label(this, "Label2", QStringLiteral("Meßabstand"), 60076, 16, 106);
    Label(this, "Label8", QStringLiteral("Z"), 0, 330, 128, 20);
    Label(this, "Label9", QStringLiteral("Höhe bei Start der Messung"), 60077, 16, 150, 260);
    Label(this, "Label3", QStringLiteral("Rückzugshöhe (relativ zum letzten Meßpunkt)"), 60078, 16, 178, 260);
    Label(this, "Label22", QStringLiteral("Messgeschwindigkeit"), 40145, 16, 206, 260);
    // The unit labels follow the unit system the fields are shown in.
    const int einh = Param(P_EINH);
    const QString length = GetText(4, einh == 2 ? 84 : 81);
    const QString speed = GetText(4, einh == 2 ? 85 : einh == 1 ? 83 : 82);
    const char* unitNames[] = {"Label15", "Label16", "Label19", "Label20", "Label21"};
    const int unitTops[] = {42, 74, 106, 150, 178};
    for (int i = 0; i < 5; ++i)
        Label(this, unitNames[i], length, 0, 400, unitTops[i], 50);
    Label(this, "Label23", speed, 0, 400, 206, 60);

    // Same order as kFields, since the loop uses one index for both.
    TVarEdit** edits[] = {&minx, &miny, &maxx, &maxy, &diffx, &diffy, &startz, &hochz, &vmess};
    for (size_t i = 0; i < std::size(kFields); ++i) {
        auto* e = new TVarEdit(this);
        e->setObjectName(QLatin1String(kFields[i].name));
        e->SetTyp(typReal);
        e->SetVorKommaStellen(4);
        // The number of decimals is fixed here from the unit system, 4 for system 2 and otherwise
        // 2, so a change of units while the window exists does not reach the fields.
        e->SetNachKommaStellen(einh == 2 ? 4 : 2);
        e->SetVorzeichen(true);
        e->SetInitialWert(0.0);
        e->setGeometry(kFields[i].left, kFields[i].top, 100, 21);
        // A field hands F1 on to the window, whose key handler opens the help
        // page: a handler of the field's own would open it a second time.
        *edits[i] = e;
    }
    AnfahrBtn1 = Button(this, "AnfahrBtn1", QStringLiteral("anfahren"), 30026, 112, 40);
    AnfahrBtn2 = Button(this, "AnfahrBtn2", QStringLiteral("anfahren"), 30026, 112, 72);
    // Button's default width of 85 would end at 112 + 85 = 197 and cover the fields that start at
    // 180; with 64 it ends at 176.
    AnfahrBtn1->setGeometry(112, 40, 64, 25);
    AnfahrBtn2->setGeometry(112, 72, 64, 25);
    cbmvorrueck = Check(this, "cbmvorrueck", QStringLiteral("vorwärts/rückwärts"), 60086, 16, 232);
    Label(this, "Label13", QStringLiteral("Messpunkte"), 60079, 200, 232, 90);
    Label11 = Label(this, "Label11", QString(), 0, 290, 232, 110);
    led = new TAutoLed(this);
    led->setObjectName(QStringLiteral("led"));
    led->SetTrueColor(Qt::red);
    led->SetFalseColor(Qt::black);
    led->setGeometry(420, 232, 16, 16);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 263, 457, 41);
    // A child widget does not paint its own background unless this is set, so the white palette
    // below would have no effect without it.
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    QLabel** positions[] = {&AbsPosX, &AbsPosY, &AbsPosZ};
    const char* positionNames[] = {"AbsPosX", "AbsPosY", "AbsPosZ"};
    const char* axisNames[] = {"Label10", "Label12", "Label14"};
    for (int i = 0; i < 3; ++i) {
        Label(panel, axisNames[i], QString(QLatin1Char("XYZ"[i])), 0, 10 + i * 150, 12, 20);
        *positions[i] = Label(panel, positionNames[i], QStringLiteral("0.000"), 0, 30 + i * 150, 12, 100);
        (*positions[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    StartBtn = Button(this, "StartBtn", QStringLiteral("Start"), 30023, 8, 307);
    StopBtn = Button(this, "StopBtn", QStringLiteral("&Stop"), 30001, 100, 307);
    EndeBtn = Button(this, "EndeBtn", QStringLiteral("&Ende"), 30004, 390, 307);
    EndeBtn->setGeometry(390, 307, 75, 25);
    QToolButton** transforms[] = {&minvertbtn, &mduprebtn, &mduplibtn, &mdupobbtn, &mdupunbtn};
    for (size_t i = 0; i < std::size(kTransforms); ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(kTransforms[i].name));
        b->setGeometry(kTransforms[i].left, 307, 25, 25);
        b->setIcon(TransformGlyph(kTransforms[i].kind));
        connect(b, &QToolButton::clicked, this, [this, b] { minvertbtnClick(b); });
        *transforms[i] = b;
    }

    // Unlike the upper box, this one is the parent of its controls, so their coordinates count
    // from its corner: LadBtn at (360, 16) lies at (368, 353) in the dialog.
    auto* files = new QGroupBox(QStringLiteral("Daten sichern/laden"), this);
    files->setObjectName(QStringLiteral("GroupBox2"));
    SetWidgetTag(files, 60080);
    files->setGeometry(8, 337, 457, 121);
    Label(files, "Label4", QStringLiteral("Daten aus Messdatei laden"), 60081, 8, 20, 260);
    Label(files, "Label5", QStringLiteral("Daten als Messdatei speichern"), 60082, 8, 48, 260);
    Label(files, "Label6", QStringLiteral("Daten als DIN/ISO-Programm speichern"), 60083, 8, 76, 260);
    Label(files, "Label7", QStringLiteral("Bahnen erzeugen"), 60084, 8, 100, 110);
    LadBtn = Button(files, "LadBtn", QStringLiteral("laden"), 30024, 360, 16);
    SpeichBtn1 = Button(files, "SpeichBtn1", QStringLiteral("speichern"), 30025, 360, 44);
    SpeichBtn2 = Button(files, "SpeichBtn2", QStringLiteral("speichern"), 30025, 360, 72);
    cbkreuz = Check(files, "cbkreuz", QStringLiteral("kreuzweise"), 60085, 130, 100);
    // The default width of 150 would end at 130 + 150 = 280, over cbvorrueck's left edge at 260;
    // 126 ends at 256.
    cbkreuz->resize(126, cbkreuz->height());  // up to the next box
    cbvorrueck = Check(files, "cbvorrueck", QStringLiteral("vorwärts/rückwärts"), 60086, 260, 100);

    KeyGrabber1 = new TKeyGrabber(this);
    KeyGrabber1->setObjectName(QStringLiteral("KeyGrabber1"));
    // The key comes in by reference and is zeroed only when the help was opened; other keys pass
    // unchanged.
    KeyGrabber1->OnKeyDown = [this](QObject*, unsigned short& key, Qt::KeyboardModifiers) {
        if (key == VK_F1 && FormKeyDown(Qt::Key_F1))
            key = 0;
    };
    // The timer is left stopped here. A form made without CreateMessWindow does not open itself
    // until someone starts it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    connect(AnfahrBtn1, &QPushButton::clicked, this, [this] { AnfahrBtn1Click(); });
    connect(AnfahrBtn2, &QPushButton::clicked, this, [this] { AnfahrBtn2Click(); });
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    connect(EndeBtn, &QPushButton::clicked, this, [this] { EndeBtnClick(); });
    connect(LadBtn, &QPushButton::clicked, this, [this] { LadBtnClick(); });
    connect(SpeichBtn1, &QPushButton::clicked, this, [this] { SpeichBtn1Click(); });
    connect(SpeichBtn2, &QPushButton::clicked, this, [this] { SpeichBtn2Click(); });

    // FormCreate: the least size, the font, scaling.
    setMinimumSize(465, 443);
    SetFormFontName(this, QStringLiteral("Arial"));
    // Scaling has to follow the creation of the controls, as it works on the finished form. The
    // sizes are read through a reference after ComputeScaleTarget has run, so keep that order.
    const FormScaling& scaling = TheFormScaling();
    if (scaling.on) {
        ComputeScaleTarget();
        ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    }
    // Registered last, when every control pointer is set, so that code reaching the form through
    // TheForms finds it complete.
    TheForms().MessForm = this;
}

TMessForm::~TMessForm()
{
    // Both entries are compared with this form first, so that deleting an old window does not
    // unregister a newer one. This also covers a form deleted without passing through Timer1Timer.
    if (CurrentMessView() == this)
        SetMessView(nullptr);
    if (TheForms().MessForm == this)
        TheForms().MessForm = nullptr;
}

TVarEdit* TMessForm::Edit(MessField f) const
{
    // The field's number is the index, so a change to MessField must be repeated here. Note that
    // hochz stands before startz, the reverse of kFields, so the two lists cannot be swapped for
    // one another.
    TVarEdit* const edits[] = {minx, miny, maxx, maxy, diffx, diffy, hochz, startz, vmess};
    // The order of MessField.
    return f >= 0 && f < MESS_FIELD_COUNT ? edits[f] : nullptr;
}

void TMessForm::SetField(MessField f, int32_t value)
{
    // Takes thousandths: 12500 becomes 12.5 before the conversion to display units. Speeds have a
    // conversion of their own, and an unknown field is ignored.
    if (TVarEdit* e = Edit(f))
        e->SetInitialWert(IsSpeed(f) ? SpeedToDisplay(value * 0.001) : LengthToDisplay(value * 0.001));
}

int32_t TMessForm::Field(MessField f) const
{
    TVarEdit* e = Edit(f);
    if (!e)
        return 0;
    const double shown = e->GetErgebnis().toDouble();
    const double mm = IsSpeed(f) ? SpeedFromDisplay(shown) : LengthFromDisplay(shown);
    // Rounds to the nearest thousandth, so 12.3456 mm gives 12346. The limits are tested while the
    // value is still a double, because converting one outside the int32_t range is undefined in
    // C++.
    const double microns = std::round(mm * 1000.0);
    return microns >= INT32_MAX ? INT32_MAX : microns <= INT32_MIN ? INT32_MIN : int32_t(microns);
}

// The choice for the measuring run; the similarly labelled cbvorrueck counts only when a program
// is written.
bool TMessForm::Meander() const { return cbmvorrueck->isChecked(); }

void TMessForm::SetChecks(bool meander, bool forwardBackward, bool crosswise)
{
    cbmvorrueck->setChecked(meander);
    cbvorrueck->setChecked(forwardBackward);
    cbkreuz->setChecked(crosswise);
}

void TMessForm::EnableButtons(unsigned buttons, bool enabled)
{
    // Each bit stands for a group of buttons, and groups whose bit is not set keep their state.
    // The three bits passed by AfterGridChange, for example, switch seven buttons: the two save
    // buttons and the five transforms.
    const struct {
        unsigned bit;
        std::vector<QAbstractButton*> controls;
    } groups[] = {
        {MESS_BTN_START, {StartBtn}},
        {MESS_BTN_STOP, {StopBtn}},
        {MESS_BTN_END, {EndeBtn}},
        {MESS_BTN_LOAD, {LadBtn}},
        {MESS_BTN_SAVE, {SpeichBtn1}},
        {MESS_BTN_EXPORT, {SpeichBtn2}},
        {MESS_BTN_TRANSFORMS, {minvertbtn, mduprebtn, mduplibtn, mdupobbtn, mdupunbtn}},
        {MESS_BTN_CORNERS, {AnfahrBtn1, AnfahrBtn2}},
    };
    for (const auto& g : groups)
        if (buttons & g.bit)
            for (QAbstractButton* b : g.controls)
                b->setEnabled(enabled);
}

void TMessForm::ShowPosition(int axis, const QString& text)
{
    QLabel* labels[] = {AbsPosX, AbsPosY, AbsPosZ};
    if (axis >= 0 && axis < 3) {
        labels[axis]->setText(text);
        // Paints at once instead of waiting for the event loop, so the position stays current even
        // while the caller is busy. An axis outside 0 to 2 is ignored.
        labels[axis]->repaint();
    }
}

void TMessForm::ShowProgress(const QString& text) { Label11->setText(text); }

void TMessForm::SetLed(bool on) { led->ChangeValue(on); }

void TMessForm::Close()
{
    // Ends the modal loop begun in Timer1Timer, which does the clearing up. A window not yet shown
    // has no loop to end and is left alone.
    if (isVisible())
        done(QDialog::Accepted);
}

// Corner 1 is the lower left one, beside the minimum fields, and corner 2 the upper right one,
// beside the maximum fields.
void TMessForm::AnfahrBtn1Click() { MessenAnfahren(1); }
void TMessForm::AnfahrBtn2Click() { MessenAnfahren(2); }
void TMessForm::StartBtnClick() { MessenStart(); }
void TMessForm::StopBtnClick() { MessenStop(); }

void TMessForm::EndeBtnClick()
{
    // The sequence is told first, while the window still exists. It can close the window itself
    // through Close, hence the visibility test before done. Timer1Timer ignores the result code,
    // so Rejected here and Accepted in Close have the same effect.
    MessenEnde();
    if (isVisible())
        done(QDialog::Rejected);
}

// Escape is the Ende button, while it can be pressed.
void TMessForm::reject()
{
    // QDialog also sends a window close here. The base version is not called, so while Ende is
    // disabled the window stays open. EndeBtnClick leaves through done, not reject, so the two do
    // not call each other in a circle.
    if (EndeBtn->isEnabled())
        EndeBtnClick();
}

// The fields and buttons after a load or a duplication: the grid's extents, steps
// and start height; the retract and the speed keep what the operator set.
void TMessForm::AfterGridChange()
{
    // The grid's values go to SetField unconverted, as both count in thousandths of a millimetre.
    const MessGrid& g = TheMessGrid();
    SetField(MESS_FIELD_X_MIN, g.xMin);
    SetField(MESS_FIELD_Y_MIN, g.yMin);
    SetField(MESS_FIELD_X_MAX, g.xMax);
    SetField(MESS_FIELD_Y_MAX, g.yMax);
    SetField(MESS_FIELD_X_DIFF, g.xDiff);
    SetField(MESS_FIELD_Y_DIFF, g.yDiff);
    SetField(MESS_FIELD_Z_INIT, g.zInit);
    EnableButtons(MESS_BTN_SAVE | MESS_BTN_EXPORT | MESS_BTN_TRANSFORMS, true);
    ShowMessProgress(999999999);
}

void TMessForm::LadBtnClick()
{
    // The dialog replaces this offer with the chosen path. Loading does not write
    // REG_LAST_MESS_DIR; the two save handlers do.
    QString path = OfferedPath(QStringLiteral("NONAME.MES"));
    if (!Dialogs.open || !Dialogs.open(this, path))
        return;
    switch (ReadMesFile(path, TheMessGrid())) {
    case MES_READ_OK: AfterGridChange(); break;
    case MES_READ_BAD_HEADER:
    case MES_READ_SHORT: ShowErrorMessage(kErrorBadMeasurementFile); break;
    default: break;  // a run fills the grid, or the file cannot be opened
    }
}

void TMessForm::SpeichBtn1Click()
{
    QString path = OfferedPath(QStringLiteral("NONAME.MES"));
    if (!Dialogs.save || !Dialogs.save(this, path, QStringLiteral("MES")))
        return;
    // Tested after the dialog, so it judges the grid as it stands just before writing. An
    // incomplete grid leaves both the file and the remembered path untouched.
    if (!TheMessGrid().Complete())
        return;
    if (!WriteMesFile(TheMessGrid(), path)) {
        ShowErrorMessage(kErrorCannotWrite);
        return;
    }
    // Stores the whole path, and only after a successful write; OfferedPath cuts the file name off
    // when it reads it back.
    RegistryWrite(REG_LAST_MESS_DIR, 0, 0, path);
}

void TMessForm::SpeichBtn2Click()
{
    QString path = OfferedPath(QStringLiteral("NONAME.CNC"));
    if (!Dialogs.save || !Dialogs.save(this, path, QStringLiteral("CNC")))
        return;
    if (!TheMessGrid().Complete())
        return;
    // The two check boxes beside the export button shape the program's paths; the grid itself does
    // not depend on them.
    if (!WriteMesProgram(TheMessGrid(), path, cbvorrueck->isChecked(), cbkreuz->isChecked())) {
        ShowErrorMessage(kErrorCannotWrite);
        return;
    }
    RegistryWrite(REG_LAST_MESS_DIR, 0, 0, path);
}

void TMessForm::minvertbtnClick(QToolButton* sender)
{
    for (const TransformButton& t : kTransforms)
        if (sender && sender->objectName() == QLatin1String(t.name)) {
            // A successful duplicate changes the grid's extents, so the fields are filled again.
            // After an inversion, or a transform that fails, they stay as they are.
            if (TransformMesData(TheMessGrid(), t.kind) && t.kind != MESS_INVERT)
                AfterGridChange();
            return;
        }
}

// ShowMessFormModal: the window comes up once no controller status is pending,
// and goes when its modal loop ends.
void TMessForm::Timer1Timer()
{
    // Both conditions are polled every 10 ms; until they hold together, the tick does nothing.
    if (!MessFormShowPending() || TheMachineStatus().controllerStatus != 0)
        return;
    // The flag and the timer must be dealt with before exec: it runs its own event loop, in which
    // further ticks would otherwise arrive and could open the window again.
    ClearMessFormShowPending();
    Timer1->stop();
    exec();
    // Unregistered at once, since deleteLater only takes effect back in the event loop and nobody
    // should reach the closed form until then.
    if (CurrentMessView() == this)
        SetMessView(nullptr);
    if (TheForms().MessForm == this)
        TheForms().MessForm = nullptr;
    // A plain delete would destroy the form and its timer while that timer's signal is still being
    // delivered.
    deleteLater();
}

bool TMessForm::FormKeyDown(int key)
{
    // Returns true only for F1, which tells both callers, the key grabber and keyPressEvent, that
    // the key is used up.
    if (key != Qt::Key_F1)
        return false;
    OpenFormHelp(kFormTag);
    return true;
}

void TMessForm::keyPressEvent(QKeyEvent* event)
{
    if (FormKeyDown(event->key()))
        return;
    // The base class must see the other keys: it turns Escape into reject.
    QDialog::keyPressEvent(event);
}

void TMessForm::showEvent(QShowEvent* event)
{
    LoadTexte(this);
    // An empty text 19 keeps the title that is already set, so the window is not left nameless.
    setWindowTitle(GetText(5, 19).isEmpty() ? windowTitle() : GetText(5, 19));
    ShowTextIdHints(this);
    // SetMessFormHints.
    const struct {
        QWidget* control;
        int id;
    } hints[] = {{StartBtn, 24}, {StopBtn, 25}, {EndeBtn, 26}, {minvertbtn, 27}, {mduprebtn, 28},
                 {mduplibtn, 29}, {mdupobbtn, 30}, {mdupunbtn, 31}};
    // Set after the general calls above, so on these eight buttons this tip is the one that
    // remains.
    for (const auto& h : hints)
        h.control->setToolTip(GetText(7, h.id));
    QDialog::showEvent(event);
}

MessView* CreateMessWindow()
{
    // The form has no parent to free it; after its modal loop it deletes itself, so the caller
    // must not keep the pointer beyond that.
    auto* form = new TMessForm;
    form->Timer1->start();
    return form;
}
