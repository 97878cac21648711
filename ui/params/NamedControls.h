// Controls of the parameter dialog and the main window reached by their object
// names, for the window code that switches them by tables of names. A control
// bound to the machine settings is switched through the model, so the model
// and every window that shows it agree; another name that no control carries
// is left alone (its read gives false).
#pragma once

#include "SettingsBinding.h"

#include <type_traits>

class QAction;
class QObject;
class QWidget;
class QString;

// While one lives (on the GUI thread), the look-ups by name use an index of
// each window's named controls made at the first look-up in that window,
// instead of walking every control of the window per name: a fill of the
// parameter dialog switches hundreds of names, which otherwise cost tens of
// milliseconds of a job's load. No control may be made or renamed meanwhile.
class NamedControlsBatch {
public:
    NamedControlsBatch();
    ~NamedControlsBatch();
    NamedControlsBatch(const NamedControlsBatch&) = delete;
    NamedControlsBatch& operator=(const NamedControlsBatch&) = delete;
};

// The actions, then the widgets, among `window`'s descendants named `name`
// (as findChildren gives them, through the batch's index where one lives).
void VisitNamedChildren(QWidget* window, const QString& name, void (*visit)(QObject*, void*), void* data);
template <typename Visit>
void ForEachNamedChild(QWidget* window, const QString& name, Visit&& visit)
{
    using Fn = std::remove_reference_t<Visit>;
    VisitNamedChildren(
        window, name, [](QObject* o, void* d) { (*static_cast<Fn*>(d))(o); }, &visit);
}

void SetControlEnabled(ControlScope scope, const char* name, bool enabled);
// A page of a tab widget shows or hides its tab; other controls themselves.
void SetControlVisible(ControlScope scope, const char* name, bool visible);
void SetControlChecked(ControlScope scope, const char* name, bool checked);
bool ControlChecked(ControlScope scope, const char* name);

// Enables or disables the menu item, action or control with this object name in
// every top-level window. A control marked with kNotBuiltProperty is never
// enabled here.
void SetNamedControlEnabled(const char* objectName, bool enabled);

// Shorthands for the parameter dialog.
inline void DlgEnable(const char* name, bool on) { SetControlEnabled(ControlScope::Dialog, name, on); }
inline void DlgShow(const char* name, bool on) { SetControlVisible(ControlScope::Dialog, name, on); }
inline void DlgCheck(const char* name, bool on) { SetControlChecked(ControlScope::Dialog, name, on); }
inline bool DlgChecked(const char* name) { return ControlChecked(ControlScope::Dialog, name); }
// And for the main window's menu items and buttons.
inline void MainEnable(const char* name, bool on) { SetControlEnabled(ControlScope::MainWindow, name, on); }
inline void MainShow(const char* name, bool on) { SetControlVisible(ControlScope::MainWindow, name, on); }
