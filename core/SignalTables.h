// The assignment of the logical input and output signals to port pins, as the
// parameter dialog edits it and the controller reports it. The signal page
// records how many rows it built per table; every walk goes by that count and
// skips a record with signal number 0 (a signal whose text is missing), so
// one missing text does not hide the signals after it. Before the first
// rebuild a table is used up to its first record with number 0.
#pragma once

#include <QByteArray>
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

// The records change through the functions below, each naming its table (the
// inputs or the outputs of TheSignalTables()) and row.
struct SignalPin {
    int32_t port = 0;
    int32_t bit = 0;
    int32_t inverted = 0;
};

// --- the signal page ---------------------------------------------------------------
// A rebuild names row `row`: its signal number and its 8-bit name (the first
// 39 bytes); the record counts as sent.
void NameSignal(const EZSignalTyp* table, int row, int32_t number, const QByteArray& name);
// A rebuild filled `rows` rows: the record after them ends the used part.
void EndSignalTable(const EZSignalTyp* table, int rows);
// The row's pin stands at list position `position` of the pin list as built.
void PlaceSignal(const EZSignalTyp* table, int row, int32_t position);
// The operator gave the row the pin at list position `position`, or took its
// pin away; either goes out with the next configuration download.
void AssignSignalPin(const EZSignalTyp* table, int row, const SignalPin& pin, int32_t position);
void ClearSignalPin(const EZSignalTyp* table, int row);
// The rows on port `from` go to port `to` (0: they lose their pin).
void MoveSignalPort(const EZSignalTyp* table, int32_t from, int32_t to);
// Connector `port` (0 or 1): its address as the page set it last, and the
// address its records were last moved to.
void SetSignalPortAddress(int port, int32_t address);
void SetSignalPortOldAddress(int port, int32_t address);
int32_t SignalPortAddress(int port);
int32_t SignalPortOldAddress(int port);

// --- the controller ------------------------------------------------------------------
// The row's pin as the controller reported it (no list position yet).
void TakeSignalPin(const EZSignalTyp* table, int row, const SignalPin& pin);
// The row's assignment went out with a configuration download.
void MarkSignalSent(const EZSignalTyp* table, int row);

// --- the machine-setup files ----------------------------------------------------------
// Every record of both tables belongs to the machine setup (mark 1) or not (0).
void MarkAllSignalsSetup(int32_t mark);
// The row belongs to the machine setup.
void MarkSignalSetup(const EZSignalTyp* table, int row);
// A setup file gives the row its number and pin; it belongs to the setup and
// goes out with the next configuration download.
void SetupSignal(const EZSignalTyp* table, int row, int32_t number, const SignalPin& pin);
// A setup file gave the row's pin to another signal.
void ReleaseSetupPin(const EZSignalTyp* table, int row);
