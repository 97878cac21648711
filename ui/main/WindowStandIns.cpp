// Stand-ins for windows of the main window that are not in yet: no profile is
// applied (every parameter counts as part of the setup), no handwheel form is
// made, the program listing never shows and no working file is held open.
#include "Korvant.h"

bool g_FileListLoading = false;

void ApplyProfileFile(TKorvant*, const QString&) {}
void CreateHidForm(TKorvant*) {}
void OpenFileList() {}
void CloseFileList() {}
void CloseWorkingFiles() {}
// The tool-selection window is never open.
bool g_ToolSelectionOpen = false;
