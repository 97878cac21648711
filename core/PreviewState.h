// Whether the job preview must be rebuilt. Whatever changes what the preview
// shows (a parameter file, the zero point, the view's settings, a freshly read
// job) marks it; the job-loaded mode rebuilds the preview on its next tick.
#pragma once

void MarkPreviewStale();
bool PreviewStale();
// The preview has just been rebuilt.
void ClearPreviewStale();
