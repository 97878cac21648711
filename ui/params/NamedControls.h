// Controls of the parameter dialog and the main window reached by their object
// names, for the window code that switches them by tables of names. A control
// bound to the machine settings is switched through the model, so the model
// and every window that shows it agree; another name that no control carries
// is left alone (its read gives false).
#pragma once

#include "SettingsBinding.h"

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
