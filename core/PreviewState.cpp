/*
 * Keeps the stale flag in the current program root, so each call acts on whichever root is
 * current.
 */
#include "PreviewState.h"
#include "ProgramRoot.h"

namespace {

struct PreviewStaleness {
    bool stale = false;
};

bool& PreviewStaleFlag()
{
    return ProgramRoot::Current().Part<PreviewStaleness>().stale;
}

} // namespace

void MarkPreviewStale() { PreviewStaleFlag() = true; }

bool PreviewStale() { return PreviewStaleFlag(); }

void ClearPreviewStale() { PreviewStaleFlag() = false; }
