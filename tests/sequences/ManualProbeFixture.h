// Manual mode's probing sequences against a played controller: the played
// probe and touch plate, shared by the sequence tests and the panel's tests
// (which install the panel instead of the quiet view).
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "ManualFixture.h"
#include "core/ErrorReporter.h"
#include "core/KeyState.h"
#include "core/WorkOffsets.h"
#include "core/MachineSettings.h"
#include "link/ControllerIdentity.h"
#include "sequences/jobrun/JobRun.h"
#include "link/MachineStatus.h"
#include "sequences/manual/Manual.h"

namespace {

// The played probe: a probing line ("$E86"/"$I86" Z, "$E88"/"$I88" X or Y,
// relative) moves its axis by `step` per tick; the contact (event 6) comes
// where `contacts` puts it for that axis and direction, and the tool stays
// there; the move's end (event 1) comes after the full length, two ticks
// after "@B", or with `endWithContact` in the contact's tick. Other moves end after the controller's motion ticks
// at their target.
class ProbeTest : public ManualFixture<QuietView> {
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        LinkMachineStatus().hasSurfaceProbe = true;
        LinkMachineStatus().controllerUsb = 0;
        RunSpindleTool().currentTool = 0;
        TheJobRun().jobTool = 0;
        TheWorkOffsets().selectedZeroPoint = 0;
        ParamTable[P_SURBL].value = 5000;
        controller->answer = [this](const QByteArray& line) { return Answer(line); };
    }
    void TearDown() override
    {
        LinkMachineStatus().hasSurfaceProbe = false;
        LinkMachineStatus().controllerUsb = 0;
        RunSpindleTool().currentTool = 0;
        TheJobRun().jobTool = 0;
        ManualFixture::TearDown();
    }

    static int AxisOf(char letter) { return QByteArray("xyzu").indexOf(char(QChar::fromLatin1(letter).toLower().toLatin1())); }

    QByteArray Answer(const QByteArray& line)
    {
        if (line == "@I221")
            return inputAnswer + "\r";
        if (line.size() == 3 && line.startsWith("@P") && AxisOf(line[2]) >= 0)
            return "@P" + line.mid(2, 1).toUpper() + QByteArray::number(pos[AxisOf(line[2])]) + "\r";
        // The two digits at index 2 tell a probing line from a plain move, and the axis parts
        // begin at index 5. A probing line only records direction and length here, so "z-5000"
        // gives axis 2, sign -1 and 5000 to go; Step then does the travel.
        if (line.size() > 5 && (line.startsWith("$E8") || line.startsWith("$I8"))) {
            const bool probe = line.mid(2, 2) == "86" || line.mid(2, 2) == "88";
            const QList<QByteArray> parts = line.mid(5).split(',');
            if (probe) {
                probeAxis = AxisOf(parts[0][0]);
                probeSign = parts[0].mid(1).toLong() < 0 ? -1 : 1;
                probeLeft = std::labs(parts[0].mid(1).toLong());
                probing = true;
                contacted = false;
                controller->busy = true;
                return "\r";
            }
            // An upper-case letter gives an absolute target, a lower-case one a distance: from
            // 1000, "X500" ends at 500 and "x500" at 1500. pos takes the target at once, while the
            // end event comes motionTicks later.
            for (const QByteArray& p : parts) {
                const int axis = AxisOf(p[0]);
                const int32_t v = p.mid(1).toInt();
                pos[axis] = QChar::fromLatin1(p[0]).isUpper() ? v : pos[axis] + v;
            }
            controller->busy = true;
            controller->EventLater(controller->motionTicks, 1);
            return "\r";
        }
        // This stops only a probing move that is still open. With endWithContact, Step has already
        // cleared probing at the contact, so "@B" goes on to DefaultAnswer instead of queuing a
        // second end event here.
        if (line == "@B" && probing) {
            probing = false;
            controller->EventLater(2, 1);
            return "\r";
        }
        return controller->DefaultAnswer(line);
    }
    // The first match in list order wins, not the nearest. A contact at the current position still
    // counts: with the default one, Z at 20000 probing in the positive direction finds it, Z at
    // 20001 does not.
    std::optional<int32_t> ContactAhead() const
    {
        for (const Contact& c : contacts)
            if (c.axis == probeAxis && c.sign == probeSign && (c.at - pos[probeAxis]) * probeSign >= 0)
                return c.at;
        return std::nullopt;
    }

    // One main tick; a probing move goes on by one step first.
    void Step() override
    {
        // After a contact the axis stands still, yet probing stays true so that "@B" can still end
        // the move.
        if (probing && !contacted) {
            const int32_t stepNow = std::min(step, probeLeft);
            const std::optional<int32_t> ahead = ContactAhead();
            int32_t& p = pos[probeAxis];
            // A contact exactly at the end of the step counts: from 19000 with step 1000, the one
            // at 20000 is reached. Since stepNow is capped by probeLeft, a contact beyond the
            // commanded length is not.
            if (ahead && (*ahead - p) * probeSign <= stepNow) {
                p = *ahead;
                contacted = true;
                controller->EventLater(0, 6);
            } else {
                p += probeSign * stepNow;
                probeLeft -= stepNow;
            }
            // A contact on the very last step raises no end event here; the move then waits for
            // "@B" unless endWithContact is set.
            if (!contacted && probeLeft == 0) {
                probing = false;
                controller->EventLater(0, 1);
            }
            if (contacted && endWithContact) {
                probing = false;
                controller->EventLater(0, 1);
            }
        }
        Tick();
    }
    // The state is looked at before each step, so one already held returns true without a tick.
    // Probe and Measure therefore need MoveTo to have left MAN_READY by the time it returns.
    bool StepUntilState(int32_t state, int limit = 1000)
    {
        for (int i = 0; i < limit; ++i) {
            if (TheManual().state == state)
                return true;
            Step();
        }
        return false;
    }
    void Enter()
    {
        Zustand(ZUSTAND_PUSH, MODE_MANUAL);
        ASSERT_TRUE(StepUntilState(MAN_READY));
        // The machine position is matched to the played one, and the lines and questions from
        // entering are dropped, so a test sees only what it causes itself.
        TheMachineState().machinePosX = pos[0];
        TheMachineState().machinePosY = pos[1];
        TheMachineState().machinePosZ = pos[2];
        controller->lines.clear();
        seam.asked.clear();
    }
    // MoveTo(code) from READY and the ticks until READY again.
    bool Probe(int32_t code)
    {
        MoveTo(code);
        return StepUntilState(MAN_READY);
    }
    QStringList Lines() const
    {
        QStringList out;
        for (const QByteArray& l : controller->lines)
            if (!l.startsWith("@X") && !l.startsWith("@Y"))
                out << QString::fromLatin1(l);
        return out;
    }
    QStringList Moves() const
    {
        QStringList out;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith("$") || l.startsWith("#") || l.startsWith("@B") || l.startsWith("@M"))
                out << QString::fromLatin1(l);
        return out;
    }

    struct Contact {
        int axis, sign;
        int32_t at;
    };
    QByteArray inputAnswer = "@I221,0";
    int32_t pos[4] = {0, 0, 0, 0};
    std::vector<Contact> contacts = {{2, 1, 20000}};
    int32_t step = 1000;
    bool endWithContact = false;  // the move's end comes in the contact's tick
    int probeAxis = 2, probeSign = 1;
    int32_t probeLeft = 0;
    bool probing = false, contacted = false;
};

// A plate with its corner at px, py and its surface at top, both edges turned by slope. "$E89" and
// "$I89" lines are answered from this geometry; contacts plays no part in them.
class TouchPlateTest : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        ParamTable[P_TASTABDIA].value = 3000;
        ParamTable[P_XABOFFS].value = 2000;
        ParamTable[P_YABOFFS].value = 4000;
        ParamTable[P_ZABOFFS].value = 3000;
        ParamTable[P_ATKANTENL].value = 100000;
        ParamTable[P_USEWTAST].value = 0;
        pos[0] = px + 10000;
        pos[1] = py + 10000;
        pos[2] = 0;
        // Replaces the hook that ProbeTest::SetUp installs, so it must come after that call. Left
        // to Answer, an "$E89" line would be a plain move that touches nothing.
        controller->answer = [this](const QByteArray& line) {
            if (line.startsWith("$E89") || line.startsWith("$I89"))
                return PlateProbe(line);
            return Answer(line);
        };
    }

    // sqrt(1 + tan²) equals 1 / cos, so this is the distance to a turned edge at contact, measured
    // along an axis: slope 0 gives 1500, slope 0.75 gives 1875.
    long double Reach() const { return r * std::sqrt(1 + slope * slope); }  // r / cos
    long double EdgeY(long double x) const { return py + (x - px) * slope; }
    long double EdgeX(long double y) const { return px + (py - y) * slope; }
    // Only the two edges meeting at the corner bound the plate, each widened by r; towards larger
    // x and y it has no end.
    bool OverPlate() const { return pos[0] >= EdgeX(pos[1]) - r && pos[1] >= EdgeY(pos[0]) - r; }

    QByteArray PlateProbe(const QByteArray& line)
    {
        const QByteArray part = line.mid(5);
        const int axis = AxisOf(part[0]);
        const int32_t v = part.mid(1).toInt();
        const int32_t target = QChar::fromLatin1(part[0]).isUpper() ? v : pos[axis] + v;
        std::optional<int32_t> contact;
        // Z values grow towards the plate: the surface is met from values up to top, the edges
        // only once pos[2] is past it. With slope 0 the X contact is 100000 - 1500 = 98500 and the
        // Y contact 78500.
        if (axis == 2 && OverPlate() && pos[2] <= top)
            contact = top;
        else if (axis == 0 && pos[2] > top && xEdge && pos[0] < EdgeX(pos[1]) - Reach())
            contact = int32_t(std::lround(double(EdgeX(pos[1]) - Reach())));
        else if (axis == 1 && pos[2] > top && pos[0] >= EdgeX(pos[1]) && pos[1] < EdgeY(pos[0]) - Reach())
            contact = int32_t(std::lround(double(EdgeY(pos[0]) - Reach())));
        // A negative product means the move heads away from the contact. int64_t keeps it from
        // overflowing, as 50000 times 50000 is already past the 32-bit range.
        if (contact && (*contact - pos[axis]) * int64_t(target - pos[axis]) >= 0) {
            pos[axis] = *contact;
            // contacted keeps Step from travelling on with old probe values, and probing lets
            // Answer take the "@B" that ends the move.
            probing = contacted = true;
            controller->busy = true;
            controller->EventLater(2, 6);
        } else {
            pos[axis] = target;
            controller->busy = true;
            controller->EventLater(3, 1);
        }
        return "\r";
    }

    // A fresh manual mode with no question asked, over a plate whose edge is
    // turned by `degrees`, the probe 10 mm inside its corner.
    void TurnPlate(long double degrees)
    {
        ResetManual();
        seam.asked.clear();
        slope = std::tan(degrees * 3.14159265358979L / 180);
        pos[0] = px + 10000;
        // Raising Y along with the edge keeps their distance in Y at 10000: slope 0.1 puts the
        // edge at py + 1000 and the probe at py + 11000.
        pos[1] = py + 10000 + int32_t(10000 * slope);
        pos[2] = 0;
    }

    bool Measure()
    {
        MoveTo(60);
        return StepUntilState(MAN_READY, 6000);
    }
    std::vector<int> Questions() const
    {
        std::vector<int> numbers;
        for (const OperatorRequest& q : seam.asked)
            if (q.kind == OperatorBoxKind::Question)
                numbers.push_back(q.number);
        return numbers;
    }

    int32_t px = 100000, py = 80000, top = 20000, r = 1500;
    long double slope = 0;
    // When false, an X probe finds no edge and runs to its target, ending with event 1 alone.
    bool xEdge = true;
};

} // namespace
