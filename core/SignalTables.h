// The assignment of the logical input and output signals to port pins, as the
// parameter dialog edits it and the controller reports it. The signal page
// records how many rows it built per table; every walk goes by that count and
// skips a record with signal number 0 (a signal whose text is missing), so
// one missing text does not hide the signals after it. Before the first
// rebuild a table is used up to its first record with number 0.
#pragma once

#include <cstdint>

struct EZSignalTyp {
    char name[40];
    int32_t number;    // logical signal number; 0 ends the used part
    int32_t port;      // port address
    int32_t bit;
    int32_t inverted;  // 0 or 1
    int32_t position;  // index of its pin in the signal page's pin list, 0: none
    int32_t changed;   // edited since the last configuration download
    int32_t setup;     // belongs to the machine setup
};

constexpr int SIGNAL_TABLE_SIZE = 256;

// Number of rows of a table: the count the last rebuild recorded, else up to
// the first number 0. Walkers skip the number-0 records within it.
int SignalTableLength(const EZSignalTyp* table);
// Records the rows a rebuild filled (the end marker stays behind them).
void SetSignalTableLength(const EZSignalTyp* table, int rows);
// Empties both tables and forgets their recorded counts.
void ClearSignalTables();

struct SignalTables {
    EZSignalTyp inputs[SIGNAL_TABLE_SIZE] = {};
    EZSignalTyp outputs[SIGNAL_TABLE_SIZE] = {};
    // Rows the last rebuild recorded; -1: no rebuild recorded a count yet.
    int inputRows = -1;
    int outputRows = -1;

    // Base ports (or connector numbers) of the two parallel-port style
    // connectors as the signal page set them last; 0 when there is none. The
    // "old" pair holds the addresses of the last rebuild with typed
    // addresses, the reference for moving the signals when an address changes.
    int32_t lpt1Address = 0;
    int32_t lpt2Address = 0;
    int32_t oldLpt1Address = 0;
    int32_t oldLpt2Address = 0;
};
// The program's signal tables.
SignalTables& TheSignalTables();
