// The controls of a window bound to the machine settings: what the model holds
// shows on the controls when the window is built and on every later change,
// and what the operator changes on a check box or radio button goes back into
// the model. Controls are found by their object names; a name no control of
// the window carries is skipped, the model keeps its value all the same.
#pragma once

#include <QObject>
#include <optional>

#include "core/MachineSettings.h"

class QWidget;

// Set (true) on a command's controls while its code is not built: the window
// keeps them disabled, whatever the link state or another rule asks.
inline constexpr char kNotBuiltProperty[] = "korvantNotBuilt";

enum class ControlScope {
    Dialog,      // the parameter dialog (class TPagesDlg)
    MainWindow,  // the main window (class TKorvant)
};

class SettingsBinding : public QObject {
public:
    // Lives as long as `window` (its parent).
    SettingsBinding(QWidget* window, ControlScope scope);
    ~SettingsBinding() override;

private:
    void Apply(Setting s, SettingAspect aspect);
    void Follow(QObject* control, Setting s);

    QWidget* m_window;
    ControlScope m_scope;
    int m_subscription = 0;
    bool m_applying = false;
};

// The setting that the control `name` of the window `scope` alone shows, if
// any. A control that shows a setting together with others (a group that the
// model enables as one) gives none: switching it by name touches only itself.
std::optional<Setting> BoundSetting(ControlScope scope, const char* name);
