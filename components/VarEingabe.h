// On-screen input forms a typed edit opens, so that values can be entered
// with the mouse or a touch screen alone: a numeric keypad, a German QWERTZ
// keyboard and a date picker. Their keys feed the form's own display edit,
// which applies the typed edit's entry rules.
#pragma once

#include <QDialog>
#include <QVariant>
#include <vector>

#include "VarEdit.h"

class QDateEdit;

// The screen size the forms scale to; when left invalid, the primary screen's.
void SetInputFormScreenSize(QSize size);
class TColorBut;

class TVarEingabe : public QDialog {
    Q_OBJECT
public:
    // `edit` owns the form and gives its geometry.
    explicit TVarEingabe(TVarEdit* edit);

    TVarEdit* FDisplay = nullptr;
    TColorBut* BExit = nullptr;
    TColorBut* BAbort = nullptr;
    QDateEdit* FDatePicker = nullptr;
    bool FCaps = false;
    QVariant FResult;

    void BExitClick();   // confirm: the result is the edited value
    void BAbortClick();  // cancel: the result is the value the form opened with
    void VarKeyPress(QChar key);
    void ButtonsMouseDown(TColorBut* key); // types the key's Tag into the display
    void SetColor(const QColor& c);

    // Layout unit of the form's width (x) and height (y) on an 800 x 600 design.
    float sx() const { return width() / 800.0f; }
    float sy() const { return height() / 600.0f; }

protected:
    // A key in black with a bold white Arial caption.
    TColorBut* MakeKey(const QString& caption, int left, int top, int w, int h, float points);
    void SetupDisplay(TVarEdit* edit, float points);
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void reject() override;

    QVariant m_openedWith;
};

class TNumEingabe : public TVarEingabe {
    Q_OBJECT
public:
    TNumEingabe(TVarEdit* edit, const QVariant& value);

    TColorBut* BVz = nullptr;
    TColorBut* BPkt = nullptr;
    TColorBut* BClear = nullptr;
    TColorBut* Buttons[10] = {};

    void BPktClick();
    void BVzClick();
    void BClearClick();
};

class TStringEingabe : public TVarEingabe {
    Q_OBJECT
public:
    TStringEingabe(TVarEdit* edit, const QVariant& value, TEditTyp typ);

    std::vector<TColorBut*> Keys; // the 43 character keys, row by row
    TColorBut* BSpace = nullptr;
    TColorBut* BBS = nullptr;
    TColorBut* BCAPS = nullptr;
    TColorBut* BLeft = nullptr;
    TColorBut* BRight = nullptr;
    TColorBut* BDelete = nullptr;

    void ButtonsClick(TColorBut* key); // the key's character, by Caps
    void BBSClick();
    void BDeleteClick();
    void BLeftClick();
    void BRightClick();
    void BCAPSClick();
};

class TDateEingabe : public TVarEingabe {
    Q_OBJECT
public:
    TDateEingabe(TVarEdit* edit, const QVariant& value);
};
