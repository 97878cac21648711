// Stand-in until the drill-data importer lands: it records nothing, so a load of such
// a file ends with "nothing to show". Delete this file with the real importer.
#include "JobImport.h"

void InitDrillImport() { InitImportCommon(); }
int32_t InterpretDrillFile() { return FinishImport(); }
