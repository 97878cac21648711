// One optimiser run on the loaded job: the stages, the optimised job file
// beside the job and its hand-over as the next job to load.
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "ContourModel.h"
#include "core/JobFile.h"
#include "core/ParamIndex.h"
#include "core/ParamTable.h"
#include "core/PathHelpers.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"


namespace {

// Without a window the result lines go to the protocol log, once each, with
// the value they ended on.
class ProtocolLogSink : public OptimiserProgressSink {
public:
    void ResetLines(const QString&) override
    {
        Flush();
    }
    void ShowLine(int line, const QString& text) override
    {
        m_texts[line] = text;
        m_values[line].clear();
        m_last = std::max(m_last, line);
    }
    void ShowValue(int line, const QString& value) override { m_values[line] = value; }
    void Flush()
    {
        for (int i = 1; i <= m_last; ++i)
            ProtocolLog(m_texts[i] + QStringLiteral(" ") + m_values[i]);
        m_last = 0;
    }

private:
    QString m_texts[10], m_values[10];
    int m_last = 0;
};

bool AnyMainOption()
{
    return Param(P_KMBEREINIGEN) || Param(P_KMSUCHEN) || Param(P_KMRADIEN) || Param(P_KMLEERWEGE) ||
           Param(P_KMSKALIEREN);
}

} // namespace

void RunContourOptimiser(OptimiserProgressSink* sink)
{
    if (!AnyMainOption())
        return;
    struct Running {
        Running() { TheContourOptimiser().running = true; }
        ~Running() { TheContourOptimiser().running = false; }
    } running;
    ProtocolLogSink logSink;
    ContourModel m;
    m.progress.SetSink(sink ? sink : &logSink);
    m.progress.Show(0, 0);
    m.progress.Show(1, 0);
    InitContourModel(m);
    m.options = OptimiserOptionsFromParams();
    const bool drill = Param(P_SP) == 1 || Param(P_SP) == 2;
    RunContourStages(m, JobList, drill);
    const QString opt = JobFilePath().isEmpty()
                            ? QString()
                            : QFileInfo(ReplaceExtension(JobFilePath(), QStringLiteral("OPT"))).absoluteFilePath();
    if (!ContourModel::Aborted() && !opt.isEmpty())
        WriteOptimisedDataFile(m, opt, drill);
    // An earlier run's result beside the job is not this run's: after a
    // cancel it must not be taken for one. The loaded job itself (an
    // optimised job optimised again) stays.
    if (ContourModel::Aborted() && !opt.isEmpty() && QFileInfo(JobFilePath()).absoluteFilePath() != opt &&
        QFileInfo(opt).isFile() && QFile::remove(opt))
        ProtocolLog(QStringLiteral("Optimiser cancelled, earlier result removed: ") + opt);
    FreeContourModel(m);
    if (!sink)
        logSink.Flush();
    if (ContourModel::Aborted())
        return;
    TheContourOptimiser().preOptimiserJobFile = JobFilePath();
    if (!opt.isEmpty() && QFileInfo(opt).isReadable() && QFileInfo(opt).isFile())
        RegistryWrite(REG_NEW_FILE, 0, 0, opt);
}

void RunContourOptimiser()
{
    RunContourOptimiser(nullptr);
}

void CancelContourOptimiser()
{
    RequestAbort();
}

double ScaleByRatio(double a, double b, double c)
{
    return c * a / b;
}

bool ReturnToPreOptimiserJob()
{
    // Before any completed run there is nothing to go back to; an empty name
    // would unload the job.
    if (TheContourOptimiser().preOptimiserJobFile.isEmpty())
        return false;
    SetJobFilePath(TheContourOptimiser().preOptimiserJobFile);
    RegistryWrite(REG_NEW_FILE, 0, 0, JobFilePath());
    return true;
}
