// Stand-in until the G-code importer lands: it records nothing, so a load of such
// a file ends with "nothing to show". Delete this file with the real importer.
#include "JobImport.h"

void InitNcImport() { InitImportCommon(); }
int32_t InterpretNcProgram() { return FinishImport(); }
