// Stand-ins for windows of the main window that are not in yet: no handwheel
// form is made.
#include "WindowStandIns.h"

#include "Korvant.h"

#include "ParamTable.h"

void CreateHidForm(TKorvant*) {}
