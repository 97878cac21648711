#include "SignalTables.h"

#include <cstring>

EZSignalTyp g_InputSignals[SIGNAL_TABLE_SIZE];
EZSignalTyp g_OutputSignals[SIGNAL_TABLE_SIZE];
int32_t g_Lpt1Address = 0;
int32_t g_Lpt2Address = 0;
int32_t g_OldLpt1Address = 0;
int32_t g_OldLpt2Address = 0;

namespace {
// -1: no rebuild recorded a count yet.
int g_InputRows = -1;
int g_OutputRows = -1;

int* RowsOf(const EZSignalTyp* table)
{
    if (table == g_InputSignals)
        return &g_InputRows;
    if (table == g_OutputSignals)
        return &g_OutputRows;
    return nullptr;
}
} // namespace

int SignalTableLength(const EZSignalTyp* table)
{
    if (const int* rows = RowsOf(table); rows && *rows >= 0)
        return *rows;
    int n = 0;
    while (n < SIGNAL_TABLE_SIZE && table[n].number != 0)
        ++n;
    return n;
}

void SetSignalTableLength(const EZSignalTyp* table, int rows)
{
    if (int* recorded = RowsOf(table))
        *recorded = rows < 0 ? -1 : (rows > SIGNAL_TABLE_SIZE ? SIGNAL_TABLE_SIZE : rows);
}

void ClearSignalTables()
{
    g_InputRows = g_OutputRows = -1;
    std::memset(g_InputSignals, 0, sizeof g_InputSignals);
    std::memset(g_OutputSignals, 0, sizeof g_OutputSignals);
}
