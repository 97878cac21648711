// Stand-in until the vector-file importer lands: it records nothing, so a load of such
// a file ends with "nothing to show". Delete this file with the real importer.
#include "JobImport.h"

void InitVectorImport() { InitImportCommon(); }
int32_t InterpretVectorFile() { return FinishImport(); }
