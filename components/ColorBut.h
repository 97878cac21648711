// An owner-drawn push button with a free face colour, a bevel, a caption in
// one of nine places, an optional picture and an optional latching mode.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include "NotifyEvent.h"

// Caption position: row = value / 3, column = value % 3.
enum TAlignment {
    alTopLeft, alTopCenter, alTopRight,
    alMiddleLeft, alMiddleCenter, alMiddleRight,
    alBottomLeft, alBottomCenter, alBottomRight,
};
enum TButtonBevel { bbLowered, bbNone, bbRaised };
enum TFontStyle { fnNormal, fnRaised, fnLowered };
enum TButtonStyles : unsigned {
    bsAutoSize = 1u << 0,
    bsCenter = 1u << 1,
    bsStretch = 1u << 2,
    bsShowFocus = 1u << 3,
    bsSpeedKey = 1u << 4,
    bsMultiState = 1u << 5,
    bsMultiLine = 1u << 6,
};
using TButtonStyle = unsigned; // a set of TButtonStyles
enum TButtonState { bsUp, bsDown, bsDisabled };

// Each of red, green and blue moved by 64 and kept within 0..255.
QColor LighterColor(const QColor& c);
QColor DarkerColor(const QColor& c);

class TColorBut : public QWidget {
    Q_OBJECT
public:
    explicit TColorBut(QWidget* owner = nullptr);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment a);
    TButtonBevel BevelStyle() const { return FBevelStyle; }
    void SetBevelStyle(TButtonBevel b);
    int BevelSize() const { return FBevelSize; }
    void SetBevelSize(int n);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& c); // also recolours bevel and emboss
    QColor ShadowColor() const { return FShadowColor; }
    QColor HighlightColor() const { return FHighlightColor; }
    QColor FontColor() const { return palette().color(QPalette::ButtonText); }
    void SetFontColor(const QColor& c);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    TFontStyle FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyle s);
    const QPixmap& Picture() const { return FPicture; }
    void SetPicture(const QPixmap& p);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int n);
    TButtonStyle Style() const { return FStyle; }
    void SetStyle(TButtonStyle s);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    TButtonState State() const { return FState; }
    bool Value() const { return FState == bsDown; }
    void SetValue(bool v); // only with bsMultiState

    // Takes the colours from the face colour and the state from Enabled, as a
    // button does once its form has been loaded.
    void Loaded();
    // A click as the mouse, Space, Return or the accelerator give it.
    void Click();

    TNotifyEvent OnClick, OnDblClick, OnEnter, OnExit;
    std::function<void(QObject* sender, Qt::MouseButton button, int x, int y)> OnMouseDown, OnMouseUp;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    void SetState(TButtonState s);
    void DrawCaption(QPainter& p, int dx, int dy, const QColor& color);
    void UpdateAccelerator();

    TAlignment FAlignment = alMiddleCenter;
    TButtonBevel FBevelStyle = bbRaised;
    int FBevelSize = 2;
    QColor FColor;
    QColor FShadowColor;
    QColor FHighlightColor;
    QPixmap FPicture;
    int FSpacing = 2;
    TButtonStyle FStyle = bsCenter | bsShowFocus | bsSpeedKey | bsMultiLine;
    TFontStyle FFontStyle = fnNormal;
    bool FFocused = false;
    TButtonState FState = bsUp;
    QString FCaption;
    int FTag = 0;
    int m_shortcutId = 0;
};
