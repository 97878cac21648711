// Until the job run exists: a run that has no stop position, no message
// window and no keys of its own.
#include <cstdint>

int32_t g_ProgramRepeatCount = 0;
int32_t g_StartFromKind = 0;
int32_t g_StartFromValue = 0;
bool g_HwKey555 = false, g_HwKey556 = false;

void PollJobKeys() {}
void CloseJobMessage() {}
void UpdatePlotPanel() {}
int32_t GetJobPosition() { return 0; }
void ResetJobPosition() {}
