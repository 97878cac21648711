// The seven ways a job file arrives: both open commands, the recent list, the
// reload after a parameter change, the settings value NewFile, the hand-over
// file <program>.TMP and the command line. All end in the same accepted-job
// steps; a table says what each way leaves out.
#include "core/JobFile.h"
#include "Korvant.h"
#include "ProgramRoot.h"

#include "FormTexts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

#include "Views.h"
#include "FormatDetect.h"
#include "Frage.h"
#include "JobFileCheck.h"
#include "JobLoader.h"
#include "sequences/jobrun/JobRun.h"
#include "MachineState.h"
#include "ModeRegistry.h"
#include "ParamChangeLog.h"
#include "ParamFiles.h"
#include "ParamTable.h"
#include "Settings.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"
#include "RecentFiles.h"
#include "Registry.h"
#include "Startup.h"
#include "Texts.h"
#include "ui/preview/JobView.h"

JobFileWatch& TheJobFileWatch()
{
    return ProgramRoot::Current().Part<JobFileWatch>();
}

DialogSeams& TheDialogSeams()
{
    return ProgramRoot::Current().Part<DialogSeams>();
}

namespace {

// What registry values the accepted-job steps write.
enum RegistryWrites { WRITE_ALL, WRITE_NC_FILE, WRITE_NONE, WRITE_DIR_AND_NC_FILE };

// One column of the table of the seven ways: which of the common steps run.
struct LoadWay {
    bool statusPanel;      // step 1: file status panel 0
    bool recentList;       // step 2: recent list and its file
    const char* logLine;   // step 4: operating log; null: the file name
    bool parameterFiles;   // step 5
    bool repaint;          // step 6
    bool dialogRefresh;    // step 7
    bool toolResend;       // step 9
    RegistryWrites writes; // accepted step 8
    const char* loadLine;  // accepted step 10, first line
    const char* nameLine;  // accepted step 10, second line; null: the file name
};

const LoadWay kOpenJobFile = {true, true, nullptr, true, false, true, false, WRITE_ALL,
                              "Load CNC file", nullptr};
const LoadWay kOeffnen1 = {true, true, nullptr, true, true, true, false, WRITE_ALL,
                           "Load CNC file", nullptr};
const LoadWay kOeffnen2 = {true, true, nullptr, false, false, false, true, WRITE_ALL,
                           "Load CNC file, no parameters", nullptr};
const LoadWay kReload = {false, false, nullptr, true, false, true, false, WRITE_ALL,
                         "Load CNC file", nullptr};
const LoadWay kRegistryNewFile = {true, false, "New file transfer", true, true, true, false,
                                  WRITE_NC_FILE, "Load CNC file", nullptr};
const LoadWay kHandover = {true, false, "FILOU file", false, false, false, true, WRITE_NONE,
                           "Load CNC file", "FILOU file"};

// Test T: the file is a regular file that can be opened for reading and
// loaded in the memory there is; nothing here reads it or waits on it. A name
// longer than a job file name may be is refused rather than cut to another
// file's name.
JobFileVerdict CheckName(const QString& name) { return CheckJobFileName(name); }

bool Readable(const QString& name) { return CheckName(name).ok(); }

// The box every way the operator names a job shows for a file that cannot be
// a job: the file's name and why.
void RefuseJobFile(TKorvant* form, const QString& name, const JobFileVerdict& verdict)
{
    ProtocolLog(QStringLiteral("Job file refused: ") + verdict.reason);
    ProtocolLog(name);
    TFrage box(form);
    box.Label2 = name + QLatin1Char('\n') + verdict.reason;
    box.Frage(21);
}

// A job handed over from outside that cannot be loaded leaves no job loaded:
// the other program asked for another one, and what CurrentNCFile and State
// say is loaded must be what a start runs.
void DropLoadedJob(TKorvant* form)
{
    ForgetJob();
    RegistryWrite(REG_CURRENT_NC_FILE, 0, 0, QString());
    if (Zustand(ZUSTAND_REQUEST) != MODE_JOB_LOADED)
        return;
    CloseJob();
    form->JobLoaded = false;
    for (QAction* a : {form->Start1, form->Startab1, form->StartEinzelschritt1, form->DateiInfo})
        a->setEnabled(false);
    form->StartBtn->setEnabled(false);
    // The view goes with the job: the previous drawing must not stand for
    // a job that is no longer loaded.
    form->Panel2->setVisible(false);
    form->Panel3->setVisible(false);
    form->Panel4->setVisible(true);
    form->SetFileStatusText(0, QString());
    ProtocolLog(QStringLiteral("Job unloaded"));
}

void LeaveOrbitMode(TKorvant* form)
{
    if (form->sbOrbit->isChecked()) {
        form->sbOrbitClick();
        form->sbOrbit->setChecked(false);
    }
}

// Step S.
void AutomationSave(TKorvant* form)
{
    const int32_t oem = Param(P_OEM);
    if (oem == 6 || oem == 7) {
        form->ParamSichernClick();
        ChangeSettings().Changed(false);
    }
}

// Step Q; false when the operator cancelled.
bool AskAboutChangedParameters(TKorvant* form)
{
    if (!ParamsChanged() || Param(P_PCC) != 0)
        return true;
    TFrage box(form);
    const int answer = box.Frage(9);
    if (answer == OPERATOR_OK)
        form->ParamSichernClick();
    ChangeSettings().Changed(false);
    return answer != OPERATOR_CANCEL;
}

// Step D.
void PrepareOpenDialog(TKorvant* form)
{
    QString lastDir;
    if (RegistryRead(REG_LAST_DIR, nullptr, nullptr, &lastDir)) {
        const int cut = std::max(lastDir.lastIndexOf(QLatin1Char('\\')),
                                 lastDir.lastIndexOf(QLatin1Char('/')));
        if (cut >= 0)
            form->OpenDialog.InitialDir = lastDir.left(cut + 1);
    }
    int32_t ext = 1;
    if (RegistryRead(REG_FILE_EXT, &ext))
        form->OpenDialog.FilterIndex = ext;
    form->OpenDialog.Title = GetText(5, 15);
}

// Step O; false when the dialog was cancelled.
bool RunOpenDialog(TKorvant* form, QString& name)
{
    SetJobFileFilters(form);
    if (!form->OpenDialog.Execute(form))
        return false;
    name = form->OpenDialog.FileName;
    return true;
}

// Steps S, Q and D, which every way of opening a file starts with; false
// when the operator cancelled.
bool ReadyToOpen(TKorvant* form)
{
    // A running job's file stays the loaded one until the run has ended.
    if (CommandLocked()) {
        ProtocolLog(QStringLiteral("Locked while a job runs: open a job file"));
        return false;
    }
    AutomationSave(form);
    if (!AskAboutChangedParameters(form))
        return false;
    PrepareOpenDialog(form);
    return true;
}

void LoadReadable(TKorvant* form, const QString& name, const LoadWay& way);

// The open commands: (L,) S, Q, D, then the file chosen in the dialog (O).
void OpenByDialog(TKorvant* form, const LoadWay& way, bool leaveOrbit)
{
    if (leaveOrbit)
        LeaveOrbitMode(form);
    if (!ReadyToOpen(form))
        return;
    QString name;
    if (!RunOpenDialog(form, name))
        return;
    const JobFileVerdict verdict = CheckName(name);
    if (verdict.ok()) {
        LoadReadable(form, name, way);
        return;
    }
    ForgetJob();
    RefuseJobFile(form, name, verdict);
}

// Steps 1 to 9 for a readable file.
void TakeFile(TKorvant* form, const QString& name, const LoadWay& way)
{
    if (way.statusPanel)
        form->SetFileStatusText(0, name);
    if (way.recentList) {
        AddRecentFile(form, name);
        SaveRecentFilesInBackground(form->RecentListPath);
    }
    TheJobFileWatch().chunkedImportDone = 0;
    OpenJob(name);
    WriteLogLine(way.logLine ? QString::fromLatin1(way.logLine) : name);
    if (way.parameterFiles)
        LoadParameterFiles(name);
    else
        RestoreMachineParameters(); // the last job's values are not this job's
    // Painted in the next pass of the event loop: painting at once would
    // compose the whole window, the view through a software renderer, here.
    if (way.repaint)
        form->FileStatusBar->update();
    if (way.dialogRefresh)
        RefreshParamDialog();
    DetectDataFormat(name.toLocal8Bit().constData());
    if (way.toolResend) {
        ChangeSettings().Resend(Resend::ToolWbd).Resend(Resend::ToolLiftSpeeds).Resend(Resend::ToolFeedSpeeds);
        ChangeSettings().Resend(Resend::ToolPlungeSpeeds);
        MarkToolParamsChanged();
    }
}

// Accepted-job steps 1 to 4.
void PrepareJobView(TKorvant* form)
{
    LoadOpenedJob();
    if (!form->OpenGl)
        InitGraphicsView(form, TheMainWindowFlags().noGraphicsAcceleration);
    ResetViewState(form);
    form->ShowIdleMoves = false;
    form->JobLoaded = true;
}

// Accepted-job step 6.
void EnableStartCommands(TKorvant* form)
{
    // Enabled for this job: only a give-up of the loader from now on turns them off.
    form->LoaderShown.startCommandsTurnedOff = TheJobLoader().startCommandsTurnedOff;
    form->Start1->setEnabled(true);
    if (TheMachineState().controllerFamily == 0 || TheMachineState().controllerFamily == 3) {
        form->Startab1->setEnabled(true);
        form->StartEinzelschritt1->setEnabled(true);
    }
    form->StartBtn->setEnabled(true);
    form->DateiInfo->setEnabled(true);
}

// Accepted-job steps 7 to 11.
void FinishAcceptedJob(TKorvant* form, const LoadWay& way)
{
    ChangeSettings().Changed(false);
    TheViews().ResetJobPosition();
    {
        RegistryBatch batch;
        if (way.writes == WRITE_ALL || way.writes == WRITE_DIR_AND_NC_FILE)
            RegistryWrite(REG_LAST_DIR, 0, 0, JobFilePath());
        if (way.writes != WRITE_NONE)
            RegistryWrite(REG_CURRENT_NC_FILE, 0, 0, JobFilePath());
        if (way.writes == WRITE_ALL)
            RegistryWrite(REG_FILE_EXT, form->OpenDialog.FilterIndex);
    }
    TheJobFileWatch().jobRunCountReset = 1;
    NoteJobCounterReset();
    NoteJobFileOpened();
    ProtocolLog(QString::fromLatin1(way.loadLine));
    ProtocolLog(way.nameLine ? QString::fromLatin1(way.nameLine) : JobFilePath());
    form->SetStatusText(5, QStringLiteral("0:0"));
    form->StatusBar->update();
}

// The accepted-job steps after the file was taken.
void AcceptJob(TKorvant* form, const LoadWay& way)
{
    AcceptLoadedFile(form);
    PrepareJobView(form);
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    EnableStartCommands(form);
    FinishAcceptedJob(form, way);
}

void LoadReadable(TKorvant* form, const QString& name, const LoadWay& way)
{
    if (CommandLocked()) {
        ProtocolLog(QStringLiteral("Locked while a job runs: load ") + name);
        return;
    }
    TakeFile(form, name, way);
    AcceptJob(form, way);
}

// The file's modification stamp in ms, -1 when it does not exist.
int64_t FileAge(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return -1;
    return info.lastModified().toMSecsSinceEpoch();
}

// The text after the last folder separator or drive colon.
QString ShortName(const QString& path)
{
    const int cut = std::max({path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')),
                              path.lastIndexOf(QLatin1Char(':'))});
    return path.mid(cut + 1);
}

// Position of `name` among entries 0 to 8, -1 when absent. Whole paths only:
// a short name must not stand for every path that ends in it.
void UpdateRecentHints(TKorvant* form)
{
    for (int i = 0; i < RECENT_FILE_COUNT; ++i)
        form->LetzteDatei[i]->setStatusTip(TheRecentFiles().files[i]);
    form->Datei1Click();
}

} // namespace

bool TOpenDialog::Execute(QWidget* parent)
{
    if (TheDialogSeams().fileDialog)
        return TheDialogSeams().fileDialog(*this);
    // "text|patterns|text|patterns" into Qt's "text (patterns);;..." form.
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.simplified());
    }
    // Each opening gets a fresh dialog, as before; the one closed last goes
    // first, saving its state for the new one to read.
    delete Closed.data();
    auto* made = new QFileDialog(parent, Title, InitialDir);
    const QPointer<QFileDialog> alive(made);
    QFileDialog& dialog = *made;
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The name the caller proposes (a save's date and time, a template's name).
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    dialog.setSizeGripEnabled(true);
    const int result = dialog.exec();
    if (!alive)
        return false;  // its parent went while it was open, and took it along
    const bool accepted = result == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (accepted) {
        FileName = dialog.selectedFiles().first();
        FilterIndex = filters.indexOf(dialog.selectedNameFilter()) + 1;
    }
    // Without a parent nothing would free it later: it goes now, as it always did.
    if (!parent) {
        delete made;
        return accepted;
    }
    // Kept, it must not go on following its folders (a busy folder such as
    // /tmp would keep the window's thread reading it until the next opening).
    for (QFileSystemModel* model : dialog.findChildren<QFileSystemModel*>())
        model->setOption(QFileSystemModel::DontWatchForChanges);
    Closed = made;
    return accepted;
}

bool IsActiveApplication()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool AcceptLoadedFile(TKorvant*) { return true; }

void TKorvant::Oeffnen1Click() { OpenByDialog(this, kOeffnen1, true); }

void TKorvant::Oeffnen2Click() { OpenByDialog(this, kOeffnen2, false); }

void OpenJobFile(TKorvant* form, const QString& name)
{
    if (!ReadyToOpen(form))
        return;
    const JobFileVerdict verdict = CheckName(name);
    if (verdict.ok()) {
        LoadReadable(form, name, kOpenJobFile);
        return;
    }
    ForgetJob();
    RefuseJobFile(form, name, verdict);
    RemoveRecentFile(form, name);
    SaveRecentFiles(form->RecentListPath);
}

void LoadRecentJobFile(TKorvant* form, const QString& name)
{
    form->SelectedRecentFile = name;
    OpenJobFile(form, form->SelectedRecentFile);
}

void TKorvant::LetzteDateiClick(int n)
{
    if (n >= 1 && n <= RECENT_FILE_COUNT)
        LoadRecentJobFile(this, TheRecentFiles().files[n - 1]);
}

void ReopenCurrentFile(TKorvant* form)
{
    form->SelectedRecentFile = TheRecentFiles().files[0];
    OpenJobFile(form, form->SelectedRecentFile);
}

void ReloadCurrentJob(TKorvant* form)
{
    if (!form->JobLoaded)
        return;
    const QString name = TheRecentFiles().files[0];
    LeaveOrbitMode(form);
    form->ParamSichernClick();
    ChangeSettings().Changed(false);
    if (Readable(name))
        LoadReadable(form, name, kReload);
    else
        ForgetJob();
}

void PollRegistryNewFile(TKorvant* form)
{
    if (++TheJobFileWatch().newFilePollCount < 30)
        return;
    TheJobFileWatch().newFilePollCount = 0;
    if (!IsActiveApplication() && !Param(P_PRELLO) && !Param(P_REGCONTROL) && !TheStartup().startMinimized)
        return;
    QString name;
    JobFileVerdict verdict;
    if (!TakeNewFileRequest(&name, &verdict))
        return;
    form->GraphicsBusy = true;
    if (verdict.ok()) {
        LoadReadable(form, name, kRegistryNewFile);
    } else {
        ProtocolLog(QStringLiteral("Registry NewFile not found"));
        ProtocolLog(verdict.reason);
        DropLoadedJob(form);
    }
}

void PollHandoverFile(TKorvant* form)
{
    if (++TheJobFileWatch().handoverPollCount < 50)
        return;
    TheJobFileWatch().handoverPollCount = 0;
    const QString& path = TheStartup().transferFilePath;
    const int64_t age = FileAge(path);
    if (age == -1)
        return;
    if (age != TheJobFileWatch().handoverFileAge) {
        const int32_t oem = Param(P_OEM);
        if (IsActiveApplication() || oem == 6 || oem == 7) {
            const JobFileVerdict verdict = CheckName(path);
            if (verdict.ok()) {
                LoadWay way = kHandover;
                way.parameterFiles = way.repaint = Param(P_FILOUFILEPAR) != 0;
                LoadReadable(form, path, way);
            } else {
                ProtocolLog(QStringLiteral("Job file refused: ") + verdict.reason);
                DropLoadedJob(form);
            }
            TheJobFileWatch().handoverFileAge = age;
        }
    }
    // While the loaded job is the hand-over file, it has no file of its own to edit.
    const bool locked = Readable(path) && JobFilePath().contains(QStringLiteral(".TMP"));
    if (locked) {
        if (form->Editor1->isEnabled()) {
            form->Editor1->setEnabled(false);
            form->EditBtn->setEnabled(false);
        }
    } else if (!form->Editor1->isEnabled() && CommandBuilt(form->Editor1)) {
        form->Editor1->setEnabled(true);
        form->EditBtn->setEnabled(true);
    }
}

void LoadPendingFile(TKorvant* form)
{
    if (!JobFilePath().isEmpty()) {
        const QString name = JobFilePath();
        const JobFileVerdict verdict = CheckName(name);
        if (verdict.ok()) {
            // Only a job that is taken moves the current folder: a refused
            // name (a device, a folder that is gone) leaves no trace.
            const int cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
            if (cut > 0)
                QDir::setCurrent(name.left(cut));
            static const LoadWay kPending = {true, false, nullptr, true, true, false, false,
                                             WRITE_DIR_AND_NC_FILE, "Load CNC file", nullptr};
            form->SetFileStatusText(0, name);
            TheJobFileWatch().chunkedImportDone = 0;
            WriteLogLine(name);
            LoadParameterFiles(name);
            form->FileStatusBar->update();
            PrepareJobView(form);
            if (Zustand(ZUSTAND_REQUEST) == MODE_COMMANDS) {
                Zustand(ZUSTAND_POP, 0);
                Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
                Zustand(ZUSTAND_PUSH, MODE_COMMANDS);
            } else {
                Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
            }
            EnableStartCommands(form);
            DetectDataFormat(name.toLocal8Bit().constData());
            FinishAcceptedJob(form, kPending);
            AcceptLoadedFile(form);
        } else {
            // The window named it as the current file when it was shown.
            ForgetJob();
            RegistryWrite(REG_CURRENT_NC_FILE, 0, 0, QString());
            RefuseJobFile(form, name, verdict);
        }
    }
    TheFormScaling().busy = false;
}

void AddRecentFile(TKorvant* form, const QString& name)
{
    NoteRecentFile(name);
    UpdateRecentHints(form);
}

void RemoveRecentFile(TKorvant* form, const QString& name)
{
    ForgetRecentFile(name);
    UpdateRecentHints(form);
}

void TKorvant::Datei1Click()
{
    for (QAction* item : LetzteDatei) {
        item->setText(QString());
        item->setVisible(false);
    }
    const int count = std::min(TheRecentFiles().count, RECENT_FILE_COUNT);
    for (int i = 0; i < count; ++i) {
        LetzteDatei[i]->setText(ShortName(TheRecentFiles().files[i]));
        LetzteDatei[i]->setStatusTip(TheRecentFiles().files[i]);
        LetzteDatei[i]->setToolTip(TheRecentFiles().files[i]);
        LetzteDatei[i]->setVisible(true);
    }
}
