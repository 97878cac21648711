// Stand-in until the own-data-file importer lands: it records nothing, so a load of such
// a file ends with "nothing to show". Delete this file with the real importer.
#include "JobImport.h"

void InitDataFileImport() { InitImportCommon(); }
int32_t InterpretDataFile() { return FinishImport(); }
