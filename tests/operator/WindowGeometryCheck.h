// What an operator sees of a window's layout, as a list of faults: a visible
// control that lies outside its container (cut off), one that covers a
// visible sibling (a control lying within a group box or bevel below it
// counts as on it), one too low for a line of its own text (a combo box drawn as a
// line), and a window larger than the screen's free area.
//
// Usage: EXPECT_EQ(GeometryFaults(window), QStringList()) after the window is
// shown (or at least laid out: a layout places its children when the window
// is shown or `window->layout()->activate()` ran).
#pragma once

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace window_geometry {

struct GeometryCheckOptions {
    // Overlaps the window's design means (a caption drawn over a picture):
    // pairs of object names, either order.
    QList<QPair<QString, QString>> allowedOverlaps;
    // Controls left out of every check (by object name).
    QStringList ignored;
    // Check that text controls are at least one text line high (nine tenths
    // of it: a pixel of the line's leading cut off shows nothing missing).
    bool checkLineHeight = true;
    // Check that the window fits the screen's free area (a dialog that is not
    // yet shown can still be checked: its own size is compared).
    bool checkScreen = true;
    // The free area to fit; empty: the window's screen's.
    QRect screenArea;
};

// A control's name in a fault: its object name, else its class and the
// chain of named parents.
inline QString ControlName(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    const QWidget* p = w->parentWidget();
    while (p && !p->isWindow() && p->objectName().isEmpty())
        p = p->parentWidget();
    if (p && !p->isWindow())
        name = p->objectName() + QLatin1Char('/') + name;
    return name;
}

// A part a composite control lays out itself (a tab widget's bar and page
// stack, a scroll area's viewport): not a control the window placed.
inline bool IsInternalPart(const QWidget* w) { return w->objectName().startsWith(QLatin1String("qt_")); }

// Visible to the operator: shown and every parent up to the window shown.
inline bool Shown(const QWidget* w, const QWidget* window) { return w->isVisibleTo(window) && !w->isHidden(); }

// The children of `parent` the window placed (not the parts a composite lays
// out itself, not other windows), visible ones only.
inline QList<QWidget*> PlacedChildren(QWidget* parent, const QWidget* window, const GeometryCheckOptions& o)
{
    QList<QWidget*> out;
    for (QWidget* c : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c->isWindow() || !Shown(c, window) || o.ignored.contains(c->objectName()))
            continue;
        // A composite's own children: a scroll area shows a part of its
        // content, a combo box, spin box or tab bar draws its own parts.
        if (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent) ||
            qobject_cast<QTabBar*>(parent) || qobject_cast<QLineEdit*>(parent))
            continue;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent); area && c != area->viewport())
            continue;
        out << c;
    }
    return out;
}

// One text line of the control's font: what a text control needs to show
// its caption or value at all.
inline bool NeedsTextLine(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return !l->text().isEmpty() && l->pixmap().isNull();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return !b->text().isEmpty();
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

inline void CollectFaults(QWidget* parent, const QWidget* window, const GeometryCheckOptions& o, QStringList& faults)
{
    const QRect inside(QPoint(0, 0), parent->size());
    // The content of a scroll area's viewport may be larger than what shows.
    const bool scrolled = parent->parentWidget() && qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) &&
                          static_cast<QAbstractScrollArea*>(parent->parentWidget())->viewport() == parent;
    QList<QWidget*> children;
    for (QWidget* c : PlacedChildren(parent, window, o)) {
        // A composite's own part holds controls of the window (a tab
        // widget's pages): they are checked there.
        if (IsInternalPart(c))
            CollectFaults(c, window, o, faults);
        else
            children << c;
    }
    for (int i = 0; i < children.size(); ++i) {
        QWidget* c = children[i];
        const QRect g = c->geometry();
        // A control without size and text shows nothing (a key grabber).
        if (g.isEmpty() && !NeedsTextLine(c))
            continue;
        if (!scrolled && !inside.contains(g))
            faults << QStringLiteral("%1 (%2,%3 %4x%5) lies outside %6 (%7x%8)")
                          .arg(ControlName(c))
                          .arg(g.x())
                          .arg(g.y())
                          .arg(g.width())
                          .arg(g.height())
                          .arg(parent == window ? QStringLiteral("the window") : ControlName(parent))
                          .arg(inside.width())
                          .arg(inside.height());
        if (g.width() <= 1 || g.height() <= 1)
            faults << QStringLiteral("%1 is squashed to %2x%3").arg(ControlName(c)).arg(g.width()).arg(g.height());
        else if (o.checkLineHeight && NeedsTextLine(c) && g.height() * 10 < c->fontMetrics().height() * 9)
            faults << QStringLiteral("%1 is %2 px high, its text needs %3")
                          .arg(ControlName(c))
                          .arg(g.height())
                          .arg(c->fontMetrics().height());
        for (int j = i + 1; j < children.size(); ++j) {
            QWidget* d = children[j];
            if (!g.intersects(d->geometry()))
                continue;
            // A control placed over a group box or a bevel (a plain frame) it
            // lies within, drawn beneath it, is on it, as if inside it.
            const bool beneath = qobject_cast<QGroupBox*>(c) || qstrcmp(c->metaObject()->className(), "QFrame") == 0;
            if (beneath && g.contains(d->geometry()))
                continue;
            const QPair<QString, QString> pair(c->objectName(), d->objectName());
            const QPair<QString, QString> swapped(d->objectName(), c->objectName());
            if (o.allowedOverlaps.contains(pair) || o.allowedOverlaps.contains(swapped))
                continue;
            const QRect h = d->geometry();
            faults << QStringLiteral("%1 (%2,%3 %4x%5) overlaps %6 (%7,%8 %9x%10)")
                          .arg(ControlName(c))
                          .arg(g.x())
                          .arg(g.y())
                          .arg(g.width())
                          .arg(g.height())
                          .arg(ControlName(d))
                          .arg(h.x())
                          .arg(h.y())
                          .arg(h.width())
                          .arg(h.height());
        }
        CollectFaults(c, window, o, faults);
    }
}

// The faults of `window` and everything shown in it; empty when it fits.
inline QStringList GeometryFaults(QWidget* window, const GeometryCheckOptions& o = {})
{
    QStringList faults;
    if (!window)
        return {QStringLiteral("no window")};
    if (o.checkScreen) {
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (screen || !o.screenArea.isEmpty()) {
            const QRect free = o.screenArea.isEmpty() ? screen->availableGeometry() : o.screenArea;
            const QRect frame = window->isVisible() ? window->frameGeometry() : QRect(window->pos(), window->size());
            if (frame.width() > free.width() || frame.height() > free.height())
                faults << QStringLiteral("the window (%1x%2) is larger than the screen's free area (%3x%4)")
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(free.width())
                              .arg(free.height());
        }
    }
    CollectFaults(window, window, o, faults);
    return faults;
}

} // namespace window_geometry
