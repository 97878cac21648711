/*
 * Draws a push button from its stored fields and turns mouse, keyboard and accelerator input into
 * callbacks. Setters store a value and ask for a repaint, and paintEvent works out bevel, picture
 * and caption from it. Input handlers move FState through SetState, and Click runs OnClick. With
 * bsMultiState a mouse or Space press flips the state and the release leaves it; otherwise the
 * button goes down on the press and up on the release. SetCaption and SetStyle also renew the
 * accelerator, which depends on both.
 */
#include "ColorBut.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace {
int Clamp(int v) { return std::clamp(v, 0, 255); }

// Works on an RGB copy, so a colour held as HSV shifts the same way; alpha is dropped. Near the
// ends the shift cannot be undone: a red of 230 lightened by 64 gives 294, kept at 255, and
// darkening that gives 191.
QColor Shift(const QColor& c, int d)
{
    const QColor rgb = c.toRgb();
    return QColor(Clamp(rgb.red() + d), Clamp(rgb.green() + d), Clamp(rgb.blue() + d));
}
} // namespace

QColor LighterColor(const QColor& c) { return Shift(c, 64); }
QColor DarkerColor(const QColor& c) { return Shift(c, -64); }

TColorBut::TColorBut(QWidget* owner) : QWidget(owner)
{
    FColor = palette().color(QPalette::Button);
    FShadowColor = palette().color(QPalette::Dark);
    FHighlightColor = palette().color(QPalette::Light);
    resize(75, 25);
    setFocusPolicy(Qt::StrongFocus);
    // With this attribute Qt does not clear the background, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TColorBut::Loaded()
{
    FState = isEnabled() ? bsUp : bsDisabled;
    FShadowColor = DarkerColor(FColor);
    FHighlightColor = LighterColor(FColor);
    update();
}

void TColorBut::SetColor(const QColor& c)
{
    FShadowColor = DarkerColor(c);
    FHighlightColor = LighterColor(c);
    FColor = c;
    update();
}

void TColorBut::SetAlignment(TAlignment a)
{
    if (a != FAlignment) {
        FAlignment = a;
        update();
    }
}

void TColorBut::SetBevelStyle(TButtonBevel b)
{
    if (b != FBevelStyle) {
        FBevelStyle = b;
        update();
    }
}

void TColorBut::SetBevelSize(int n)
{
    n = std::max(n, 1);
    if (n != FBevelSize) {
        FBevelSize = n;
        update();
    }
}

void TColorBut::SetFontColor(const QColor& c)
{
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, c);
    setPalette(pal);
}

void TColorBut::SetCaption(const QString& caption)
{
    FCaption = caption;
    UpdateAccelerator();
    update();
}

void TColorBut::SetFontStyle(TFontStyle s)
{
    if (s != FFontStyle) {
        FFontStyle = s;
        update();
    }
}

void TColorBut::SetPicture(const QPixmap& p)
{
    FPicture = p;
    update();
}

void TColorBut::SetSpacing(int n)
{
    n = std::max(n, 0);
    if (n != FSpacing) {
        FSpacing = n;
        update();
    }
}

void TColorBut::SetStyle(TButtonStyle s)
{
    if (s != FStyle) {
        FStyle = s;
        UpdateAccelerator();
        update();
    }
}

void TColorBut::SetValue(bool v)
{
    if (FStyle & bsMultiState)
        SetState(v ? bsDown : bsUp);
}

void TColorBut::SetState(TButtonState s)
{
    FState = s;
    update();
}

void TColorBut::Click()
{
    if (OnClick)
        OnClick(this);
}

void TColorBut::UpdateAccelerator()
{
    // The old grab goes first, since a changed caption or style would otherwise leave the former
    // key active as well. Id 0 stands for no accelerator; a caption of "&Start" gives Alt+S.
    if (m_shortcutId)
        releaseShortcut(m_shortcutId);
    m_shortcutId = 0;
    if (FStyle & bsSpeedKey) {
        const QKeySequence key = QKeySequence::mnemonic(FCaption);
        if (!key.isEmpty())
            m_shortcutId = grabShortcut(key);
    }
}

bool TColorBut::event(QEvent* e)
{
    if (e->type() == QEvent::Shortcut) {
        auto* se = static_cast<QShortcutEvent*>(e);
        if (se->shortcutId() == m_shortcutId && isEnabled()) {
            Click();
            return true;
        }
    }
    return QWidget::event(e);
}

void TColorBut::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->position().toPoint().x(), e->position().toPoint().y());
    // Checked after the handler, which may have disabled the button: changeEvent has then set
    // bsDisabled, and the press must not overwrite it.
    if (isEnabled())
        SetState((FStyle & bsMultiState) ? (FState == bsDown ? bsUp : bsDown) : bsDown);
}

void TColorBut::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->position().toPoint().x(), e->position().toPoint().y());
    if (!isEnabled())
        return;
    if (!(FStyle & bsMultiState))
        SetState(bsUp);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Click();
}

// Qt sends press, release, double click, release, so a left double click runs OnClick, then
// OnDblClick, then OnClick again.
void TColorBut::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (OnDblClick)
        OnDblClick(this);
    // The second press of a double click is a press like any other.
    mousePressEvent(e);
}

void TColorBut::keyPressEvent(QKeyEvent* e)
{
    // Repeats are left out because each would flip a latching button again while Space is held.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && isEnabled()) {
        SetState((FStyle & bsMultiState) ? (FState == bsDown ? bsUp : bsDown) : bsDown);
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && isEnabled())
        return; // the click comes with the release
    QWidget::keyPressEvent(e);
}

void TColorBut::keyReleaseEvent(QKeyEvent* e)
{
    if (e->isAutoRepeat() || !isEnabled()) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Space) {
        if (!(FStyle & bsMultiState))
            SetState(bsUp);
        Click();
        return;
    }
    // The press of Return left the state alone, so the latch is set here, before Click, and the
    // OnClick handler already sees Value as true. It sets and does not flip: Return on a latched
    // button leaves it down.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (FStyle & bsMultiState)
            SetState(bsDown);
        Click();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void TColorBut::focusInEvent(QFocusEvent* e)
{
    FFocused = true;
    update();
    QWidget::focusInEvent(e);
    if (OnEnter)
        OnEnter(this);
}

void TColorBut::focusOutEvent(QFocusEvent* e)
{
    FFocused = false;
    update();
    QWidget::focusOutEvent(e);
    if (OnExit)
        OnExit(this);
}

void TColorBut::changeEvent(QEvent* e)
{
    // Enabling goes to bsUp, so a latched button that is disabled and enabled again comes back
    // unlatched.
    if (e->type() == QEvent::EnabledChange)
        SetState(isEnabled() ? bsUp : bsDisabled);
    else if (e->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(e);
}

// Draws one copy of the caption, moved by dx and dy. The flags carry only the horizontal
// alignment; the row is placed by hand, which needs the height of the wrapped text measured with
// the same flags first.
void TColorBut::DrawCaption(QPainter& p, int dx, int dy, const QColor& color)
{
    const int W = width(), H = height(), B = FBevelSize, S = FSpacing;
    int flags = (FStyle & bsMultiLine) ? Qt::TextWordWrap : Qt::TextSingleLine;
    if (FStyle & bsSpeedKey)
        flags |= Qt::TextShowMnemonic;
    const int column = FAlignment % 3, row = FAlignment / 3;
    flags |= column == 0 ? Qt::AlignLeft : column == 1 ? Qt::AlignHCenter : Qt::AlignRight;
    const QRect box(QPoint(B + S, B + S), QPoint(W - B - S - 1, H - B - S - 1));
    const int h = p.fontMetrics().boundingRect(box, flags, FCaption).height();
    const int top = row == 0 ? B + S : row == 1 ? (H - B - h) / 2 : H - B - S - h;
    p.setPen(color);
    p.drawText(QRect(B + S + dx, top + dy, W - 2 * (B + S), h), flags, FCaption);
}

void TColorBut::paintEvent(QPaintEvent*)
{
    // FState is assigned directly, since SetState would call update and ask for another paint from
    // inside this one.
    if (!isEnabled())
        FState = bsDisabled;
    else if (FState == bsDisabled)
        FState = bsUp;
    if (!FPicture.isNull() && (FStyle & bsAutoSize)) {
        const QSize want(FPicture.width() + 2 * FBevelSize, FPicture.height() + 2 * FBevelSize);
        if (size() != want)
            resize(want);
    }
    const int W = width(), H = height(), B = FBevelSize, S = FSpacing;
    QPainter p(this);
    p.setFont(font());
    QRect r(0, 0, W, H);
    p.fillRect(r, FColor);

    if (FBevelStyle != bbNone) {
        // A pressed raised button looks sunken and a pressed lowered one looks raised: down and
        // lowered are then both true, so the comparison gives false.
        const bool sunken = (FState == bsDown) != (FBevelStyle == bbLowered);
        const QColor topLeft = sunken ? FShadowColor : FHighlightColor;
        const QColor bottomRight = sunken ? FHighlightColor : FShadowColor;
        // Each pass draws a one-pixel frame and shrinks r, so r ends as the face inside the bevel.
        // The bottom and right lines come second and take the corners they share with the top and
        // left ones.
        for (int i = 0; i < B && r.width() > 0 && r.height() > 0; ++i) {
            p.setPen(topLeft);
            p.drawLine(r.left(), r.top(), r.right(), r.top());
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            p.setPen(bottomRight);
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
            r.adjust(1, 1, -1, -1);
        }
    }

    if (FFocused && (FStyle & bsShowFocus) && isEnabled()) {
        QPen pen(palette().color(QPalette::WindowText));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(r.left() + S - 1, r.top() + S - 1),
                         QPoint(r.right() - S + 1, r.bottom() - S + 1)));
    }

    if (!FPicture.isNull()) {
        const int pw = FPicture.width(), ph = FPicture.height();
        QRect target;
        // bsStretch wins over bsCenter; the placement opposite the caption needs both cleared, and
        // the default style includes bsCenter.
        if (FStyle & bsStretch) {
            target = QRect(QPoint(B + S, B + S), QPoint(W - B - S - 1, H - B - S - 1));
        } else if (FStyle & bsCenter) {
            target = QRect((W - pw) / 2, (H - ph) / 2, pw, ph);
        } else {
            // The picture goes opposite the caption.
            const int row = FAlignment / 3;
            int left = (W - pw) / 2, top = (H - ph) / 2;
            if (row == 0)
                top = H - B - S - ph;
            else if (row == 2)
                top = B + S;
            else if (FAlignment == alMiddleLeft)
                left = W - B - S - pw;
            else if (FAlignment == alMiddleRight)
                left = B + S;
            target = QRect(left, top, pw, ph);
        }
        p.drawPixmap(target, FPicture);
    } else {
        p.fillRect(QRect(QPoint(B, B), QPoint(W - B - 1, H - B - 1)), FColor);
    }

    if (FCaption.isEmpty())
        return;
    const QColor fontColor = palette().color(QPalette::ButtonText);
    // Later copies cover earlier ones, so the text itself comes last. A light copy up and left
    // with a dark one down and right looks raised; the swapped pair looks lowered.
    if (!isEnabled()) {
        DrawCaption(p, 1, 1, FHighlightColor);
        DrawCaption(p, 0, 0, FShadowColor);
    } else if (FFontStyle == fnRaised) {
        DrawCaption(p, -1, -1, FHighlightColor);
        DrawCaption(p, 1, 1, FShadowColor);
        DrawCaption(p, 0, 0, fontColor);
    } else if (FFontStyle == fnLowered) {
        DrawCaption(p, 1, 1, FHighlightColor);
        DrawCaption(p, -1, -1, FShadowColor);
        DrawCaption(p, 0, 0, fontColor);
    } else {
        DrawCaption(p, 0, 0, fontColor);
    }
}
