// Conversion between the internal base units (millimetres, millimetres per
// second: micrometres / 1000) and the unit system that EINH selects:
// 0 mm and mm/s, 1 mm and mm/min, 2 inch and inch/min.
#pragma once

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
