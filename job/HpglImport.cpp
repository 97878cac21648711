// Stand-in until the HP-GL interpreter lands in this file.
#include "JobImport.h"

void InitHpglImport() { InitImportCommon(); }
int32_t InterpretHpgl() { return FinishImport(); }
