// What an operator sees wrong on a window at a glance: a control cut off by
// its window or its frame, two controls lying over each other, a caption that
// is empty, reads as a control's object name, as the missing-text marker or as
// a bare number. Each finding names the window, the control and the reason.
// A control that lies wholly within a frame or group box drawn beneath it
// (a sibling earlier in the stacking order) sits in that frame, as in the
// designs that place a form's controls over a bevel.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/Texts.h"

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
inline const QString kOtherLanguage = QStringLiteral("text of another language");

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

// A frame that other controls may lie in: a group box, or a plain frame or
// panel (no control of its own).
inline bool IsFrame(const QWidget* w)
{
    if (qobject_cast<const QGroupBox*>(w))
        return true;
    const char* cls = w->metaObject()->className();
    return qstrcmp(cls, "QFrame") == 0 || qstrcmp(cls, "QWidget") == 0;
}

// The caption rules for one text a control shows.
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
        // A button may be a picture alone.
        CheckCaption(out, window, name, w->objectName(), b->text(), !b->icon().isNull(), names);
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
        for (int i = 0; i < c->count(); ++i)
            CheckCaption(out, window, name + QStringLiteral("[%1]").arg(i), w->objectName(), c->itemText(i), true, names);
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

// The rectangle of `w` in its parent, as it shows.
inline QRect Shown(const QWidget* w) { return w->geometry(); }

// Walks the visible controls below `parent`: each must lie within its parent,
// must not lie over a visible sibling and must read right.
inline void Walk(std::vector<Finding>& out, const QString& window, QWidget* parent, int tolerance, const Names& names)
{
    std::vector<QWidget*> shown;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // A control without an area (a key grabber) shows nothing to check.
        if (!w || w->isWindow() || !w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        shown.push_back(w);
    }
    // The frame a control must fit: the parent's own rectangle.
    const QRect frame = parent->rect().adjusted(-tolerance, -tolerance, tolerance, tolerance);
    // Qt's own compound widgets place their parts themselves.
    const bool qtLaidOut = qobject_cast<QTabWidget*>(parent) || qobject_cast<QMainWindow*>(parent) ||
                           qobject_cast<QStackedWidget*>(parent);
    for (size_t i = 0; i < shown.size(); ++i) {
        QWidget* w = shown[i];
        if (!frame.contains(Shown(w)))
            out.push_back({window, NameOf(w), kOutside,
                           QStringLiteral("%1,%2 %3x%4 in %5 %6x%7")
                               .arg(w->x())
                               .arg(w->y())
                               .arg(w->width())
                               .arg(w->height())
                               .arg(NameOf(parent))
                               .arg(parent->width())
                               .arg(parent->height())});
        if (!qtLaidOut)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                if (IsFrame(w) && Shown(w).contains(Shown(shown[j])))
                    continue;  // drawn in the frame beneath it
                const QRect both = Shown(w).intersected(Shown(shown[j]));
                if (both.width() > tolerance && both.height() > tolerance)
                    out.push_back({window, NameOf(w), kOverlaps,
                                   NameOf(shown[j]) + QStringLiteral(" by %1x%2").arg(both.width()).arg(both.height())});
            }
        CheckTexts(out, window, w, &names);
        if (!IsLeaf(w))
            Walk(out, window, w, tolerance, names);
        else if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget())
            Walk(out, window, scroll->widget(), tolerance, names);  // what it scrolls may be larger
    }
}

// Every finding on the shown window `w`, its title included.
inline std::vector<Finding> Audit(const QString& window, QWidget* w, int tolerance = 1)
{
    std::vector<Finding> out;
    // The main window is named, and titled, after the product.
    const bool product = w->windowTitle() == QLatin1String(g_ProductName);
    CheckCaption(out, window, QStringLiteral("window title"), product ? QString() : w->objectName(), w->windowTitle(),
                 false);
    Names names;
    for (const QObject* o : w->findChildren<QObject*>())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_")))
            names.insert(o->objectName());
    CheckTexts(out, window, w, &names);
    Walk(out, window, w, tolerance, names);
    return out;
}

} // namespace window_checks
