// Stand-ins for windows of the main window that are not in yet: no profile is
// applied (every parameter counts as part of the setup), no handwheel form is
// made and no working file is held open.
#include "WindowStandIns.h"

#include "Korvant.h"

void ApplyProfileFile(TKorvant*, const QString&) {}
void CreateHidForm(TKorvant*) {}
void CloseWorkingFiles() {}
// The tool-selection window is never open.
bool g_ToolSelectionOpen = false;
