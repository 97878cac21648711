// A numeric edit with a fixed-width mask: a sign position (for the signed
// types), the digit positions before the point and those after it, empty
// ones shown as '_'. Digits are typed calculator-style (they shift in from
// the right; after '.' or ',' they fill the fraction from the left), the
// arrows, Home, End and Enter hand the focus to neighbour controls, and a
// click opens the keypad form TEingabe.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPointer>

#include "NotifyEvent.h"

enum TZahlentyp {
    typroVZoIni = 0,  // real, without sign, no initial value shown on entry
    typrmVZoIni = 1,  // real, with sign, no initial value shown on entry
    typloVZ = 2,      // integer, without sign
    typlmVZ = 3,      // integer, with sign
    typroVZ = 4,      // real, without sign
    typrmVZ = 5,      // real, with sign
};

class TBLEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TBLEdit(QWidget* owner = nullptr);

    TZahlentyp Typ() const { return FTyp; }
    void SetTyp(int typ);  // above 5 becomes 5
    unsigned short VorKommaStellen() const { return FVorKommaStellen; }
    void SetVorKommaStellen(int n);  // at most 10
    unsigned short NachKommaStellen() const { return FNachKommaStellen; }
    void SetNachKommaStellen(int n);  // at most 10
    QColor SelColor() const { return FSelColor; }
    void SetSelColor(const QColor& c) { FSelColor = c; }

    bool Signed() const { return FTyp == typrmVZoIni || FTyp == typlmVZ || FTyp == typrmVZ; }
    bool IsInteger() const { return FTyp == typloVZ || FTyp == typlmVZ; }
    bool Negative() const { return FNegative; }

    // The controls that take the focus for the keys; none by default.
    QPointer<QWidget> KDown, KUp, KLeft, KRight, KEnter, KHome, KEnd;
    TNotifyEvent OnKyEnter;  // Enter
    // False for the keypad's own edit, whose click opens no second keypad.
    bool OpensKeypad = true;

    int lErgebnis() const;
    double rErgebnis() const;
    int lInitialWert() const { return FlInitialWert; }
    double rInitialWert() const { return FrInitialWert; }
    // Integer types only; a number wider than the digit positions is shown in full.
    void SetlInitialWert(int v);
    // Real types only.
    void SetrInitialWert(double d);

    void ClearValue();
    void KyEnter();
    // A typed character and a key-down as the keyboard gives them; the keypad
    // form's buttons feed its edit through these.
    void KeyPress(QChar key);
    void KeyDown(unsigned short& key, Qt::KeyboardModifiers shift);
    // Opens the keypad for this edit and takes its value back.
    void FormClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool IsReal() const { return !IsInteger(); }
    void Show();
    void UpdateWidth();
    // `digits` right-aligned into the digit positions, `fraction` into those
    // after the point.
    void SetMask(const QString& digits, const QString& fraction);
    bool MoveFocus(QWidget* target);

    TZahlentyp FTyp = typrmVZ;
    unsigned short FVorKommaStellen = 6;
    unsigned short FNachKommaStellen = 2;
    QString FMask;  // the text without the sign position
    bool FNegative = false;
    bool FInFraction = false;
    int FFractionPos = 0;
    bool FFirstKey = true;
    // A sign toggled before the first key of an entry survives its clearing.
    bool FSignBeforeEntry = false;
    QColor FSelColor = Qt::yellow;
    QColor FOldColor;
    int FlInitialWert = 0;
    double FrInitialWert = 0.0;
};
