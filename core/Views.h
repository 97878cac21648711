// What the headless layers call of the windows built on top of them.
//
// The layers below the windows cannot link against them, so they reach them
// through one interface: the program installs its implementation once at start
// (ui/main's MainViews, from app/main.cpp), each test binary installs the shared
// fake, and a program without windows installs NoWindowViews, saying so. Asking
// for the views before any were installed is a fault of the program's start and
// ends it with a message instead of quietly dropping the call.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <utility>

class JobPanel;
class JobPanelView;
class MessView;

class Views {
public:
    virtual ~Views() = default;

    // Main window.
    virtual void SetMainCaption(const QString& caption) = 0;
    virtual void ParamSichernClick() = 0;  // saves the machine parameters
    virtual void posbtnClick() = 0;        // graphics view: pick a position
    virtual void CloseMainWindow() = 0;
    // The job panel is shown: the main window refuses to close.
    virtual bool JobPanelShown() = 0;
    // A dialog button was clicked: the main window ignores clicks for a moment.
    virtual void MarkDialogClick() = 0;
    virtual void BringMainWindowToFront() = 0;
    // Status bar panel `panel` shows `text`; `ownerDrawn` is the drives-not-ready look.
    virtual void SetStatusPanel(int panel, const QString& text, bool ownerDrawn) = 0;
    virtual void RepaintStatusBar() = 0;
    // Angle scaling: clear the two option flags of the calculation, show the
    // instruction, and give the window back its normal controls at the end.
    virtual void ClearAngleOptions() = 0;
    virtual void SetAngleInstruction(const QString& text) = 0;
    virtual void EndAngleScalingUi() = 0;

    // Parameter and machine-setup files.
    virtual void SaveParameterFiles(const QString& job) = 0;  // "" = the current files
    virtual void SaveMachineSetup(const QString& path) = 0;
    // Moves one controller file (transfer kind) and gives the transfer's
    // result; -1, a failure, without a link to move it.
    virtual int32_t TransferControllerFile(int32_t kind) = 0;
    // The main window's file status bar, panel 1.
    virtual void ShowProfileStatus(const QString& text) = 0;
    // major * 10 + minor; 100 where no system can be asked.
    virtual int GetWindowsVersion() = 0;

    // Job execution.
    virtual void ResetJobPosition() = 0;

    // Work offsets in the windows that show them. Parameter dialog: copy the
    // edits of work offset n into the edits of the current zero point; show
    // values (millimetres) in the edits of work offset n. Manual panel: set the
    // edit of work offset n, axis 0..3. Each does nothing while its window
    // does not exist.
    virtual void CopyWorkOffsetEditsToZeroEdits(int n) = 0;
    virtual void ShowWorkOffsetInDialog(int n, double x, double y, double z, double u) = 0;
    virtual void ShowManualPanelWorkOffset(int n, int axis, double value) = 0;
    // Position window: one axis, or all of it from the current values.
    virtual void PosInfoUpdate(int axis, int32_t position) = 0;
    virtual void PosInfoUpdateAll() = 0;

    // Remote-control commands: a controller message handled as if the
    // controller had sent it; the main window's buttons; the parameter files.
    virtual void PushBackMessage(int message) = 0;
    virtual void NullFahrenClick() = 0;     // move to the zero point
    virtual void ParkPositionClick() = 0;   // move to the park position
    virtual void MultipleZeroClick() = 0;   // next work offset, applied
    virtual void LoadParameterFiles() = 0;  // reload the current files

    // Simulated input pins of the built-in controller: set one (which also
    // shows it on the engine's own panel), and read one.
    virtual void SetSimInputPin(int pin, bool on) = 0;
    virtual bool SimInputPin(int pin) = 0;

    // Opens a document with the desktop's viewer; false when it could not.
    virtual bool ShellOpen(const QString& path) = 0;

    // The command sequencer and the reply parser. The operator windows: show
    // the position window and the stopwatch; the listing marks the line the
    // controller runs.
    virtual void ShowPosInfo() = 0;
    virtual void ShowStopwatch() = 0;
    virtual void ShowFileListLine(int32_t line) = 0;
    // Job execution: the tool, and an output bit (+n sets, -n clears bit n-1).
    virtual void SelectTool(int tool) = 0;
    virtual void SetJobOutputBit(int bit) = 0;
    // Manual operation: the USB handwheel's value, -1 without one.
    virtual int32_t GetHandwheelAxis() = 0;
    // Signal test: its analog output setpoint, -1 without extended I/O.
    virtual int32_t GetTestAnalogOutput() = 0;
    // Main window: its captions again, the loaded file taken, the maker's
    // rules, the PRELLO keys off (start, homing, manual ...), the maker's
    // picture in Image1 and Panel4, the technology button.
    virtual void LoadTexte() = 0;
    virtual void AcceptLoadedFile() = 0;
    virtual void SetOEMMode() = 0;
    // The main window's texts and title once more, as the OEM mode in force
    // after a parameter read-back gives them.
    virtual void ApplyOemBrandToTexts() = 0;
    virtual void RemoveMenuShortcuts() = 0;
    virtual void ShowLogo(bool show) = 0;
    virtual void UpdateTechnologyButton() = 0;
    // Parameter dialog: its pages, and the signal rows from the signal tables.
    virtual void UpdateParamPageVisibility() = 0;
    virtual void CBEinAusAlleClick() = 0;

    // The job run. The main window's controls on or off; its zero-point
    // button shows this text ("G54" .. "G59"); the stopwatch: 0 reset,
    // 1 start, 2 stop, 3 reset and start, while its window is shown.
    virtual void EnableMainWindowControls(bool on) = 0;
    virtual void ShowZeroPointButton(const QString& text) = 0;
    virtual void StopwatchCommand(int command) = 0;
    // Opens the window of a new job panel, which frees itself when the panel
    // releases it; null without one.
    virtual JobPanelView* CreatePanelWindow(JobPanel& panel) = 0;

    // The job loader. One turn of the main tick inside a long loop, so that
    // the link and the program modes keep running; the program is the active
    // application (the file-age watch reloads only then); the job's own
    // parameter files (FILOUFILEPAR); the program listing of the import trace
    // shown or hidden.
    virtual void JobMainTick() = 0;
    virtual bool IsActiveApplication() = 0;
    virtual void LoadJobParameterFiles(const std::string& jobPath) = 0;
    virtual void ShowJobListing(bool show) = 0;
    // The tool a job's lengths are figured with (the run's current tool).
    virtual int32_t JobTool() = 0;
    // The collet buttons' states were synced from the controller.
    virtual void ColletButtonsSynced() = 0;
    // A machine-setting item changed by a parameter file load.
    virtual void MachineSettingChanged() = 0;

    // The modes' windows. The macro command 49's offset window, shown modally
    // from inside the main tick (without one the offsets stay as they are);
    // the digitizing window, which shows itself once the sequence asks (null
    // without one); the machine-type choice, shown modally until it closes
    // (false without a window: the mode then steps by itself); the machine
    // setting `name` taken by the main window (its status panel and the
    // profile marks of no template).
    virtual void RunMakroOffsetDialog() = 0;
    virtual MessView* CreateMessWindow() = 0;
    virtual bool ShowMachineTypeChoice() = 0;
    virtual void MachineSettingNamed(const QString& name) = 0;
    // The tool-selection dialog closed when its sequence is ended from outside
    // or by a limit switch; nothing while it is not open.
    virtual void CloseToolDialog() = 0;
    // Teach-in's form: created (its own timer then shows it; false without a
    // window, and nothing could end the mode), closed with a modal result when
    // it exists, freed; its list follows TheTeachin().program; the pilot laser's
    // auxiliary output; the save dialog's chosen path from folder, file name
    // and title, empty when cancelled.
    virtual bool CreateTeachinForm() = 0;
    virtual void CloseTeachinForm(int result) = 0;
    virtual void FreeTeachinForm() = 0;
    virtual void TeachinProgramChanged() = 0;
    virtual void ToggleTeachinOutput(int output) = 0;
    virtual QString ChooseTeachinSaveFile(const QString& folder, const QString& name, const QString& title) = 0;
};

// The views of a program that has no windows (a command-line tool, the engine
// library without the program): every call does nothing and gives its neutral
// result. Installed on purpose, never in place of a forgotten installation.
class NoWindowViews : public Views {
public:
    void SetMainCaption(const QString&) override {}
    void ParamSichernClick() override {}
    void posbtnClick() override {}
    void CloseMainWindow() override {}
    bool JobPanelShown() override { return false; }
    void MarkDialogClick() override {}
    void BringMainWindowToFront() override {}
    void SetStatusPanel(int, const QString&, bool) override {}
    void RepaintStatusBar() override {}
    void ClearAngleOptions() override {}
    void SetAngleInstruction(const QString&) override {}
    void EndAngleScalingUi() override {}
    void SaveParameterFiles(const QString&) override {}
    void SaveMachineSetup(const QString&) override {}
    int32_t TransferControllerFile(int32_t) override { return -1; }
    void ShowProfileStatus(const QString&) override {}
    int GetWindowsVersion() override { return 100; }
    void ResetJobPosition() override {}
    void CopyWorkOffsetEditsToZeroEdits(int) override {}
    void ShowWorkOffsetInDialog(int, double, double, double, double) override {}
    void ShowManualPanelWorkOffset(int, int, double) override {}
    void PosInfoUpdate(int, int32_t) override {}
    void PosInfoUpdateAll() override {}
    void PushBackMessage(int) override {}
    void NullFahrenClick() override {}
    void ParkPositionClick() override {}
    void MultipleZeroClick() override {}
    void LoadParameterFiles() override {}
    void SetSimInputPin(int, bool) override {}
    bool SimInputPin(int) override { return false; }
    bool ShellOpen(const QString&) override { return false; }
    void ShowPosInfo() override {}
    void ShowStopwatch() override {}
    void ShowFileListLine(int32_t) override {}
    void SelectTool(int) override {}
    void SetJobOutputBit(int) override {}
    int32_t GetHandwheelAxis() override { return -1; }
    int32_t GetTestAnalogOutput() override { return -1; }
    void LoadTexte() override {}
    void AcceptLoadedFile() override {}
    void SetOEMMode() override {}
    void ApplyOemBrandToTexts() override {}
    void RemoveMenuShortcuts() override {}
    void ShowLogo(bool) override {}
    void UpdateTechnologyButton() override {}
    void UpdateParamPageVisibility() override {}
    void CBEinAusAlleClick() override {}
    void EnableMainWindowControls(bool) override {}
    void ShowZeroPointButton(const QString&) override {}
    void StopwatchCommand(int) override {}
    JobPanelView* CreatePanelWindow(JobPanel&) override { return nullptr; }
    void JobMainTick() override {}
    bool IsActiveApplication() override { return true; }
    void LoadJobParameterFiles(const std::string&) override {}
    void ShowJobListing(bool) override {}
    int32_t JobTool() override { return 0; }
    void ColletButtonsSynced() override {}
    void MachineSettingChanged() override {}
    void RunMakroOffsetDialog() override {}
    MessView* CreateMessWindow() override { return nullptr; }
    bool ShowMachineTypeChoice() override { return false; }
    void MachineSettingNamed(const QString&) override {}
    void CloseToolDialog() override {}
    bool CreateTeachinForm() override { return false; }
    void CloseTeachinForm(int) override {}
    void FreeTeachinForm() override {}
    void TeachinProgramChanged() override {}
    void ToggleTeachinOutput(int) override {}
    QString ChooseTeachinSaveFile(const QString&, const QString&, const QString&) override { return QString(); }
};

// Installs the program's views (null takes them away again); returns the ones
// installed before, so that a test can put them back.
Views* InstallViews(Views* views);
// The installed views; ends the program with a message when there are none.
Views& TheViews();

// Opens `path` through the views' desktop opener; false when it could not.
bool ShellOpenFile(const QString& path);

// Calls an entry of one of the older hook tables when it is set.
template <typename F, typename... Args>
void CallService(const F& f, Args&&... args)
{
    if (f)
        f(std::forward<Args>(args)...);
}
