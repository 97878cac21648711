#include "Korvant.h"

#include "ProtocolLog.h"
#include "Startup.h"

TKorvant* Korvant = nullptr;

TKorvant::TKorvant(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Korvant"));
    resize(800, 600);
}

TKorvant::~TKorvant()
{
    Closing = true;
    ProtocolFlush();
    if (Korvant == this)
        Korvant = nullptr;
}
