// Chooses the data format (SP) and, for some formats, the data unit (MA) of a
// job file from its first lines; nothing beyond the first megabyte is read.
#pragma once

extern double g_KeywordLinearFactor;  // X, Y, Z, I and J factor of the keyword-NC importer
extern double g_KeywordRotaryFactor;  // A, B and C factor of the keyword-NC importer

// Looks at the file named `path` (the job file name). Does nothing when
// parameter AI is 0 (g_ActiveDataFormat := -1) or the file cannot be opened.
void DetectDataFormat(const char* path);

// The format the content of `path` suggests, without touching any parameter
// (-1 when the file cannot be read).
int SuggestDataFormat(const char* path);
