/*
 * Drives one import from the opened file to the finished job, through the importer pair that
 * belongs to the format in SP. ImportJobFile lets PrepareImport reset the job, the recorder and
 * the reader, runs the pair's init once and then its parse until that returns 0 or an error sets
 * abort. The importers call back into the helpers here for the trace, the end of input and faults
 * in numbers. Both sides meet in the current ImportContext, whose flags abort and importEndOfInput
 * tell the driver why the parse loop ended.
 */
#include "JobImport.h"
#include "ProgramRoot.h"
#include "ImportContext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "JobModel.h"
#include "JobPostPasses.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "ImportHost.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Units.h"

DataFormatSelection& TheDataFormatSelection()
{
    return ProgramRoot::Current().Part<DataFormatSelection>();
}

FormatSelector SetFormatSelector(FormatSelector select)
{
    return std::exchange(TheDataFormatSelection().selectButton, select);
}

const char* DataFormatCaption(int format) { return ImportFormatFor(format).caption; }

bool IsDataFormat3D(int format) { return DataFormatHas(format, FORMAT_3D); }

ImporterPair ImporterForFormat(int format) { return ImportFormatFor(format).importer; }

// The folder comes from the import's facts, which PrepareImport takes afresh unless the import
// runs in the background.
std::string ProgramFilePath(const char* ext)
{
    return ImportHostFilePath(CurrentImport().facts.programPath, ext);
}

namespace {
// Cuts at the last slash and never returns an empty string: "a/b.NCF" gives "a", "/b.NCF" gives
// "/" and a bare "b.NCF" gives ".".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string RealPath(const std::string& path)
{
    // With a null buffer realpath allocates its result, so it is freed here once copied. A path
    // that does not resolve, such as a dangling link, comes back empty.
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::string out = resolved ? resolved : "";
    std::free(resolved);
    return out;
}
} // namespace

FILE* CreateTraceFile(const std::string& path)
{
    struct stat st {};
    // lstat sees the link itself where stat would follow it. Both folders are resolved before they
    // are compared, so a folder that is itself reached through a link still matches. A link whose
    // target does not resolve is removed too, as O_CREAT could otherwise create the file where it
    // points.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const std::string target = RealPath(path);
        const std::string folder = RealPath(FolderOf(path));
        if (target.empty() || folder.empty() || FolderOf(target) != folder)
            ::unlink(path.c_str());
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, "w");
    // fdopen owns the descriptor only when it succeeds; on failure it would leak without this
    // close.
    if (!f)
        ::close(fd);
    return f;
}

void CloseElementDump()
{
    CurrentImport().record.elementDump.Close();
}

void PrepareImport()
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    if (!ctx.background)
        ctx.TakeFacts();  // a background import took them with the settings
    job.zeroPointExtents[0] = job.zeroPointExtents[1] = 0;
    job.zeroPointExtents[2] = job.zeroPointExtents[3] = 0;
    ResetJobExtents(job);
    job.elementCount = 0;

    // A format with a negative dataUnit leaves MA as it stands.
    if (const int32_t unit = ImportFormatFor(Param(P_SP)).dataUnit; unit >= 0) {
        SetImportParam(P_MA, unit, true);
    }
    // UX, UY and startZ count thousandths of a millimetre, the recorder works in data units: at 40
    // units per mm, UX = 5000 becomes 5000 * 0.04 = 200.
    const double f = DataUnitsPerMm() * 0.001;
    rs.startPosition[0] = Param(P_UX) * f;
    rs.startPosition[1] = Param(P_UY) * f;
    rs.startPosition[2] = ctx.facts.startZ * f;
    rs.position[0] = rs.startPosition[0];
    rs.position[1] = rs.startPosition[1];
    rs.position[2] = rs.startPosition[2];
    rs.position[3] = 0;

    ResetRecorder();
    for (double& m : ctx.plotMarkerCoords)
        m = -1.0;

    // The loop below runs up to and including toolCount, so a count of 20 clears 21 entries.
    // Larger counts are capped so that the highest index touched is JOB_TOOL_FLAGS - 2.
    const int32_t toolCount =
        ctx.facts.toolCount < JOB_TOOL_FLAGS - 1 ? ctx.facts.toolCount : JOB_TOOL_FLAGS - 2;
    // A job read in place starts, as one read into a model of its own does,
    // with no tool of the job before marked for the view to compile.
    for (int i = 0; i <= toolCount; ++i) {
        job.toolUsed[i] = 0;
        job.viewToolUsed[i] = 0;
        job.viewToolCompile[i] = 0;
    }

    ClearJobLists(job);

    ctx.importer = ImporterForFormat(Param(P_SP));
    ctx.importedFormat = Param(P_SP);
    if (!ctx.background)
        TheDataFormatSelection().active = ctx.importedFormat;

    job.walkPosition[0] = job.walkPosition[1] = job.walkPosition[2] = job.walkPosition[3] = 0;
    job.coordinatesAbsolute = 1;
    job.incrementalAxes = 0;

    ResetJobReader();
    ctx.importEndOfInput = 0;

    rs.elementDump.Close();
    // The protocol file's name serves only as the switch here; the dump itself goes to the
    // program's DATA file.
    if (!ctx.facts.protocolFileName.empty()) {
        ctx.elementDumpLines = 0;
        rs.elementDump.Open(ProgramFilePath("DATA"),
                            "Korvant Data\nTyp Achsen Typ+Achsen Wkzg Oben X Y Z U Zeile\n");
    }
    job.maxPower = 0;
    ctx.lastImportError = 0;
    ctx.importStatementLine = 0;
    ctx.rotationApplied = 0;
}

// With a selector present, an n without a record is shown as HP-GL and leaves SP untouched, while
// the active format still takes n as given.
void SetDataFormat(int32_t n)
{
    if (TheDataFormatSelection().selectButton) {
        const bool known = FindDataFormat(n) != nullptr;
        TheDataFormatSelection().selectButton(known ? n : DATA_FORMAT_HPGL);
        if (known) {
            ImportHostSetParameter(P_SP, n, true);
        }
    }
    TheDataFormatSelection().active = n;
}

void InitImportCommon()
{
    ImportContext& ctx = CurrentImport();
    ctx.record.importTransformActive =
        (Param(P_SPX) != 0 || Param(P_SPY) != 0 || Param(P_NCDREHEN) != 0) ? 1 : 0;
    // A trace left open by an import that did not reach its end is closed first, or its handle
    // would be lost when the new one is stored.
    if (ctx.importLog) {
        std::fclose(ctx.importLog);
        ctx.importLog = nullptr;
    }
    if (Param(P_NCFENSTER)) {
        ctx.importLineNumber = 0;
        ctx.importLog = CreateTraceFile(ProgramFilePath("NCF"));
    }
}

// A negative length means that text ends in a zero byte; with a length given it need not, as the
// precision in the format stops the output there. The third statement "G1 X5" is written as "00003
// G1 X5".
void LogImportStatement(const char* text, int length)
{
    ImportContext& ctx = CurrentImport();
    if (!ctx.importLog || !Param(P_NCFENSTER))
        return;
    ++ctx.importLineNumber;
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    std::fprintf(ctx.importLog, "%05d  %.*s\n", ctx.importLineNumber, length, text);
}

// The 0 it returns is what the parser hands on to end the driver's loop. The flag set here
// separates a real end from a parser that merely stopped, which ImportJobFile reports as
// IMPORT_PENDING.
int32_t FinishImport()
{
    ImportContext& ctx = CurrentImport();
    ctx.importEndOfInput = 1;
    if (ctx.importLog) {
        std::fclose(ctx.importLog);
        ctx.importLog = nullptr;
    }
    return 0;
}

void ImportError(int code, int a, const char* text)
{
    ImportContext& ctx = CurrentImport();
    ctx.lastImportError = code;
    // The text (the token that came instead of a number, the include file's
    // name) belongs in the box: without it the operator cannot find the fault.
    ImportMessage(code, a, text ? std::string(text) : std::string());
    ctx.abort = 1;
}

bool CheckImportCoordinate(double mm, const char* word, int line)
{
    if (std::isfinite(mm) && std::fabs(mm) <= IMPORT_COORDINATE_LIMIT_MM)
        return true;
    ReportImportCoordinate(mm, word, line);
    return false;
}

void ReportImportCoordinate(double mm, const char* word, int line)
{
    const ImportContext& ctx = CurrentImport();
    // Only the first fault is reported: once the import is aborted, later bad values in the same
    // statement bring up no further box.
    if (ctx.abort)
        return;
    char text[96];
    if (std::isfinite(mm))
        std::snprintf(text, sizeof text, "%s %.6g mm", word ? word : "", mm);
    else
        std::snprintf(text, sizeof text, "%s (no finite number)", word ? word : "");
    // Without a line from the caller, the line of the current statement is named, and the reader's
    // own line only when no statement line is set.
    if (line <= 0)
        line = ctx.importStatementLine > 0 ? ctx.importStatementLine : ctx.reader.jobReaderLine;
    ImportError(58, line, text);
}

void ReportUnreadableNumber(std::string_view text, int line)
{
    const ImportContext& ctx = CurrentImport();
    if (ctx.abort)
        return;
    if (line <= 0)
        line = ctx.importStatementLine > 0 ? ctx.importStatementLine : ctx.reader.jobReaderLine;
    // A string_view need not end in a zero byte, and ImportError takes a C string, so the text is
    // copied.
    const std::string shown(text.substr(0, 32));
    ImportError(58, line, shown.c_str());
}

// For "-1.#IND" the sign is skipped, neither word matches, the digit loop passes the 1, and the
// ".#" that follows gives true. An ordinary "-1.5" fails at the last test.
bool SpellsNoNumber(std::string_view text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    auto opens = [&](const char* word) {
        const size_t n = std::strlen(word);
        if (text.size() - i < n)
            return false;
        // Setting bit 0x20 turns an ASCII capital into its small letter, so the words passed in
        // must be in small letters.
        for (size_t k = 0; k < n; ++k)
            if ((text[i + k] | 0x20) != word[k])
                return false;
        return true;
    };
    if (opens("nan") || opens("inf"))
        return true;
    // 1.#QNAN, -1.#IND, 1.#INF: digits, a point and '#'.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i + 1 < text.size() && text[i] == '.' && text[i + 1] == '#';
}

ImportResult ImportJobFile(const char* path, bool postPasses)
{
    if (!OpenJobFile(path))
        return IMPORT_OPEN_FAILED;
    PrepareImport();
    ImportContext& import = CurrentImport();  // looked up once: the loop runs per statement
    JobModel& job = *import.job;
    import.abort = 0;
    if (import.importer.init)
        import.importer.init(import);
    int32_t progressNext = 3756;
    while (!import.abort && import.importer.parse && import.importer.parse(import)) {
        // The main tick runs after about every 3756 new elements. One statement may record many,
        // so the next mark counts from the present number: at 3757 elements it moves to 7513.
        if (job.elementCount > progressNext) {
            progressNext = job.elementCount + 3756;
            RunJobMainTick();
        }
    }
    CloseElementDump();
    if (import.importLog && (import.abort || import.importEndOfInput)) {
        std::fclose(import.importLog);
        import.importLog = nullptr;
    }
    // An importer that took a zero byte or a read failure for the end of its
    // input has not read the whole file: that job must not pass for complete.
    if (import.importEndOfInput && import.reader.jobReadIncomplete && !import.abort)
        ImportError(10);
    // Taken after the check above, since its ImportError sets abort. An import that is not
    // finished keeps its file open, so that more of it can be read later.
    const bool finished = import.importEndOfInput || import.abort;
    if (finished)
        CloseJobFile();

    if (import.abort) {
        // The job is given up: nothing of it stays behind to be shown or run.
        ClearJobLists(job);
        ResetJobExtents(job);
        import.abort = 0;
        return IMPORT_ABORTED;
    }
    // Extents that cannot be computed count as an abort. The file may still be open here if the
    // parser stopped early, hence the close.
    if (DataFormatHas(Param(P_SP), FORMAT_EXTENTS_AFTER_PARSE) && !ComputeJobExtents()) {
        ClearJobLists(job);
        ResetJobExtents(job);
        import.abort = 0;
        CloseJobFile();
        return IMPORT_ABORTED;
    }
    if (postPasses) {
        RunLoadPostPasses();
        // Without a loaded-stage tick to follow, the dosing pass runs here.
        if (import.dosingPassPending) {
            import.dosingPassPending = 0;
            ApplyDosingPass(job);
        }
    }
    // Judged only after the post-passes. ImportMessage shows the error without setting abort, so
    // no flag has to be cleared on this way out.
    if (JobExtentsEmpty(job)) {
        ImportMessage(10);
        CloseJobFile();
        ClearJobLists(job);
        return IMPORT_EMPTY;
    }
    return finished ? IMPORT_OK : IMPORT_PENDING;
}
