// Manual mode's panel driven as the operator drives it: the panel shown over
// manual mode's engine and a played machine, real key events (a held key
// with its auto-repeat), real mouse events on the panel's buttons and typed
// text, with the main tick driven by the test (10 ms of played time a tick).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "ManualFixture.h"
#include "ManualProbeFixture.h"
#include "PanelFixture.h"
#include "core/MachineSettings.h"
#include "sequences/manual/Manual.h"
#include "ui/manual/ManualMode.h"
#include "ui/manual/ManualPanelKeys.h"
#include "ui/manual/ManuellPanel.h"
#include "link/MachineStatus.h"

namespace {

// A machine that moves as the jog lines say: "$L" counts one step a
// micrometre; the endless "$L…9999999" line runs at `jogSpeed` micrometres
// a tick until "@B" (a real machine does not stop by itself), a finite one
// and every "$E" line reach their target after the controller's motion
// ticks. "@B" to a machine at rest is acknowledged and nothing else: no
// motion end follows, as on the real controller.
class PlayedJogMachine : public ManualFixture<QuietView> {
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        controller->answer = [this](const QByteArray& line) { return Answer(line); };
    }

    static int AxisOf(char letter)
    {
        return QByteArray("xyzu").indexOf(QChar::fromLatin1(letter).toLower().toLatin1());
    }
    QByteArray Answer(const QByteArray& line)
    {
        if (line.size() == 3 && line.startsWith("@P") && AxisOf(line[2]) >= 0)
            return "@P" + line.mid(2, 1).toUpper() + QByteArray::number(pos[AxisOf(line[2])]) + "\r";
        if ((line.startsWith("$L") || line.startsWith("$E")) && line.size() > 5) {
            const bool steps = line.startsWith("$L");
            controller->busy = true;
            for (const QByteArray& part : line.mid(5).split(',')) {
                const int axis = AxisOf(part[0]);
                if (axis < 0)
                    continue;
                const long value = part.mid(1).toLong();
                if (steps && std::labs(value) >= 9999998) {
                    running[axis] = value < 0 ? -jogSpeed : jogSpeed;
                    continue;
                }
                pos[axis] = QChar::fromLatin1(part[0]).isUpper() ? int32_t(value) : pos[axis] + int32_t(value);
            }
            if (!Running())
                controller->EventLater(controller->motionTicks, 1);
            return "\r";
        }
        if (line == "@B") {
            if (controller->busy) {
                for (int32_t& v : running)
                    v = 0;
                controller->later.clear();
                controller->EventLater(2, 1);
            }
            return "\r";
        }
        return controller->DefaultAnswer(line);
    }
    bool Running() const { return running[0] || running[1] || running[2] || running[3]; }
    // One tick of played time: an endless jog goes on first.
    void Step() override
    {
        for (int axis = 0; axis < 4; ++axis)
            pos[axis] += running[axis];
        Tick();
    }

    int32_t pos[4] = {0, 0, 0, 0};
    int32_t running[4] = {0, 0, 0, 0};  // the endless jog's speed per tick
    int32_t jogSpeed = 100;
};

// The panel over the engine and the played world of `Base` (a fixture of
// ManualFixture's), shown and active, with the operator's hands.
template <class Base>
class OperatorPanel : public Base {
protected:
    void SetUp() override
    {
        TheMachineSettings().Reset();
        TheManualPanelHooks() = ManualPanelHooks();
        TheManualPanel() = ManualPanelState();
        Base::SetUp();
        LinkMachineStatus().drivesNotReady = false;
        TheModes().angleScalingStep = 0;
    }
    void InstallView() override { InstallManualPanel(); }
    void TearDown() override
    {
        HideAndRemoveManualPanel();
        Base::TearDown();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Manual mode READY with its panel shown and active; what was sent so
    // far forgotten.
    TManuellPanel* OpenPanel()
    {
        Zustand(ZUSTAND_PUSH, MODE_MANUAL);
        EXPECT_TRUE(this->StepUntilState(MAN_READY)) << TheManual().state << " " << this->controller->lines.join(' ').toStdString();
        // The positions as the machine stands (the entry reads none).
        TheMachineState().machinePosX = this->pos[0];
        TheMachineState().machinePosY = this->pos[1];
        TheMachineState().machinePosZ = this->pos[2];
        TManuellPanel* p = ShowManualPanel(true);
        if (p)
            QApplication::setActiveWindow(p);
        QApplication::processEvents();
        this->controller->lines.clear();
        return p;
    }
    TManuellPanel* Panel() const { return ManualPanel(); }
    QPushButton* Button(const char* name) const { return Panel()->template ControlAs<QPushButton>(QString::fromLatin1(name)); }
    QComboBox* StepBox() const { return Panel()->template ControlAs<QComboBox>(QStringLiteral("RasterBox")); }

    // One main tick, with the window's events between ticks as in the
    // program (the main tick is a timer of the same event loop).
    void Advance()
    {
        QCoreApplication::processEvents();
        this->Step();
    }
    // Played time: `ms` milliseconds of main ticks.
    void Play(int ms)
    {
        for (int t = 0; t < ms; t += 10)
            Advance();
    }
    // Ticks until manual mode is READY again (false after `ms`).
    bool PlayUntilReady(int ms = 5000)
    {
        for (int t = 0; t < ms; t += 10) {
            if (TheManual().state == MAN_READY)
                return true;
            Advance();
        }
        return TheManual().state == MAN_READY;
    }

    // A key goes to the control that has the keyboard focus, as the window
    // system delivers it.
    QWidget* KeyTarget() const
    {
        QWidget* focus = Panel()->focusWidget();
        return focus ? focus : Panel();
    }
    // A key event at the played time, as the window system hands it on.
    // Without the window system's repeat detection the panel holds a release
    // back for a moment of real time to tell it from the key repeat's; a
    // release the operator made is waited for (played time stands still
    // meanwhile), a repeat's is not (`settle` false).
    void Key(bool press, Qt::Key key, bool autoRepeat = false, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             bool settle = true)
    {
        QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
        e.setTimestamp(quint64(TheProtocolLog().msClock));
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(KeyTarget(), &e);
        if (!press && settle)
            AwaitReleaseTaken();
    }
    void AwaitReleaseTaken()
    {
        auto* keys = Panel() ? Panel()->template findChild<TManualPanelKeys*>(QStringLiteral("ManualPanelKeys")) : nullptr;
        for (int waited = 0; keys && keys->ReleasePending() && waited < 5000; waited += 5)
            QTest::qWait(5);
        EXPECT_TRUE(!keys || !keys->ReleasePending()) << "the release was never taken";
    }
    // How the window system repeats a held key: each repeat is a release and
    // a press with the time of the repeat, marked as repeated, or unmarked
    // when the release was handed on before the press was read.
    enum class Repeat { Marked, Unmarked };
    // A key held for `ms` of played time under the key repeat (first repeat
    // after `delayMs`, then every `rateMs`), then the real release.
    void HoldKey(Qt::Key key, int ms, Repeat repeat = Repeat::Marked, int delayMs = 500, int rateMs = 30)
    {
        Key(true, key);
        int nextRepeat = delayMs;
        for (int t = 0; t < ms; t += 10) {
            while (t >= nextRepeat) {
                Key(false, key, repeat == Repeat::Marked, Qt::NoModifier, false);
                Key(true, key, repeat == Repeat::Marked);
                nextRepeat += rateMs;
            }
            Advance();
        }
        Key(false, key);
    }

    // Lines sent that move or stop the machine.
    QStringList Moves() const
    {
        QStringList out;
        for (const QByteArray& l : this->controller->lines)
            if (l.startsWith('$') || l == "@B")
                out << QString::fromLatin1(l);
        return out;
    }
    // Position queries sent.
    int Polls() const { return int(this->controller->Count("@P")); }
    int Count(const char* line) const { return int(Moves().count(QString::fromLatin1(line))); }
};

} // namespace
