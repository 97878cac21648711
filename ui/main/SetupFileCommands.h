// The parameter and machine-setup file commands of the Parameter1 menu, and
// what the main window puts into the setup files' hooks.
#pragma once

#include <QDateTime>
#include <QString>

class TKorvant;
class TPagesDlg;

// The name a machine-setup save proposes for `when`: "yyyyMMdd-hhmm".
QString DefaultSetupName(const QDateTime& when);
