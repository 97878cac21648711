// The parameter records the edit transfers work on, with their limits.
#pragma once

#include "FilesFixture.h"

#include "core/MachineState.h"
#include "link/MachineStatus.h"

class EditTransfer : public FilesTest {
protected:
    void SetUp() override
    {
        // The base resets the parameter table, so it runs before the limits below are defined.
        FilesTest::SetUp();
        for (int i : {P_MX, P_NX, P_ABMX, P_ABNX, P_UX})
            Define(i, -19999999, 19999999, PARAM_CAT_MACHINE);
        for (int i : {P_GMX, P_GMY, P_GMZ, P_X4GM, P_GSX, P_GEX, P_GR1X, P_WV1})
            Define(i, 10, 9999999, PARAM_CAT_MACHINE);
        for (int i : {P_AZX, P_ANX, P_X4AZ, P_X4AN, P_SX})
            Define(i, 1, 1000000, PARAM_CAT_MACHINE);
        Define(P_EINH, 0, 2, PARAM_CAT_WORK);
        Define(P_DREH, 100, 120000, PARAM_CAT_MACHINE);
        Define(P_MINDREH, 0, 120000, PARAM_CAT_MACHINE);
        Define(P_KR, 0, 100000, PARAM_CAT_MACHINE);
        // The tests change these globals, and StepCeilingsByController ends with family 7 in
        // place. Setting them here makes a test independent of the one before it; family 0 without
        // USB has a ceiling of 40000 steps/s for both functions.
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().controllerUsb = 0;
        LinkMachineStatus().controllerLptTimer = 0;
        LinkMachineStatus().controllerFirmwareVersion = 0;
    }
};
