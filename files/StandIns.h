// Services of the core runtime that these files need before the core has them.
// Each one does the least its callers here rely on.
#pragma once

#include <QString>
#include <cstdint>

// The operating log <program>.LOG: dated lines while parameter LOG is set.
extern QString g_LogFileName;
int32_t WriteLogLine(const QString& text);

// Language column of the texts; only remembered here.
extern int g_LanguageIndex;
void SetLanguageIndex(int index);

// UZ from a tool length; here it only reports that it was asked.
extern int g_SetZeroZRequests;
void SetZeroZFromToolLength(int source, int tool);

// Asks the command sequencer to store the parameters in the controller when
// the controller keeps them (PCC); waits for the program-mode stack.
void RequestControllerParameterStore();
