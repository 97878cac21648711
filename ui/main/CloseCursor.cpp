// The close handler puts the arrow back: the view keeps the cursor of its last
// mouse mode (zoom, move, measuring), and a wait cursor the program set must not
// outlive it.
#include <QApplication>
#include <QWidget>

#include "Korvant.h"

void TKorvant::FormClose()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (PanelOpenGl) {
        PanelOpenGl->setCursor(Qt::ArrowCursor);
        for (QWidget* view : PanelOpenGl->findChildren<QWidget*>())
            if (view->testAttribute(Qt::WA_SetCursor))
                view->setCursor(Qt::ArrowCursor);
    }
    RestoreArrowCursor();
}
