// Until the main window's display timer shows them: a timer of its own shows
// the pending homing and position-move windows every 100 ms.
#include <QCoreApplication>
#include <QTimer>

#include "Homing.h"
#include "MoveToPosition.h"
#include "SequenceDisplay.h"

void StartSequenceDisplayTimer()
{
    static QTimer* timer = nullptr;
    if (timer || !QCoreApplication::instance())
        return;
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [] {
        CloseReferenzMessage();
        ClosePosfahrMessage();
    });
    timer->start();
}
