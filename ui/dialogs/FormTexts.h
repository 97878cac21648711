// Form captions from the text table, the translator's id hints and the scaling
// of forms to the operator's screen size.
//
// A widget names its text by the dynamic property "tag" (an int): section *
// 10000 + id. A tag of 0 (or none) keeps the design caption; the form itself
// always takes the text of its tag.
#pragma once

#include <QRect>
#include <QString>
#include <cstdint>

#include "core/Startup.h"  // TheStartup().showTextIdHints: "-hint", every captioned control shows its section and id

class QObject;
class QWidget;

// Whether forms are scaled, and from what to what: the size the forms were
// designed for, and the scale's source and target (ComputeScaleTarget).
struct FormScaling {
    bool on = false;
    int32_t designWidth = 0, designHeight = 0;
    int32_t fromWidth = 0, fromHeight = 0, toWidth = 0, toHeight = 0;
    bool busy = false;  // a form is being scaled; a scale asked meanwhile does nothing
    // The application font's point size the forms were designed with (0: not
    // known yet); see DesignFontSize().
    int designFontSize = 0;
};
FormScaling& TheFormScaling();
// The application font's point size the forms were designed with, before the
// main window scaled the application font to the screen (0: the current one).
// A control showing the application font scales its text from this size.
int DesignFontSize();
void SetDesignFontSize(int points);

// The widget's tag (0 when it has none) and setting it.
int WidgetTag(const QObject* object);
void SetWidgetTag(QObject* object, int tag);

// A captioned control (button, label, check box) of a form built in code, with
// its design name, text tag (0: keeps `caption`) and place.
template <typename T>
T* MakeCaptioned(QWidget* parent, const char* name, const QString& caption, int tag, QRect r)
{
    auto* w = new T(caption, parent);
    w->setObjectName(QLatin1String(name));
    if (tag)
        SetWidgetTag(w, tag);
    w->setGeometry(r);
    return w;
}

// Charset of the texts of the current language: 128 (Shift-JIS) for the
// language named "japanisch" in any case, otherwise 1 (default). Kept as the
// property "charset" on every control whose text LoadTexte sets.
int CurrentTextCharset();

void LoadTexte(QWidget* form);
void ShowTextIdHints(QWidget* form);
void SetTextIdHint(QObject* control);

void ScaleForm(QWidget* form, bool resizeForm, int toWidth, int toHeight, int fromWidth,
               int fromHeight);
bool ScaledHeightFitsScreen(QWidget* form, int toWidth, int toHeight, int fromWidth,
                            int fromHeight);
void SetFormFontName(QWidget* form, const QString& fontName);
void ClearParentFont(QWidget* form);
// Buttons break their caption at line ends already; kept for the forms that ask.
void SetButtonMultiline(QWidget* control);

// The screen forms are scaled for: its size (the target of SCREEN 5 and 6)
// and its free area, which no scaled form outgrows. The primary screen's,
// unless one is played (tests play the screen of a first start).
struct FormScreen {
    QRect geometry;
    QRect available;
};
FormScreen CurrentFormScreen();
void PlayFormScreen(const FormScreen* played);  // null: the real screen again

// The scale target of parameter SCREEN from the design size: factors 1.0 to
// 2.0 for 0 to 4, the screen's size for 5 and above.
void ComputeScaleTarget();

// Scales the form to the target of SCREEN when forms scale; nothing otherwise.
void ScaleFormWhenOn(QWidget* form);

// The same for a form whose layout sets its least size: scaled from that size,
// with its texts already in place, so that scaled texts still fit. Returns
// whether it was scaled.
bool ScaleLaidOutFormWhenOn(QWidget* form);

// What every form does on creation: texts, id hints, and scaling when on.
void PrepareForm(QWidget* form);
