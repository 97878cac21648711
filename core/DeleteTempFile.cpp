// Kept apart from the other path helpers: it reads the start-up's file name.
#include "PathHelpers.h"

void DeleteTempFile() { DeleteFileIfReadable(g_TransferFilePath); }
