/*
 * Switches the machine panel between the label's own text and a red warning.
 * SetMachinePanelOwnerDrawn stores the choice as a property on the label and attaches an event
 * filter, which reads it at each paint and either draws through StatusBarDrawPanel or lets the
 * label paint itself. The automatic return to text happens inside a paint event, so it waits for
 * the first repaint after the drives are ready.
 */
#include "MachineStatusPanel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include "Korvant.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/Texts.h"

namespace {

constexpr int MACHINE_PANEL = 2;
constexpr char kOwnerDrawn[] = "ownerDrawn";
constexpr char kPainter[] = "ownerDrawnPainter";

QLabel* MachinePanel(const TKorvant* form)
{
    return form ? form->StatusPanels[MACHINE_PANEL] : nullptr;
}

// Paints the panel while it is owner-drawn; once the drives are ready again it
// hands the panel back to plain text with the busy or idle text.
class TMachinePanelPainter : public QObject {
public:
    explicit TMachinePanelPainter(QLabel* panel) : QObject(panel) { panel->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* panel = static_cast<QLabel*>(watched);
        if (event->type() != QEvent::Paint || !panel->property(kOwnerDrawn).toBool())
            return false;
        if (!TheMachineStatus().drivesNotReady) {
            // Cleared before the text is set, so this paint and later ones go to the label;
            // returning false lets it show the new text at once.
            panel->setProperty(kOwnerDrawn, false);
            panel->setText(GetText(6, TheConnectionStatus().machineBusy ? 29 : 28));
            return false;
        }
        QPainter painter(panel);
        StatusBarDrawPanel(painter, panel->rect());
        // True ends the event here; otherwise the label would paint its own text over the red.
        return true;
    }
};

} // namespace

void StatusBarDrawPanel(QPainter& painter, const QRect& rect)
{
    painter.fillRect(rect, QColor(255, 0, 0));
    const QString text = GetText(6, 144);
    const QFontMetrics metrics(painter.font());
    const int x = rect.left() + (rect.width() - metrics.horizontalAdvance(text)) / 2;
    const int y = rect.top() + (rect.height() - metrics.height()) / 2;
    painter.setPen(Qt::black);
    // drawText wants the baseline, not the top: with y at 4 and an ascent of 12 the text stands on
    // 16.
    painter.drawText(x, y + metrics.ascent(), text);
}

void SetMachinePanelOwnerDrawn(TKorvant* form, bool ownerDrawn)
{
    QLabel* panel = MachinePanel(form);
    if (!panel)
        return;
    // The property keeps repeated calls from stacking filters; the label owns the one it gets.
    if (!panel->property(kPainter).toBool()) {
        panel->setProperty(kPainter, true);
        new TMachinePanelPainter(panel);
    }
    panel->setProperty(kOwnerDrawn, ownerDrawn);
    panel->update();
}

bool MachinePanelOwnerDrawn(const TKorvant* form)
{
    const QLabel* panel = MachinePanel(form);
    return panel && panel->property(kOwnerDrawn).toBool();
}
