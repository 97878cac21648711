/*
 * Switches actions and widgets found by object name in the application's top-level windows. The
 * scoped calls first ask whether the name is bound to a machine setting; a bound name goes to the
 * settings model and the window search is skipped, other names are searched for in the windows of
 * the scope's class. SetNamedControlEnabled goes straight to the windows, whatever their class.
 * Both paths end in VisitNamedChildren, which searches directly or, while a batch is open, reads
 * an index shared through the current ProgramRoot.
 */
#include "NamedControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QTabWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <unordered_map>
#include <vector>

#include "core/ProgramRoot.h"

namespace {

struct NamedIn {
    // A QPointer turns null when its object is destroyed, so a control deleted during a batch is
    // skipped by the visit.
    std::vector<QPointer<QAction>> actions;
    std::vector<QPointer<QWidget>> widgets;
};
using WindowIndex = QHash<QString, NamedIn>;

// The open batches and, while one is open, each searched window's controls by
// name, gathered on the window's first search.
struct Batch {
    int depth = 0;
    std::unordered_map<QWidget*, WindowIndex> index;
};

Batch& TheBatch() { return ProgramRoot::Current().Part<Batch>(); }

// The reference stays good while a visit makes another window's index, since unordered_map does
// not move its elements when it grows. Closing the last batch ends it.
const WindowIndex& IndexOf(QWidget* window)
{
    auto& batchIndex = TheBatch().index;
    auto it = batchIndex.find(window);
    if (it != batchIndex.end())
        return it->second;
    // The entry is made before the walk, so a window without named controls is also walked just
    // once per batch.
    WindowIndex& index = batchIndex[window];
    // One walk of the window; findChildren visits in this same order, so each
    // kind keeps the order its own search would give.
    for (QObject* o : window->findChildren<QObject*>()) {
        const QString name = o->objectName();
        if (name.isEmpty())
            continue;
        // Objects that are neither action nor widget, such as layouts, are left out.
        if (auto* a = qobject_cast<QAction*>(o))
            index[name].actions.emplace_back(a);
        else if (o->isWidgetType())
            index[name].widgets.emplace_back(static_cast<QWidget*>(o));
    }
    return index;
}

// inherits() compares class names as text, so these strings must match the names of the window
// classes or nothing is found.
const char* ClassOf(ControlScope scope) { return scope == ControlScope::Dialog ? "TPagesDlg" : "TKorvant"; }

template <typename Visit>
void ForEachNamed(ControlScope scope, const char* name, Visit visit)
{
    const QString objectName = QString::fromLatin1(name);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->inherits(ClassOf(scope)))
            continue;
        ForEachNamedChild(top, objectName, visit);
    }
}

// The tab widget whose page `w` is, or null.
QTabWidget* TabOfPage(QWidget* w)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent.
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

} // namespace

NamedControlsBatch::NamedControlsBatch() { ++TheBatch().depth; }

NamedControlsBatch::~NamedControlsBatch()
{
    Batch& batch = TheBatch();
    // Batches nest: going from 2 to 1 keeps the index, and only going from 1 to 0 drops it, so the
    // next batch gathers the controls afresh.
    if (--batch.depth == 0)
        batch.index.clear();
}

void VisitNamedChildren(QWidget* window, const QString& name, void (*visit)(QObject*, void*), void* data)
{
    if (TheBatch().depth == 0) {
        for (QAction* action : window->findChildren<QAction*>(name))
            visit(action, data);
        for (QWidget* widget : window->findChildren<QWidget*>(name))
            visit(widget, data);
        return;
    }
    const WindowIndex& index = IndexOf(window);
    const auto it = index.constFind(name);
    if (it == index.constEnd())
        return;
    for (const QPointer<QAction>& a : it->actions)
        if (a)
            visit(a, data);
    for (const QPointer<QWidget>& w : it->widgets)
        if (w)
            visit(w, data);
}

void SetControlEnabled(ControlScope scope, const char* name, bool enabled)
{
    if (const auto bound = BoundSetting(scope, name)) {
        TheMachineSettings().SetEnabled(*bound, enabled);
        return;
    }
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o))
            a->setEnabled(enabled);
        else if (auto* w = qobject_cast<QWidget*>(o))
            w->setEnabled(enabled);
    });
}

void SetControlVisible(ControlScope scope, const char* name, bool visible)
{
    if (const auto bound = BoundSetting(scope, name)) {
        TheMachineSettings().SetShown(*bound, visible);
        return;
    }
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o)) {
            a->setVisible(visible);
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            // The tab widget itself decides which page is showing, so a page is switched through
            // its tab.
            if (QTabWidget* tabs = TabOfPage(w))
                tabs->setTabVisible(tabs->indexOf(w), visible);
            else
                w->setVisible(visible);
        }
    });
}

void SetControlChecked(ControlScope scope, const char* name, bool checked)
{
    if (const auto bound = BoundSetting(scope, name)) {
        TheMachineSettings().SetOn(*bound, checked);
        return;
    }
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o))
            a->setChecked(checked);
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            b->setChecked(checked);
    });
}

bool ControlChecked(ControlScope scope, const char* name)
{
    if (const auto bound = BoundSetting(scope, name))
        return TheMachineSettings().On(*bound);
    bool checked = false;
    ForEachNamed(scope, name, [&](QObject* o) {
        // One checked match is enough: an unchecked action and a checked button of the same name
        // give true.
        if (auto* a = qobject_cast<QAction*>(o))
            checked = checked || a->isChecked();
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            checked = checked || b->isChecked();
    });
    return checked;
}

void SetNamedControlEnabled(const char* objectName, bool enabled)
{
    const QString name = QString::fromLatin1(objectName);
    auto apply = [enabled](QObject* control, auto setEnabled) {
        // Only enabling is held back; disabling passes. An unset property reads as false, so
        // unmarked controls switch normally.
        if (enabled && control->property(kNotBuiltProperty).toBool())
            return;
        setEnabled(enabled);
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // findChildren leaves out the window itself, so its own name is compared here.
        if (top->objectName() == name)
            apply(top, [top](bool on) { top->setEnabled(on); });
        ForEachNamedChild(top, name, [&](QObject* o) {
            if (auto* action = qobject_cast<QAction*>(o))
                apply(action, [action](bool on) { action->setEnabled(on); });
            else
                apply(o, [w = static_cast<QWidget*>(o)](bool on) { w->setEnabled(on); });
        });
    }
}
