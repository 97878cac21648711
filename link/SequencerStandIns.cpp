// Stand-ins for what the command sequencer needs of windows and modes that are
// not built yet. Each owner replaces its part; delete this file (and the call
// in RegisterCommandSequencer) once nothing is left here.
#include <QCoreApplication>
#include <QTimer>

#include "SequencerStandIns.h"
#include "WelcomeScreen.h"
#include "core/ProgramMode.h"

void InstallSequencerStandIns()
{
    // The macro run: nothing to run yet, so it returns at once.
    RegisterModeHandler(MODE_MACRO, [] { Zustand(ZUSTAND_POP); });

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
