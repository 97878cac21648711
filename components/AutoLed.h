// A small round indicator lamp: one colour for true, one for false, blinking
// between the two while true when Blink is set.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include "NotifyEvent.h"

class QTimer;

class TAutoLed : public QWidget {
    Q_OBJECT
public:
    explicit TAutoLed(QWidget* owner = nullptr);
    ~TAutoLed() override;

    QColor TrueColor() const { return fTrueColor; }
    void SetTrueColor(const QColor& c);
    QColor FalseColor() const { return fFalseColor; }
    void SetFalseColor(const QColor& c);
    bool Blink() const { return fBlink; }
    void ChangeBlink(bool b);
    bool Value() const { return fValue; }
    void ChangeValue(bool v);
    int Interval() const { return fInterval; }
    void SetInterval(int ms);

    // Index of the picture on display: 0 lit, 1 unlit.
    int ShownPicture() const { return ColorTemp; }
    // Where in a cell wider than tall the lamp stands: at its left (the
    // default) or at its right, beside a caption that follows it.
    void SetStandsRight(bool right)
    {
        fStandsRight = right;
        update();
    }
    bool Blinking() const { return fLedTimer != nullptr; }
    // One blink phase change, as the blink timer gives it.
    void OnLedTimer();

    TNotifyEvent OnTimer;       // sender: the blink timer
    TNotifyEvent OnMouseEnter;  // sender: the lamp
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnClick;

    // The 22 x 22 lamp picture with its face in `face`.
    static QPixmap LampPicture(const QColor& face);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void ChangeColor(QColor& field, const QColor& c);
    void CreateLedBitmap();
    void SetToTrueColor();
    void SetToFalseColor();
    void SetLedTimer();
    void ResetLedTimer();
    void StartTimerIfTimed();

    QPixmap fLedBitmap[2];
    QTimer* fLedTimer = nullptr;
    QColor fTrueColor{0, 255, 0};      // lime
    QColor fFalseColor{192, 192, 192}; // silver
    bool fBlink = true;
    bool fStandsRight = false;
    int fInterval = 1000;
    bool fValue = false;
    int ColorTemp = 1;
};
