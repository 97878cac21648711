/*
 * Binds logical input and output numbers to single bits of port slots and translates between
 * logical states and raw port bytes. ReadInputPorts debounces the raw bytes first; IsInputActive,
 * the edge tests and the limit switch bits all work from that debounced copy, so they are only as
 * fresh as its last run. Outputs go the other way: SetOutput and ClearOutput change just the
 * logical state, and WriteOutputPorts turns the states into a port image and shows four pins on
 * the panel. RecordPortSlots switches the map active, after which mapping changes take effect at
 * once.
 */
#include "SignalMap.h"
#include "Engine.h"

#include <cstring>

#include "EngineCore.h"
#include "EngineParams.h"
#include "StepRing.h"

namespace {

// Port codes 1..3 sit in fixed slots; port 4 takes the first slot that serves it
// or is free. 0 when no slot can take it.
int SlotForPort(int* codes, int port)
{
    if (port >= 1 && port <= 3)
        return port;
    for (int s = 1; s <= PORT_SLOTS; ++s)
        if (codes[s] == 4 || codes[s] == 0)
            return s;
    return 0;
}

} // namespace

// Fills one map entry and claims its slot. A port or bit out of range unmaps the entry but still
// returns 0; 1 means that no slot could take the port, and the entry then keeps its old binding.
int Engine::SignalMapSignal(SignalMapEntry& e, int* codes, int port, int bit, int invert, bool isOutput)
{
    if (!isOutput) {
        if (port == 889) port = 1;
        if (port == 633) port = 2;
    } else {
        if (port == 890) port = 1;
        if (port == 634) port = 2;
    }
    if (port >= 1 && port <= 4 && bit >= 0 && bit <= 7) {
        const int slot = SlotForPort(codes, port);
        if (slot == 0)
            return 1;
        bool inverted = invert != 0;
        // The parallel port inverts these lines in hardware, so the caller's invert flag is
        // flipped for them. Output port 1, bit 0, invert 0 gives mask 1 and idle 1: the port bit
        // is 1 while the output is off.
        if (port == 1 || port == 2) {
            if (!isOutput && bit == 7)
                inverted = !inverted;
            if (isOutput && (bit == 0 || bit == 1 || bit == 3))
                inverted = !inverted;
        }
        codes[slot] = port;
        e.slot = static_cast<uint8_t>(slot);
        e.mask = static_cast<uint8_t>(1u << bit);
        e.idle = inverted ? e.mask : 0;
    } else {
        e.slot = e.mask = e.idle = 0;
    }
    return 0;
}

namespace {

// Undoes SignalMapSignal: the bit comes from the mask, and the same hardware inversions are
// flipped back, so that the caller gets the invert flag it passed in. A port given as 889 reads
// back as 1.
int ReadBack(const SignalMapEntry& e, const int* codes, int* port, int* bit, int* invert, bool isOutput)
{
    if (e.slot == 0) {
        *port = 0;
        *bit = 0;
        *invert = 0;
        return 0;
    }
    *port = codes[e.slot];
    int b = 0;
    if (e.mask)
        while (!((e.mask >> b) & 1))
            ++b;
    *bit = b;
    bool inverted = e.idle != 0;
    if (*port == 1 || *port == 2) {
        if (!isOutput && b == 7)
            inverted = !inverted;
        if (isOutput && (b == 0 || b == 1 || b == 3))
            inverted = !inverted;
    }
    *invert = inverted ? 1 : 0;
    return 1;
}

bool ValidSignal(int n) { return n >= 0 && n < SIGNAL_COUNT; }

} // namespace

void Engine::ClearSignalMap()
{
    std::memset(g_InputMap, 0, sizeof g_InputMap);
    std::memset(g_OutputMap, 0, sizeof g_OutputMap);
    std::memset(g_InputSlotCode, 0, sizeof g_InputSlotCode);
    std::memset(g_OutputSlotCode, 0, sizeof g_OutputSlotCode);
    std::memset(g_Sampling, 0, sizeof g_Sampling);
    std::memset(g_RoseMemory, 0, sizeof g_RoseMemory);
    std::memset(g_FellMemory, 0, sizeof g_FellMemory);
    std::memset(g_PortImage, 0, sizeof g_PortImage);
    std::memset(g_PrevPortImage, 0, sizeof g_PrevPortImage);
    // -1 equals neither 0 nor 1, so the next ShowOutputPin call for a pin gets past its change
    // test.
    for (int& shown : g_ShownPins)
        shown = -1;
}

// An invalid signal number is ignored and returns 0 like a success; 1 means only that no slot was
// left.
int Engine::MapInput(int n, int port, int bit, int invert)
{
    if (!ValidSignal(n))
        return 0;
    if (SignalMapSignal(g_InputMap[n], g_InputSlotCode, port, bit, invert, false))
        return 1;
    if (g_MapActive)
        RecordPortSlots();
    return 0;
}

int Engine::MapOutput(int n, int port, int bit, int invert)
{
    if (!ValidSignal(n))
        return 0;
    if (SignalMapSignal(g_OutputMap[n], g_OutputSlotCode, port, bit, invert, true))
        return 1;
    // A new binding can move or invert the bit of an output that is already on, so the ports are
    // written again at once.
    if (g_MapActive) {
        if (g_OutputMap[n].state)
            SetOutput(n);
        else
            ClearOutput(n);
        RecordPortSlots();
        WriteOutputPorts(1);
    }
    return 0;
}

int Engine::GetInputMap(int n, int* port, int* bit, int* invert)
{
    if (!ValidSignal(n))
        return 0;
    return ReadBack(g_InputMap[n], g_InputSlotCode, port, bit, invert, false);
}

int Engine::GetOutputMap(int n, int* port, int* bit, int* invert)
{
    if (!ValidSignal(n))
        return 0;
    return ReadBack(g_OutputMap[n], g_OutputSlotCode, port, bit, invert, true);
}

// Debounces whole bytes: a slot's byte is accepted once it has read the same for the settle time,
// so one bouncing bit also holds up the other seven. With a settle time of 20, a change seen at
// 1000 is accepted by a read at 1020 or later, and another change at 1010 restarts the wait.
void Engine::ReadInputPorts()
{
    const int64_t now = EngineMillis();
    const int32_t settle = EngineParamValue(EP_PZEIT);
    for (int s = 1; s <= PORT_SLOTS && g_InputSlotCode[s] != 0; ++s) {
        SlotSampling& sm = g_Sampling[s];
        const uint8_t raw = SimInputByte(s);
        if (raw == sm.lastRaw) {
            if (now >= sm.lastChange + settle)
                sm.debounced = raw;
        } else {
            sm.lastRaw = raw;
            sm.lastChange = now;
            if (settle == 0)
                sm.debounced = raw;
        }
    }
}

int Engine::IsInputActive(int n)
{
    if (!ValidSignal(n))
        return 0;
    const SignalMapEntry& e = g_InputMap[n];
    if (e.slot == 0)
        return 0;
    // Compares with the idle level rather than with 0, so with mask 128 and idle 128 the input is
    // active while the bit reads 0.
    return (g_Sampling[e.slot].debounced & e.mask) != e.idle ? 1 : 0;
}

int Engine::IsOutputOn(int n) { return ValidSignal(n) ? g_OutputMap[n].state : 0; }
int Engine::IsInputMapped(int n) { return ValidSignal(n) && g_InputMap[n].slot != 0 ? 1 : 0; }
int Engine::IsOutputMapped(int n) { return ValidSignal(n) && g_OutputMap[n].slot != 0 ? 1 : 0; }

// Reports a rising edge once: the call stores the current level, so a second caller in the same
// cycle gets 0. InputFell keeps a memory of its own, so neither test uses up the other's edge.
int Engine::InputRose(int n)
{
    if (!IsInputMapped(n))
        return 0;
    const uint8_t active = static_cast<uint8_t>(IsInputActive(n));
    const bool rose = active && !g_RoseMemory[n];
    g_RoseMemory[n] = active;
    return rose ? 1 : 0;
}

int Engine::InputFell(int n)
{
    if (!IsInputMapped(n))
        return 0;
    const uint8_t active = static_cast<uint8_t>(IsInputActive(n));
    const bool fell = !active && g_FellMemory[n];
    g_FellMemory[n] = active;
    return fell ? 1 : 0;
}

void Engine::SetOutput(int n)
{
    if (ValidSignal(n))
        g_OutputMap[n].state = 1;
}

void Engine::ClearOutput(int n)
{
    if (ValidSignal(n))
        g_OutputMap[n].state = 0;
}

void Engine::AllOutputsOff()
{
    for (int n = 0; n < SIGNAL_COUNT; ++n)
        ClearOutput(n);
    // The results are dropped on purpose: the calls take over the present levels, so an input that
    // is already active does not count as a fresh rise later.
    for (int n = 0; n < SIGNAL_COUNT; ++n)
        InputRose(n);
    if (g_MapActive)
        WriteOutputPorts(1);
}

void Engine::WriteOutputPorts(int queue)
{
    uint8_t image[5] = {0, 0, 0, 0, 0};
    // Runs from the highest number down, so where two outputs share a port bit the lower number is
    // written last and decides it.
    for (int n = SIGNAL_COUNT - 1; n >= 0; --n) {
        const SignalMapEntry& e = g_OutputMap[n];
        if (e.slot < 1 || e.slot > 4)
            continue;
        const bool inverted = e.idle != 0;
        if ((e.state && !inverted) || (!e.state && inverted))
            image[e.slot] |= e.mask;
        else
            image[e.slot] &= static_cast<uint8_t>(~e.mask);
    }
    // A changed image is not echoed into the step ring: that entry would switch
    // logical output 0 on at step time, which nothing in the simulation wants.
    (void)queue;
    std::memcpy(g_PrevPortImage, image, sizeof image);
    std::memcpy(g_PortImage, image, sizeof image);
    static const int PINS[4] = {1, 14, 16, 17};
    // The panel gets the raw port level, with inversion already applied, not the logical state.
    for (int k = 0; k < 4; ++k)
        ShowOutputPin(PINS[k], (image[1] >> k) & 1);
}

// Bit i drives output 242 + i. The ports are written once at the end, so the eight outputs change
// together.
void Engine::SetSignalByte(uint8_t b)
{
    for (int i = 0; i < 8; ++i) {
        const int n = 242 + i;
        const bool want = (b >> i) & 1;
        if (want && !IsOutputOn(n))
            SetOutput(n);
        else if (!want && IsOutputOn(n))
            ClearOutput(n);
    }
    WriteOutputPorts(1);
}

// Packs two bits per axis, the lower from input 243 + a and the upper from 239 + a. Input 229 + a
// stands for both: input 230 active sets the two bits of axis 1, giving 12. The byte is built
// locally and stored in one go.
void Engine::ReadLimitSwitches()
{
    uint8_t bits = 0;
    for (int a = 0; a < 4; ++a) {
        if (IsInputActive(229 + a)) {
            bits |= static_cast<uint8_t>(3u << (2 * a));
        } else {
            if (IsInputActive(243 + a))
                bits |= static_cast<uint8_t>(1u << (2 * a));
            if (IsInputActive(239 + a))
                bits |= static_cast<uint8_t>(2u << (2 * a));
        }
    }
    g_LimitBits = bits;
}

// Gives 1 to 5 for a pin of slot 1, 6 to 10 for slot 2 and 0 for anything else. The sign carries
// the idle level, not the caller's invert flag: port 1, bit 7, invert 0 has its idle bit set and
// yields -2.
int Engine::InputPinIndex(int n)
{
    if (!IsInputMapped(n))
        return 0;
    const SignalMapEntry& e = g_InputMap[n];
    int base;
    if (e.slot == 1)
        base = 0;
    else if (e.slot == 2)
        base = 5;
    else
        return 0;
    int index;
    switch (e.mask) {
    case 64: index = 1; break;
    case 128: index = 2; break;
    case 32: index = 3; break;
    case 16: index = 4; break;
    case 8: index = 5; break;
    default: return 0;
    }
    index += base;
    return e.idle ? -index : index;
}

void Engine::ShowOutputPin(int pin, int on)
{
    if (g_MainWindowClosing.load(std::memory_order_relaxed))
        return;
    int k;
    switch (pin) {
    case 1: k = 0; break;
    case 14: k = 1; break;
    case 16: k = 2; break;
    case 17: k = 3; break;
    default: return;
    }
    // Only changes reach the panel: the GUI thread is not flooded every cycle.
    if (g_ShownPins[k] == on)
        return;
    g_ShownPins[k] = on;
    const EnginePanelHooks* panel = EnginePanel();
    if (panel && panel->showOutputPin)
        panel->showOutputPin(pin, on != 0);
}

// Also turns the map active; until the first call, mapping changes are neither recorded nor
// written to the ports.
void Engine::RecordPortSlots()
{
    std::memcpy(g_RecordedInputSlots, g_InputSlotCode, sizeof g_RecordedInputSlots);
    std::memcpy(g_RecordedOutputSlots, g_OutputSlotCode, sizeof g_RecordedOutputSlots);
    g_MapActive = true;
}

uint8_t Engine::OutputPortImage(int slot) { return slot >= 1 && slot <= 4 ? g_PortImage[slot] : 0; }
