// The logical signal map: inputs and outputs 0 to 255 bound to a bit of one of 16
// port slots, with the parallel port's conventions, over simulated port bytes.
#pragma once

#include <cstdint>

struct SignalMapEntry {
    uint8_t slot;    // 1..16, 0 = not mapped
    uint8_t mask;    // 1 << bit
    uint8_t idle;    // port bit value of the inactive state
    uint8_t state;   // outputs: switched on
};

constexpr int SIGNAL_COUNT = 256;
constexpr int PORT_SLOTS = 16;

void ClearSignalMap();
int MapInput(int n, int port, int bit, int invert);
int MapOutput(int n, int port, int bit, int invert);
int GetInputMap(int n, int* port, int* bit, int* invert);
int GetOutputMap(int n, int* port, int* bit, int* invert);
void ReadInputPorts();
int IsInputActive(int n);
int IsOutputOn(int n);
int IsInputMapped(int n);
int IsOutputMapped(int n);
int InputRose(int n);
int InputFell(int n);
void SetOutput(int n);
void WriteOutputPorts(int queue);
void SetSignalByte(uint8_t b);
void ReadLimitSwitches();
int InputPinIndex(int n);
void ShowOutputPin(int pin, int on);
uint8_t OutputPortImage(int slot);   // slot 1..4

struct SlotSampling {
    uint8_t lastRaw;
    int64_t lastChange;
    uint8_t debounced;
};
