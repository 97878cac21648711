#include "LinkState.h"

uint8_t g_ReplyLineReceived = 0;
uint32_t g_LastReceiveTick = 0;
uint32_t g_LastSendTick = 0;
uint8_t g_ControlEvent[CONTROL_EVENT_COUNT] = {};
uint8_t g_ControllerNak = 0;
uint8_t g_GuardHoodOpen = 0;
uint8_t g_PositionAnswerReceived = 0;
uint8_t g_StatusBit1 = 0;
uint8_t g_StatusBit2 = 0;
uint8_t g_StatusBit3 = 0;
uint8_t g_StatusInputBit = 0;
bool& g_SecondStatusBit1 = g_StatusDrivesFlag;
int32_t g_BlockNumber = 0;
int32_t g_ControllerStatus = 0;
int32_t g_LiveA = 0;
int32_t g_LiveSpindle = 0;
int32_t g_LiveFeed = 0;
uint8_t g_RawBlockReceived = 0;
uint8_t LiveReportSeen = 0;

int32_t g_TransferMode = 0;
int32_t g_ConfigWarning = 0;
int32_t g_ThcInputAssigned = 0;
int32_t g_JobCommandsSent = 0;
