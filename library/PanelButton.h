// A tool button with a coloured triangular flag in its top-right corner, drawn
// raised or sunken with the button. A flat (auto-raise) button shows no flag.
#pragma once

#include <QColor>
#include <QToolButton>

enum PANELMODE {
    pmAutoSize,   // the flag is a square of half the button's height
    pmAutoWidth,  // the flag's width follows its height
    pmManual,     // height and width are set independently
};

class TPanelButton : public QToolButton {
    Q_OBJECT
public:
    explicit TPanelButton(QWidget* parent = nullptr);

    PANELMODE PanelMode() const { return FPanelMode; }
    int PanelHeight() const { return FPanelHeight; }
    int PanelWidth() const { return FPanelWidth; }
    QColor PanelColor() const { return FPanelColor; }

    virtual void SetPanelMode(PANELMODE mode);
    virtual void SetPanelHeight(int value);
    virtual void SetPanelWidth(int value);
    virtual void SetHeight(int value);
    virtual int GetHeight() const;
    virtual void SetPanelColor(const QColor& colour);

    // Redraws the setters have asked for, for telling a redraw from none.
    int RedrawCount() const { return m_redraws; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void PaintUp(QPainter& p);
    void PaintDown(QPainter& p);

private:
    void Paint();

    PANELMODE FPanelMode = pmAutoSize;
    int FPanelHeight = 0;
    int FPanelWidth = 0;
    QColor FPanelColor = Qt::red;
    int m_redraws = 0;
};
