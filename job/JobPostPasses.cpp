#include "JobPostPasses.h"

#include "JobImport.h"
#include "JobModel.h"
#include "core/ParamTable.h"

unsigned char g_RotationApplied = 0;
unsigned char g_DosingPassPending = 0;
int g_JobStreamed = 0;

void RemoveShortMoves() {}
void NormalisePower() {}
void RotateJob() {}
void RemoveOriginMoves() {}
void ApplyDosingPass() {}

void RunLoadPostPasses()
{
    const int32_t sp = Param(P_SP);
    if (!g_JobStreamed) {
        RemoveShortMoves();
        NormalisePower();
        if (Param(P_WTAST) != 0 && !g_RotationApplied) {
            g_RotationApplied = 1;
            RotateJob();
        }
    }
    if (sp == DATA_FORMAT_HPGL || sp == DATA_FORMAT_NC || sp == DATA_FORMAT_HPGL_Z3 ||
        sp == DATA_FORMAT_HPGL_ZDU || sp == DATA_FORMAT_DXF || sp == DATA_FORMAT_DATAFILE)
        RemoveOriginMoves();
    g_DosingPassPending = 1;
}
