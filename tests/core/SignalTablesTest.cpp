/*
 * Checks the two global signal tables, inputs and outputs, through the functions that change them,
 * clearing them before and after each test. A change names its table by a read-only pointer to the
 * first row, and mostly a row index with it. The largest test runs a list of changes against both
 * tables and compares the rows as plain number fields. The others cover the used length, the
 * rebuild and the connector addresses.
 */
#include <gtest/gtest.h>

#include "SignalTables.h"

#include <cstring>
#include <functional>
#include <ostream>

TEST(SignalTables, LengthIsTheRecordedCountElseUpToTheFirstEmptyNumber)
{
    ClearSignalTables();
    // Without a recorded count the length stops at the first number 0: 221, 0, 222 gives 1. Once 3
    // is recorded, the gap counts as a used row.
    TheSignalTables().inputs[0].number = 221;
    TheSignalTables().inputs[1].number = 0;
    TheSignalTables().inputs[2].number = 222;
    EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 1) << "before any rebuild";
    SetSignalTableLength(TheSignalTables().inputs, 3);
    EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 3);
    EXPECT_EQ(SignalTableLength(TheSignalTables().outputs), 0) << "each table has its own count";
    // A recorded count is cut to the table size, so a loop up to the length stays inside the
    // array.
    SetSignalTableLength(TheSignalTables().outputs, SIGNAL_TABLE_SIZE + 5);
    EXPECT_EQ(SignalTableLength(TheSignalTables().outputs), SIGNAL_TABLE_SIZE);
    ClearSignalTables();
    EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 0);
    TheSignalTables().inputs[0].number = 5;
    EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 1) << "clearing forgets the count";
    ClearSignalTables();
}

namespace {

// The numeric fields of a record, for comparing.
struct Fields {
    int32_t number, port, bit, inverted, position, changed, setup;
    bool operator==(const Fields&) const = default;
};

// The values go in by position, so their order here must be that of the Fields members.
Fields FieldsOf(const EZSignalTyp& r) { return {r.number, r.port, r.bit, r.inverted, r.position, r.changed, r.setup}; }

// gtest prints a failed comparison with this; without it the fields would show as raw bytes.
std::ostream& operator<<(std::ostream& os, const Fields& f)
{
    return os << "number " << f.number << " port " << f.port << " bit " << f.bit << " inverted " << f.inverted
              << " position " << f.position << " changed " << f.changed << " setup " << f.setup;
}

void Put(EZSignalTyp& r, const Fields& f)
{
    r.number = f.number;
    r.port = f.port;
    r.bit = f.bit;
    r.inverted = f.inverted;
    r.position = f.position;
    r.changed = f.changed;
    r.setup = f.setup;
}

} // namespace

// Each change of the page, the controller and the setup files touches its own
// fields of the row it names, and nothing of the neighbouring rows or the other table.
TEST(SignalTables, EachChangeTouchesItsFieldsOfTheNamedRowOnly)
{
    const Fields start{5, 0x378, 3, 1, 7, 0, 0};
    // Both marks start at 1 here, so that a change which clears one of them shows.
    const Fields sentStart{5, 0x378, 3, 1, 7, 1, 1};
    struct Case {
        const char* change;
        Fields before;
        std::function<void(const EZSignalTyp*)> apply;
        Fields after;
    };
    // Expected rows read number, port, bit, inverted, position, changed, setup. Moving port 0x378
    // to 0x278 rewrites the port and sets changed; moving it to 0 clears the whole pin and its
    // position too. ReleaseSetupPin clears the pin but keeps position 7.
    const Case cases[] = {
        {"the page assigns a pin", start, [](const EZSignalTyp* t) { AssignSignalPin(t, 1, {0x379, 2, 0}, 9); },
         {5, 0x379, 2, 0, 9, 1, 0}},
        {"the page takes the pin away", start, [](const EZSignalTyp* t) { ClearSignalPin(t, 1); }, {5, 0, 0, 0, 0, 1, 0}},
        {"the page places the pin in its list", start, [](const EZSignalTyp* t) { PlaceSignal(t, 1, 4); },
         {5, 0x378, 3, 1, 4, 0, 0}},
        {"the port moves", start, [](const EZSignalTyp* t) { MoveSignalPort(t, 0x378, 0x278); },
         {5, 0x278, 3, 1, 7, 1, 0}},
        {"the port goes", start, [](const EZSignalTyp* t) { MoveSignalPort(t, 0x378, 0); }, {5, 0, 0, 0, 0, 1, 0}},
        {"another port moves", start, [](const EZSignalTyp* t) { MoveSignalPort(t, 0x278, 0x378); }, start},
        {"the controller reports the pin", sentStart, [](const EZSignalTyp* t) { TakeSignalPin(t, 1, {0x300, 1, 0}); },
         {5, 0x300, 1, 0, 0, 1, 1}},
        {"the download sent it", sentStart, [](const EZSignalTyp* t) { MarkSignalSent(t, 1); }, {5, 0x378, 3, 1, 7, 0, 1}},
        {"a setup file names it", start, [](const EZSignalTyp* t) { SetupSignal(t, 1, 12, {0x37A, 5, 1}); },
         {12, 0x37A, 5, 1, 7, 1, 1}},
        {"a setup file gives its pin away", sentStart, [](const EZSignalTyp* t) { ReleaseSetupPin(t, 1); },
         {5, 0, 0, 0, 7, 1, 0}},
        {"a template marks it", start, [](const EZSignalTyp* t) { MarkSignalSetup(t, 1); }, {5, 0x378, 3, 1, 7, 0, 1}},
    };
    // The neighbours sit on another port.
    const Fields neighbour{6, 0x279, 4, 0, 8, 0, 0};
    for (const bool inputs : {true, false}) {
        for (const Case& c : cases) {
            ClearSignalTables();
            EZSignalTyp* own = inputs ? TheSignalTables().inputs : TheSignalTables().outputs;
            EZSignalTyp* other = inputs ? TheSignalTables().outputs : TheSignalTables().inputs;
            Put(own[0], neighbour);
            Put(own[1], c.before);
            Put(own[2], neighbour);
            // The other table gets the same row, port 0x378 included, so a change that reaches
            // into both tables is caught.
            Put(other[1], c.before);
            SetSignalTableLength(own, 3);
            SetSignalTableLength(other, 3);
            c.apply(own);
            EXPECT_EQ(FieldsOf(own[1]), c.after) << c.change;
            EXPECT_EQ(FieldsOf(own[0]), neighbour) << c.change;
            EXPECT_EQ(FieldsOf(own[2]), neighbour) << c.change;
            EXPECT_EQ(FieldsOf(other[1]), c.before) << c.change << ": the other table";
        }
    }
    // A table that is not one of the program's is none of theirs to change.
    EZSignalTyp foreign[3] = {};
    // The row would match a change, but the pointer belongs to neither table, so nothing may be
    // written.
    Put(foreign[1], start);
    for (const Case& c : cases) {
        c.apply(foreign);
        EXPECT_EQ(FieldsOf(foreign[1]), start) << c.change;
    }
    ClearSignalTables();
}

// A rebuild names its rows (a name keeps its first 39 bytes) and ends the
// used part after the last; the connectors keep their addresses apart.
TEST(SignalTables, RebuildNamesRowsEndsTheTableAndKeepsThePortAddresses)
{
    ClearSignalTables();
    // Leftovers of an earlier build: naming row 0 must clear its changed mark, and ending the
    // table at 2 must clear the number in row 2.
    TheSignalTables().inputs[0].changed = 1;
    TheSignalTables().inputs[2].number = 99;
    NameSignal(TheSignalTables().inputs, 0, 221, QByteArray(50, 'x'));
    // A row with number 0 still counts, because ending the table records 2 as its length; counting
    // up to the first 0 would give 1.
    NameSignal(TheSignalTables().inputs, 1, 0, "I - no text");
    EndSignalTable(TheSignalTables().inputs, 2);
    EXPECT_EQ(TheSignalTables().inputs[0].number, 221);
    EXPECT_EQ(TheSignalTables().inputs[0].changed, 0);
    EXPECT_EQ(std::strlen(TheSignalTables().inputs[0].name), sizeof TheSignalTables().inputs[0].name - 1);
    EXPECT_STREQ(TheSignalTables().inputs[1].name, "I - no text");
    EXPECT_EQ(TheSignalTables().inputs[2].number, 0);
    EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 2);

    SetSignalPortAddress(0, 0x378);
    SetSignalPortAddress(1, 0x278);
    SetSignalPortOldAddress(0, 900);
    // Writing to index 2 is dropped without touching either old address, and reading index 2 gives
    // 0.
    SetSignalPortOldAddress(2, 5);  // no third connector
    EXPECT_EQ(TheSignalTables().lpt1Address, 0x378);
    EXPECT_EQ(TheSignalTables().lpt2Address, 0x278);
    EXPECT_EQ(TheSignalTables().oldLpt1Address, 900);
    EXPECT_EQ(TheSignalTables().oldLpt2Address, 0);
    EXPECT_EQ(SignalPortAddress(1), 0x278);
    EXPECT_EQ(SignalPortOldAddress(0), 900);
    EXPECT_EQ(SignalPortAddress(2), 0);
    ClearSignalTables();
}
