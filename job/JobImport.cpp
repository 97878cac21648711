#include "JobImport.h"
#include "ImportContext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "JobModel.h"
#include "JobPostPasses.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/ErrorReporter.h"
#include "core/Home.h"
#include "core/PathHelpers.h"
#include "core/Startup.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Units.h"

ImporterPair g_Importer = {nullptr, nullptr};
int32_t g_ActiveDataFormat = -1;
uint8_t g_ImportEndOfInput = 0;
int32_t g_ImportLineNumber = 0;
FILE* g_ImportLog = nullptr;
int32_t g_LastImportError = 0;
int32_t g_ImportStatementLine = 0;
void (*g_SelectFormatButton)(int format) = nullptr;
double g_PlotMarkerCoords[4] = {-1.0, -1.0, -1.0, -1.0};

const char* DataFormatCaption(int format) { return ImportFormatFor(format).caption; }

bool IsDataFormat3D(int format) { return DataFormatHas(format, FORMAT_3D); }

ImporterPair ImporterForFormat(int format) { return ImportFormatFor(format).importer; }

std::string ProgramFilePath(const char* ext)
{
    const QString e = QString::fromLatin1(ext);
    if (!g_ProgramPath.isEmpty())
        return ReplaceExtension(g_ProgramPath, e).toLocal8Bit().toStdString();
    return HomePath(QStringLiteral("korvant.") + e).toLocal8Bit().toStdString();
}

void CloseElementDump()
{
    g_ElementDump.Close();
}

void PrepareImport()
{
    g_ZeroPointExtents[0] = g_ZeroPointExtents[1] = 0;
    g_ZeroPointExtents[2] = g_ZeroPointExtents[3] = 0;
    ResetJobExtents();
    g_JobElementCount = 0;

    if (const int32_t unit = ImportFormatFor(Param(P_SP)).dataUnit; unit >= 0) {
        SetImportParam(P_MA, unit, true);
    }
    const double f = DataUnitsPerMm() * 0.001;
    g_RecordStartPosition[0] = Param(P_UX) * f;
    g_RecordStartPosition[1] = Param(P_UY) * f;
    g_RecordStartPosition[2] = ApplyJobToolLength(Param(P_UZ)) * f;
    g_RecordPosition[0] = g_RecordStartPosition[0];
    g_RecordPosition[1] = g_RecordStartPosition[1];
    g_RecordPosition[2] = g_RecordStartPosition[2];
    g_RecordPosition[3] = 0;

    ResetRecorder();
    for (double& m : g_PlotMarkerCoords)
        m = -1.0;

    const int32_t toolCount = g_ToolCount < JOB_TOOL_FLAGS - 1 ? g_ToolCount : JOB_TOOL_FLAGS - 2;
    for (int i = 0; i <= toolCount; ++i) {
        ToolUsedInJob[i] = 0;
        g_ViewToolUsed[i] = 0;
    }

    ClearJobLists();

    g_Importer = ImporterForFormat(Param(P_SP));
    g_ActiveDataFormat = Param(P_SP);

    g_WalkPosition[0] = g_WalkPosition[1] = g_WalkPosition[2] = g_WalkPosition[3] = 0;
    g_CoordinatesAbsolute = 1;
    g_IncrementalAxes = 0;

    ResetJobReader();
    g_ImportEndOfInput = 0;

    CloseElementDump();
    if (!g_ProtocolFileName.isEmpty()) {
        CurrentImport().elementDumpLines = 0;
        g_ElementDump.Open(ProgramFilePath("DATA"),
                           "Korvant Data\nTyp Achsen Typ+Achsen Wkzg Oben X Y Z U Zeile\n");
    }
    g_MaxPower = 0;
    g_LastImportError = 0;
    g_ImportStatementLine = 0;
}

void SetDataFormat(int32_t n)
{
    if (g_SelectFormatButton) {
        const bool known = FindDataFormat(n) != nullptr;
        g_SelectFormatButton(known ? n : DATA_FORMAT_HPGL);
        if (known) {
            LogParameterChange(P_SP, Param(P_SP), n);
            ParamTable[P_SP].value = n;
        }
    }
    g_ActiveDataFormat = n;
}

void InitImportCommon()
{
    g_ImportTransformActive =
        (Param(P_SPX) != 0 || Param(P_SPY) != 0 || Param(P_NCDREHEN) != 0) ? 1 : 0;
    if (g_ImportLog) {
        std::fclose(g_ImportLog);
        g_ImportLog = nullptr;
    }
    if (Param(P_NCFENSTER)) {
        g_ImportLineNumber = 0;
        g_ImportLog = std::fopen(ProgramFilePath("NCF").c_str(), "w");
    }
}

void LogImportStatement(const char* text, int length)
{
    if (!g_ImportLog || !Param(P_NCFENSTER))
        return;
    ++g_ImportLineNumber;
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    std::fprintf(g_ImportLog, "%05d  %.*s\n", g_ImportLineNumber, length, text);
}

int32_t FinishImport()
{
    g_ImportEndOfInput = 1;
    if (g_ImportLog) {
        std::fclose(g_ImportLog);
        g_ImportLog = nullptr;
    }
    return 0;
}

void ImportError(int code, int a, const char* text)
{
    g_LastImportError = code;
    // The text (the token that came instead of a number, the include file's
    // name) belongs in the box: without it the operator cannot find the fault.
    ImportMessage(code, a, text ? QString::fromLocal8Bit(text) : QString());
    CurrentImport().abort = 1;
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
    if (CurrentImport().abort)
        return;
    char text[96];
    if (std::isfinite(mm))
        std::snprintf(text, sizeof text, "%s %.6g mm", word ? word : "", mm);
    else
        std::snprintf(text, sizeof text, "%s (no finite number)", word ? word : "");
    if (line <= 0)
        line = g_ImportStatementLine > 0 ? g_ImportStatementLine : g_JobReaderLine;
    ImportError(58, line, text);
}

ImportResult ImportJobFile(const char* path, bool postPasses)
{
    if (!OpenJobFile(path))
        return IMPORT_OPEN_FAILED;
    PrepareImport();
    ImportContext& import = CurrentImport();  // looked up once: the loop runs per statement
    import.abort = 0;
    g_RotationApplied = 0;
    if (g_Importer.init)
        g_Importer.init(import);
    int32_t progressNext = 3756;
    while (!import.abort && g_Importer.parse && g_Importer.parse(import)) {
        if (g_JobElementCount > progressNext) {
            progressNext = g_JobElementCount + 3756;
            RunJobMainTick();
        }
    }
    CloseElementDump();
    if (g_ImportLog && (CurrentImport().abort || g_ImportEndOfInput)) {
        std::fclose(g_ImportLog);
        g_ImportLog = nullptr;
    }
    // An importer that took a zero byte or a read failure for the end of its
    // input has not read the whole file: that job must not pass for complete.
    if (g_ImportEndOfInput && g_JobReadIncomplete && !CurrentImport().abort)
        ImportError(10);
    const bool finished = g_ImportEndOfInput || CurrentImport().abort;
    if (finished)
        CloseJobFile();

    if (CurrentImport().abort) {
        // The job is given up: nothing of it stays behind to be shown or run.
        ClearJobLists();
        ResetJobExtents();
        CurrentImport().abort = 0;
        return IMPORT_ABORTED;
    }
    if (DataFormatHas(Param(P_SP), FORMAT_EXTENTS_AFTER_PARSE) && !ComputeJobExtents()) {
        ClearJobLists();
        ResetJobExtents();
        CurrentImport().abort = 0;
        CloseJobFile();
        return IMPORT_ABORTED;
    }
    if (postPasses) {
        RunLoadPostPasses();
        // Without a loaded-stage tick to follow, the dosing pass runs here.
        if (g_DosingPassPending) {
            g_DosingPassPending = 0;
            ApplyDosingPass();
        }
    }
    if (JobExtentsEmpty()) {
        ImportMessage(10);
        CloseJobFile();
        ClearJobLists();
        return IMPORT_EMPTY;
    }
    return finished ? IMPORT_OK : IMPORT_PENDING;
}
