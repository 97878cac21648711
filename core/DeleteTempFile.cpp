// Kept apart from the other path helpers: it reads the start-up's file name.
#include "PathHelpers.h"
#include "Startup.h"

void DeleteTempFile() { DeleteFileIfReadable(TheStartup().transferFilePath); }
