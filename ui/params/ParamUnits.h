// The unit labels of the parameter dialog and the conversions between the
// stored integers and the dialog's unit systems, as data and pure functions.
// The dialog's handlers that use them are in ParamUnits.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// What a unit label stands beside.
enum class UnitGroup : uint8_t {
    Speed,
    Length,
    TravelPerRevolution,  // X, Y, Z
    FourthTravel,
    FourthPosition,
    FourthSpeed,
};

struct UnitLabelRow {
    const char* name;
    UnitGroup group;
    const char* sheet;  // where the window lays it out
};
// The fixed labels and after them those of the fields (PagesDlgTables.h),
// whose unit follows from their conversion.
const std::vector<UnitLabelRow>& UnitLabelTable();

enum class Conversion : uint8_t;
// The group of a field's unit label; false for a conversion that shows no unit.
bool UnitGroupOf(Conversion k, UnitGroup& group);
inline bool HasUnitLabel(Conversion k)
{
    UnitGroup group;
    return UnitGroupOf(k, group);
}

// The unit text id (section 4) of a group in unit system `einh` with the
// fourth axis rotary or not; 0 for a unit system other than 0, 1, 2.
int UnitCaptionId(UnitGroup group, int einh, bool rotary);

// The letters A, B and C (entries 3..5) make the fourth axis turn.
inline bool FourthAxisRotary(int letter) { return letter > 2 && letter < 6; }
// The fourth axis' letter of an entry 0..6, 0 for any other value.
char FourthAxisLetter(int entry);

// How a converted edit shows its stored integer (thousandths of its unit).
enum class ShownKind : uint8_t { Length, Speed, AngularSpeed };
// The number shown for a stored integer in unit system `einh`, and back
// (rounded to the stored integer).
double StoredToShown(ShownKind kind, int einh, int32_t stored);
int32_t ShownToStored(ShownKind kind, int einh, double shown);

// The speed edits that follow the dialog's unit system, in their order, with
// the record each shows; the tool rows show the tools of `bank`.
void ForEachSpeedEdit(int bank, const std::function<void(const char* edit, int record, bool fourthAxis)>& visit);
