// A joystick the test holds in its hand: the position and buttons it reports,
// whether it is plugged in and how many sticks the system offers.
#pragma once

#include "components/JoystickDevice.h"

class FakeJoystickDevice : public JoystickDevice {
public:
    JoystickPosition at{32768, 32768, 0, 0};
    JoystickCaps caps;
    bool plugged = true;
    unsigned supported = 2;
    int reads = 0;

    void Rest(uint32_t x, uint32_t y, uint32_t buttons = 0) { at = JoystickPosition{x, y, 0, buttons}; }

    unsigned DeviceCount() override { return supported; }
    bool Caps(unsigned id, JoystickCaps& out) override
    {
        if (!plugged || id >= supported)
            return false;
        out = caps;
        return true;
    }
    bool Position(unsigned id, JoystickPosition& out) override
    {
        ++reads;
        if (!plugged || id >= supported)
            return false;
        out = at;
        return true;
    }
};
