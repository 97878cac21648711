/*
 * Draws a round lamp from two prepared pictures and swaps between them. ColorTemp is the index of
 * the picture paintEvent shows, 0 for the true colour and 1 for the false one; changes of value or
 * blink and the timer's ticks set it and repaint. The timer object exists only while the value is
 * true and blinking is on, so a change of either creates or deletes it.
 */
#include "AutoLed.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kLampSize = 22;
}

QPixmap TAutoLed::LampPicture(const QColor& face)
{
    // Pale grey square, black rim, the face, and white reflections top left.
    QPixmap pm(kLampSize, kLampSize);
    pm.fill(QColor(192, 192, 192));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(face);
    // The 17-pixel circle runs from 2.5 to 19.5, centred in the 22-pixel square, so the 1.5-pixel
    // rim stays inside the picture.
    p.drawEllipse(QRectF(2.5, 2.5, 17, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6, 6, 3.5, 3.5));
    p.drawEllipse(QRectF(10, 5, 2, 2));
    return pm;
}

TAutoLed::TAutoLed(QWidget* owner) : QWidget(owner)
{
    resize(kLampSize, kLampSize);
    CreateLedBitmap();
}

TAutoLed::~TAutoLed() { ResetLedTimer(); }

void TAutoLed::CreateLedBitmap()
{
    fLedBitmap[0] = LampPicture(fTrueColor);
    fLedBitmap[1] = LampPicture(fFalseColor);
}

void TAutoLed::ChangeValue(bool v)
{
    if (v == fValue)
        return;
    fValue = v;
    if (v) {
        SetToTrueColor();
        if (fBlink)
            SetLedTimer();
    } else {
        ResetLedTimer();
        SetToFalseColor();
    }
}

void TAutoLed::ChangeBlink(bool b)
{
    if (b == fBlink)
        return;
    if (fValue)
        SetToTrueColor();
    else
        SetToFalseColor();
    fBlink = b;
    if (b && fValue)
        SetLedTimer();
    else
        ResetLedTimer();
}

void TAutoLed::SetTrueColor(const QColor& c) { ChangeColor(fTrueColor, c); }
void TAutoLed::SetFalseColor(const QColor& c) { ChangeColor(fFalseColor, c); }

// Both pictures are made anew; a blinking lamp restarts its blinking.
void TAutoLed::ChangeColor(QColor& field, const QColor& c)
{
    if (c == field)
        return;
    // Blinking goes off first because ChangeBlink returns early on an unchanged flag; the second
    // call then finds a difference, and a lamp whose value is true gets a new timer, starting from
    // the true colour.
    const bool blink = fBlink;
    if (blink)
        ChangeBlink(false);
    field = c;
    CreateLedBitmap();
    ChangeBlink(blink);
    repaint();
}

void TAutoLed::SetInterval(int ms)
{
    fInterval = ms;
    if (fLedTimer)
        StartTimerIfTimed();
}

// An interval of 0 is a timer that never fires: the lamp stays lit.
void TAutoLed::StartTimerIfTimed()
{
    if (fInterval > 0)
        fLedTimer->start(fInterval);
    else
        fLedTimer->stop();
}

void TAutoLed::SetToTrueColor()
{
    ColorTemp = 0;
    repaint();
}

void TAutoLed::SetToFalseColor()
{
    ColorTemp = 1;
    repaint();
}

void TAutoLed::SetLedTimer()
{
    if (fLedTimer)
        return;
    ColorTemp = 0;
    // The timer is kept even at interval 0, where it is stopped, so that SetInterval can start it
    // later.
    fLedTimer = new QTimer(this);
    connect(fLedTimer, &QTimer::timeout, this, &TAutoLed::OnLedTimer);
    StartTimerIfTimed();
}

void TAutoLed::ResetLedTimer()
{
    delete fLedTimer;
    fLedTimer = nullptr;
}

void TAutoLed::OnLedTimer()
{
    ColorTemp = ColorTemp == 0 ? 1 : 0;
    repaint();
    if (OnTimer)
        OnTimer(fLedTimer);
}

void TAutoLed::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A layout cell wider or taller than the lamp leaves it round: the
    // largest square at the cell's left (or right), centred in its height.
    const int side = qMin(width(), height());
    // In a 40 x 22 cell the side is 22, and the lamp starts at x 0, or at 18 when it stands right.
    p.drawPixmap(QRect(fStandsRight ? width() - side : 0, (height() - side) / 2, side, side), fLedBitmap[ColorTemp]);
}

void TAutoLed::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TAutoLed::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TAutoLed::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    // A press let go outside the widget is no click; the blank part of a wide cell still counts.
    if (OnClick && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        OnClick(this);
}
