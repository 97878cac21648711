// The stopwatch: the running time of a job as hours, minutes and seconds. The
// job run starts, stops and resets it through StopwatchCommand while it is
// shown; its seconds are published as the main window's job time.
#pragma once

#include <QWidget>
#include <functional>
#include "ui/dialogs/UiForms.h"

class QLabel;
class QPushButton;
class TThreadedTimer;

class Tuhrform : public QWidget {
    Q_OBJECT
public:
    explicit Tuhrform(QWidget* owner = nullptr);
    ~Tuhrform() override;

    QLabel* Panel1;  // the time display
    QPushButton* BitBtn1;  // start
    QPushButton* BitBtn2;  // stop
    QPushButton* BitBtn3;  // reset
    TThreadedTimer* ThreadedTimer1;

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    // One second of the clock.
    void ThreadedTimer1Timer();
    void FormDestroy();
    // 0 reset, 1 start, 2 stop, 3 reset and start; other values nothing.
    void StopwatchCommand(int command);

    bool Running() const { return m_running; }
    int Seconds() const { return m_seconds; }

private:
    void ShowTime();
    void SetDisplayColour(const QColor& colour);

    bool m_running = false;
    int m_seconds = 0;
    bool m_destroyed = false;
};

// The stopwatch window exists.
bool StopwatchRunning();

void ShowStopwatch();
void CloseStopwatch();
// Where the running seconds go every second (the main window's job time).
void SetStopwatchTimeSink(std::function<void(int seconds)> sink);
