#include "SignalTables.h"

#include <cstring>

EZSignalTyp g_InputSignals[SIGNAL_TABLE_SIZE];
EZSignalTyp g_OutputSignals[SIGNAL_TABLE_SIZE];
int32_t g_Lpt2Address = 0;

int SignalTableLength(const EZSignalTyp* table)
{
    int n = 0;
    while (n < SIGNAL_TABLE_SIZE && table[n].number != 0)
        ++n;
    return n;
}

void ClearSignalTables()
{
    std::memset(g_InputSignals, 0, sizeof g_InputSignals);
    std::memset(g_OutputSignals, 0, sizeof g_OutputSignals);
}
