/*
 * Holds the program's input and output signal tables and is the way their records get changed.
 * Callers pass a const table pointer and a row; the pointer is only compared with the two arrays,
 * and the writable record is then looked up, so a foreign table or a row outside 0 to 255 changes
 * nothing. A rebuild names its rows first and then ends the table, which records the row count
 * that later walks use. Edits set the changed mark, and reporting the record as sent clears it.
 */
#include "SignalTables.h"
#include "ProgramRoot.h"

#include <algorithm>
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

// The record of the program's own table; a table of neither side is none.
EZSignalTyp* RecordOf(const EZSignalTyp* table, int row)
{
    if (row < 0 || row >= SIGNAL_TABLE_SIZE)
        return nullptr;
    if (table == TheSignalTables().inputs)
        return &TheSignalTables().inputs[row];
    if (table == TheSignalTables().outputs)
        return &TheSignalTables().outputs[row];
    return nullptr;
}

void ClearPin(EZSignalTyp& rec)
{
    // Zero in all four fields means no pin. The changed mark stays set so that the removal is sent
    // as well.
    rec.port = rec.bit = rec.inverted = rec.position = 0;
    rec.changed = 1;
}

int32_t* AddressOf(int port, bool old)
{
    SignalTables& t = TheSignalTables();
    if (port == 0)
        return old ? &t.oldLpt1Address : &t.lpt1Address;
    if (port == 1)
        return old ? &t.oldLpt2Address : &t.lpt2Address;
    return nullptr;
}
} // namespace

int SignalTableLength(const EZSignalTyp* table)
{
    // A recorded 0 is a real count and is returned; only -1, or a table that is neither side,
    // falls through to the scan.
    if (const int* rows = RowsOf(table); rows && *rows >= 0)
        return *rows;
    int n = 0;
    // The bound comes first, so a full table without an end record stops at 256 instead of reading
    // past it.
    while (n < SIGNAL_TABLE_SIZE && table[n].number != 0)
        ++n;
    return n;
}

void SetSignalTableLength(const EZSignalTyp* table, int rows)
{
    // Any negative count becomes -1, "not recorded", and 300 becomes 256, so walks stay inside the
    // array.
    if (int* recorded = RowsOf(table))
        *recorded = rows < 0 ? -1 : (rows > SIGNAL_TABLE_SIZE ? SIGNAL_TABLE_SIZE : rows);
}

void ClearSignalTables()
{
    // With -1 instead of 0, rows filled in later without a rebuild are still found by the scan.
    TheSignalTables().inputRows = TheSignalTables().outputRows = -1;
    std::memset(TheSignalTables().inputs, 0, sizeof TheSignalTables().inputs);
    std::memset(TheSignalTables().outputs, 0, sizeof TheSignalTables().outputs);
}

void NameSignal(const EZSignalTyp* table, int row, int32_t number, const QByteArray& name)
{
    EZSignalTyp* rec = RecordOf(table, row);
    if (!rec)
        return;
    rec->number = number;
    rec->changed = 0;
    std::memset(rec->name, 0, sizeof rec->name);
    // At most 39 bytes are copied over the zeroed field, so its last byte remains the terminator.
    std::memcpy(rec->name, name.constData(), std::min<size_t>(name.size(), sizeof rec->name - 1));
}

void EndSignalTable(const EZSignalTyp* table, int rows)
{
    // With 256 rows there is no record left for the end mark; the recorded count alone then limits
    // the table.
    if (EZSignalTyp* end = RecordOf(table, rows))
        end->number = 0;
    SetSignalTableLength(table, rows);
}

void PlaceSignal(const EZSignalTyp* table, int row, int32_t position)
{
    if (EZSignalTyp* rec = RecordOf(table, row))
        rec->position = position;
}

void AssignSignalPin(const EZSignalTyp* table, int row, const SignalPin& pin, int32_t position)
{
    EZSignalTyp* rec = RecordOf(table, row);
    if (!rec)
        return;
    rec->position = position;
    rec->changed = 1;
    rec->port = pin.port;
    rec->bit = pin.bit;
    rec->inverted = pin.inverted;
}

void ClearSignalPin(const EZSignalTyp* table, int row)
{
    if (EZSignalTyp* rec = RecordOf(table, row))
        ClearPin(*rec);
}

void MoveSignalPort(const EZSignalTyp* table, int32_t from, int32_t to)
{
    const int rows = SignalTableLength(table);
    for (int i = 0; i < rows; ++i) {
        EZSignalTyp* rec = RecordOf(table, i);
        // Rows without a pin have port 0, so they match too when `from` is 0.
        if (!rec || rec->port != from)
            continue;
        if (to == 0) {
            ClearPin(*rec);
        } else {
            // Bit, inversion and list position survive a move; only port 0 drops the whole pin.
            rec->port = to;
            rec->changed = 1;
        }
    }
}

void SetSignalPortAddress(int port, int32_t address)
{
    if (int32_t* a = AddressOf(port, false))
        *a = address;
}

void SetSignalPortOldAddress(int port, int32_t address)
{
    if (int32_t* a = AddressOf(port, true))
        *a = address;
}

int32_t SignalPortAddress(int port)
{
    const int32_t* a = AddressOf(port, false);
    // An unknown connector reads as 0, the same as one without an address.
    return a ? *a : 0;
}

int32_t SignalPortOldAddress(int port)
{
    const int32_t* a = AddressOf(port, true);
    return a ? *a : 0;
}

void TakeSignalPin(const EZSignalTyp* table, int row, const SignalPin& pin)
{
    EZSignalTyp* rec = RecordOf(table, row);
    if (!rec)
        return;
    rec->port = pin.port;
    rec->bit = pin.bit;
    rec->inverted = pin.inverted;
    // The changed mark keeps its value here; PlaceSignal supplies the list position later.
    rec->position = 0;
}

void MarkSignalSent(const EZSignalTyp* table, int row)
{
    if (EZSignalTyp* rec = RecordOf(table, row))
        rec->changed = 0;
}

void MarkAllSignalsSetup(int32_t mark)
{
    for (int i = 0; i < SIGNAL_TABLE_SIZE; ++i)
        TheSignalTables().inputs[i].setup = TheSignalTables().outputs[i].setup = mark;
}

void MarkSignalSetup(const EZSignalTyp* table, int row)
{
    if (EZSignalTyp* rec = RecordOf(table, row))
        rec->setup = 1;
}

void SetupSignal(const EZSignalTyp* table, int row, int32_t number, const SignalPin& pin)
{
    EZSignalTyp* rec = RecordOf(table, row);
    if (!rec)
        return;
    rec->number = number;
    rec->port = pin.port;
    rec->bit = pin.bit;
    rec->inverted = pin.inverted;
    rec->setup = 1;
    rec->changed = 1;
}

void ReleaseSetupPin(const EZSignalTyp* table, int row)
{
    EZSignalTyp* rec = RecordOf(table, row);
    if (!rec)
        return;
    rec->port = rec->bit = rec->inverted = 0;
    // The number stays, so the row does not become an end mark for the scan.
    rec->setup = 0;
    rec->changed = 1;
}
