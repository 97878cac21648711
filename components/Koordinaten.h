// The coordinate plot: a 2-D world window with a background grid, an axis
// cross with ticks, labels and captions, and drawing primitives in world
// coordinates. Everything is drawn into an off-screen pixmap of the control's
// size; painting only copies that pixmap, so redraws do not flicker.
#pragma once

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QWidget>
#include <memory>

#include "NotifyEvent.h"

enum TGitterStyle { gsLeer, gsPunkt, gsLinie, gsKreuz };
// How the pen combines with what is there: plain, exclusive-or, inverted exclusive-or.
enum TPenMode { pmCopy, pmXor, pmNotXor };
enum TTextAlign { taLeftJustify, taRightJustify, taCenter };

struct TLogPoint {
    float x, y;
};

class TKoordinaten : public QWidget {
    Q_OBJECT
public:
    explicit TKoordinaten(QWidget* owner = nullptr);
    ~TKoordinaten() override;

    // --- properties ------------------------------------------------------
    bool AutoPaint = true;
    bool AchsenKreuz() const { return m_achsenKreuz; }
    void SetAchsenKreuz(bool v);
    TGitterStyle GitterStyle() const { return m_gitterStyle; }
    void SetGitterStyle(TGitterStyle s);
    QColor HintergrundFarbe() const { return m_hgFarbe; }
    void SetHgF(const QColor& c);
    QColor GitterFarbe() const { return m_giFarbe; }
    void SetGiF(const QColor& c);
    QColor KreuzFarbe() const { return m_krFarbe; }
    void SetKrF(const QColor& c);
    float MinX() const { return m_minX; }
    float MaxX() const { return m_maxX; }
    float MinY() const { return m_minY; }
    float MaxY() const { return m_maxY; }
    void SetMinX(float v);
    void SetMaxX(float v);
    void SetMinY(float v);
    void SetMaxY(float v);
    float ScalX() const { return m_scalX; }
    float ScalY() const { return m_scalY; }
    void SetScalX(float v);
    void SetScalY(float v);
    QString XName() const { return m_xName; }
    QString YName() const { return m_yName; }
    void SetXName(const QString& s);
    void SetYName(const QString& s);
    void SetValues(float minX, float maxX, float minY, float maxY, float scalX, float scalY);
    void SetFarben(const QColor& hintergrund, const QColor& gitter, const QColor& kreuz);

    // Pen and brush; every change reaches the canvas at once.
    const QPen& Pen() const { return m_pen; }
    void SetPen(const QPen& p);
    void SetPenColor(const QColor& c);
    void SetPenWidth(int w);
    void SetPenStyle(Qt::PenStyle s);
    TPenMode PenMode() const { return m_penMode; }
    void SetPenMode(TPenMode m);
    const QBrush& Brush() const { return m_brush; }
    void SetBrush(const QBrush& b);
    void SetBrushColor(const QColor& c);
    void SetBrushStyle(Qt::BrushStyle s);
    const QFont& Font() const { return m_font; }
    void SetFont(const QFont& f);

    TNotifyEvent OnPaint;
    std::function<void(QObject*, Qt::MouseButton, int x, int y)> OnMouseDown, OnMouseUp;
    std::function<void(QObject*, int x, int y)> OnMouseMove;

    // --- conversion ----------------------------------------------------------
    double SfX() const { return m_sfX; }
    double SfY() const { return m_sfY; }
    int PhysX(float x) const;
    int PhysY(float y) const;
    float LogX(int px) const;
    float LogY(int py) const;
    QPoint Phys(TLogPoint p) const { return {PhysX(p.x), PhysY(p.y)}; }
    TLogPoint Log(QPoint p) const { return {LogX(p.x()), LogY(p.y())}; }
    int HMargin() const { return m_hMargin; }
    int VMargin() const { return m_vMargin; }

    // --- primitives (into the off-screen pixmap) -------------------------------
    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void Line(float x1, float y1, float x2, float y2);
    void PutPixel(float x, float y);
    void Rectangle(float x1, float y1, float x2, float y2);
    void Ellipse(float x1, float y1, float x2, float y2);
    void Circle(float xm, float ym, float r);
    void Arc(float xm, float ym, float startAngle, float endAngle, float r);
    void TextOut(float x, float y, const QString& text, TTextAlign alignment);
    TLogPoint CurrentPoint() const { return m_cur; }

    void Redraw();
    virtual void ZeichneKoordinaten();
    // Decimals of the label format of one axis; -1 leaves the previous format.
    int GetFltFormat(bool isX) const;
    // Tick values of an axis (what ZeichneKoordinaten labels), exposed for checks.
    std::vector<double> TickValues(bool isX) const;

    // The off-screen picture as it stands.
    QImage Image() const;
    // Makes the off-screen picture at the control's present size (white) now,
    // hidden or not, so that the first drawing at that size (a job's, during
    // its load) does not make and clear a picture of the whole control.
    void PrepareCanvas();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QPainter& Canvas();
    void FitCanvas();
    void EndCanvas();
    void ApplyCanvasState();
    void RecomputeScale();
    void FontChanged(QObject* sender);
    void TextAtPixel(int px, int py, const QString& text, int hAlign, bool bottom);

    bool m_achsenKreuz = true;
    TGitterStyle m_gitterStyle = gsPunkt;
    QColor m_hgFarbe = Qt::white, m_giFarbe = QColor(192, 192, 192), m_krFarbe = Qt::black;
    float m_minX = -10, m_maxX = 10, m_minY = -10, m_maxY = 10;
    float m_scalX = 1, m_scalY = 1;
    double m_sfX = 1, m_sfY = 1;
    TLogPoint m_cur{0, 0};
    int m_h = 13, m_a = 7, m_hMargin = 14, m_vMargin = 13;
    static constexpr int T = 3;
    QString m_xName = QStringLiteral("x"), m_yName = QStringLiteral("y");
    QPen m_pen;
    QBrush m_brush;
    TPenMode m_penMode = pmCopy;
    QFont m_font;
    QColor m_fontColor = Qt::black;
    QPixmap m_bitmap;
    std::unique_ptr<QPainter> m_canvas;
    bool m_clipped = false;
    QRect m_clip;
    int m_xFormat = -1;  // decimals of the X labels, kept between draws
};
