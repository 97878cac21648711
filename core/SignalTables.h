// The assignment of the logical input and output signals to port pins, as the
// parameter dialog edits it and the controller reports it. Each table is used
// up to its first entry with signal number 0.
#pragma once

#include <cstdint>

struct EZSignalTyp {
    char name[40];
    int32_t number;    // logical signal number; 0 ends the used part
    int32_t port;      // port address
    int32_t bit;
    int32_t inverted;  // 0 or 1
    int32_t extra;
    int32_t changed;   // edited since the last configuration download
    int32_t setup;     // belongs to the machine setup
};

constexpr int SIGNAL_TABLE_SIZE = 256;
extern EZSignalTyp g_InputSignals[SIGNAL_TABLE_SIZE];
extern EZSignalTyp g_OutputSignals[SIGNAL_TABLE_SIZE];

// Number of used entries (up to the first number 0).
int SignalTableLength(const EZSignalTyp* table);
// Empties both tables.
void ClearSignalTables();

// Base port of the second parallel port; 0 when there is none.
extern int32_t g_Lpt2Address;
