// Load a parameter file, save the parameters (also under another name), save
// the whole machine setup as a profile and load a profile or template.
#include "SetupFileCommands.h"
#include "core/JobFile.h"
#include "core/ZeroPoint.h"

#include <QFileInfo>
#include <QStatusBar>
#include <QToolButton>

#include "CommandQueue.h"
#include "ControllerFileTransfer.h"
#include "FProfilSelect.h"
#include "Korvant.h"
#include "ProfilForm.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PathHelpers.h"
#include "core/PreviewState.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/WorkOffsets.h"
#include "files/FileLines.h"
#include "files/MachineSetupFiles.h"
#include "files/ParamFiles.h"
#include "files/ProfileTemplates.h"
#include "job/JobLoader.h"
#include "ui/params/PagesDlg.h"

namespace {

const QString kEightBlanks = QStringLiteral("        ");

// The dialog's chosen name with the default extension when it has none.
QString WithDefaultExtension(const QString& path, const QString& extension)
{
    return QFileInfo(path).suffix().isEmpty() ? path + '.' + extension : path;
}

QString NameOf(const QString& path) { return QFileInfo(path).completeBaseName(); }

} // namespace

QString DefaultSetupName(const QDateTime& when) { return when.toString(QStringLiteral("yyyyMMdd-hhmm")); }

void TKorvant::Laden1Click()
{
    OpenDialogP.Title = GetText(5, 16);
    OpenDialogP.Filter = QStringLiteral("Korvant Parameter (*.KVI *.KVW)|*.KVI;*.KVW");
    OpenDialogP.InitialDir.clear();
    OpenDialogP.FileName.clear();
    OpenDialogP.FilterIndex = 1;
    OpenDialogP.Save = false;
    if (!OpenDialogP.Execute(this))
        return;
    ProtocolLog(QStringLiteral("Load parameters"));
    LoadParameterFiles(WithDefaultExtension(OpenDialogP.FileName, QStringLiteral("KVI")));
}

// True when every file was written; `failed` names the others. Only a save
// that reached its files clears the mark of unsaved changes.
bool TKorvant::SaveParametersNow(QStringList* failed)
{
    ProtocolLog(QStringLiteral("Save parameters"));
    // Beside the job only once it is loaded: a job named on the command line
    // is not yet, and its folder is not ours to write.
    const bool saved = JobLoaded && !JobFilePath().isEmpty()
                           ? SaveParameterFiles(ReplaceExtension(JobFilePath(), QStringLiteral("KVI")), failed)
                           : SaveParameterFiles(QString(), failed);
    if (saved)
        ChangeSettings().Changed(false);
    RequestParameterStore();
    return saved;
}

void TKorvant::ParamSichernClick()
{
    QStringList failed;
    if (!SaveParametersNow(&failed))
        TellParameterSaveFailure(failed, false);
}

void TKorvant::SaveParametersAtTheEnd()
{
    QStringList failed;
    while (!SaveParametersNow(&failed)) {
        if (!TellParameterSaveFailure(failed, true)) {
            // Ending without saving was the operator's answer: not asked again.
            ChangeSettings().Changed(false);
            return;
        }
    }
}

void TKorvant::ParamSichernalsClick()
{
    const QString own = !JobLoaded || JobFilePath().isEmpty() ? ProgramFilePath(QStringLiteral("KVI"))
                                                : ReplaceExtension(JobFilePath(), QStringLiteral("KVI"));
    const QString reference = QFileInfo(own).fileName().toLower();
    SaveDialogP.FileName.clear();
    SaveDialogP.Filter = QStringLiteral("*.KVI|*.KVI");
    SaveDialogP.FilterIndex = 1;
    SaveDialogP.Title = GetText(5, 28);
    SaveDialogP.Save = true;
    while (SaveDialogP.Execute(this)) {
        const QString chosen = WithDefaultExtension(SaveDialogP.FileName, QStringLiteral("KVI"));
        if (chosen.toLower().contains(reference)) {
            TFrage box(this);
            box.Frage(15);
            SaveDialogP.FileName.clear();
            continue;
        }
        ProtocolLog(QStringLiteral("Save parameters as"));
        ProtocolLog(chosen);
        QStringList failed;
        if (!SaveParameterFiles(chosen, &failed)) {
            TellParameterSaveFailure(failed, false);
            RequestParameterStore();
            return;
        }
        // Only a save clears the mark: after a cancel the changes are still
        // unsaved, and closing the program must still ask.
        ChangeSettings().Changed(false);
        RequestParameterStore();
        return;
    }
}

void TKorvant::MaschineSichernClick()
{
    ProfileSaveKind = 0;
    if (ParamsChanged()) {
        ParamSichernClick();
        ChangeSettings().Changed(false);
    }
    const bool own = TheMachineState().controllerFamily == 0;
    SaveDialogP.FileName = DefaultSetupName(QDateTime::currentDateTime());
    SaveDialogP.Filter = own ? QStringLiteral("Profil (*.KVMS)|*.KVMS") : QStringLiteral("Profil (*.KMS)|*.KMS");
    SaveDialogP.FilterIndex = 1;
    SaveDialogP.InitialDir = TheStartup().profileDir;
    SaveDialogP.Title = GetText(5, 30);
    SaveDialogP.Save = true;
    if (!SaveDialogP.Execute(this))
        return;
    const QString chosen = WithDefaultExtension(SaveDialogP.FileName, own ? QStringLiteral("KVMS") : QStringLiteral("KMS"));
    ProtocolLog(QStringLiteral("Save machine setting"));
    ChooseMachineFileMode(0);
    SaveMachineSetup(chosen, false);
    ProfileName = NameOf(chosen);
}

void TKorvant::MaschineLadenClick()
{
    if (ParamsChanged()) {
        TFrage box(this);
        if (box.Frage(22) == 1) {
            QStringList failed;
            if (!SaveParameterFiles(QString(), &failed))
                TellParameterSaveFailure(failed, false);
            RequestParameterStore();
        }
    }
    const bool own = TheMachineState().controllerFamily == 0;
    const QString setup = own ? QStringLiteral("KVMS") : QStringLiteral("KMS");
    const QString templ = own ? QStringLiteral("KVMTS") : QStringLiteral("KMTS");
    OpenDialogP.Title = GetText(5, 29);
    OpenDialogP.Filter = GetText(1, 139) + QStringLiteral("(*.%1 *.%2)|*.%1;*.%2").arg(setup, templ) + '|' +
                         GetText(1, 133) + QStringLiteral("(*.%1)|*.%1").arg(setup) + '|' + GetText(1, 134) +
                         QStringLiteral(" (*.%1)|*.%1").arg(templ);
    OpenDialogP.FilterIndex = 1;
    OpenDialogP.InitialDir = TheStartup().profileDir;
    OpenDialogP.FileName.clear();
    OpenDialogP.Save = false;
    if (!OpenDialogP.Execute(this))
        return;
    const QString chosen = OpenDialogP.FileName;
    ProtocolLog(QStringLiteral("Load machine setting"));
    ProtocolLog(chosen);
    NoteJobFileOpenForSetup(JobLoaded && !JobFilePath().isEmpty());
    LoadMachineSetup(chosen);
    WriteProfileTemplate(chosen);
    const QString name = NameOf(chosen);
    RegistryWrite(REG_LAST_OPENED_PROFILE, 0, 0, name + kEightBlanks);
    ProfileName = name;
    SetFileStatusText(1, GetText(1, 132) + ' ' + name + kEightBlanks);
    if (Param(P_USEMULTIPLE0)) {
        SetNullpunkt(TheWorkOffsets().selectedZeroPoint);
        for (int index : {P_UX, P_UY, P_UZ})
            ChangeSettings().Send(index);
        MarkZeroPointChanged();
        if (JobLoaded)
            RebuildJobView();
        CalcViewExtents();
        if (TheWorkOffsets().selectedZeroPoint >= 0 && TheWorkOffsets().selectedZeroPoint <= 5)
            bMultipleZero->setText(QStringLiteral("G%1").arg(54 + TheWorkOffsets().selectedZeroPoint));
        ProtocolLogF("Nullpunkt-Button G%d", 54 + TheWorkOffsets().selectedZeroPoint);
        TakeZeroFromParameters();
    }
    UpdateTechnologyButtonAfterLoad(TheForms().PagesDlg);
    // The loaded values count as unsaved changes of the parameter files.
    ChangeSettings().Changed();
}


// The stored template names the file it came from (the selection dialog keeps
// the template's path as the description); a bare name is looked up in the
// template folder.
void ApplyProfileFile(TKorvant*, const QString& name)
{
    const QString path = ResolveTemplatePath(name);
    if (path.isEmpty() && !name.isEmpty())
        ProtocolLog(QStringLiteral("Template not found: ") + name);
    ApplyProfileTemplate(path);
}

int TKorvant::RunMachineSettingDialog()
{
    TProfilform dialog(this);
    NoteJobFileOpenForSetup(JobLoaded && !JobFilePath().isEmpty());
    dialog.onLoaded = [this](const QString& name) {
        ProfileName = name;
        SetFileStatusText(1, GetText(1, 132) + ' ' + name + kEightBlanks);
        FileStatusBar->update();
    };
    const int result = TheDialogSeams().profilForm ? TheDialogSeams().profilForm(dialog) : dialog.exec();
    return result == 1 ? OPERATOR_OK : OPERATOR_CANCEL;
}

void TKorvant::AfterMachineSetting()
{
    // A template's values are in the table only, as after the menu's load:
    // reading the files again would undo them; they count as unsaved changes.
    if (TheMachineSetup().templateLoaded)
        ChangeSettings().Changed();
    else
        LoadParameterFiles(JobFilePath());
    RefreshParamDialog();
    // Without a job there is nothing to read again.
    if (!JobLoaded || JobFilePath().isEmpty())
        return;
    MarkPreviewStale();
    LoadJobFile();
}

void TKorvant::MaschineLadenSelektivClick()
{
    TFProfilSelect dialog(this);
    dialog.SetTemplateFolder(TheStartup().templateDir);
    dialog.selectiveProfileName = SelectiveSaveName;
    if (TheDialogSeams().profilSelect) {
        dialog.FormShow();
        TheDialogSeams().profilSelect(dialog);
    } else {
        dialog.exec();
    }
    if (!dialog.Confirmed())
        return;
    if (ParamsChanged()) {
        ParamSichernClick();
        ChangeSettings().Changed(false);
    }
    const int mode = dialog.MachineFileMode();
    const bool own = TheMachineState().controllerFamily == 0;
    SaveDialogP.FileName = SelectiveSaveDefaultName(mode, TemplateName, QDateTime::currentDateTime());
    QString extension;
    if (mode != 0) {
        SaveDialogP.Filter = GetText(1, 134) + (own ? QStringLiteral("(*.KVMTS)|*.KVMTS") : QStringLiteral("(*.KMTS)|*.KMTS"));
        extension = own ? QStringLiteral("KVMSS") : QStringLiteral("KMSS");
    } else {
        SaveDialogP.Filter = GetText(1, 133) + (own ? QStringLiteral("(*.KVMS)|*.KVMS") : QStringLiteral("(*.KMS)|*.KMS"));
        extension = own ? QStringLiteral("KVMS") : QStringLiteral("KMS");
    }
    SaveDialogP.FilterIndex = 1;
    SaveDialogP.InitialDir = TheStartup().profileDir;
    SaveDialogP.Title = GetText(5, 30);
    SaveDialogP.Save = true;
    if (!SaveDialogP.Execute(this))
        return;
    const QString chosen = WithDefaultExtension(SaveDialogP.FileName, extension);
    ProtocolLog(QStringLiteral("Save machine setting"));
    SaveMachineSetup(chosen, false);
    ProfileName = NameOf(chosen);
    if (mode != 0)
        TemplateName = ProfileName;
}
