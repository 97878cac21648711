// The read of a job file itself, without the window's part of a load: the
// conversion the file needs, the import, the extents and the post-passes.
// Plain C++: a tool that only reads jobs (korvant-jobinfo) links it without
// the loader's mode and its texts.
#pragma once

#include <cstdint>
#include <string>

#include "JobLoader.h"

struct ImportContext;

// The listing of the trace is offered for jobs of fewer lines than this.
constexpr int32_t kListingLinesMax = 500000;

// What the read of a job found beside its outcome: whether the listing of the
// trace is offered (decided right after the parse, as the trace is closed),
// and the file's modification stamp once the job was read whole.
struct JobReadResult {
    JobReadOutcome outcome = JOB_READ_OPEN_FAILED;
    bool listingDecided = false;
    bool listing = false;
    bool fileAgeTaken = false;
    int64_t fileAge = -1;
};

// True when `s` ends in `tail` (upper case) in either case: a job's kind by
// its file's extension.
bool EndsWithNoCase(const std::string& s, const char* tail);

// Closes the job file and forgets how its lines end.
void CloseJobInput();

// The read, on whichever thread holds the import context, into the context's
// job. `progress` (may be null) is called on the way while the read runs on
// the GUI thread.
JobReadResult ReadJobInContext(const std::string& path, ImportContext& ctx,
                               void (*progress)() = nullptr);
