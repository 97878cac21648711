// Stand-ins for what the command sequencer needs of windows that are not built
// yet. Each owner replaces its part; delete this file (and the call
// in RegisterCommandSequencer) once nothing is left here.
#include <QCoreApplication>
#include <QTimer>

#include "SequencerStandIns.h"
#include "WelcomeScreen.h"

void InstallSequencerStandIns()
{
    // The main window's 100 ms display tick, which shows the start-up window
    // modally and frees it once the sequencer has closed it.
    static QTimer* displayTick = nullptr;
    if (!displayTick && QCoreApplication::instance()) {
        displayTick = new QTimer(QCoreApplication::instance());
        displayTick->setInterval(100);
        QObject::connect(displayTick, &QTimer::timeout, [] { CloseWelcomeScreen(); });
        displayTick->start();
    }
}
