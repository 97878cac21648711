/*
 * Builds the dialog in code and turns presses on its picture into changes of the machine settings.
 * The constructor installs an event filter on Image1; eventFilter() sends double-clicks to
 * Image1Click() and presses with their Alt state to Image1MouseDown(), and the OEM mode decides
 * which of the two acts. Each asks a lock before it changes settings or service flags. The click
 * count and the last Alt+press live in AboutPictureState under the program root, so they outlast
 * the box until ResetAboutBoxState() clears them. AboutTitle() stands apart and only computes a
 * string.
 */
#include "AboutBox.h"
#include "ProgramRoot.h"

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "FormTexts.h"
#include "core/Frage.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/ServiceAccess.h"
#include "core/Texts.h"
#include "files/SettingsLock.h"

AboutPictureState& TheAboutPicture()
{
    return ProgramRoot::Current().Part<AboutPictureState>();
}

namespace {

constexpr int kDesignWidth = 340;
constexpr int kDesignHeight = 217;
constexpr int kMinWidth = 310;
constexpr int kMinHeight = 203;
// Two Alt+presses closer than this open the OEM-6 service door.
constexpr uint32_t kAltPairMs = 200;

struct Edition {
    int family;
    bool usb;
    const char* name;       // replaces the program title in OEM modes 0 and 1
    const char* shortName;  // follows the program title in the other modes
};

// The editions that belong to the controller families.
const Edition kEditions[] = {
    {2, false, "Korvant Ostrel", "Ostrel"},
    {2, true, "Korvant Ostrel USB", "Ostrel USB"},
    {3, false, "Korvant Varnis", "Varnis"},
    {3, true, "Korvant Varnis USB", "Varnis USB"},
    {4, false, "Korvant Tamaro", "Tamaro"},
};

// Looks the edition up by family and USB; family 4 has one row that matches with USB either way,
// so (4, true) finds "Tamaro". A family without a row, such as 5, gives null, which the caller
// must test. The pointer is into the constant table and is not to be deleted.
const Edition* EditionOf(int family, bool usb)
{
    for (const Edition& e : kEditions)
        if (e.family == family && (family == 4 || e.usb == usb))
            return &e;
    return nullptr;
}

void ShowSetting(Setting s) { TheMachineSettings().SetShown(s, true); }
void EnableSetting(Setting s) { TheMachineSettings().SetEnabled(s, true); }

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, int w, int h, int tag = 0)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, w, h);
    // Labels without a tag take their text from code instead, as the hardware string does.
    if (tag)
        SetWidgetTag(label, tag);
    return label;
}

} // namespace

// For family 3 with USB, mode 0 gives "Korvant Varnis USB", while mode 7 gives the program title
// followed by " Varnis USB". Without an edition the title stands alone in every mode.
QString AboutTitle(int controllerFamily, bool usb, int oemMode)
{
    const QString title = GetText(TEXT_TITLES, 12);
    const Edition* edition = EditionOf(controllerFamily, usb);
    if (!edition)
        return title;
    if (oemMode == 0 || oemMode == 1)
        return QString::fromLatin1(edition->name);
    return title + u' ' + QString::fromLatin1(edition->shortName);
}

void ResetAboutBoxState()
{
    TheAboutPicture().clicks = 0;
    TheAboutPicture().lastAltPress = 0;
}

QPixmap TAboutBox::DesignPicture()
{
    // Drawn on the first call and kept: a QPixmap needs the running GUI application, so it can't
    // be made as a global at program start.
    static QPixmap picture = [] {
        QPixmap p(81, 88);
        // A new pixmap's content is undefined, so the corners outside the rounded rectangle must
        // be cleared first.
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, 88);
        fill.setColorAt(0, QColor(40, 90, 160));
        fill.setColorAt(1, QColor(15, 40, 90));
        painter.setBrush(fill);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(2, 2, 77, 84), 10, 10);
        painter.setPen(QColor(235, 240, 250));
        QFont font(QStringLiteral("DejaVu Sans"), 40, QFont::Bold);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 81, 88), Qt::AlignCenter, QStringLiteral("K"));
        return p;
    }();
    return picture;
}

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);
    SetWidgetTag(this, kFormTag);
    resize(kDesignWidth, kDesignHeight);

    Image1 = MakeLabel(this, "Image1", 7, 12, 81, 88);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(DesignPicture());
    // A QLabel has no click signal, so its mouse events are caught by the filter.
    Image1->installEventFilter(this);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::StyledPanel);
    Bevel1->setGeometry(96, 8, 236, 160);

    Label1 = MakeLabel(this, "Label1", 104, 14, 222, 22);
    QFont titleFont = Label1->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    Label1->setFont(titleFont);
    Label2 = MakeLabel(this, "Label2", 104, 40, 222, 16, 80023);
    Label3 = MakeLabel(this, "Label3", 104, 56, 222, 16, 80024);
    Label12 = MakeLabel(this, "Label12", 104, 84, 100, 16, 80035);
    Label10 = MakeLabel(this, "Label10", 208, 84, 118, 16);
    Label4 = MakeLabel(this, "Label4", 104, 104, 100, 16, 80034);
    Label11 = MakeLabel(this, "Label11", 208, 104, 118, 16);
    Label23 = MakeLabel(this, "Label23", 104, 124, 100, 16, 80060);
    lUSBHardwareString = MakeLabel(this, "lUSBHardwareString", 208, 124, 118, 36);
    lUSBHardwareString->setWordWrap(true);
    // Two lines high for a long string: its first line stays on its label's.
    lUSBHardwareString->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(133, 180, 75, 25);
    BitBtn1->setDefault(true);
    SetWidgetTag(BitBtn1, 30000);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // Creation: never smaller than the labels need.
    if (height() < kMinHeight || width() < kMinWidth)
        resize(std::max(width(), kMinWidth), std::max(height(), kMinHeight));
    PrepareForm(this);
    lUSBHardwareString->setText(QStringLiteral("n/a"));
}

TAboutBox::~TAboutBox()
{
    // Only the box that is registered clears the entry; the end of another box must not unregister
    // it.
    if (TheForms().AboutBox == this)
        TheForms().AboutBox = nullptr;
}

bool TAboutBox::LoadPicture(const QString& path)
{
    QPixmap picture;
    if (!picture.load(path))
        return false;
    // Scaled to fit inside 81 x 88 with its proportions kept: a picture of 162 x 88 becomes 81 x
    // 44, centred by the label's alignment.
    Image1->setPixmap(picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
}

// The service door. Opening it shows the service page, so it asks the
// service lock first; a refused word changes nothing and is not counted.
void TAboutBox::Image1Click()
{
    const int32_t oem = Param(P_OEM);
    if (oem == 6)
        return;
    if (!SystemLock())
        return;
    ++TheAboutPicture().clicks;
    // The page and the service flags are given once, on the first double-click that passes the
    // lock since the start or the last reset. Later ones go on only to the macro and rehoming
    // items below, so macros enabled in the meantime still appear.
    if (TheAboutPicture().clicks == 1) {
        ShowSetting(Setting::SystemPage);
        TheServiceAccess().serviceMode = 1;
        if (oem == 7) {
            EnableSetting(Setting::ParameterMenu);
            EnableSetting(Setting::ParameterButton);
            ShowSetting(Setting::MachineMenu);
            ShowSetting(Setting::MachinePage);
            ShowSetting(Setting::MachineMonitoringPage);
            TheServiceAccess().serviceUnlocked = 1;
        }
    }
    if (TheMachineState().macrosEnabled) {
        ShowSetting(Setting::MacroCommand);
        ShowSetting(Setting::MacroPage);
    }
    if (!TheMachineSettings().Shown(Setting::RehomingCommand))
        ShowSetting(Setting::RehomingCommand);
}

void TAboutBox::Image1MouseDown(bool altHeld)
{
    if (Param(P_OEM) != 6 || !altHeld)
        return;
    const uint32_t now = static_cast<uint32_t>(TheProtocolLog().msClock);
    // Unsigned subtraction keeps the distance right when the 32-bit clock wraps: from 4294967290
    // to 100 it is 106. With the first press at 1000, one at 1150 completes the pair, while one at
    // 1200 is exactly 200 away and becomes a new first press.
    if (now - TheAboutPicture().lastAltPress >= kAltPairMs) {
        TheAboutPicture().lastAltPress = now;
        return;
    }
    // The second press of a pair; a refusal keeps the first press's time, so
    // that a further press within the pair's time asks again.
    if (!ParameterLock())
        return;
    ShowSetting(Setting::SystemPage);
    TheServiceAccess().serviceMode = 1;
    EnableSetting(Setting::ParameterMenu);
    EnableSetting(Setting::ParameterButton);
    for (Setting s : {Setting::MachineMenu, Setting::MachinePage, Setting::MachineMonitoringPage,
                      Setting::MacroCommand, Setting::MacroPage, Setting::RehomingCommand})
        ShowSetting(s);
    TheServiceAccess().serviceUnlocked = 1;
}

void TAboutBox::FormKeyDown(int key)
{
    if (key == Qt::Key_F1)
        OpenFormHelp(kFormTag);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1) {
        // A double-click's second press comes as the double-click event: it is
        // a press all the same.
        const QEvent::Type type = event->type();
        // A double-click reaches both handlers, but only one acts: Image1Click() leaves at once in
        // OEM mode 6, and Image1MouseDown() in all other modes.
        if (type == QEvent::MouseButtonDblClick)
            Image1Click();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            Image1MouseDown(mouse->modifiers().testFlag(Qt::AltModifier));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event->key());
    // Passed on after F1 is looked at, so that QDialog still handles Escape and Enter.
    QDialog::keyPressEvent(event);
}
