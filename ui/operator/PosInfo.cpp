/*
 * Shows machine and workpiece positions in a floating tool window, reached through the one pointer
 * TheForms().PosInfo. ShowPosInfo replaces that window, fills it and notes it as open. Positions
 * then arrive through PosInfoUpdate, which subtracts the zero point for the workpiece sheet,
 * formats both texts and writes them to the two labels of the axis. The destructor stores the
 * window's place, which the next ShowPosInfo reads back.
 */
#include "PosInfo.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/Views.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Registry.h"
#include "core/Texts.h"
#include "core/UnitConvert.h"
#include "core/WorkOffsets.h"
#include "ui/dialogs/FormTexts.h"
#include "OperatorWindowOwner.h"
#include "link/MachineFacts.h"


namespace {

constexpr int kMinClientWidth = 234;
constexpr int kMinClientHeight = 353;
constexpr int kDefaultLeft = 1;
constexpr int kDefaultTop = 100;
constexpr int kFullTurn = 360000;  // thousandths of a degree

QLabel* MakeLabel(QWidget* sheet, const char* name, const QString& text)
{
    auto* label = new QLabel(text, sheet);
    label->setObjectName(QLatin1String(name));
    return label;
}

// One sheet: four rows of an axis label and its value.
QWidget* MakeSheet(QTabWidget* pages, const char* name, const std::array<const char*, 4>& axisNames,
                   const std::array<const char*, 4>& valueNames, std::array<QLabel*, 4>& axes,
                   std::array<QLabel*, 4>& values)
{
    auto* sheet = new QWidget(pages);
    sheet->setObjectName(QLatin1String(name));
    // Needed for the sheet colours: without it the Window colour set by ApplyPosInfoStyle would
    // not be filled in.
    sheet->setAutoFillBackground(true);
    auto* grid = new QGridLayout(sheet);
    static const char* const kAxisTexts[4] = {"X", "Y", "Z", "4"};
    QFont big = sheet->font();
    big.setPointSize(16);
    big.setBold(true);
    for (int i = 0; i < 4; ++i) {
        axes[size_t(i)] = MakeLabel(sheet, axisNames[size_t(i)], QLatin1String(kAxisTexts[i]));
        values[size_t(i)] = MakeLabel(sheet, valueNames[size_t(i)], QStringLiteral("0.000"));
        axes[size_t(i)]->setFont(big);
        values[size_t(i)]->setFont(big);
        values[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(axes[size_t(i)], i, 0);
        grid->addWidget(values[size_t(i)], i, 1);
    }
    // The tab starts without a caption; FormShow supplies it.
    pages->addTab(sheet, QString());
    return sheet;
}

QString Millimetres(double micrometres)
{
    // Micrometres become millimetres before the display conversion: 12345 goes in as 12.345.
    return QString::asprintf("%6.3f", LengthToDisplay(micrometres * 0.001));
}

// A rotary axis shows its machine angle within one turn; a turn that ends
// exactly on 360 degrees stays there.
QString Degrees(int32_t value)
{
    // Whole turns are taken off or added until the angle fits: 725000 becomes 365000, then 5000,
    // shown as 5.000; -90000 becomes 270000, shown as 270.000.
    int64_t v = value;
    while (v > kFullTurn)
        v -= kFullTurn;
    while (v < 0)
        v += kFullTurn;
    return QString::asprintf("%6.3f", double(v) * 0.001);
}

void ShowPair(QLabel* machine, QLabel* workpiece, const QString& machineText, const QString& workpieceText)
{
    machine->setText(machineText);
    workpiece->setText(workpieceText);
    // repaint draws at once, whereas setText alone would leave the new digits waiting for the
    // event loop.
    machine->repaint();
    workpiece->repaint();
}


} // namespace

TPosInfo::TPosInfo(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("PosInfo"));
    setWindowTitle(QStringLiteral("Positionsanzeige"));
    SetWidgetTag(this, 50026);
    auto* column = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    // Both MakeSheet calls fill these same arrays, so the first sheet's labels must be copied to
    // the members before the second call overwrites them.
    std::array<QLabel*, 4> axes{}, values{};
    TabSheet1 = MakeSheet(PageControl1, "TabSheet1", {"Label16", "Label17", "Label18", "Label19"},
                          {"RPosX", "RPosY", "RPosZ", "RPos4"}, axes, values);
    Label16 = axes[0], Label17 = axes[1], Label18 = axes[2], Label19 = axes[3];
    RPosX = values[0], RPosY = values[1], RPosZ = values[2], RPos4 = values[3];
    TabSheet2 = MakeSheet(PageControl2, "TabSheet2", {"Label10", "Label11", "Label12", "Label13"},
                          {"PosX", "PosY", "PosZ", "Pos4"}, axes, values);
    Label10 = axes[0], Label11 = axes[1], Label12 = axes[2], Label13 = axes[3];
    PosX = values[0], PosY = values[1], PosZ = values[2], Pos4 = values[3];
    column->addWidget(PageControl1);
    column->addWidget(PageControl2);
    FormCreate();
}

TPosInfo::~TPosInfo()
{
    FormDestroy();
    // The pointer is cleared here too because Qt deletes this window along with its owner, without
    // ClosePosInfo running. The comparison keeps a window that is not the registered one from
    // clearing the entry.
    if (TheForms().PosInfo == this) {
        TheForms().PosInfo = nullptr;
        NotePositionWindowOpen(false);
    }
}

void TPosInfo::FormCreate()
{
    // A window not yet sized has Qt's stand-in size (640 x 480), not one of
    // its own: it opens at its design size.
    const QSize now = testAttribute(Qt::WA_Resized) ? size() : QSize();
    // An invalid QSize is -1 by -1, so an unsized window opens at 234 by 353. One already sized to
    // 300 by 200 becomes 300 by 353.
    resize(std::max(now.width(), kMinClientWidth), std::max(now.height(), kMinClientHeight));
    LoadTexte(this);
    ShowTextIdHints(this);
    // Without language files the design caption stays.
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("Positionsanzeige"));
    ApplyPosInfoStyle(this, Param(P_WINST));
}

void TPosInfo::FormShow()
{
    // The captions are fetched at every show, so a changed text appears the next time the window
    // is shown.
    PageControl2->setTabText(0, GetText(TEXT_MESSAGES, 4));
    PageControl1->setTabText(0, GetText(TEXT_MESSAGES, 5));
}

void TPosInfo::FormDestroy()
{
    // The place is written once, even if this is called before the destructor calls it again.
    if (m_destroyed)
        return;
    m_destroyed = true;
    RegistryWrite(REG_POS_INFO_LEFT, x());
    RegistryWrite(REG_POS_INFO_TOP, y());
}

void TPosInfo::showEvent(QShowEvent* event)
{
    FormShow();
    QWidget::showEvent(event);
}

void ShowPosInfo()
{
    // The order matters: deleting the old window writes its place under the same two registry keys
    // that the move below reads.
    delete TheForms().PosInfo;
    TheForms().PosInfo = new TPosInfo(OperatorWindowOwner());
    TheForms().PosInfo->move(RegistryStoredPlace(REG_POS_INFO_LEFT, kDefaultLeft), RegistryStoredPlace(REG_POS_INFO_TOP, kDefaultTop));
    // A machine without a fourth axis has no row for it; one with it gets its
    // letter from whoever knows it (the check, the parameter dialog).
    if (!TheMachineState().has4thAxis)
        PosInfoUpdate(4, 0);
    TheForms().PosInfo->show();
    NotePositionWindowOpen(true);
    // Hides the rows of Z and the fourth axis on both sheets. Their labels still exist, so
    // PosInfoUpdateAll goes on writing to them.
    if (Param(P_PRELLO)) {
        const TPosInfo* w = TheForms().PosInfo;
        for (QLabel* l : {w->PosZ, w->RPosZ, w->Label12, w->Label18, w->Pos4, w->RPos4, w->Label13, w->Label19})
            l->setVisible(false);
    }
    PosInfoUpdateAll();
}

void ClosePosInfo()
{
    // Deleting null does nothing, so no window needs to be open here.
    delete TheForms().PosInfo;
    TheForms().PosInfo = nullptr;
    NotePositionWindowOpen(false);
}

void PosInfoUpdateAll()
{
    PosInfoUpdate(0, TheMachineState().machinePosX);
    PosInfoUpdate(1, TheMachineState().machinePosY);
    PosInfoUpdate(2, TheMachineState().machinePosZ);
    PosInfoUpdate(3, TheMachineState().machinePosU);
}

void PosInfoUpdate(int item, int32_t value)
{
    TPosInfo* w = TheForms().PosInfo;
    if (!w)
        return;
    // Picks the source of the X, Y and Z zero points: the current entry of the work offsets when
    // the parameter is set, otherwise the parameters P_UX, P_UY and P_UZ.
    const bool offsets = Param(P_USEMULTIPLE0) != 0;
    const AxisZero& zero = CurrentZero();
    switch (item) {
    case 0:
    case 1:
    case 2: {
        static const int kZeroParams[3] = {P_UX, P_UY, P_UZ};
        const int32_t offsetZero[3] = {zero.x, zero.y, zero.z};
        const double z = offsets ? offsetZero[item] : Param(kZeroParams[item]);
        QLabel* machine[3] = {w->PosX, w->PosY, w->PosZ};
        QLabel* workpiece[3] = {w->RPosX, w->RPosY, w->RPosZ};
        // The machine sheet gets the raw value, the workpiece sheet the distance from zero: 50000
        // with a zero of 20000 gives 50 mm and 30 mm. Subtracting as double avoids a 32-bit
        // overflow.
        ShowPair(machine[item], workpiece[item], Millimetres(value), Millimetres(double(value) - z));
        break;
    }
    case 3:
        // A rotary fourth axis shows the same angle on both sheets, with no zero subtracted. A
        // linear one uses P_X4U as its zero, whatever P_USEMULTIPLE0 says.
        if (Param(P_UT)) {
            const QString angle = Degrees(value);
            ShowPair(w->Pos4, w->RPos4, angle, angle);
        } else {
            ShowPair(w->Pos4, w->RPos4, Millimetres(value), Millimetres(double(value) - Param(P_X4U)));
        }
        break;
    case 4: {
        // The value is a character code here, not a position: 65 labels the rows "A" and shows
        // them. With 0 the old letter stays in the hidden labels.
        const bool shown = value != 0;
        if (shown) {
            w->Label13->setText(FormatChar(value));
            w->Label19->setText(FormatChar(value));
        }
        for (QLabel* l : {w->Pos4, w->RPos4, w->Label13, w->Label19})
            l->setVisible(shown);
        break;
    }
    default: break;
    }
}

// Only the low byte counts, read as a Latin-1 code: 65 and 321 (0x141) both give "A".
QString FormatChar(int c) { return QString(QChar(char16_t(c & 0xFF))); }

void ApplyPosInfoStyle(TPosInfo* form, int style)
{
    if (!form)
        return;
    QColor machine, workpiece;
    switch (style) {
    case 0: case 1: case 4: case 5: case 6: case 8: case 9: case 12: case 14: case 15: case 16:
        machine = QColor(160, 160, 164);
        workpiece = QColor(192, 192, 192);
        break;
    case 2: case 3: case 7: case 10: case 11: case 13:
        machine = QApplication::palette().color(QPalette::ButtonText);
        workpiece = QColor(128, 128, 128);
        break;
    default:
        // This changes the look of the whole application, not just this window, and only if Qt
        // offers the style. The early return leaves the sheets' palettes untouched.
        if (QStyleFactory::keys().contains(QStringLiteral("Windows"), Qt::CaseInsensitive))
            QApplication::setStyle(QStringLiteral("Windows"));
        return;
    }
    // Only the Window role of each sheet's own palette is replaced; the other roles stay as they
    // were.
    for (const auto& [sheet, colour] : {std::pair{form->TabSheet2, machine}, std::pair{form->TabSheet1, workpiece}}) {
        QPalette p = sheet->palette();
        p.setColor(QPalette::Window, colour);
        sheet->setPalette(p);
    }
}

