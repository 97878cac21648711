// The typed edit for every value an operator types: numbers in a fixed-width
// display (sign column, integer places shown as "_" while empty, a fixed count
// of decimals) with calculator-style entry in which digits shift in from the
// right, texts, check marks and dates. A double-click (or a single press with
// the "TastaturPanel" setting) opens the on-screen input form of its type.
#pragma once

#include <QColor>
#include <QDate>
#include <QLineEdit>
#include <QVariant>
#include <functional>

#include "NotifyEvent.h"
#include "VirtualKeys.h"

enum TEditTyp { typReal = 0, typInteger = 1, typString = 2, typBoolean = 3, typDate = 4 };

class TVarEingabe;

// The text of the box a number field shows when it refuses a letter.
constexpr int kNumberExpectedSection = 2;
constexpr int kNumberExpectedId = 92;

// The one on-screen input form that is open in the whole program, or none.
TVarEingabe* OpenInputForm();

class TVarEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TVarEdit(QWidget* owner = nullptr);
    // Starts with a value; always opens its form on a single press.
    TVarEdit(QWidget* owner, const QVariant& value);

    TEditTyp Typ() const { return FTyp; }
    void SetTyp(TEditTyp typ); // resets Vorzeichen: set Typ first, then places, sign, value
    bool Vorzeichen() const { return FVorzeichen; }
    void SetVorzeichen(bool v) { FVorzeichen = v; }
    bool Absolut() const { return FAbsolut; }
    void SetAbsolutRelativ(bool v) { FAbsolut = v; }
    unsigned short VorKommaStellen() const { return FVorKommaStellen; }
    void SetVorKommaStellen(unsigned short n);
    unsigned short NachKommaStellen() const { return FNachKommaStellen; }
    void SetNachKommaStellen(unsigned short n);
    QVariant InitialWert() const { return FInitialWert; }
    void SetInitialWert(const QVariant& value);
    QVariant MinWert() const { return FMinWert; }
    void SetMinWert(const QVariant& v);
    QVariant MaxWert() const { return FMaxWert; }
    void SetMaxWert(const QVariant& v);
    QColor SelColor() const { return FSelColor; }
    void SetSelColor(const QColor& c) { FSelColor = c; }
    QColor Color() const;
    void SetColor(const QColor& c);
    unsigned short EingabeTop() const { return FEingabeTop; }
    unsigned short EingabeLeft() const { return FEingabeLeft; }
    unsigned short EingabeWidth() const { return FEingabeWidth; }
    unsigned short EingabeHeight() const { return FEingabeHeight; }
    void SetEingabeTop(unsigned short v) { FEingabeTop = v; }
    void SetEingabeLeft(unsigned short v) { FEingabeLeft = v; }
    void SetEingabeWidth(unsigned short v) { FEingabeWidth = v; }
    void SetEingabeHeight(unsigned short v) { FEingabeHeight = v; }
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    // False for the displays of the on-screen forms, which open nothing.
    void SetOpensInputForm(bool on) { m_opensForm = on; }
    bool OpensOnSinglePress() const { return m_singlePress; }

    // The edited value as a Variant of the type. A text that does not convert
    // (pasted, for instance) gives the last valid value, which is shown again.
    QVariant GetErgebnis();
    void ClearValue(bool zero);
    void GetSize();
    // A date from a date Variant or from a "dd.mm.yyyy" text.
    static QDate DateOf(const QVariant& v);
    // Reads a setting for the edit; code 116 is "TastaturPanel".
    static bool GetRegistry(int code, int* value);

    // Open the on-screen form (or toggle a check mark).
    void FormClick(QObject* sender);

    // A key as a keyboard gives it: first the key-down with its code, then
    // the typed character. The on-screen forms feed their keys through these.
    void SendKeyDown(unsigned short key);
    void SendChar(QChar key);
    void KeyDown(unsigned short& key, Qt::KeyboardModifiers shift);
    void KeyPress(QChar& key);

    TNotifyEvent OnHilfe;  // called instead of the form in context-help mode
    TNotifyEvent OnEnter, OnExit;
    std::function<void(QObject* sender, unsigned short& key, Qt::KeyboardModifiers shift)> OnKeyDown;

    TVarEingabe* Form() const { return FForm; }

protected:
    bool event(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void Init();
    bool IsNumeric() const { return FTyp == typReal || FTyp == typInteger; }
    QString ZeroMask() const;
    QString FixedPoint(QString digits) const;
    void ShowNumber();
    bool ConvertText(QVariant* out) const;
    QVariant ToTyp(const QVariant& v) const;

    QString FMask;
    bool FVorzeichen = false;
    bool FAbsolut = false;
    bool FInFraction = false;
    bool FFirstKey = true;
    bool FNegative = false;
    unsigned short FVorKommaStellen = 6;
    unsigned short FNachKommaStellen = 2;
    unsigned short FDigitPos = 0;
    QVariant FErgebnis;
    QVariant FInitialWert;
    QVariant FMinWert;
    QVariant FMaxWert;
    TEditTyp FTyp = typReal;
    QColor FSelColor;
    QColor FSavedColor;
    unsigned short FEingabeTop = 200;
    unsigned short FEingabeLeft = 350;
    unsigned short FEingabeHeight = 300;
    unsigned short FEingabeWidth = 250;
    bool FNextNegative = false;
    TVarEingabe* FForm = nullptr;

    QVariant m_lastValid;
    bool m_refusalShown = false;  // the refused-key box of this entry was shown
    bool m_autoSize = true;
    bool m_opensForm = true;
    bool m_singlePress = false;
};
