// The engine's I/O panel: the simulated parallel port's status pins (clickable,
// they set the simulated inputs) and its control pins (display only).
#pragma once

#include <QWidget>

class QLabel;

// A small round lamp; a stand-in look until the shared LED component is used here.
class PanelLed : public QWidget {
    Q_OBJECT
public:
    PanelLed(QWidget* parent, const QColor& onColor, const QColor& offColor);
    bool Value() const { return m_value; }
    void SetValue(bool on);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    bool m_value = false;
    QColor m_on, m_off;
};

class Tinfo : public QWidget {
    Q_OBJECT
public:
    Tinfo();
    ~Tinfo() override;

    PanelLed* Pin10 = nullptr;
    PanelLed* Pin11 = nullptr;
    PanelLed* Pin12 = nullptr;
    PanelLed* Pin13 = nullptr;
    PanelLed* Pin15 = nullptr;
    PanelLed* Pin1 = nullptr;
    PanelLed* Pin14 = nullptr;
    PanelLed* Pin16 = nullptr;
    PanelLed* Pin17 = nullptr;

    // The LED of an input or output pin; nullptr for other pins.
    PanelLed* Led(int pin) const;
    void ShowOutputPin(int pin, bool on);
    // Freed by the engine's close, not by the application going down.
    void ReleaseByEngine() { m_releasedByEngine = true; }

private:
    void Pin10Click(PanelLed* led, int pin);
    bool m_releasedByEngine = false;
};

// Registers the panel with the engine; without it the engine runs headless.
void InstallEnginePanel();
// The panel the engine has open, if any.
Tinfo* EngineInfoPanel();
