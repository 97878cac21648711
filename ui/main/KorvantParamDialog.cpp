// Commands of the main window that need no other window, and what the
// start-up asks of the parameter dialog (reached by name, since the dialog is
// built on top of this window).
#include "Korvant.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "CommandQueue.h"
#include "CoreServices.h"
#include "NamedControls.h"
#include "ParamFiles.h"
#include "ProtocolLog.h"

// Calls a slot of the parameter dialog when the dialog has it.
void CallParamDialog(const char* method)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("PagesDlg")) {
            const QByteArray signature = QByteArray(method) + "()";
            if (top->metaObject()->indexOfMethod(signature.constData()) >= 0)
                QMetaObject::invokeMethod(top, method, Qt::DirectConnection);
        }
}

void TKorvant::RestoreArrowCursor()
{
    // The program's widgets, never the desktop's cursor.
    setCursor(Qt::ArrowCursor);
}

void RebuildSignalLists() { CallParamDialog("CBEinAusAlleClick"); }

void RefreshParamDialog()
{
    CallParamDialog("FillParamDialog");
    CallParamDialog("UpdateParamPageVisibility");
    CallParamDialog("UpdateTechnologyButton");
}

void SetZeroPointEditsEnabled(bool enabled)
{
    for (const char* name : {"nullx", "nully", "nullz", "x4null"})
        SetNamedControlEnabled(name, enabled);
}
