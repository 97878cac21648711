// Stand-in until the DXF importer lands: it records nothing, so a load of such
// a file ends with "nothing to show". Delete this file with the real importer.
#include "JobImport.h"

void InitDxfImport() { InitImportCommon(); }
int32_t ReadDxf() { return FinishImport(); }
