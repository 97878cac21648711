// The read of a job file without the window's part of a load (JobFileRead.h).
#include "JobFileRead.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ImportContext.h"
#include "JobImport.h"
#include "JobModel.h"
#include "JobPostPasses.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/ParamTable.h"

bool EndsWithNoCase(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

void CloseJobInput()
{
    CloseJobFile();
    CurrentImport().loneCrEndsLine = 0;
}

int64_t JobFileAgeOf(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

int PrepareJobFileCopy(const std::string& path, JobFileReadPlan& plan, bool searchLineEnds)
{
    plan = {};
    const bool postScript = EndsWithNoCase(path, "AI") || EndsWithNoCase(path, "PS");
    if (!postScript && !searchLineEnds) {
        plan.lineEndsOpen = true;
        return 1;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 1;
    int result = 1;
    if (postScript) {
        const int c = std::fgetc(f);
        if (c != EOF && c != '!' && c != '%' && c != 'P') {
            plan.skipHeader = true;
            result = 0;
        }
    } else if (FirstCrStandsAlone(fileno(f))) {
        // A file with plain line feeds has no carriage return at all: the
        // search covers the whole file, in blocks, not byte by byte.
        plan.loneCrEnds = true;
        result = 0;
    }
    std::fclose(f);
    return result;
}

// The read itself, on whichever thread holds the import context: open, the
// import, the extents and the post-passes, into the context's job.
JobReadResult ReadJobInContext(const std::string& path, ImportContext& ctx, void (*progress)())
{
    JobReadResult r;
    JobModel& job = *ctx.job;
    CloseJobInput();
    // The line ends are left to the reader: only a file that holds a CR is
    // read through for them, not every large file before its import.
    JobFileReadPlan plan;
    PrepareJobFileCopy(path, plan, false);
    if (path.empty() || !OpenJobFile(path.c_str()))
        return r;
    if (plan.skipHeader)
        std::fseek(ctx.reader.jobFile, 30, SEEK_SET);
    ctx.loneCrEndsLine = plan.lineEndsOpen ? -1 : plan.loneCrEnds ? 1 : 0;

    PrepareImport();
    ctx.abort = 0;
    if (ctx.importer.init)
        ctx.importer.init(ctx);
    int32_t progressNext = 3756;
    while (!ctx.abort && ctx.importer.parse && ctx.importer.parse(ctx)) {
        if (job.elementCount > progressNext) {
            progressNext = job.elementCount + 3756;
            if (!ctx.background && progress)
                progress();
            RunJobMainTick();
        }
        if (ctx.cancel.load(std::memory_order_relaxed))
            ctx.abort = 1;
    }
    CloseElementDump();
    // A zero byte or a read failure before the end: not a complete job.
    if (ctx.importEndOfInput && ctx.reader.jobReadIncomplete && !ctx.abort)
        ImportError(10);
    if (ctx.importEndOfInput || ctx.abort) {
        if (ctx.importLog) {
            std::fclose(ctx.importLog);
            ctx.importLog = nullptr;
        }
        CloseJobInput();
    }
    r.listingDecided = true;
    r.listing = Param(P_NCFENSTER) != 0 && ctx.importLineNumber > 0 &&
                ctx.importLineNumber < kListingLinesMax && !ctx.abort;
    // The whole-job walks after the parse each get a fresh tick before them.
    RunJobMainTick();
    if (!ctx.abort) {
        if (DataFormatHas(Param(P_SP), FORMAT_EXTENTS_AFTER_PARSE))
            ComputeJobExtents();
        RunJobMainTick();
    }
    if (!ctx.abort) {
        RunLoadPostPasses();
        // Taken by the GUI thread's part of the load, whichever thread read.
        r.fileAge = JobFileAgeOf(path);
        r.fileAgeTaken = true;
    }
    if (ctx.abort) {
        CloseJobInput();
        ClearJobLists(job);
        ResetJobExtents(job);
        ctx.abort = 0;
        r.outcome = JOB_READ_ABORTED;
        return r;
    }
    if (JobExtentsEmpty(job)) {
        ImportMessage(10);
        CloseJobInput();
        ClearJobLists(job);
        r.outcome = JOB_READ_EMPTY;
        return r;
    }
    r.outcome = JOB_READ_LOADED;
    return r;
}

