// One pad of the softstick: a square the operator drags like a joystick (X
// and Y), or a slider (Z upright, the fourth axis lying). The pad paints its
// ground, the cross, the centre mark, the knob and the stick itself and turns
// the knob's deflection from the centre into per-mille values per axis; what
// those values do is its owner's business.
#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>
#include <vector>

// An axis's deflection in per mille of the pad's half size (not clamped: the
// outermost pixels give a little more than 1000).
struct PadAxisValue {
    int axis = 0;  // 1 X, 2 Y, 3 Z, 4 the fourth axis
    int permille = 0;
    bool operator==(const PadAxisValue&) const = default;
};

class SoftstickPad : public QWidget {
    Q_OBJECT

public:
    enum Kind { XY, Z, Fourth };

    explicit SoftstickPad(QWidget* parent = nullptr);

    void SetKind(Kind kind);
    Kind PadKind() const { return m_kind; }
    // The pad's axes: 1 and 2, or 3, or 4.
    std::vector<int> Axes() const;
    // The values of the pad's axes for a knob at `knob` on a pad of `size`:
    // X grows to the right, Y upwards, Z downwards, the fourth axis to the
    // right (integer halves, truncated towards zero).
    static std::vector<PadAxisValue> Deflection(Kind kind, QSize size, QPoint knob);
    // Whether a press at `at` lies in the pad's central half.
    static bool InCentralHalf(Kind kind, QSize size, QPoint at);

    QPoint Centre() const { return QPoint(width() / 2, height() / 2); }
    QPoint Knob() const { return m_knob; }
    bool Dragged() const { return m_dragged; }
    // Knob back to the centre, no drag (the panel's creation).
    void ResetKnob();

    // The owner's side; every entry may be empty.
    std::function<bool()> active;                        // the pad reacts at all
    std::function<bool()> lockX, lockY;                 // X, Y frozen (XY pad)
    std::function<int()> centreRadius;                  // knob radius in pixels
    std::function<void(int axis, int permille)> deflect;  // a pad axis moved
    std::function<void(int axis)> released;             // drag over, per axis
    // Puts the pointer on a screen position where the platform allows it.
    std::function<void(QPoint global)> warpPointer;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int Radius() const;

    Kind m_kind = XY;
    QPoint m_knob;
    bool m_dragged = false;
};

// The pointer warp of the pads: moves the pointer on X11, where a program may
// place it; elsewhere (Wayland, offscreen) it does nothing.
void WarpPointer(QPoint global);
