// Conversion between the internal base units (millimetres, millimetres per
// second: micrometres / 1000) and the unit system that EINH selects:
// 0 mm and mm/s, 1 mm and mm/min, 2 inch and inch/min.
#pragma once

#include <cstdint>

// By the committed value of EINH.
double SpeedToDisplay(double v);
double SpeedFromDisplay(double v);
double AngularSpeedToDisplay(double v);
double LengthToDisplay(double v);
double LengthFromDisplay(double v);

// The same by the parameter dialog's working copy of EINH.
double SpeedToDialogUnit(double v);
double SpeedFromDialogUnit(double v);
double AngularSpeedToDialogUnit(double v);

// The same for a given unit system (0, 1, 2 as EINH), for values shown in a
// unit system other than the one now committed.
double SpeedToUnitSystem(int einh, double v);
double SpeedFromUnitSystem(int einh, double v);
double AngularSpeedToUnitSystem(int einh, double v);
double AngularSpeedFromUnitSystem(int einh, double v);
double LengthToUnitSystem(int einh, double v);
double LengthFromUnitSystem(int einh, double v);

// A length in micrometres in the committed display unit, "%6.3f" (at most 12
// characters for any 32-bit value).
class QString;
QString FormatMilliValue(int32_t value);
