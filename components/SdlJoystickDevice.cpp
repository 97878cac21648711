/*
 * Polls joysticks through SDL by device index. Every query passes through Start, which brings up
 * the joystick subsystem on first use; Caps and Position then get their stick from Open, which
 * keeps handles in a map between calls. No SDL event loop runs here, so explicit
 * SDL_JoystickUpdate calls refresh the state before it is read.
 */
#include "JoystickDevice.h"

#include <SDL.h>
#include <map>

namespace {

class SdlJoysticks : public JoystickDevice {
public:
    ~SdlJoysticks() override
    {
        // The sticks are closed first because quitting the subsystem would invalidate their
        // handles.
        for (auto& [index, stick] : m_open)
            SDL_JoystickClose(stick);
        if (m_started)
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    unsigned DeviceCount() override
    {
        if (!Start())
            return 0;
        SDL_JoystickUpdate();
        const int n = SDL_NumJoysticks();
        return n > 0 ? static_cast<unsigned>(n) : 0;
    }

    bool Caps(unsigned id, JoystickCaps& caps) override
    {
        SDL_Joystick* stick = Open(id);
        if (!stick)
            return false;
        caps = JoystickCaps{};
        const int buttons = SDL_JoystickNumButtons(stick);
        caps.buttons = buttons > 0 ? static_cast<unsigned>(buttons) : 0;
        return true;
    }

    bool Position(unsigned id, JoystickPosition& position) override
    {
        SDL_Joystick* stick = Open(id);
        if (!stick)
            return false;
        // SDL's axes are signed; the component works in 0..65535.
        auto axis = [stick](int n) -> uint32_t {
            // A missing axis reads as centred, the same value a raw 0 gives.
            if (n >= SDL_JoystickNumAxes(stick))
                return 32768;
            // Widened before the shift so it cannot overflow: -32768 becomes 0, 0 becomes 32768
            // and 32767 becomes 65535.
            return static_cast<uint32_t>(static_cast<int32_t>(SDL_JoystickGetAxis(stick, n)) + 32768);
        };
        position.x = axis(0);
        position.y = axis(1);
        position.z = axis(2);
        position.buttons = 0;
        const int buttons = SDL_JoystickNumButtons(stick);
        // The mask has 32 bits, so further buttons are left out here although Caps still counts
        // them.
        for (int b = 0; b < buttons && b < 32; ++b)
            if (SDL_JoystickGetButton(stick, b))
                position.buttons |= 1u << b;
        return true;
    }

private:
    bool Start()
    {
        if (m_started)
            return true;
        // The program keeps its own signal handling.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // After a failure this stays false, and the next query tries again.
        m_started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
        return m_started;
    }

    // The stick at index `id`, opened once and opened again after it was
    // unplugged; null when there is none.
    SDL_Joystick* Open(unsigned id)
    {
        if (!Start())
            return nullptr;
        SDL_JoystickUpdate();
        auto found = m_open.find(id);
        if (found != m_open.end()) {
            if (SDL_JoystickGetAttached(found->second))
                return found->second;
            SDL_JoystickClose(found->second);
            m_open.erase(found);
        }
        if (static_cast<int>(id) >= SDL_NumJoysticks())
            return nullptr;
        SDL_Joystick* stick = SDL_JoystickOpen(static_cast<int>(id));
        // A failed open is not stored, so the next call retries it.
        if (stick)
            m_open[id] = stick;
        return stick;
    }

    bool m_started = false;
    std::map<unsigned, SDL_Joystick*> m_open;
};

} // namespace

JoystickDevice& SdlJoystickDevice()
{
    static SdlJoysticks device;
    return device;
}
