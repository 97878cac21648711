// The program's views: what the headless layers call of the windows, carried
// to the window that shows it. app/main.cpp installs one at start; a call for a
// window that does not exist (yet or any more) does nothing, as before the
// window is built. The main window takes its calls from the moment it has
// wired itself up until it starts to go (TKorvant::InstallHooks/RemoveHooks).
#pragma once

#include "core/Views.h"

class TKorvant;

class MainViews final : public Views {
public:
    void SetMainCaption(const QString& caption) override;
    void ParamSichernClick() override;
    void posbtnClick() override;
    void CloseMainWindow() override;
    bool JobPanelShown() override;
    void MarkDialogClick() override;
    void BringMainWindowToFront() override;
    void SetStatusPanel(int panel, const QString& text, bool ownerDrawn) override;
    void RepaintStatusBar() override;
    void ClearAngleOptions() override;
    void SetAngleInstruction(const QString& text) override;
    void EndAngleScalingUi() override;
    void SaveParameterFiles(const QString& job) override;
    void SaveMachineSetup(const QString& path) override;
    int32_t TransferControllerFile(int32_t kind) override;
    void ShowProfileStatus(const QString& text) override;
    int GetWindowsVersion() override;
    void ResetJobPosition() override;
    void CopyWorkOffsetEditsToZeroEdits(int n) override;
    void ShowWorkOffsetInDialog(int n, double x, double y, double z, double u) override;
    void ShowManualPanelWorkOffset(int n, int axis, double value) override;
    void PosInfoUpdate(int axis, int32_t position) override;
    void PosInfoUpdateAll() override;
    void PushBackMessage(int message) override;
    void NullFahrenClick() override;
    void ParkPositionClick() override;
    void MultipleZeroClick() override;
    void LoadParameterFiles() override;
    void SetSimInputPin(int pin, bool on) override;
    bool SimInputPin(int pin) override;
    bool ShellOpen(const QString& path) override;
    void ShowPosInfo() override;
    void ShowStopwatch() override;
    void ShowFileListLine(int32_t line) override;
    void SelectTool(int tool) override;
    void SetJobOutputBit(int bit) override;
    int32_t GetHandwheelAxis() override;
    int32_t GetTestAnalogOutput() override;
    void LoadTexte() override;
    void AcceptLoadedFile() override;
    void SetOEMMode() override;
    void ApplyOemBrandToTexts() override;
    void RemoveMenuShortcuts() override;
    void ShowLogo(bool show) override;
    void UpdateTechnologyButton() override;
    void UpdateParamPageVisibility() override;
    void CBEinAusAlleClick() override;
    void EnableMainWindowControls(bool on) override;
    void ShowZeroPointButton(const QString& text) override;
    void StopwatchCommand(int command) override;
    JobPanelView* CreatePanelWindow(JobPanel& panel) override;
    void JobMainTick() override;
    bool IsActiveApplication() override;
    void LoadJobParameterFiles(const std::string& jobPath) override;
    void ShowJobListing(bool show) override;
    int32_t JobTool() override;
    void ColletButtonsSynced() override;
    void MachineSettingChanged() override;
    void RunMakroOffsetDialog() override;
    MessView* CreateMessWindow() override;
    bool ShowMachineTypeChoice() override;
    void MachineSettingNamed(const QString& name) override;
    void CloseToolDialog() override;
    bool CreateTeachinForm() override;
    void CloseTeachinForm(int result) override;
    void FreeTeachinForm() override;
    void TeachinProgramChanged() override;
    void ToggleTeachinOutput(int output) override;
    QString ChooseTeachinSaveFile(const QString& folder, const QString& name, const QString& title) override;

private:
    // The main window while it takes the calls meant for it, else null.
    static TKorvant* Main();
};
