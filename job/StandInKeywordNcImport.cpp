// Stand-in until the keyword-NC importer lands: it records nothing, so a load of such
// a file ends with "nothing to show". Delete this file with the real importer.
#include "JobImport.h"

void InitKeywordNcImport() { InitImportCommon(); }
int32_t InterpretKeywordNc() { return FinishImport(); }
