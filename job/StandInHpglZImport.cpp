// Stand-in until the HP-GL with Z words importer lands: it records nothing, so a load of such
// a file ends with "nothing to show". Delete this file with the real importer.
#include "JobImport.h"

void InitHpglZImport() { InitImportCommon(); }
int32_t InterpretHpglZ() { return FinishImport(); }
