// What the joystick component needs of the system's joysticks: how many the
// system offers, a stick's ranges and button count, and its current position.
// Positions are unsigned 0..65535 per axis with the centre near 32768, as the
// component's calibration arithmetic expects. The real devices come through
// SDL (SdlJoystickDevice); tests drive a stick of their own.
#pragma once

#include <cstdint>

struct JoystickCaps {
    uint32_t xMin = 0, xMax = 65535;
    uint32_t yMin = 0, yMax = 65535;
    unsigned buttons = 0;
};

struct JoystickPosition {
    uint32_t x = 0, y = 0, z = 0;
    uint32_t buttons = 0;  // bit n: button n + 1 pushed
};

class JoystickDevice {
public:
    virtual ~JoystickDevice() = default;
    // The number of joysticks the system offers now.
    virtual unsigned DeviceCount() = 0;
    // False when joystick `id` (0 first) is not there.
    virtual bool Caps(unsigned id, JoystickCaps& caps) = 0;
    virtual bool Position(unsigned id, JoystickPosition& position) = 0;
};

// The joysticks of this machine through SDL's joystick interface (no display
// needed). SDL is started on first use.
JoystickDevice& SdlJoystickDevice();
