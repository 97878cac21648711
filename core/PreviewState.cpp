#include "PreviewState.h"

namespace {

bool& PreviewStaleFlag()
{
    static bool stale = false;
    return stale;
}

} // namespace

void MarkPreviewStale() { PreviewStaleFlag() = true; }

bool PreviewStale() { return PreviewStaleFlag(); }

void ClearPreviewStale() { PreviewStaleFlag() = false; }
