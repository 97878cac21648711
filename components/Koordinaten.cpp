/*
 * Draws a plot in world coordinates into an off-screen pixmap that paintEvent copies to the
 * window. Redraw paints background, grid and axes, restores the user's pen, brush and mode, and
 * lets OnPaint add the content; the drawing calls go into the same pixmap. PhysX and PhysY depend
 * on scale factors that RecomputeScale must refresh after a change of range, size or font. Canvas
 * opens the painter on demand, and EndCanvas must close it before the pixmap is copied or
 * replaced.
 */
#include "Koordinaten.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <cmath>

TKoordinaten::TKoordinaten(QWidget* owner) : QWidget(owner)
{
    m_pen = QPen(Qt::black, 1, Qt::SolidLine);
    m_pen.setCapStyle(Qt::FlatCap);
    m_brush = QBrush(Qt::white, Qt::SolidPattern);
    resize(250, 250);
    m_bitmap = QPixmap(250, 250);
    m_bitmap.fill(Qt::white);
    // Move events then arrive without a button held down.
    setMouseTracking(true);
    // The null sender makes this set margins and scale without a redraw.
    FontChanged(nullptr);
}

// A painter has to end before the pixmap it paints on is destroyed.
TKoordinaten::~TKoordinaten() { EndCanvas(); }

// --- canvas ----------------------------------------------------------------

void TKoordinaten::PrepareCanvas()
{
    if (!m_canvas)
        FitCanvas();
}

// Must run only while no painter is open, since it may replace the pixmap. At least 1 by 1 pixel
// is kept because a painter cannot open on an empty pixmap. A replaced picture starts white; the
// old content is lost.
void TKoordinaten::FitCanvas()
{
    if (m_bitmap.size() != size().expandedTo(QSize(1, 1))) {
        m_bitmap = QPixmap(size().expandedTo(QSize(1, 1)));
        m_bitmap.fill(Qt::white);
    }
}

QPainter& TKoordinaten::Canvas()
{
    // A hidden control gets its resize event only when shown; the picture
    // follows the size whenever drawing starts.
    if (!m_canvas)
        FitCanvas();
    if (!m_canvas) {
        // A new painter starts with Qt's defaults, so the stored font, pen, brush, mode and clip
        // have to be applied each time one is opened.
        m_canvas = std::make_unique<QPainter>(&m_bitmap);
        ApplyCanvasState();
    }
    return *m_canvas;
}

void TKoordinaten::EndCanvas()
{
    if (m_canvas) {
        m_canvas->end();
        m_canvas.reset();
    }
}

void TKoordinaten::ApplyCanvasState()
{
    if (!m_canvas)
        return;
    QPainter& p = *m_canvas;
    p.setFont(m_font);
    p.setPen(m_pen);
    p.setBrush(m_brush);
    // Both xor modes undo themselves when the same thing is drawn twice: 5 xor 3 is 6, and 6 xor 3
    // is 5 again.
    switch (m_penMode) {
    case pmCopy: p.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    case pmXor: p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case pmNotXor: p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); break;
    }
    if (m_clipped)
        p.setClipRect(m_clip);
    else
        p.setClipping(false);
}

QImage TKoordinaten::Image() const
{
    // Ending the painter completes the picture before it is copied. The drawing state lives in the
    // members, so the next drawing call reopens the painter with the same settings.
    auto* self = const_cast<TKoordinaten*>(this);
    self->EndCanvas();
    return m_bitmap.toImage();
}

// --- properties --------------------------------------------------------------

void TKoordinaten::SetAchsenKreuz(bool v)
{
    if (v != m_achsenKreuz) {
        m_achsenKreuz = v;
        Redraw();
    }
}

void TKoordinaten::SetGitterStyle(TGitterStyle s)
{
    if (s != m_gitterStyle) {
        m_gitterStyle = s;
        Redraw();
    }
}

void TKoordinaten::SetHgF(const QColor& c)
{
    if (c != m_hgFarbe) {
        m_hgFarbe = c;
        Redraw();
    }
}

void TKoordinaten::SetGiF(const QColor& c)
{
    if (c != m_giFarbe) {
        m_giFarbe = c;
        Redraw();
    }
}

void TKoordinaten::SetKrF(const QColor& c)
{
    if (c != m_krFarbe) {
        m_krFarbe = c;
        Redraw();
    }
}

void TKoordinaten::SetMinX(float v)
{
    // The negated comparison refuses NaN as well. As a minimum must stay below the current
    // maximum, moving from 0..10 to 20..30 needs the maximum set first, or SetValues, which takes
    // both at once.
    if (v == m_minX || !(v < m_maxX))
        return;
    m_minX = v;
    // Done for a hidden control too, so that conversions fit the new range even without a redraw.
    RecomputeScale();
    if (isVisible())
        Redraw();
}

void TKoordinaten::SetMaxX(float v)
{
    if (v == m_maxX || !(v > m_minX))
        return;
    m_maxX = v;
    RecomputeScale();
    if (isVisible())
        Redraw();
}

void TKoordinaten::SetMinY(float v)
{
    if (v == m_minY || !(v < m_maxY))
        return;
    m_minY = v;
    RecomputeScale();
    if (isVisible())
        Redraw();
}

void TKoordinaten::SetMaxY(float v)
{
    if (v == m_maxY || !(v > m_minY))
        return;
    m_maxY = v;
    RecomputeScale();
    if (isVisible())
        Redraw();
}

// A step of zero or less would never end the grid and tick loops: such a
// step is refused like a window that puts a minimum above its maximum.
void TKoordinaten::SetScalX(float v)
{
    if (v == m_scalX || !(v > 0))
        return;
    m_scalX = v;
    if (isVisible())
        Redraw();
}

void TKoordinaten::SetScalY(float v)
{
    if (v == m_scalY || !(v > 0))
        return;
    m_scalY = v;
    if (isVisible())
        Redraw();
}

void TKoordinaten::SetXName(const QString& s)
{
    if (s == m_xName)
        return;
    m_xName = s;
    // The names are drawn only together with the axes.
    if (m_achsenKreuz)
        Redraw();
}

void TKoordinaten::SetYName(const QString& s)
{
    if (s == m_yName)
        return;
    m_yName = s;
    if (m_achsenKreuz)
        Redraw();
}

void TKoordinaten::SetValues(float minX, float maxX, float minY, float maxY, float scalX,
                             float scalY)
{
    // All values are checked before the first is stored, so a refused call leaves the old window
    // whole.
    if (!(minX < maxX) || !(minY < maxY) || !(scalX > 0) || !(scalY > 0))
        return;
    m_minX = minX;
    m_maxX = maxX;
    m_minY = minY;
    m_maxY = maxY;
    m_scalX = scalX;
    m_scalY = scalY;
    RecomputeScale();
    Redraw();
}

void TKoordinaten::SetFarben(const QColor& hintergrund, const QColor& gitter, const QColor& kreuz)
{
    m_hgFarbe = hintergrund;
    m_giFarbe = gitter;
    m_krFarbe = kreuz;
    Redraw();
}

void TKoordinaten::SetPen(const QPen& p)
{
    m_pen = p;
    if (m_canvas)
        m_canvas->setPen(m_pen);
}

void TKoordinaten::SetPenColor(const QColor& c)
{
    m_pen.setColor(c);
    // Goes through SetPen so that an open painter gets the change at once.
    SetPen(m_pen);
}

void TKoordinaten::SetPenWidth(int w)
{
    m_pen.setWidth(w);
    SetPen(m_pen);
}

void TKoordinaten::SetPenStyle(Qt::PenStyle s)
{
    m_pen.setStyle(s);
    SetPen(m_pen);
}

void TKoordinaten::SetPenMode(TPenMode m)
{
    m_penMode = m;
    // With no painter open this does nothing; Canvas applies the mode when it opens one.
    ApplyCanvasState();
}

void TKoordinaten::SetBrush(const QBrush& b)
{
    m_brush = b;
    if (m_canvas)
        m_canvas->setBrush(m_brush);
}

void TKoordinaten::SetBrushColor(const QColor& c)
{
    m_brush.setColor(c);
    // Without a pattern the new colour would not show.
    if (m_brush.style() == Qt::NoBrush)
        m_brush.setStyle(Qt::SolidPattern);
    SetBrush(m_brush);
}

void TKoordinaten::SetBrushStyle(Qt::BrushStyle s)
{
    m_brush.setStyle(s);
    SetBrush(m_brush);
}

void TKoordinaten::SetFont(const QFont& f)
{
    m_font = f;
    FontChanged(this);
}

// Margins follow the font: an average width of 7 and a height of 16 give 14 pixels left and right
// and 16 above and below. The scale depends on the margins and is recomputed after them. Only
// SetFont, which passes this object, causes a redraw.
void TKoordinaten::FontChanged(QObject* sender)
{
    if (m_canvas)
        m_canvas->setFont(m_font);
    const QFontMetrics fm(m_font);
    m_h = fm.height();
    m_a = std::max(1, fm.averageCharWidth());
    m_hMargin = 2 * m_a;
    m_vMargin = m_h;
    RecomputeScale();
    if (sender == this)
        Redraw();
}

// --- conversion ----------------------------------------------------------------

void TKoordinaten::RecomputeScale()
{
    // Pixels per unit between the margins: width 250, margins of 14 and a range of 10 give 222 /
    // 10 = 22.2. An empty range keeps the former factor instead of dividing by zero.
    if (m_maxX != m_minX)
        m_sfX = double(width() - 2 * m_hMargin) / (double(m_maxX) - double(m_minX));
    if (m_maxY != m_minY)
        m_sfY = double(height() - 2 * m_vMargin) / (double(m_maxY) - double(m_minY));
}

namespace {
// Far enough outside any window that nothing drawn there shows.
constexpr double kFarOutside = 1 << 20;

// A distance in pixels as a whole number: one beyond the int range, or none
// at all (an infinite range gives NaN), lands far outside the window instead
// of being converted, which is undefined.
int WholePixels(double v)
{
    // Written negated so that NaN, which fails each comparison, ends here too and never reaches
    // the conversion.
    if (!(v > -kFarOutside))
        return -int(kFarOutside);
    if (!(v < kFarOutside))
        return int(kFarOutside);
    return int(std::trunc(v));
}
} // namespace

int TKoordinaten::PhysX(float x) const
{
    // With 22.2 pixels per unit from a minimum of 0 and a margin of 14, x = 5 lands at 111 + 14 =
    // 125.
    return WholePixels((double(x) - m_minX) * m_sfX) + m_hMargin;
}

int TKoordinaten::PhysY(float y) const
{
    // Flipped, because pixel rows count downward: at height 250 and margin 16 the minimum lies on
    // row 234.
    return height() - (WholePixels((double(y) - m_minY) * m_sfY) + m_vMargin);
}

float TKoordinaten::LogX(int px) const
{
    // The inverse of PhysX up to the fraction cut off there. The factor is 0 when the margins take
    // up the whole width; the minimum is returned then.
    return m_sfX != 0 ? float((px - m_hMargin) / m_sfX + m_minX) : m_minX;
}

float TKoordinaten::LogY(int py) const
{
    return m_sfY != 0 ? float((height() - m_vMargin - py) / m_sfY + m_minY) : m_minY;
}

// --- primitives ------------------------------------------------------------------

void TKoordinaten::MoveTo(float x, float y) { m_cur = {x, y}; }

void TKoordinaten::LineTo(float x, float y) { Line(m_cur.x, m_cur.y, x, y); }

// Like the other primitives, this only changes the pixmap and asks for no repaint; the result
// shows with the next paintEvent.
void TKoordinaten::Line(float x1, float y1, float x2, float y2)
{
    Canvas().drawLine(PhysX(x1), PhysY(y1), PhysX(x2), PhysY(y2));
    m_cur = {x2, y2};
}

void TKoordinaten::PutPixel(float x, float y)
{
    QPainter& p = Canvas();
    p.save();
    // One pixel wide whatever the pen's width; save and restore keep the user's pen on the canvas.
    p.setPen(QPen(m_pen.color(), 1));
    p.drawPoint(PhysX(x), PhysY(y));
    p.restore();
    m_cur = {x, y};
}

void TKoordinaten::Rectangle(float x1, float y1, float x2, float y2)
{
    const QPoint a(PhysX(x1), PhysY(y1)), b(PhysX(x2), PhysY(y2));
    // QRect counts both corner pixels, so 10 to 20 is 11 wide, and the outline drawn by drawRect
    // reaches one pixel further. Taking one off ends it on 20. Normalizing is needed because the
    // corners may come in any order and y is flipped.
    Canvas().drawRect(QRect(a, b).normalized().adjusted(0, 0, -1, -1));
    m_cur = {x2, y2};
}

void TKoordinaten::Ellipse(float x1, float y1, float x2, float y2)
{
    const QPoint a(PhysX(x1), PhysY(y1)), b(PhysX(x2), PhysY(y2));
    // The current point stays where it was, unlike after Rectangle.
    Canvas().drawEllipse(QRect(a, b).normalized());
}

// Appears as an ellipse when the axes have different scales.
void TKoordinaten::Circle(float xm, float ym, float r) { Ellipse(xm - r, ym - r, xm + r, ym + r); }

void TKoordinaten::Arc(float xm, float ym, float startAngle, float endAngle, float r)
{
    const float k = float(M_PI / 180.0);
    const QPoint a(PhysX(xm - r), PhysY(ym + r)), b(PhysX(xm + r), PhysY(ym - r));
    // Angles are in degrees, while Qt wants sixteenths of a degree. A span of zero or less is
    // taken on through 360: 350 to 10 gives -340 and then 20, and equal angles give a full turn.
    float span = endAngle - startAngle;
    while (span <= 0)
        span += 360;
    // The screen's y runs downward, so a counter-clockwise arc in the world is
    // counter-clockwise on the screen too once the box is taken from Phys.
    Canvas().drawArc(QRect(a, b).normalized(), int(startAngle * 16), int(span * 16));
    m_cur = {xm + r * std::cos(endAngle * k), ym + r * std::sin(endAngle * k)};
}

// hAlign 0 starts the text at px, 1 ends it there and 2 centres it. py is the text's lower edge
// when bottom is set, otherwise its upper edge.
void TKoordinaten::TextAtPixel(int px, int py, const QString& text, int hAlign, bool bottom)
{
    QPainter& p = Canvas();
    const QFontMetrics fm(m_font);
    const int w = fm.horizontalAdvance(text);
    int x = px;
    if (hAlign == 1)
        x = px - w;
    else if (hAlign == 2)
        x = px - w / 2;
    // drawText wants the baseline: with ascent 12 and descent 4, an upper edge at 100 gives 112
    // and a lower edge at 100 gives 96.
    const int baseline = bottom ? py - fm.descent() : py + fm.ascent();
    p.save();
    p.setPen(m_fontColor);  // text takes the font's colour, not the pen's
    p.drawText(x, baseline, text);
    p.restore();
}

void TKoordinaten::TextOut(float x, float y, const QString& text, TTextAlign alignment)
{
    // The canvas keeps the clear brush until Brush changes or Redraw runs.
    Canvas().setBrush(Qt::NoBrush);
    const int h = alignment == taRightJustify ? 1 : alignment == taCenter ? 2 : 0;
    TextAtPixel(PhysX(x), PhysY(y), text, h, false);
}

// --- display -------------------------------------------------------------------------

int TKoordinaten::GetFltFormat(bool isX) const
{
    const double range = isX ? double(m_maxX) - m_minX : double(m_maxY) - m_minY;
    if (range > 10)
        return 0;
    if (range > 1)
        return 1;
    if (range > 0.1)
        return 2;
    return -1;
}

namespace {
// More lines than a screen has pixels show nothing but a filled plot.
constexpr double kMaxGridLines = 4000;

// lo, lo + step, ... up to hi, or nothing when the window is no finite range
// or would need more lines than can be seen: a step lost in the size of the
// numbers (lo + step == lo) or a window of astronomic width must not keep the
// window busy for good.
std::vector<double> Steps(double lo, double hi, double step)
{
    std::vector<double> v;
    // A range of 10 with a step of 0.001 would need 10000 lines and gives none. The limit also
    // keeps the conversion to int below within range.
    if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step) ||
        (hi - lo) / step > kMaxGridLines)
        return v;
    // 0 to 10 by 2.5 gives n = 4 and so five values, both ends included. Multiplying by i keeps
    // rounding errors from adding up as repeated addition would.
    const int n = hi >= lo ? int((hi - lo) / step) : -1;
    for (int i = 0; i <= n; ++i)
        v.push_back(lo + i * step);
    return v;
}
} // namespace

// Ticks count from the minimum, not from zero: minimum -3 and step 2 give -3, -1, 1 and so on.
// Zero is left out.
std::vector<double> TKoordinaten::TickValues(bool isX) const
{
    std::vector<double> v;
    const double lo = isX ? m_minX : m_minY, hi = isX ? m_maxX : m_maxY;
    const double step = isX ? m_scalX : m_scalY;
    for (double t : Steps(lo, hi, step))
        if (t != 0)
            v.push_back(t);
    return v;
}

void TKoordinaten::Redraw()
{
    if (!AutoPaint)
        return;
    ZeichneKoordinaten();
    // The grid and axes have changed the painter's pen and brush, so the stored ones are put back
    // before the handler draws.
    ApplyCanvasState();
    // The handler must not call SetValues, SetFarben or SetFont while AutoPaint is on: they redraw
    // without comparing values and would come back here without end.
    if (OnPaint)
        OnPaint(this);
    update();
}

void TKoordinaten::ZeichneKoordinaten()
{
    QPainter& p = Canvas();
    // The clip and pen mode of the last round must go first, since background, axes and labels
    // also cover the margins and have to replace what is there.
    m_clipped = false;
    p.setClipping(false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int right = width(), bottom = height();
    p.fillRect(0, 0, right, bottom, Qt::white);
    p.setBrush(Qt::NoBrush);
    QPen gp = m_pen;
    gp.setColor(m_giFarbe);
    p.setPen(gp);

    // The grid is twice as fine as the ticks: a tick step of 2 draws a grid line at each whole
    // unit.
    const double gx = double(m_scalX) / 2, gy = double(m_scalY) / 2;
    std::vector<double> cols, rows;
    if (gx > 0 && gy > 0) {
        // With the axes shown, the grid leaves out zero, the place of the axis itself.
        for (double x : Steps(m_minX, m_maxX, gx))
            if (!(m_achsenKreuz && x == 0))
                cols.push_back(x);
        for (double y : Steps(m_minY, m_maxY, gy))
            if (!(m_achsenKreuz && y == 0))
                rows.push_back(y);
    }
    switch (m_gitterStyle) {
    case gsLeer: break;
    case gsPunkt:
        for (double x : cols)
            for (double y : rows)
                p.drawPoint(PhysX(float(x)), PhysY(float(y)));
        break;
    case gsKreuz:
        for (double x : cols)
            for (double y : rows) {
                const int px = PhysX(float(x)), py = PhysY(float(y));
                p.drawLine(px - T + 1, py, px + T - 1, py);
                p.drawLine(px, py - T + 1, px, py + T - 1);
            }
        break;
    case gsLinie:
        for (double x : cols) {
            const int px = PhysX(float(x));
            p.drawLine(px, bottom - m_vMargin, px, m_vMargin);
        }
        for (double y : rows) {
            const int py = PhysY(float(y));
            p.drawLine(m_hMargin, py, right - m_hMargin, py);
        }
        break;
    }

    if (m_achsenKreuz) {
        QPen kp = m_pen;
        kp.setColor(m_krFarbe);
        p.setPen(kp);
        const int L = 2 * T;
        // The vertical axis stays in view when zero is outside the range, with room for labels on
        // its left. At width 250 with 7-pixel characters, a range of 5..10 puts zero at -208 and
        // the axis at 35; -10..-5 puts zero at 458 and the axis at 215.
        int ax = PhysX(0);
        if (ax < 5 * m_a)
            ax = 5 * m_a;
        if (ax > right)
            ax = right - 5 * m_a;
        // Likewise for the horizontal axis, which keeps three text heights from the top. A minimum
        // of exactly 0 leaves it on the lower margin.
        int ay = PhysY(0);
        if (ay > bottom - m_vMargin)
            ay = bottom - m_vMargin - 3 * m_h;
        if (ay < 3 * m_h)
            ay = 3 * m_h;
        p.drawLine(0, ay, right - 1, ay);
        p.drawLine(right - 1, ay, right - L, ay - (L - 1));
        p.drawLine(right - 1, ay, right - L, ay + L - 1);
        p.drawLine(ax, bottom, ax, 0);
        p.drawLine(ax, 0, ax - (L - 1), L - 1);
        p.drawLine(ax, 0, ax + L - 1, L - 1);

        const QLocale loc;
        const int fx = GetFltFormat(true);
        // For a very narrow range the format of an earlier redraw stays in use; the y axis falls
        // back to the x format.
        if (fx >= 0)
            m_xFormat = fx;
        // Stays the place of the axis name when there are no ticks.
        int lastPx = right - m_hMargin;
        for (double x : TickValues(true)) {
            const int px = PhysX(float(x));
            p.drawLine(px, ay - T, px, ay + T);
            const QString label = m_xFormat >= 0 ? loc.toString(x, 'f', m_xFormat) : QString();
            int lx = px;
            // A value nearer to zero than 0.001 has its label moved left, off the vertical axis;
            // the y loop omits such a label.
            if (std::trunc(x * 1000) == 0)
                lx -= int(2.5 * m_a);
            TextAtPixel(lx, ay + L - 1, label, 2, false);
            lastPx = px;
        }
        TextAtPixel(lastPx, ay - T, m_xName, 1, true);

        const int fy = GetFltFormat(false);
        const int yFormat = fy >= 0 ? fy : m_xFormat;
        int lastPy = m_vMargin;
        for (double y : TickValues(false)) {
            const int py = PhysY(float(y));
            p.drawLine(ax - T, py, ax + T, py);
            if (std::trunc(y * 1000) != 0 && yFormat >= 0)
                TextAtPixel(ax - (L + 1), py - m_h / 2, loc.toString(y, 'f', yFormat), 1, false);
            lastPy = py;
        }
        TextAtPixel(ax + m_a + T, lastPy - m_h / 2, m_yName, 0, false);
    }

    // The corners are inclusive, hence the -1: width 250 and margin 14 leave columns 14 to 235.
    // The clip is also stored so that a painter opened later keeps content out of the margins.
    m_clip = QRect(QPoint(m_hMargin, m_vMargin),
                   QPoint(right - m_hMargin - 1, bottom - m_vMargin - 1));
    m_clipped = true;
    p.setClipRect(m_clip);
}

void TKoordinaten::paintEvent(QPaintEvent*)
{
    // The pixmap must not be copied while a painter is still active on it.
    EndCanvas();
    QPainter p(this);
    p.drawPixmap(0, 0, m_bitmap);
}

void TKoordinaten::resizeEvent(QResizeEvent*)
{
    EndCanvas();
    if (m_bitmap.size() != size()) {
        m_bitmap = QPixmap(size().expandedTo(QSize(1, 1)));
        m_bitmap.fill(Qt::white);
    }
    // The grid is placed by the new size only if the scale is refreshed before the redraw.
    RecomputeScale();
    Redraw();
}

void TKoordinaten::mousePressEvent(QMouseEvent* e)
{
    // Handlers get widget pixels; LogX and LogY turn them into world coordinates.
    if (OnMouseDown)
        OnMouseDown(this, e->button(), int(e->position().x()), int(e->position().y()));
}

void TKoordinaten::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(this, int(e->position().x()), int(e->position().y()));
}

void TKoordinaten::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(this, e->button(), int(e->position().x()), int(e->position().y()));
}
