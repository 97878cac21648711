// Stand-ins for windows of the main window that are not in yet: no profile
// file is applied and no handwheel form is made.
#include "WindowStandIns.h"

#include "Korvant.h"

#include "ParamTable.h"

// The name "0" stands for no profile: every parameter counts as part of the
// machine setting, so a change of any of them marks the setting as changed.
void ApplyProfileFile(TKorvant*, const QString& name)
{
    if (name != QLatin1String("0"))
        return;
    for (int i = 0; ParamTable[i].key; ++i)
        ParamTable[i].setupFlag = 1;
}
void CreateHidForm(TKorvant*) {}
