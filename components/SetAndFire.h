// Code changes controls the way the operator would: a check box whose state
// really changes runs its click handler (either way), a radio button runs it
// only when it becomes checked, a typed edit given a value and a track bar
// moved to a new position run their change handlers, and setting the state a
// control already has runs nothing. A combo box given an index runs nothing,
// as its change handler stands for the operator's choice only.
//
// Handlers are bound through this header so that the helper can run them
// itself: Qt's `clicked` does not fire on setChecked. A mouse-up handler runs
// only for a real mouse release and never from here, so windows put behaviour
// that must not follow a change made by code there.
#pragma once

#include <QVariant>

#include "NotifyEvent.h"
#include "core/MachineSettings.h"

class QAbstractButton;
class QAbstractSlider;
class QComboBox;
class QLineEdit;
class QWidget;
class TVarEdit;

namespace SetAndFire {

// The click handler of a check box or radio button: it runs on the
// operator's click and on every real change made through SetChecked.
void BindClick(QAbstractButton* control, TNotifyEvent handler);
// The change handler of an edit (every change of its text) or a track bar
// (every change of its position), by the operator or by code.
void BindChange(QLineEdit* control, TNotifyEvent handler);
void BindChange(QAbstractSlider* control, TNotifyEvent handler);
// The change handler of a combo box: the operator's choice only.
void BindChange(QComboBox* control, TNotifyEvent handler);
// Runs on the release of a mouse button over the control, and on nothing else.
void BindMouseUp(QWidget* control, TNotifyEvent handler);

// Each returns whether the control's state changed.
bool SetChecked(QAbstractButton* control, bool on);
bool SetValue(TVarEdit* control, const QVariant& value);  // TVarEdit::SetInitialWert
bool SetText(QLineEdit* control, const QString& text);
bool SetPosition(QAbstractSlider* control, int position);
bool SetIndex(QComboBox* control, int index);

// A settings-model field: the controls bound to it follow the model and run
// their click handlers as SetChecked does. Returns whether the field changed.
bool SetOn(Setting setting, bool on);

// Runs the click handler of `control` as the operator's click would (the
// handlers a window also calls from its own code, with the control as sender).
void Click(QAbstractButton* control);

} // namespace SetAndFire
