#include "PreviewState.h"

namespace {

bool s_PreviewStale = false;

} // namespace

void MarkPreviewStale() { s_PreviewStale = true; }

bool PreviewStale() { return s_PreviewStale; }

void ClearPreviewStale() { s_PreviewStale = false; }
