// What an operator sees wrong on a window at a glance: a control cut off by
// its window or its frame, two controls lying over each other, a caption that
// is empty, reads as a control's object name, as the missing-text marker or as
// a bare number or as a text of the interface's other language. Each finding
// names the window, the control and the reason; the layout is judged by the
// geometry check (WindowGeometryCheck.h).
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "WindowGeometryCheck.h"
#include "core/Texts.h"
#include "ui/dialogs/FormTexts.h"

namespace window_checks {

struct Finding {
    QString window;
    QString control;  // object name, or its class where it has none
    QString reason;   // one of the kReason... texts
    QString detail;
};

inline const QString kOutside = QStringLiteral("outside its frame");
inline const QString kOverlaps = QStringLiteral("overlaps a sibling");
inline const QString kEmpty = QStringLiteral("empty caption");
inline const QString kObjectName = QStringLiteral("object name as caption");
inline const QString kNoText = QStringLiteral("missing-text marker");
inline const QString kBareNumber = QStringLiteral("bare number as caption");
inline const QString kSquashed = QStringLiteral("too small for its text");
inline const QString kScreen = QStringLiteral("larger than the screen");
inline const QString kOtherLanguage = QStringLiteral("text of another language");
inline const QString kBeyondTable = QStringLiteral("caption number beyond the text table");
inline const QString kBeyondScroll = QStringLiteral("beyond its scroll range");
inline const QString kEmptyFrame = QStringLiteral("frame around nothing");

inline std::string Describe(const Finding& f)
{
    return (f.window + " / " + f.control + ": " + f.reason + (f.detail.isEmpty() ? QString() : " (" + f.detail + ")"))
        .toStdString();
}

inline QString NameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Widgets whose children are their own business (Qt lays them out or scrolls
// them): checked as one control, never entered, but for a scroll area's
// content.
inline bool IsLeaf(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QSlider*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QMenuBar*>(w) ||
           qobject_cast<const QStatusBar*>(w) || qobject_cast<const QToolBar*>(w);
}

// The object names of a window's controls: a caption reading as one of them
// is a name standing in for a text (a bound control labelled by its name).
using Names = QSet<QString>;

// Texts of another language than the interface's: a caption or hint reading
// as one of them was left untranslated.
inline QSet<QString>& OtherLanguageTexts()
{
    static QSet<QString> texts;
    return texts;
}

inline void CheckLanguage(std::vector<Finding>& out, const QString& window, const QString& control, const QString& text)
{
    QString shown = text;
    shown.remove(QLatin1Char('&'));
    if (!shown.trimmed().isEmpty() && (OtherLanguageTexts().contains(text) || OtherLanguageTexts().contains(shown)))
        out.push_back({window, control, kOtherLanguage, text});
}

inline void CheckCaption(std::vector<Finding>& out, const QString& window, const QString& control,
                         const QString& objectName, const QString& text, bool mayBeEmpty, const Names* names = nullptr)
{
    // Three digits and more: a text number or build number standing in for a
    // caption. Shorter numbers name tools, bits, rows and axes on these windows.
    static const QRegularExpression bareNumber(QStringLiteral("^\\s*[-+]?\\d{3,}\\s*$"));
    QString shown = text;
    shown.remove(QLatin1Char('&'));
    if (shown.trimmed().isEmpty()) {
        if (!mayBeEmpty)
            out.push_back({window, control, kEmpty, {}});
        return;
    }
    if ((!objectName.isEmpty() && (shown == objectName || text == objectName)) ||
        (names && (names->contains(text) || names->contains(shown))))
        out.push_back({window, control, kObjectName, text});
    if (text.contains(QLatin1String("No Text")))
        out.push_back({window, control, kNoText, text});
    if (bareNumber.match(text).hasMatch())
        out.push_back({window, control, kBareNumber, text});
    CheckLanguage(out, window, control, text);
}

// The texts of one visible control.
inline void CheckTexts(std::vector<Finding>& out, const QString& window, QWidget* w, const Names* names = nullptr)
{
    const QString name = NameOf(w);
    if (!w->toolTip().isEmpty())
        CheckLanguage(out, window, name + QStringLiteral(" hint"), w->toolTip());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // A button may be a picture alone, or a box in a table whose column
        // heading and row name it (its accessible name says so).
        CheckCaption(out, window, name, w->objectName(), b->text(),
                     !b->icon().isNull() || !b->accessibleName().isEmpty(), names);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        // A label may be a picture, or a value still to come; what it reads
        // must not be a stand-in.
        CheckCaption(out, window, name, w->objectName(), l->text(), true, names);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        // A frame without a title groups by its border alone.
        CheckCaption(out, window, name, w->objectName(), g->title(), true, names);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->count() == 0 && !c->isEditable())
            out.push_back({window, name, kEmpty, QStringLiteral("no items")});
        for (int i = 0; i < c->count(); ++i) {
            const size_t before = out.size();
            CheckCaption(out, window, name + QStringLiteral("[%1]").arg(i), w->objectName(), c->itemText(i), true, names);
            // A list's entries may be values to choose (angles, sizes).
            out.erase(std::remove_if(out.begin() + before, out.end(),
                                     [](const Finding& f) { return f.reason == kBareNumber; }),
                      out.end());
        }
    } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < t->count(); ++i) {
            if (!t->isTabVisible(i))
                continue;
            const QString page = t->widget(i) ? t->widget(i)->objectName() : QString();
            CheckCaption(out, window, name + QStringLiteral(" tab ") + (page.isEmpty() ? QString::number(i) : page),
                         page, t->tabText(i), false, names);
        }
    }
}

// The texts of the visible controls below `parent`.
inline void Walk(std::vector<Finding>& out, const QString& window, QWidget* parent, const Names& names)
{
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisible())
            continue;
        CheckTexts(out, window, w, &names);
        if (!IsLeaf(w))
            Walk(out, window, w, names);
        else if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget())
            Walk(out, window, scroll->widget(), names);
    }
}

// A layout fault of the geometry check as a finding: the control it names
// first and what is wrong.
inline Finding GeometryFinding(const QString& window, const QString& fault)
{
    static const QRegularExpression control(QStringLiteral("^(\\S+)"));
    QString reason = kOutside;
    if (fault.contains(QLatin1String(" overlaps ")))
        reason = kOverlaps;
    else if (fault.contains(QLatin1String(" is squashed")) || fault.contains(QLatin1String(" px high")))
        reason = kSquashed;
    else if (fault.contains(QLatin1String("larger than the screen")))
        reason = kScreen;
    const QString name = fault.startsWith(QLatin1String("the window")) ? QStringLiteral("window")
                                                                       : control.match(fault).captured(1);
    return {window, name.section(QLatin1Char('/'), -1), reason, fault};
}

// A plain frame (a bevel) drawn beneath the controls it surrounds frames
// them as a group box does: those overlaps are the design.
inline window_geometry::GeometryCheckOptions BevelOptions(QWidget* window)
{
    window_geometry::GeometryCheckOptions o;
    for (QFrame* bevel : window->findChildren<QFrame*>()) {
        if (qstrcmp(bevel->metaObject()->className(), "QFrame") != 0 || !bevel->parentWidget())
            continue;
        const QObjectList siblings = bevel->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(bevel) + 1; i < siblings.size(); ++i)
            if (auto* above = qobject_cast<QWidget*>(siblings[i]);
                above && !above->objectName().isEmpty() && bevel->geometry().contains(above->geometry()))
                o.allowedOverlaps.append({bevel->objectName(), above->objectName()});
    }
    return o;
}

// Every finding on the shown window `w`, its title included.
inline std::vector<Finding> Audit(const QString& window, QWidget* w)
{
    std::vector<Finding> out;
    // The main window is named, and titled, after the product; a window
    // titled with its language's text for its tag reads right even where
    // that word is its name too (the question box, "Frage", in German).
    const bool product = w->windowTitle() == QLatin1String(g_ProductName);
    const int tag = WidgetTag(w);
    const bool ownText = tag > 0 && w->windowTitle() == GetText(tag / 10000, tag % 10000);
    CheckCaption(out, window, QStringLiteral("window title"), product || ownText ? QString() : w->objectName(),
                 w->windowTitle(), false);
    Names names;
    for (const QObject* o : w->findChildren<QObject*>())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_")))
            names.insert(o->objectName());
    CheckTexts(out, window, w, &names);
    Walk(out, window, w, names);
    // A caption number past the end of the text table reads as no text at
    // all: the control would show an empty caption, or keep its design text,
    // without a word.
    QList<QObject*> tagged = w->findChildren<QObject*>();
    tagged << w;
    for (QObject* o : tagged) {
        const int tag = WidgetTag(o);
        const int section = tag / 10000, id = tag % 10000;
        if (tag != 0 && (section < 0 || section >= TEXT_SECTION_COUNT || id < 0 || id >= TEXT_ID_COUNT))
            out.push_back({window,
                           o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName(),
                           kBeyondTable, QStringLiteral("%1/%2").arg(section).arg(id)});
    }
    // A scrolled sheet reaches its last control: nothing visible lies below
    // what its scroll bar can bring into view.
    for (QScrollArea* area : w->findChildren<QScrollArea*>()) {
        QWidget* content = area->widget();
        if (!area->isVisible() || !content)
            continue;
        const int reach = area->viewport()->height() + qMax(0, area->verticalScrollBar()->maximum());
        for (QWidget* c : content->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(content))
                continue;
            const int bottom = c->mapTo(content, QPoint(0, c->height())).y();
            if (bottom > reach + 1)
                out.push_back({window, c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName(),
                               kBeyondScroll, QStringLiteral("bottom %1, the scroll bar reaches %2").arg(bottom).arg(reach)});
        }
    }
    // A group box frames what it groups, its own controls or those laid over
    // it; one with nothing in it stands as an empty bar, unless it is no
    // higher than its title.
    for (QGroupBox* box : w->findChildren<QGroupBox*>()) {
        if (!box->isVisible())
            continue;
        auto shown = [](QObject* o) {
            auto* child = qobject_cast<QWidget*>(o);
            return child && !child->isWindow() && child->isVisible();
        };
        bool holds = std::any_of(box->children().begin(), box->children().end(), shown);
        if (!holds && box->parentWidget())
            for (QObject* o : box->parentWidget()->children())
                if (o != box && shown(o) && box->geometry().contains(static_cast<QWidget*>(o)->geometry()))
                    holds = true;
        if (!holds && box->height() > box->fontMetrics().height() + 12)
            out.push_back({window, box->objectName(), kEmptyFrame, QStringLiteral("%1 px high").arg(box->height())});
    }
    // The screen the program lays its windows out for.
    window_geometry::GeometryCheckOptions options = BevelOptions(w);
    options.screenArea = CurrentFormScreen().available;
    for (const QString& fault : window_geometry::GeometryFaults(w, options))
        out.push_back(GeometryFinding(window, fault));
    return out;
}

} // namespace window_checks
