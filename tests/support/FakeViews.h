// The views every test binary runs against (installed by the shared test
// main): a call goes to the entry a test put into `on`, else to the views a
// test put `behind` it (the program's own, for tests of the whole window),
// else nowhere with the neutral result of a program without windows.
// Clear() between tests.
#pragma once

#include <functional>

#include "core/Views.h"

// Overrides choose the receiver anew on each call, so a test may change `on` or `behind` at any
// point between calls. Exactly one receiver runs: an entry replaces the views behind it and does
// not merely listen in. A call added to Views needs an entry and an override here as well; if only
// NoWindowViews implements it, it bypasses both `on` and `behind`.
class FakeViews final : public NoWindowViews {
public:
    // One slot per override, with the same name and parameters. A default-built std::function is
    // empty and tests false, which is how an override knows that the test left the call alone.
    struct Entries {
        // The string arrives by reference, so an entry that keeps it for later checks should store
        // a copy, not the reference.
        std::function<void(const QString&)> SetMainCaption;
        std::function<void()> ParamSichernClick;
        std::function<void()> posbtnClick;
        std::function<void()> CloseMainWindow;
        // An entry with a result must return one on every path, as its value goes straight back to
        // the caller.
        std::function<bool()> JobPanelShown;
        std::function<void()> MarkDialogClick;
        std::function<void()> BringMainWindowToFront;
        std::function<void(int, const QString&, bool)> SetStatusPanel;
        std::function<void()> RepaintStatusBar;
        std::function<void()> ClearAngleOptions;
        std::function<void(const QString&)> SetAngleInstruction;
        std::function<void()> EndAngleScalingUi;
        std::function<void(const QString&)> SaveParameterFiles;
        std::function<void(const QString&)> SaveMachineSetup;
        // Gets the caller's number and supplies the result, so a test can script success or
        // failure without any transfer taking place.
        std::function<int32_t(int32_t)> TransferControllerFile;
        std::function<void(const QString&)> ShowProfileStatus;
        std::function<int()> GetWindowsVersion;
        std::function<void()> ResetJobPosition;
        std::function<void(int)> CopyWorkOffsetEditsToZeroEdits;
        std::function<void(int, double, double, double, double)> ShowWorkOffsetInDialog;
        std::function<void(int, int, double)> ShowManualPanelWorkOffset;
        std::function<void(int, int32_t)> PosInfoUpdate;
        std::function<void()> PosInfoUpdateAll;
        std::function<void(int)> PushBackMessage;
        std::function<void()> NullFahrenClick;
        std::function<void()> ParkPositionClick;
        std::function<void()> MultipleZeroClick;
        std::function<void()> LoadParameterFiles;
        std::function<void(int, bool)> SetSimInputPin;
        // Independent of SetSimInputPin above: a test that wants a pin to read back what was set
        // fills both entries and lets them share a captured variable.
        std::function<bool(int)> SimInputPin;
        std::function<bool(const QString&)> ShellOpen;
        std::function<void()> ShowPosInfo;
        std::function<void()> ShowStopwatch;
        std::function<void(int32_t)> ShowFileListLine;
        std::function<void(int)> SelectTool;
        std::function<void(int)> SetJobOutputBit;
        std::function<int32_t()> GetHandwheelAxis;
        std::function<int32_t()> GetTestAnalogOutput;
        std::function<void()> LoadTexte;
        std::function<void()> AcceptLoadedFile;
        std::function<void()> SetOEMMode;
        std::function<void()> ApplyOemBrandToTexts;
        std::function<void()> RemoveMenuShortcuts;
        std::function<void(bool)> ShowLogo;
        std::function<void()> UpdateTechnologyButton;
        std::function<void()> UpdateParamPageVisibility;
        std::function<void()> CBEinAusAlleClick;
        std::function<void(bool)> EnableMainWindowControls;
        std::function<void(const QString&)> ShowZeroPointButton;
        std::function<void(int)> StopwatchCommand;
        // The returned pointer is handed to the caller unchanged. This class neither stores nor
        // deletes it, so the test has to settle who owns the view and keep it alive while it is in
        // use.
        std::function<JobPanelView*(JobPanel&)> CreatePanelWindow;
        std::function<void()> JobMainTick;
        std::function<bool()> IsActiveApplication;
        // Takes a std::string, unlike SaveParameterFiles and the other text entries, which take a
        // QString; a lambda written for one does not fit the other.
        std::function<void(const std::string&)> LoadJobParameterFiles;
        std::function<void(bool)> ShowJobListing;
        std::function<int32_t()> JobTool;
        std::function<void()> ColletButtonsSynced;
        std::function<void()> MachineSettingChanged;
        std::function<void()> RunMakroOffsetDialog;
        // Like CreatePanelWindow, the pointer passes through without being kept here.
        std::function<MessView*()> CreateMessWindow;
        std::function<bool()> ShowMachineTypeChoice;
        std::function<void(const QString&)> MachineSettingNamed;
        std::function<void()> CloseToolDialog;
        std::function<bool()> CreateTeachinForm;
        std::function<void(int)> CloseTeachinForm;
        std::function<void()> FreeTeachinForm;
        std::function<void()> TeachinProgramChanged;
        std::function<void(int)> ToggleTeachinOutput;
        // All three arguments are strings, so an entry that mixes up their order still compiles.
        std::function<QString(const QString&, const QString&, const QString&)> ChooseTeachinSaveFile;
    };
    // Lambdas stored here often capture a test's locals by reference. They must be cleared before
    // those locals go out of scope, because the object returned by TestViews() outlives the test.
    Entries on;
    // Not owned: whoever sets it keeps the views alive until it is reset. It must not point to
    // this same object, or a call without an entry would forward to itself without end.
    Views* behind = nullptr;

    // Brings the object back to its initial state, in which calls go to NoWindowViews.
    void Clear()
    {
        // Replacing the whole struct empties every slot at once, including ones added later, and
        // destroys the captured state. Do not call this from inside a running entry, whose own
        // function object would be destroyed under it.
        on = Entries();
        // Only forgets the pointer; the views themselves are left as they are.
        behind = nullptr;
    }

    // The pattern of the overrides without a result. With an entry set, the caption goes there and
    // `behind` does not see it; an entry that wants both must call `behind` itself, not
    // TestViews(), which would lead back into the entry.
    void SetMainCaption(const QString& a0) override
    {
        // The test is needed because calling an empty std::function throws std::bad_function_call.
        if (on.SetMainCaption)
            on.SetMainCaption(a0);
        else if (behind)
            behind->SetMainCaption(a0);
        else
            NoWindowViews::SetMainCaption(a0);
    }

    // The base class is named explicitly in the last branch of each override. An unqualified call
    // would be virtual, land here again and recurse until the stack runs out.
    void ParamSichernClick() override
    {
        if (on.ParamSichernClick)
            on.ParamSichernClick();
        else if (behind)
            behind->ParamSichernClick();
        else
            NoWindowViews::ParamSichernClick();
    }

    void posbtnClick() override
    {
        if (on.posbtnClick)
            on.posbtnClick();
        else if (behind)
            behind->posbtnClick();
        else
            NoWindowViews::posbtnClick();
    }

    // An entry that does nothing is enough to keep the window behind open while a test checks that
    // closing was requested.
    void CloseMainWindow() override
    {
        if (on.CloseMainWindow)
            on.CloseMainWindow();
        else if (behind)
            behind->CloseMainWindow();
        else
            NoWindowViews::CloseMainWindow();
    }

    // The pattern of the overrides with a result. An entry's answer is final whatever its value:
    // if it returns false while `behind` would say true, the caller gets false.
    bool JobPanelShown() override
    {
        if (on.JobPanelShown)
            return on.JobPanelShown();
        return behind ? behind->JobPanelShown() : NoWindowViews::JobPanelShown();
    }

    void MarkDialogClick() override
    {
        if (on.MarkDialogClick)
            on.MarkDialogClick();
        else if (behind)
            behind->MarkDialogClick();
        else
            NoWindowViews::MarkDialogClick();
    }

    void BringMainWindowToFront() override
    {
        if (on.BringMainWindowToFront)
            on.BringMainWindowToFront();
        else if (behind)
            behind->BringMainWindowToFront();
        else
            NoWindowViews::BringMainWindowToFront();
    }

    // The three arguments are forwarded in order and unchanged. The panel number is not checked
    // here, so an entry sees even a number that a real status bar would not have.
    void SetStatusPanel(int a0, const QString& a1, bool a2) override
    {
        if (on.SetStatusPanel)
            on.SetStatusPanel(a0, a1, a2);
        else if (behind)
            behind->SetStatusPanel(a0, a1, a2);
        else
            NoWindowViews::SetStatusPanel(a0, a1, a2);
    }

    void RepaintStatusBar() override
    {
        if (on.RepaintStatusBar)
            on.RepaintStatusBar();
        else if (behind)
            behind->RepaintStatusBar();
        else
            NoWindowViews::RepaintStatusBar();
    }

    // This call, SetAngleInstruction and EndAngleScalingUi are routed separately. Catching one of
    // them leaves the other two going to `behind` or nowhere.
    void ClearAngleOptions() override
    {
        if (on.ClearAngleOptions)
            on.ClearAngleOptions();
        else if (behind)
            behind->ClearAngleOptions();
        else
            NoWindowViews::ClearAngleOptions();
    }

    void SetAngleInstruction(const QString& a0) override
    {
        if (on.SetAngleInstruction)
            on.SetAngleInstruction(a0);
        else if (behind)
            behind->SetAngleInstruction(a0);
        else
            NoWindowViews::SetAngleInstruction(a0);
    }

    void EndAngleScalingUi() override
    {
        if (on.EndAngleScalingUi)
            on.EndAngleScalingUi();
        else if (behind)
            behind->EndAngleScalingUi();
        else
            NoWindowViews::EndAngleScalingUi();
    }

    // With an entry set, the views behind are not asked to save, so a test can check the name
    // passed without their writing files.
    void SaveParameterFiles(const QString& a0) override
    {
        if (on.SaveParameterFiles)
            on.SaveParameterFiles(a0);
        else if (behind)
            behind->SaveParameterFiles(a0);
        else
            NoWindowViews::SaveParameterFiles(a0);
    }

    void SaveMachineSetup(const QString& a0) override
    {
        if (on.SaveMachineSetup)
            on.SaveMachineSetup(a0);
        else if (behind)
            behind->SaveMachineSetup(a0);
        else
            NoWindowViews::SaveMachineSetup(a0);
    }

    // For example, with an entry that returns -1 the caller gets -1, even if `behind` is set and
    // would have returned 0.
    int32_t TransferControllerFile(int32_t a0) override
    {
        if (on.TransferControllerFile)
            return on.TransferControllerFile(a0);
        return behind ? behind->TransferControllerFile(a0) : NoWindowViews::TransferControllerFile(a0);
    }

    void ShowProfileStatus(const QString& a0) override
    {
        if (on.ShowProfileStatus)
            on.ShowProfileStatus(a0);
        else if (behind)
            behind->ShowProfileStatus(a0);
        else
            NoWindowViews::ShowProfileStatus(a0);
    }

    // An entry lets a test choose the version number reported, independent of the system it runs
    // on.
    int GetWindowsVersion() override
    {
        if (on.GetWindowsVersion)
            return on.GetWindowsVersion();
        return behind ? behind->GetWindowsVersion() : NoWindowViews::GetWindowsVersion();
    }

    void ResetJobPosition() override
    {
        if (on.ResetJobPosition)
            on.ResetJobPosition();
        else if (behind)
            behind->ResetJobPosition();
        else
            NoWindowViews::ResetJobPosition();
    }

    // Only the number is passed on. An entry that should imitate the copying has to reach the
    // edits through its own captures.
    void CopyWorkOffsetEditsToZeroEdits(int a0) override
    {
        if (on.CopyWorkOffsetEditsToZeroEdits)
            on.CopyWorkOffsetEditsToZeroEdits(a0);
        else if (behind)
            behind->CopyWorkOffsetEditsToZeroEdits(a0);
        else
            NoWindowViews::CopyWorkOffsetEditsToZeroEdits(a0);
    }

    // The four doubles follow the number in fixed order. As they share one type, swapping two of
    // them here or in an entry would compile and show values in the wrong place.
    void ShowWorkOffsetInDialog(int a0, double a1, double a2, double a3, double a4) override
    {
        if (on.ShowWorkOffsetInDialog)
            on.ShowWorkOffsetInDialog(a0, a1, a2, a3, a4);
        else if (behind)
            behind->ShowWorkOffsetInDialog(a0, a1, a2, a3, a4);
        else
            NoWindowViews::ShowWorkOffsetInDialog(a0, a1, a2, a3, a4);
    }

    // Two integers come before the value, so (1, 2, 0.5) reaches an entry as a0 = 1, a1 = 2 and a2
    // = 0.5; exchanging the integers would not be noticed by the compiler.
    void ShowManualPanelWorkOffset(int a0, int a1, double a2) override
    {
        if (on.ShowManualPanelWorkOffset)
            on.ShowManualPanelWorkOffset(a0, a1, a2);
        else if (behind)
            behind->ShowManualPanelWorkOffset(a0, a1, a2);
        else
            NoWindowViews::ShowManualPanelWorkOffset(a0, a1, a2);
    }

    void PosInfoUpdate(int a0, int32_t a1) override
    {
        if (on.PosInfoUpdate)
            on.PosInfoUpdate(a0, a1);
        else if (behind)
            behind->PosInfoUpdate(a0, a1);
        else
            NoWindowViews::PosInfoUpdate(a0, a1);
    }

    // Not split into PosInfoUpdate calls here: a test that counts single updates through that
    // entry does not see this call unless the views behind route it back through this object.
    void PosInfoUpdateAll() override
    {
        if (on.PosInfoUpdateAll)
            on.PosInfoUpdateAll();
        else if (behind)
            behind->PosInfoUpdateAll();
        else
            NoWindowViews::PosInfoUpdateAll();
    }

    void PushBackMessage(int a0) override
    {
        if (on.PushBackMessage)
            on.PushBackMessage(a0);
        else if (behind)
            behind->PushBackMessage(a0);
        else
            NoWindowViews::PushBackMessage(a0);
    }

    // An entry that only counts, such as one doing ++n, swallows the click, so whatever the views
    // behind would do on it does not happen.
    void NullFahrenClick() override
    {
        if (on.NullFahrenClick)
            on.NullFahrenClick();
        else if (behind)
            behind->NullFahrenClick();
        else
            NoWindowViews::NullFahrenClick();
    }

    void ParkPositionClick() override
    {
        if (on.ParkPositionClick)
            on.ParkPositionClick();
        else if (behind)
            behind->ParkPositionClick();
        else
            NoWindowViews::ParkPositionClick();
    }

    void MultipleZeroClick() override
    {
        if (on.MultipleZeroClick)
            on.MultipleZeroClick();
        else if (behind)
            behind->MultipleZeroClick();
        else
            NoWindowViews::MultipleZeroClick();
    }

    // Loading and saving are separate slots; an entry for SaveParameterFiles does not supply what
    // is loaded here.
    void LoadParameterFiles() override
    {
        if (on.LoadParameterFiles)
            on.LoadParameterFiles();
        else if (behind)
            behind->LoadParameterFiles();
        else
            NoWindowViews::LoadParameterFiles();
    }

    // Nothing is remembered here. If only this entry is set, SetSimInputPin(3, true) ends in it,
    // and SimInputPin(3) still asks `behind` or the base class.
    void SetSimInputPin(int a0, bool a1) override
    {
        if (on.SetSimInputPin)
            on.SetSimInputPin(a0, a1);
        else if (behind)
            behind->SetSimInputPin(a0, a1);
        else
            NoWindowViews::SetSimInputPin(a0, a1);
    }

    // The entry is asked on every call and the answer is not cached, so a test can flip a captured
    // flag between two reads to imitate an input that changes.
    bool SimInputPin(int a0) override
    {
        if (on.SimInputPin)
            return on.SimInputPin(a0);
        return behind ? behind->SimInputPin(a0) : NoWindowViews::SimInputPin(a0);
    }

    // An entry keeps the request from reaching the views behind and decides the result, so both
    // outcomes can be tested without opening anything.
    bool ShellOpen(const QString& a0) override
    {
        if (on.ShellOpen)
            return on.ShellOpen(a0);
        return behind ? behind->ShellOpen(a0) : NoWindowViews::ShellOpen(a0);
    }

    void ShowPosInfo() override
    {
        if (on.ShowPosInfo)
            on.ShowPosInfo();
        else if (behind)
            behind->ShowPosInfo();
        else
            NoWindowViews::ShowPosInfo();
    }

    void ShowStopwatch() override
    {
        if (on.ShowStopwatch)
            on.ShowStopwatch();
        else if (behind)
            behind->ShowStopwatch();
        else
            NoWindowViews::ShowStopwatch();
    }

    // The line number is passed as it comes, negative values included; any limit has to be applied
    // by the receiver.
    void ShowFileListLine(int32_t a0) override
    {
        if (on.ShowFileListLine)
            on.ShowFileListLine(a0);
        else if (behind)
            behind->ShowFileListLine(a0);
        else
            NoWindowViews::ShowFileListLine(a0);
    }

    // Does not affect JobTool below: after SelectTool(5) went to an entry, JobTool still answers
    // from its own entry, `behind` or the base class.
    void SelectTool(int a0) override
    {
        if (on.SelectTool)
            on.SelectTool(a0);
        else if (behind)
            behind->SelectTool(a0);
        else
            NoWindowViews::SelectTool(a0);
    }

    // Only the number arrives, so an entry that needs the state of the outputs must keep it
    // itself.
    void SetJobOutputBit(int a0) override
    {
        if (on.SetJobOutputBit)
            on.SetJobOutputBit(a0);
        else if (behind)
            behind->SetJobOutputBit(a0);
        else
            NoWindowViews::SetJobOutputBit(a0);
    }

    // The result is not checked against a range, so an entry can also return an axis number that
    // the caller is expected to reject.
    int32_t GetHandwheelAxis() override
    {
        if (on.GetHandwheelAxis)
            return on.GetHandwheelAxis();
        return behind ? behind->GetHandwheelAxis() : NoWindowViews::GetHandwheelAxis();
    }

    int32_t GetTestAnalogOutput() override
    {
        if (on.GetTestAnalogOutput)
            return on.GetTestAnalogOutput();
        return behind ? behind->GetTestAnalogOutput() : NoWindowViews::GetTestAnalogOutput();
    }

    // The order of calls such as this one and ApplyOemBrandToTexts is not recorded here. A test
    // that depends on it can let the entries append to one shared list and compare that list.
    void LoadTexte() override
    {
        if (on.LoadTexte)
            on.LoadTexte();
        else if (behind)
            behind->LoadTexte();
        else
            NoWindowViews::LoadTexte();
    }

    void AcceptLoadedFile() override
    {
        if (on.AcceptLoadedFile)
            on.AcceptLoadedFile();
        else if (behind)
            behind->AcceptLoadedFile();
        else
            NoWindowViews::AcceptLoadedFile();
    }

    void SetOEMMode() override
    {
        if (on.SetOEMMode)
            on.SetOEMMode();
        else if (behind)
            behind->SetOEMMode();
        else
            NoWindowViews::SetOEMMode();
    }

    void ApplyOemBrandToTexts() override
    {
        if (on.ApplyOemBrandToTexts)
            on.ApplyOemBrandToTexts();
        else if (behind)
            behind->ApplyOemBrandToTexts();
        else
            NoWindowViews::ApplyOemBrandToTexts();
    }

    void RemoveMenuShortcuts() override
    {
        if (on.RemoveMenuShortcuts)
            on.RemoveMenuShortcuts();
        else if (behind)
            behind->RemoveMenuShortcuts();
        else
            NoWindowViews::RemoveMenuShortcuts();
    }

    // The flag is passed on at every call, even if it repeats the last one, so an entry counts
    // calls and not changes.
    void ShowLogo(bool a0) override
    {
        if (on.ShowLogo)
            on.ShowLogo(a0);
        else if (behind)
            behind->ShowLogo(a0);
        else
            NoWindowViews::ShowLogo(a0);
    }

    void UpdateTechnologyButton() override
    {
        if (on.UpdateTechnologyButton)
            on.UpdateTechnologyButton();
        else if (behind)
            behind->UpdateTechnologyButton();
        else
            NoWindowViews::UpdateTechnologyButton();
    }

    void UpdateParamPageVisibility() override
    {
        if (on.UpdateParamPageVisibility)
            on.UpdateParamPageVisibility();
        else if (behind)
            behind->UpdateParamPageVisibility();
        else
            NoWindowViews::UpdateParamPageVisibility();
    }

    void CBEinAusAlleClick() override
    {
        if (on.CBEinAusAlleClick)
            on.CBEinAusAlleClick();
        else if (behind)
            behind->CBEinAusAlleClick();
        else
            NoWindowViews::CBEinAusAlleClick();
    }

    // No state is kept: a test that wants to know whether the controls end up enabled has to store
    // the last flag it received.
    void EnableMainWindowControls(bool a0) override
    {
        if (on.EnableMainWindowControls)
            on.EnableMainWindowControls(a0);
        else if (behind)
            behind->EnableMainWindowControls(a0);
        else
            NoWindowViews::EnableMainWindowControls(a0);
    }

    void ShowZeroPointButton(const QString& a0) override
    {
        if (on.ShowZeroPointButton)
            on.ShowZeroPointButton(a0);
        else if (behind)
            behind->ShowZeroPointButton(a0);
        else
            NoWindowViews::ShowZeroPointButton(a0);
    }

    void StopwatchCommand(int a0) override
    {
        if (on.StopwatchCommand)
            on.StopwatchCommand(a0);
        else if (behind)
            behind->StopwatchCommand(a0);
        else
            NoWindowViews::StopwatchCommand(a0);
    }

    // The panel is passed by reference, so an entry works on the caller's own object. A null
    // result from an entry is returned as it is and does not make the call fall through to
    // `behind`.
    JobPanelView* CreatePanelWindow(JobPanel& a0) override
    {
        if (on.CreatePanelWindow)
            return on.CreatePanelWindow(a0);
        return behind ? behind->CreatePanelWindow(a0) : NoWindowViews::CreatePanelWindow(a0);
    }

    // Runs the receiver within the call itself; a slow entry therefore holds up the caller, and an
    // exception thrown in it passes through to the caller.
    void JobMainTick() override
    {
        if (on.JobMainTick)
            on.JobMainTick();
        else if (behind)
            behind->JobMainTick();
        else
            NoWindowViews::JobMainTick();
    }

    // An entry makes the answer independent of which window has the focus on the machine running
    // the test.
    bool IsActiveApplication() override
    {
        if (on.IsActiveApplication)
            return on.IsActiveApplication();
        return behind ? behind->IsActiveApplication() : NoWindowViews::IsActiveApplication();
    }

    void LoadJobParameterFiles(const std::string& a0) override
    {
        if (on.LoadJobParameterFiles)
            on.LoadJobParameterFiles(a0);
        else if (behind)
            behind->LoadJobParameterFiles(a0);
        else
            NoWindowViews::LoadJobParameterFiles(a0);
    }

    void ShowJobListing(bool a0) override
    {
        if (on.ShowJobListing)
            on.ShowJobListing(a0);
        else if (behind)
            behind->ShowJobListing(a0);
        else
            NoWindowViews::ShowJobListing(a0);
    }

    // An entry with a fixed result, say 4, keeps answering 4 whatever tool was selected through
    // SelectTool.
    int32_t JobTool() override
    {
        if (on.JobTool)
            return on.JobTool();
        return behind ? behind->JobTool() : NoWindowViews::JobTool();
    }

    void ColletButtonsSynced() override
    {
        if (on.ColletButtonsSynced)
            on.ColletButtonsSynced();
        else if (behind)
            behind->ColletButtonsSynced();
        else
            NoWindowViews::ColletButtonsSynced();
    }

    void MachineSettingChanged() override
    {
        if (on.MachineSettingChanged)
            on.MachineSettingChanged();
        else if (behind)
            behind->MachineSettingChanged();
        else
            NoWindowViews::MachineSettingChanged();
    }

    // There is no result to hand back, so an entry that plays the user's part has to apply the
    // effects of the dialog itself before it returns.
    void RunMakroOffsetDialog() override
    {
        if (on.RunMakroOffsetDialog)
            on.RunMakroOffsetDialog();
        else if (behind)
            behind->RunMakroOffsetDialog();
        else
            NoWindowViews::RunMakroOffsetDialog();
    }

    // An entry should return a view that outlives its use by the caller; the address of a local
    // inside the lambda would dangle as soon as the entry returns.
    MessView* CreateMessWindow() override
    {
        if (on.CreateMessWindow)
            return on.CreateMessWindow();
        return behind ? behind->CreateMessWindow() : NoWindowViews::CreateMessWindow();
    }

    // An entry answers at once in place of the user, so a test can run either choice without
    // waiting for input.
    bool ShowMachineTypeChoice() override
    {
        if (on.ShowMachineTypeChoice)
            return on.ShowMachineTypeChoice();
        return behind ? behind->ShowMachineTypeChoice() : NoWindowViews::ShowMachineTypeChoice();
    }

    void MachineSettingNamed(const QString& a0) override
    {
        if (on.MachineSettingNamed)
            on.MachineSettingNamed(a0);
        else if (behind)
            behind->MachineSettingNamed(a0);
        else
            NoWindowViews::MachineSettingNamed(a0);
    }

    void CloseToolDialog() override
    {
        if (on.CloseToolDialog)
            on.CloseToolDialog();
        else if (behind)
            behind->CloseToolDialog();
        else
            NoWindowViews::CloseToolDialog();
    }

    // An entry that returns true only claims success and creates nothing in the views behind.
    // CloseTeachinForm and FreeTeachinForm would still go to them, so tests normally replace the
    // three together.
    bool CreateTeachinForm() override
    {
        if (on.CreateTeachinForm)
            return on.CreateTeachinForm();
        return behind ? behind->CreateTeachinForm() : NoWindowViews::CreateTeachinForm();
    }

    void CloseTeachinForm(int a0) override
    {
        if (on.CloseTeachinForm)
            on.CloseTeachinForm(a0);
        else if (behind)
            behind->CloseTeachinForm(a0);
        else
            NoWindowViews::CloseTeachinForm(a0);
    }

    void FreeTeachinForm() override
    {
        if (on.FreeTeachinForm)
            on.FreeTeachinForm();
        else if (behind)
            behind->FreeTeachinForm();
        else
            NoWindowViews::FreeTeachinForm();
    }

    void TeachinProgramChanged() override
    {
        if (on.TeachinProgramChanged)
            on.TeachinProgramChanged();
        else if (behind)
            behind->TeachinProgramChanged();
        else
            NoWindowViews::TeachinProgramChanged();
    }

    // Two calls with the same number look alike to an entry; whether the output is now on or off
    // follows only from counting them.
    void ToggleTeachinOutput(int a0) override
    {
        if (on.ToggleTeachinOutput)
            on.ToggleTeachinOutput(a0);
        else if (behind)
            behind->ToggleTeachinOutput(a0);
        else
            NoWindowViews::ToggleTeachinOutput(a0);
    }

    // An entry supplies the file name in place of a dialog. An empty string from it is returned
    // like any other and does not lead on to `behind`.
    QString ChooseTeachinSaveFile(const QString& a0, const QString& a1, const QString& a2) override
    {
        if (on.ChooseTeachinSaveFile)
            return on.ChooseTeachinSaveFile(a0, a1, a2);
        return behind ? behind->ChooseTeachinSaveFile(a0, a1, a2) : NoWindowViews::ChooseTeachinSaveFile(a0, a1, a2);
    }
};

// The fake the test main installed.
FakeViews& TestViews();
