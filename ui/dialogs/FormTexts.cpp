#include "FormTexts.h"
#include "core/ProgramRoot.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>

#include "core/BoxParts.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/ProgramRoot.h"
#include "core/Texts.h"

FormScaling& TheFormScaling() { return ProgramRoot::Current().Part<FormScaling>(); }

namespace {

constexpr int kCharsetDefault = 1;
constexpr int kCharsetShiftJis = 128;

void ReportNullForm(const char* operation)
{
    OperatorRequest box;
    box.kind = OperatorBoxKind::Message;
    box.text = QStringLiteral("(%1) NULL-Pointer!").arg(QLatin1String(operation));
    box.buttons = {{OPERATOR_OK, QStringLiteral("OK")}};
    box.escapeResult = OPERATOR_OK;
    AskOperator(box);
}

bool IsClass(const QObject* o, const char* name)
{
    return qstrcmp(o->metaObject()->className(), name) == 0;
}

// The tab page of a QTabWidget: its caption is the tab's text.
QTabWidget* TabOfPage(QWidget* w, int* index)
{
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return nullptr;
    *index = tabs->indexOf(w);
    return *index >= 0 ? tabs : nullptr;
}

bool IsPanel(const QObject* o) { return IsClass(o, "QFrame"); }
bool IsBitmapButton(const QObject* o)
{
    auto* b = qobject_cast<const QPushButton*>(o);
    return b && !b->icon().isNull();
}
bool IsPlainButton(const QObject* o)
{
    auto* b = qobject_cast<const QPushButton*>(o);
    return b && b->icon().isNull();
}
bool IsImage(const QObject* o)
{
    auto* l = qobject_cast<const QLabel*>(o);
    return l && !l->pixmap().isNull();
}

// The components of a form: every child object, the form itself excluded.
QList<QObject*> Components(QWidget* form) { return form->findChildren<QObject*>(); }

} // namespace

int WidgetTag(const QObject* object)
{
    return object ? object->property("tag").toInt() : 0;
}

void SetWidgetTag(QObject* object, int tag) { object->setProperty("tag", tag); }

int CurrentTextCharset()
{
    if (TheTexts().languageIndex < 0 || TheTexts().languageIndex >= TEXT_LANGUAGE_COUNT)
        return kCharsetDefault;
    const QString name = FromCodePage(TheTexts().languageNames[TheTexts().languageIndex]).toLower();
    return name == QLatin1String("japanisch") ? kCharsetShiftJis : kCharsetDefault;
}

void SetButtonMultiline(QWidget* control)
{
    if (control)
        control->setProperty("multiline", true);
}

void LoadTexte(QWidget* form)
{
    if (!form) {
        ReportNullForm("LoadTexte");
        return;
    }
    const QList<QObject*> components = Components(form);
    for (QObject* o : components)
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            SetButtonMultiline(b);

    const int charset = CurrentTextCharset();
    form->setProperty("charset", charset);
    // A form without a tag keeps its design caption: text (0, 0) is the build
    // number, which is no window title.
    if (const int formTag = WidgetTag(form); formTag != 0)
        form->setWindowTitle(TagText(formTag));

    for (QObject* o : components) {
        const int tag = WidgetTag(o);
        if (tag == 0)
            continue;
        if (auto* action = qobject_cast<QAction*>(o)) {
            if (IsClass(o, "QAction"))
                action->setText(TagText(tag));
            continue;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        int page = -1;
        if (IsClass(w, "QLabel"))
            static_cast<QLabel*>(w)->setText(TagText(tag));
        else if (IsClass(w, "QCheckBox") || IsClass(w, "QRadioButton"))
            static_cast<QAbstractButton*>(w)->setText(TagText(tag));
        else if (IsClass(w, "QGroupBox"))
            static_cast<QGroupBox*>(w)->setTitle(TagText(tag));
        else if (IsClass(w, "QPushButton") || IsClass(w, "QToolButton"))
            static_cast<QAbstractButton*>(w)->setText(ButtonTagText(tag));
        else if (QTabWidget* tabs = TabOfPage(w, &page))
            tabs->setTabText(page, TagText(tag));
        else if (IsPanel(w))
            w->setProperty("caption", TagText(tag));
        else
            continue;
        w->setProperty("charset", charset);
    }
}

void SetTextIdHint(QObject* control)
{
    if (!control)
        return;
    const int tag = WidgetTag(control);
    const QString hint = QStringLiteral("( %1,%2 )").arg(tag / 10000).arg(tag % 10000);
    if (auto* action = qobject_cast<QAction*>(control)) {
        action->setToolTip(hint);
        for (QWidget* top : QApplication::topLevelWidgets())
            top->setAttribute(Qt::WA_AlwaysShowToolTips);
        return;
    }
    auto* w = qobject_cast<QWidget*>(control);
    if (!w || IsPanel(w))
        return;
    int page = -1;
    if (QTabWidget* tabs = TabOfPage(w, &page))
        tabs->setTabToolTip(page, hint);
    if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
        qobject_cast<QGroupBox*>(w) || page >= 0)
        w->setToolTip(hint);
}

void ShowTextIdHints(QWidget* form)
{
    if (!TheStartup().showTextIdHints)
        return;
    if (!form) {
        ReportNullForm("ShowTextIdHints");
        return;
    }
    for (QObject* o : Components(form)) {
        int page = -1;
        auto* w = qobject_cast<QWidget*>(o);
        if (qobject_cast<QAction*>(o) || qobject_cast<QLabel*>(o) ||
            qobject_cast<QAbstractButton*>(o) || qobject_cast<QGroupBox*>(o) ||
            (w && (IsPanel(w) || TabOfPage(w, &page))))
            SetTextIdHint(o);
    }
}

void SetFormFontName(QWidget* form, const QString& fontName)
{
    if (!form) {
        ReportNullForm("SetFormFontName");
        return;
    }
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->inherits("TVarEdit"))
            continue;
        QFont f = w->font();
        f.setFamily(fontName);
        w->setFont(f);
    }
}

namespace {

void KeepOwnFont(QWidget* w)
{
    QFont f = w->font();
    f.setResolveMask(QFont::AllPropertiesResolved);
    w->setFont(f);
}

} // namespace

void ClearParentFont(QWidget* form)
{
    if (!form)
        return;
    // A font set on the widget itself no longer follows its parent's; every
    // property of it counts as set, or a size left unmarked would still
    // follow the parent's.
    for (QWidget* w : form->findChildren<QWidget*>())
        if (qobject_cast<QFrame*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QGroupBox*>(w) || w->inherits("TVarEdit"))
            KeepOwnFont(w);
}

namespace {

struct Scaler {
    double fx, fy;
    // The application font's size now and the one the forms were designed
    // with: a control showing the application font scales from the design
    // size, or a form opened after the main window scaled the application
    // font would scale its texts twice.
    int appFontSize = 0, designFontSize = 0;
    // Each control's place and font are scaled once, whichever rule or the
    // general pass gets there first.
    mutable QSet<QWidget*> placed{}, fonted{};

    int X(int v) const { return static_cast<int>(v * fx); }
    int Y(int v) const { return static_cast<int>(v * fy); }

    void Geometry(QWidget* w) const
    {
        if (placed.contains(w))
            return;
        placed.insert(w);
        const QRect g = w->geometry();
        w->setGeometry(X(g.left()), Y(g.top()), X(g.width()), Y(g.height()));
    }
    void Font(QWidget* w) const
    {
        if (fonted.contains(w))
            return;
        fonted.insert(w);
        QFont f = w->font();
        if (f.pointSize() > 0) {
            const int design = designFontSize > 0 && f.pointSize() == appFontSize ? designFontSize : f.pointSize();
            f.setPointSize(qMax(1, Y(design)));
        } else if (f.pixelSize() > 0) {
            f.setPixelSize(qMax(1, Y(f.pixelSize())));
        }
        w->setFont(f);
    }
    static void Arial(QWidget* w)
    {
        QFont f = w->font();
        f.setFamily(QStringLiteral("Arial"));
        w->setFont(f);
    }
    static void NoAutoSize(QWidget* w) { w->setProperty("autoSize", false); }
    static void Centred(QWidget* w)
    {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setAlignment(Qt::AlignCenter);
    }
};

using Match = std::function<bool(const QObject*)>;
using Action = std::function<void(const Scaler&, QWidget*)>;
struct ScaleRule {
    Match match;
    Action action;
};

Match Inherits(const char* name)
{
    return [name](const QObject* o) { return o->inherits(name); };
}

void ScaleStatusBar(const Scaler& s, QWidget* w)
{
    for (QWidget* panel : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (panel->minimumWidth() > 0)
            panel->setMinimumWidth(s.X(panel->minimumWidth()));
}

void ScaleTable(const Scaler& s, QWidget* w)
{
    s.Geometry(w);
    auto* table = static_cast<QTableView*>(w);
    QHeaderView* rows = table->verticalHeader();
    rows->setDefaultSectionSize(s.Y(rows->defaultSectionSize()));
    QHeaderView* columns = table->horizontalHeader();
    columns->setDefaultSectionSize(s.X(columns->defaultSectionSize()));
    s.Font(w);
}

void ScalePageControl(const Scaler& s, QWidget* w)
{
    auto* tabs = static_cast<QTabWidget*>(w);
    for (int i = 0; i < tabs->count(); ++i)
        s.Font(tabs->widget(i));
    const QRect g = w->geometry();
    s.Font(w);
    if (s.placed.contains(w))
        return;
    s.placed.insert(w);
    w->setGeometry(g.left(), s.Y(g.top()), s.X(g.width()), s.Y(g.height()));
}

void FontGeometry(const Scaler& s, QWidget* w)
{
    s.Font(w);
    s.Geometry(w);
}

void Geometry(const Scaler& s, QWidget* w) { s.Geometry(w); }

// Each of these that matches is applied.
const std::vector<ScaleRule>& IndependentRules()
{
    static const std::vector<ScaleRule> rules = {
        {Inherits("QSlider"), Geometry},
        {Inherits("QStatusBar"), ScaleStatusBar},
        {[](const QObject* o) { return o->inherits("QTextEdit") || o->inherits("QPlainTextEdit"); },
         [](const Scaler& s, QWidget* w) { Scaler::Arial(w); s.Font(w); }},
        {Inherits("QProgressBar"), Geometry},
        {IsPanel, Geometry},
        {Inherits("QScrollBar"), Geometry},
        {Inherits("TAutoLed"), Geometry},
        {IsImage, Geometry},
        {IsPlainButton, [](const Scaler& s, QWidget* w) { Scaler::Arial(w); s.Font(w); s.Geometry(w); }},
        {Inherits("QTableView"), ScaleTable},
    };
    return rules;
}

// Only the first of these that matches is applied.
const std::vector<ScaleRule>& ChainRules()
{
    static const std::vector<ScaleRule> rules = {
        {Inherits("QTabWidget"), ScalePageControl},
        {[](const QObject* o) {
             int page = -1;
             auto* w = qobject_cast<const QWidget*>(o);
             return w && TabOfPage(const_cast<QWidget*>(w), &page);
         },
         Geometry},
        {Inherits("QGroupBox"), FontGeometry},
        {Inherits("QListView"), FontGeometry},
        {Inherits("QComboBox"), FontGeometry},
        {[](const QObject* o) { return o->inherits("QLabel") && !IsImage(o); },
         [](const Scaler& s, QWidget* w) {
             Scaler::Arial(w);
             Scaler::NoAutoSize(w);
             s.Geometry(w);
             s.Font(w);
         }},
        {Inherits("QRadioButton"), FontGeometry},
        {Inherits("QCheckBox"), FontGeometry},
        {IsBitmapButton, FontGeometry},
        {Inherits("TColorBut"), FontGeometry},
        {Inherits("QToolButton"), FontGeometry},
        {Inherits("TVarEdit"),
         [](const Scaler& s, QWidget* w) {
             Scaler::Arial(w);
             Scaler::NoAutoSize(w);
             Scaler::Centred(w);
             FontGeometry(s, w);
         }},
        {[](const QObject* o) {
             auto* e = qobject_cast<const QLineEdit*>(o);
             return e && !e->inputMask().isEmpty();
         },
         [](const Scaler& s, QWidget* w) { Scaler::NoAutoSize(w); FontGeometry(s, w); }},
        {Inherits("QLineEdit"),
         [](const Scaler& s, QWidget* w) {
             Scaler::NoAutoSize(w);
             Scaler::Arial(w);
             Scaler::Centred(w);
             FontGeometry(s, w);
         }},
    };
    return rules;
}


// A part a composite control lays out and draws itself: a tab widget's bar
// and page stack, a scroll area's viewport and bars, a spin box's or an
// editable combo box's edit. The composite is scaled; its parts follow it.
bool IsCompositePart(const QWidget* w)
{
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    const QWidget* p = w->parentWidget();
    return p && (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
                 qobject_cast<const QComboBox*>(p) || qobject_cast<const QLineEdit*>(p) ||
                 qobject_cast<const QTabBar*>(p) || qobject_cast<const QSplitter*>(p));
}

// A control the form places itself: not a window of its own, not a part of a
// composite, not placed by its parent's layout (a layout follows its
// container's new size by itself).
bool IsFreelyPlaced(const QWidget* w)
{
    if (w->isWindow() || IsCompositePart(w))
        return false;
    const QWidget* p = w->parentWidget();
    return !p || !p->layout() || p->layout()->indexOf(const_cast<QWidget*>(w)) < 0;
}

// Every control of the form whose font is its own: the composites' parts keep
// following their composite's.
QList<QWidget*> FontControls(QWidget* form)
{
    QList<QWidget*> out;
    for (QWidget* w : form->findChildren<QWidget*>())
        if (!w->isWindow() && !IsCompositePart(w))
            out << w;
    return out;
}
} // namespace

void ScaleForm(QWidget* form, bool resizeForm, int toWidth, int toHeight, int fromWidth,
               int fromHeight)
{
    if (TheFormScaling().busy)
        return;
    if (!form) {
        ReportNullForm("ScaleForm");
        return;
    }
    if (fromWidth <= 0 || fromHeight <= 0)
        return;  // no design size: nothing to scale from
    TheFormScaling().busy = true;
    Scaler s{static_cast<double>(toWidth) / fromWidth, static_cast<double>(toHeight) / fromHeight};
    // The main window is laid out by its layouts and scaled by its own rules
    // (its fonts follow the application font it sets); the forms are placed
    // by hand and scale whole.
    const bool mainWindow = form->inherits("QMainWindow");
    // A form grows with the factor of SCREEN, but never past the screen's
    // free area: where the factor would, the form takes the largest size
    // that fits, its width and height (and texts) scaled alike.
    if (resizeForm && form->isWindow() && !mainWindow && form->width() > 0 && form->height() > 0) {
        // Room for the title bar and borders a window manager puts round it.
        const QRect free = CurrentFormScreen().available.marginsRemoved(QMargins(4, 28, 4, 4));
        if (free.isValid()) {
            const double fit = std::min({1.0, free.width() / (form->width() * s.fx),
                                         free.height() / (form->height() * s.fy)});
            s.fx *= fit;
            s.fy *= fit;
        }
    }
    if (!mainWindow) {
        s.appFontSize = QApplication::font().pointSize();
        s.designFontSize = DesignFontSize();
    }
    ClearParentFont(form);
    // Every control keeps the font it shows now as its own, so that scaling
    // a container's font does not scale its children's a second time.
    const QList<QWidget*> fontControls = mainWindow ? QList<QWidget*>() : FontControls(form);
    for (QWidget* w : fontControls)
        KeepOwnFont(w);
    if (resizeForm)
        form->resize(s.X(form->width()), s.Y(form->height()));
    const QList<QWidget*> controls = form->findChildren<QWidget*>();
    for (QWidget* w : controls) {
        for (const ScaleRule& rule : IndependentRules())
            if (rule.match(w))
                rule.action(s, w);
        for (const ScaleRule& rule : ChainRules()) {
            if (rule.match(w)) {
                rule.action(s, w);
                break;
            }
        }
    }
    if (!mainWindow) {
        // What the class rules do not name scales as a panel does: plain
        // containers, stacked pages, scroll areas and whatever sits in them,
        // so that a container grows with the controls it holds.
        for (QWidget* w : controls)
            if (IsFreelyPlaced(w))
                s.Geometry(w);
        for (QWidget* w : fontControls)
            s.Font(w);
    }
    // A form laid out by a layout needs at least what its scaled texts take:
    // smaller, the layout squashes its rows.
    if (QLayout* layout = mainWindow ? nullptr : form->layout()) {
        layout->invalidate();
        layout->activate();
        const QSize least = layout->totalMinimumSize();
        form->setMinimumSize(form->minimumSize().expandedTo(least));
        if (resizeForm)
            form->resize(form->size().expandedTo(least));
    }
    TheFormScaling().busy = false;
}

bool ScaledHeightFitsScreen(QWidget* form, int toWidth, int toHeight, int fromWidth,
                            int fromHeight)
{
    if (!form || fromHeight == 0)
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    return static_cast<double>(form->height()) * toHeight / fromHeight <= screenHeight;
}

namespace {

struct PlayedScreen {
    std::optional<FormScreen> played{};
};

std::optional<FormScreen>& PlayedFormScreen()
{
    return ProgramRoot::Current().Part<PlayedScreen>().played;
}

} // namespace

int DesignFontSize() { return TheFormScaling().designFontSize; }
void SetDesignFontSize(int points) { TheFormScaling().designFontSize = points; }

FormScreen CurrentFormScreen()
{
    if (PlayedFormScreen())
        return *PlayedFormScreen();
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {QRect(0, 0, TheFormScaling().designWidth, TheFormScaling().designHeight), QRect()};
    return {primary->geometry(), primary->availableGeometry()};
}

void PlayFormScreen(const FormScreen* played)
{
    PlayedFormScreen() = played ? std::optional<FormScreen>(*played) : std::nullopt;
}

void ComputeScaleTarget()
{
    static const double factors[] = {1.0, 1.25, 1.5, 1.75, 2.0};
    FormScaling& scaling = TheFormScaling();
    scaling.fromWidth = scaling.designWidth;
    scaling.fromHeight = scaling.designHeight;
    const int screen = qMax(0, Param(P_SCREEN));
    if (screen <= 4) {
        scaling.toWidth = static_cast<int32_t>(scaling.designWidth * factors[screen]);
        scaling.toHeight = static_cast<int32_t>(scaling.designHeight * factors[screen]);
    } else {
        const QRect g = CurrentFormScreen().geometry;
        scaling.toWidth = g.width();
        scaling.toHeight = g.height();
    }
}

void ScaleFormWhenOn(QWidget* form)
{
    const FormScaling& scaling = TheFormScaling();
    if (scaling.on && form) {
        ComputeScaleTarget();
        ScaleForm(form, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    }
}

bool ScaleLaidOutFormWhenOn(QWidget* form)
{
    if (!TheFormScaling().on || !form)
        return false;
    form->resize(form->minimumSize());
    ScaleFormWhenOn(form);
    return true;
}

void PrepareForm(QWidget* form)
{
    LoadTexte(form);
    ShowTextIdHints(form);
    ScaleFormWhenOn(form);
}
