// The display settings that take effect the moment they are chosen: the
// window style and the window size. Each is committed at once; neither OK nor
// Cancel undoes it.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>

#include "PagesDlg.h"
#include "components/SetAndFire.h"
#include "core/Views.h"
#include "core/MachineState.h"
#include "core/Frage.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "ui/dialogs/FormTexts.h"

namespace {

// The named styles, each approximated on this platform by one application
// style with a palette of its own: window, base, text, button, highlight.
struct StyleRow {
    const char* name;
    QRgb window, base, text, button, highlight;
};
constexpr StyleRow kStyles[] = {
    {"Windows", 0, 0, 0, 0, 0},  // the plain system look: the style's own palette
    {"Windows10", 0xfff0f0f0, 0xffffffff, 0xff000000, 0xffe1e1e1, 0xff0078d7},
    {"Windows10 Dark", 0xff202020, 0xff2b2b2b, 0xffffffff, 0xff333333, 0xff0078d7},
    {"Aqua Graphite", 0xffe8e8e8, 0xffffffff, 0xff1e1e1e, 0xffd4d4d4, 0xff6e7b8b},
    {"Aqua Light Slate", 0xffe6eaf0, 0xffffffff, 0xff1e2430, 0xffd0d8e4, 0xff5a7aa6},
    {"Cyan Dusk", 0xff1e3040, 0xff263a4c, 0xffe0f4ff, 0xff2c4658, 0xff30b0d0},
    {"Iceberg Classico", 0xffeef4f8, 0xffffffff, 0xff203040, 0xffdce8f0, 0xff4a90c0},
    {"Onyx Blue", 0xff1a1e26, 0xff232833, 0xffdce4f0, 0xff2a303c, 0xff3a6ea5},
    {"Sky", 0xffe8f4fc, 0xffffffff, 0xff102030, 0xffcfe6f7, 0xff2e8bd6},
    {"Tablet Light", 0xfff7f7f7, 0xffffffff, 0xff202020, 0xffebebeb, 0xff2f7fd8},
    {"TabletDark", 0xff2d2d30, 0xff1e1e1e, 0xfff1f1f1, 0xff3e3e42, 0xff007acc},
    {"Jet", 0xff101010, 0xff181818, 0xffe8e8e8, 0xff202020, 0xff808080},
    {"Diamond", 0xfff4f6fa, 0xffffffff, 0xff202838, 0xffe2e6ee, 0xff7890b8},
    {"Vapor", 0xff1c1230, 0xff24183c, 0xfff0e6ff, 0xff2e2048, 0xffd040c0},
    {"Radiant", 0xfffff8ec, 0xffffffff, 0xff302010, 0xffffe8c0, 0xffe08020},
    {"Emerald", 0xffe8f4ec, 0xffffffff, 0xff10281a, 0xffcfe8d8, 0xff2e9e5e},
    {"Copper", 0xff2a1e18, 0xff34261e, 0xfff4e4d8, 0xff3e2e24, 0xffc87533},
};

// Window-size entries 0..4 scale the design size; 5 and above take the screen.
constexpr double kSizeFactors[] = {1.0, 1.25, 1.5, 1.75, 2.0};

} // namespace

QString TPagesDlg::VisualStyleName(int index)
{
    return QString::fromLatin1(index >= 0 && index < static_cast<int>(std::size(kStyles)) ? kStyles[index].name
                                                                                          : kStyles[0].name);
}

void TPagesDlg::ApplyVisualStyle(int index)
{
    const StyleRow& row = kStyles[index >= 0 && index < static_cast<int>(std::size(kStyles)) ? index : 0];
    if (!qApp)
        return;
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QPalette palette = QApplication::style()->standardPalette();
    if (row.window) {
        palette.setColor(QPalette::Window, QColor::fromRgba(row.window));
        palette.setColor(QPalette::Base, QColor::fromRgba(row.base));
        palette.setColor(QPalette::AlternateBase, QColor::fromRgba(row.button));
        palette.setColor(QPalette::Button, QColor::fromRgba(row.button));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            palette.setColor(role, QColor::fromRgba(row.text));
        palette.setColor(QPalette::Highlight, QColor::fromRgba(row.highlight));
        palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    }
    QApplication::setPalette(palette);
    qApp->setProperty("korvantStyleName", QString::fromLatin1(row.name));
}

void TPagesDlg::BindDisplayHandlers()
{
    SetAndFire::BindChange(Find<QComboBox>("CBStyles"), [this](QObject* s) { CBStylesChange(s); });
    SetAndFire::BindChange(Find<QComboBox>("CBWindowSize"), [this](QObject* s) { CBWindowSizeChange(s); });
    SetAndFire::BindChange(Find<QComboBox>("texte"), [this](QObject* s) { texteChange(s); });
    SetAndFire::BindChange(Find<QComboBox>("P2Texte"), [this](QObject* s) { P2TexteChange(s); });
    SetAndFire::BindClick(Find<QAbstractButton>("bTexteEdit"), [this](QObject* s) { bTexteEditClick(s); });
}

void TPagesDlg::CBStylesChange(QObject*)
{
    auto* combo = Find<QComboBox>("CBStyles");
    const int index = combo->currentIndex();
    if (index < 0)
        return;  // no selection: nothing chosen
    ChangeSettings().Working(P_WINST, index);
    ApplyVisualStyle(index);
    if (TheParamDialog().mainWindow.restyleMainWindow)
        TheParamDialog().mainWindow.restyleMainWindow(index);
    CommitParam(P_WINST);
    // The position window is made anew in the new style where the operator
    // keeps one, shown or not.
    if (BoxChecked("PosAnzeige") && TheParamDialog().mainWindow.showPositionWindow) {
        TheParamDialog().mainWindow.showPositionWindow(true);
        if (TheMachineState().has4thAxis)
            TheViews().PosInfoUpdate(4, FourthAxisLetter(ParamTable[P_X4PROG].value));
    }
    // The job is drawn again in the new style when the dialog closes.
    StyleChangeReload = true;
}

void TPagesDlg::CBWindowSizeChange(QObject*)
{
    auto* combo = Find<QComboBox>("CBWindowSize");
    const int index = combo->currentIndex();
    if (index < 0)
        return;  // no selection: nothing chosen
    const int32_t old = ParamTable[P_SCREEN].value;
    ChangeSettings().Working(P_SCREEN, index);

    FormScaling& scaling = TheFormScaling();
    scaling.fromWidth = scaling.toWidth;
    scaling.fromHeight = scaling.toHeight;
    const int32_t keptWidth = scaling.toWidth, keptHeight = scaling.toHeight;
    int32_t width = 0, height = 0;
    if (index >= static_cast<int>(std::size(kSizeFactors))) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect g = screen ? screen->geometry() : QRect(0, 0, scaling.designWidth, scaling.designHeight);
        width = g.width();
        height = g.height();
    } else {
        width = static_cast<int32_t>(scaling.designWidth * kSizeFactors[index]);
        height = static_cast<int32_t>(scaling.designHeight * kSizeFactors[index]);
    }
    const bool fits = ScaledHeightFitsScreen(this, width, height, scaling.fromWidth, scaling.fromHeight);
    if (fits) {
        // Windows created from now on take the new size; the open ones keep theirs.
        CommitParam(P_SCREEN);
        TFrage box(this);
        box.Frage(28);
    } else {
        TFrage box(this);
        box.Frage(29);
        ChangeSettings().Working(P_SCREEN, old);
        SetAndFire::SetIndex(combo, old);
    }
    scaling.toWidth = keptWidth;
    scaling.toHeight = keptHeight;
}
