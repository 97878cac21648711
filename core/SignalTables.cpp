#include "SignalTables.h"
#include "ProgramRoot.h"

#include <cstring>

SignalTables& TheSignalTables()
{
    return ProgramRoot::Current().Part<SignalTables>();
}

namespace {

int* RowsOf(const EZSignalTyp* table)
{
    if (table == TheSignalTables().inputs)
        return &TheSignalTables().inputRows;
    if (table == TheSignalTables().outputs)
        return &TheSignalTables().outputRows;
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
    TheSignalTables().inputRows = TheSignalTables().outputRows = -1;
    std::memset(TheSignalTables().inputs, 0, sizeof TheSignalTables().inputs);
    std::memset(TheSignalTables().outputs, 0, sizeof TheSignalTables().outputs);
}
