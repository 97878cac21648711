// The machine's state, the connection, the output switches and the machine
// status belong to a root: a fresh root is a program that has just started, and
// what one root holds never shows in another.
#include <gtest/gtest.h>

#include <functional>

#include "ConnectionStatus.h"
#include "ControllerFlags.h"
#include "MachineState.h"
#include "MachineStatusView.h"
#include "ProgramRoot.h"
#include "link/MachineStatus.h"

namespace {

struct OwnerCase {
    const char* name;
    std::function<void()> change;      // away from the start value
    std::function<bool()> atStart;     // as a program that has just started
};

const OwnerCase kCases[] = {
    {"link offline", [] { TheConnectionStatus().linkOffline = false; },
     [] { return TheConnectionStatus().linkOffline; }},
    {"machine busy", [] { TheConnectionStatus().machineBusy = true; },
     [] { return !TheConnectionStatus().machineBusy; }},
    {"ten tools", [] { TheMachineState().toolCount = 30; }, [] { return TheMachineState().toolCount == 10; }},
    {"macros enabled", [] { TheMachineState().macrosEnabled = false; },
     [] { return TheMachineState().macrosEnabled; }},
    {"not referenced", [] { TheMachineState().machineReferenced = 1; },
     [] { return TheMachineState().machineReferenced == 0; }},
    {"picked point", [] { ThePositionMove().pointX = 1234; }, [] { return ThePositionMove().pointX == 0; }},
    {"spindle off", [] { TheOutputSwitches().spindleOn = true; }, [] { return !TheOutputSwitches().spindleOn; }},
    {"no macro asked", [] { TheMacroRequest().program = 3; }, [] { return TheMacroRequest().program == 0; }},
    {"drives ready", [] { LinkMachineStatus().drivesNotReady = true; },
     [] { return !TheMachineStatus().drivesNotReady; }},
    {"no place sensors", [] { LinkMachineStatus().toolPlaceSensorAssigned[3] = true; },
     [] { return !TheMachineStatus().toolPlaceSensorAssigned[3]; }},
};

TEST(MachineOwnersTest, AFreshRootStartsAfreshAndLeavesTheOuterRootAsItWas)
{
    for (const OwnerCase& c : kCases) {
        ScopedProgramRoot outer;
        EXPECT_TRUE(c.atStart()) << c.name;
        c.change();
        {
            ScopedProgramRoot inner;
            EXPECT_TRUE(c.atStart()) << c.name << " in a fresh root";
        }
        EXPECT_FALSE(c.atStart()) << c.name << " after the fresh root is gone";
    }
}

} // namespace
