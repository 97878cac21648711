// How long the event loop keeps a zero-interval timer waiting while work is
// driven from it: the measure of a window that must not freeze.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

struct EventLoopGap {
    qint64 longestMs = 0;  // the longest wait between two runs of the probe
    int probes = 0;        // runs of the probe
    qint64 totalMs = 0;    // the whole measurement

    // The longest wait a test accepts. A busy machine may leave the process
    // unscheduled for a while, so a fixed bound alone fails there; work done
    // on the GUI thread instead of beside it blocks for most of the run.
    qint64 Bound() const { return std::max<qint64>(500, totalMs / 4); }
};

// Runs the event loop, calling `step` every 2 ms until it returns true or
// `limitMs` have passed.
inline EventLoopGap MeasureEventLoopGap(const std::function<bool()>& step, int limitMs)
{
    QEventLoop loop;
    QTimer probe, tick;
    probe.setInterval(0);
    tick.setInterval(2);
    QElapsedTimer sinceProbe;
    EventLoopGap gap;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        gap.longestMs = std::max(gap.longestMs, sinceProbe.restart());
        ++gap.probes;
    });
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (step())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    QElapsedTimer whole;
    whole.start();
    sinceProbe.start();
    probe.start();
    tick.start();
    loop.exec();
    gap.totalMs = whole.elapsed();
    return gap;
}
