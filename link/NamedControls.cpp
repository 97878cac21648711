/*
 * Finds actions and widgets by object name below the top-level windows of one class, then changes
 * each match or reads its check state. ForEachNamed searches anew on every call and keeps no
 * pointers, so a name without a match leaves a setter without effect. The functions choose by the
 * object's Qt type and pass over types they do not handle.
 */
#include "NamedControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace {

// inherits() compares class names as text, so a window class renamed without its string here is no
// longer found.
const char* ClassOf(ControlScope scope) { return scope == ControlScope::Dialog ? "TPagesDlg" : "TKorvant"; }

template <typename Visit>
void ForEachNamed(ControlScope scope, const char* name, Visit visit)
{
    const QString objectName = QString::fromLatin1(name);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->inherits(ClassOf(scope)))
            continue;
        for (QAction* action : top->findChildren<QAction*>(objectName))
            visit(static_cast<QObject*>(action));
        for (QWidget* widget : top->findChildren<QWidget*>(objectName))
            visit(static_cast<QObject*>(widget));
    }
}

// The tab widget whose page `w` is, or null.
QTabWidget* TabOfPage(QWidget* w)
{
    // QTabWidget holds its pages in an inner QStackedWidget, which makes the tab widget the page's
    // grandparent.
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

} // namespace

void SetControlEnabled(ControlScope scope, const char* name, bool enabled)
{
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o))
            a->setEnabled(enabled);
        else if (auto* w = qobject_cast<QWidget*>(o))
            w->setEnabled(enabled);
    });
}

void SetControlVisible(ControlScope scope, const char* name, bool visible)
{
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o)) {
            a->setVisible(visible);
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            // A page is shown or hidden through its tab, since hiding the page widget alone would
            // leave the tab in the bar.
            if (QTabWidget* tabs = TabOfPage(w))
                tabs->setTabVisible(tabs->indexOf(w), visible);
            else
                w->setVisible(visible);
        }
    });
}

void SetControlChecked(ControlScope scope, const char* name, bool checked)
{
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o))
            a->setChecked(checked);
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            b->setChecked(checked);
    });
}

bool ControlChecked(ControlScope scope, const char* name)
{
    // One checked match is enough for true; no match gives false.
    bool checked = false;
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o))
            checked = checked || a->isChecked();
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            checked = checked || b->isChecked();
    });
    return checked;
}

void DeleteComboItem(ControlScope scope, const char* name, int index)
{
    ForEachNamed(scope, name, [&](QObject* o) {
        // Later items move up after a removal, so a second call with the same index removes the
        // next one.
        if (auto* c = qobject_cast<QComboBox*>(o); c && index < c->count())
            c->removeItem(index);
    });
}
