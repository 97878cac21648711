// Until the program listing window exists: it never finishes loading, so no
// line can be marked.
#include "KorvantNeeds.h"

bool g_FileListLoaded = false;

int32_t GetFileListMarkedLine() { return 0; }
