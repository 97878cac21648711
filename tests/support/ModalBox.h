// Acting on a box the program shows modally: the box's own event loop runs
// until it is closed, so what a test does with it runs from a timer once the
// box is up.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

// Runs `step` once on the active modal box as soon as it is shown (of the
// object name `name` when one is given). Returns at once: the box is opened
// after this call, and `step` may arrange the next box the same way.
inline void WhenModalShown(std::function<void(QDialog*)> step, const char* name = nullptr)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step = std::move(step), name] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || (name && box->objectName() != QLatin1String(name)))
            return;
        timer->stop();
        timer->deleteLater();
        step(box);
    });
    timer->start(2);
}

// Calls `open`, which shows a box modally, and runs `step` on that box once it
// is up; `step` closes it. Returns whether the box was shown.
inline bool WhileModalShown(const std::function<void()>& open, const std::function<void(QDialog*)>& step,
                            const char* name = nullptr)
{
    bool shown = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (shown || !box || !box->isVisible() || (name && box->objectName() != QLatin1String(name)))
            return;
        shown = true;
        step(box);
    });
    tick.start(2);
    open();
    return shown;
}
