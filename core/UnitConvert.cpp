/*
 * Applies the unit system chosen by EINH to speeds, angular speeds and lengths. Private helpers do
 * the speed work for a given system; the public functions differ in where that system comes from:
 * the committed value, the dialog's working copy or the caller. The parameter table is read at
 * each call, so a changed EINH counts from the next conversion on.
 */
#include "UnitConvert.h"

#include "ParamTable.h"

#include <QString>

namespace {
// The inch speed factor is 2.3622 exactly, as the controller side expects it.
constexpr long double kInchSpeed = 2.3622L;
constexpr long double kInch = 25.4L;

double SpeedTo(int einh, double v)
{
    if (einh == 1)
        return double(v * 60.0L);
    // 10 mm/s becomes 23.622 inch/min here, and 600 mm/min in system 1.
    if (einh == 2)
        return double(v * kInchSpeed);
    return v;
}

double SpeedFrom(int einh, double v)
{
    if (einh == 1)
        return double(v * (1.0L / 60.0L));
    if (einh == 2)
        return double(v * (1.0L / kInchSpeed));
    return v;
}

// Degrees have no inch form, so systems 1 and 2 share the factor: 6 °/s becomes 360 °/min.
double AngularTo(int einh, double v) { return (einh == 1 || einh == 2) ? double(v * 60.0L) : v; }

int Committed() { return ParamTable[P_EINH].value; }
int Working() { return ParamTable[P_EINH].working; }
} // namespace

double SpeedToDisplay(double v) { return SpeedTo(Committed(), v); }
double SpeedFromDisplay(double v) { return SpeedFrom(Committed(), v); }
double AngularSpeedToDisplay(double v) { return AngularTo(Committed(), v); }
double LengthToDisplay(double v) { return Committed() == 2 ? double(v * (1.0L / kInch)) : v; }
double LengthFromDisplay(double v) { return Committed() == 2 ? double(v * kInch) : v; }

double SpeedToDialogUnit(double v) { return SpeedTo(Working(), v); }
double SpeedFromDialogUnit(double v) { return SpeedFrom(Working(), v); }
double AngularSpeedToDialogUnit(double v) { return AngularTo(Working(), v); }

double SpeedToUnitSystem(int einh, double v) { return SpeedTo(einh, v); }
double SpeedFromUnitSystem(int einh, double v) { return SpeedFrom(einh, v); }
double AngularSpeedToUnitSystem(int einh, double v) { return AngularTo(einh, v); }
double AngularSpeedFromUnitSystem(int einh, double v)
{
    return (einh == 1 || einh == 2) ? double(v * (1.0L / 60.0L)) : v;
}
double LengthToUnitSystem(int einh, double v) { return einh == 2 ? double(v * (1.0L / kInch)) : v; }
double LengthFromUnitSystem(int einh, double v) { return einh == 2 ? double(v * kInch) : v; }

QString FormatMilliValue(int32_t value)
{
    // 25400 gives "25.400" in millimetres and " 1.000" in inches, padded to six characters.
    return QString::asprintf("%6.3f", LengthToDisplay(double(static_cast<long double>(value) * 0.001L)));
}
