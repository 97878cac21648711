// What manual mode shows and reads of its panel. The engine never looks up a
// control: it calls these entries and reads the plain state the panel keeps
// up to date, so every state runs without a display (tests install their own
// view). The panel applies the spindle and coolant box changes through the
// set-and-fire helper, so their click handlers run as for a real click.
#pragma once

#include <QString>

// The optional buttons that EnableJogButtons gives back only under their
// conditions.
struct ManualOptionalButtons {
    bool store = true;       // SpeichernButton
    bool edgeFinder = false; // KantenTasterBtn
    bool touchPlate = false; // bAbtastPlatte
    bool handwheel = false;  // HandradBtn
};

// The targeted-move page's entries as the panel keeps them: the target in
// the display unit (RadioButton4 machine, 5 workpiece, 6 relative), the speed
// and the spindle speed in revolutions per minute.
struct ManualTargetInput {
    enum Frame { Machine = 0, Workpiece = 1, Relative = 2 };
    int frame = Machine;
    double target[4] = {0, 0, 0, 0};  // VarEdit1..VarEdit4
    double speed = 0;                 // VarEdit5
    double spindleRpm = 0;            // VarEdit6
};

class ManualView {
public:
    virtual ~ManualView() = default;

    // The function buttons while a move runs (disabled) and after it.
    virtual void DisableFunctionButtons() = 0;
    virtual void EnableFunctionButtons(const ManualOptionalButtons& optional) = 0;
    // The End button (BitBtn1).
    virtual void SetEndButtonEnabled(bool enabled) = 0;
    virtual bool EndButtonEnabled() const = 0;

    // Machine and workpiece text of axis 0..3, repainted at once.
    virtual void ShowAxisTexts(int axis, const QString& machine, const QString& workpiece) = 0;
    // Captions of the four X/Y direction labels (Label1..Label4).
    virtual void SetXyCaptions(const char* l1, const char* l2, const char* l3, const char* l4) = 0;
    // Exchanges the captions of the two Z direction labels.
    virtual void SwapZCaptions() = 0;
    // The fourth axis's letter on its labels, or its controls hidden.
    virtual void SetFourthAxisLetter(const QString& letter) = 0;
    virtual void HideFourthAxis() = 0;

    // The step-width box's item (0 continuous, 1..9 the widths).
    virtual void SetStepItem(int item) = 0;
    virtual void SetEndlessReset(bool checked) = 0;
    // The hourglass while a step move runs.
    virtual void SetBusyCursor(bool busy) = 0;
    // With GALL and the guard hood open: everything but Z is locked.
    virtual void LockAllButZ() = 0;

    // The spindle and coolant boxes (SpindelSignal/HRSpindelSignal,
    // KuehlerSignal/HRKuehlerSignal): unchecked, or toggled by a key.
    virtual void UncheckSpindleBoxes() = 0;
    virtual void UncheckCoolantBoxes() = 0;
    virtual void ToggleSpindleBox() = 0;
    virtual void ToggleCoolantBox() = 0;

    // Starts the timer that shows the panel modally (RunManualPanelModal).
    virtual void StartShowTimer() = 0;
    // Ends the modal loop (ModalResult 1) and repaints.
    virtual void CloseModal() = 0;

    // The handwheel page (HandradPanel): whether it shows; shown and brought
    // to front; hidden, with `jogPage` the jog page shown instead.
    virtual bool HandwheelPageShown() const { return false; }
    virtual void ShowHandwheelPage() {}
    virtual void HideHandwheelPage(bool /*jogPage*/) {}
    // The handwheel's selectors on that page: mode 0 step (RBStep), 1
    // continuous (RBCont); step 0, 1, 2 the widths RBDist001..RBDist1,
    // others RBDistX; axis 0..3 (BtnAx1..BtnAx4 black, the selected focused).
    virtual void ShowHandwheelMode(int /*mode*/) {}
    virtual void ShowHandwheelStep(int /*step*/) {}
    virtual void ShowHandwheelAxis(int /*axis*/) {}
    // The softstick, targeted-move or edge-finder function, when its page is
    // the active one, switched off by its own button.
    virtual void EndActivePageFunction() {}

    // The jog button pressed last no longer has the input focus.
    virtual bool HeldJogControlLostFocus() const { return false; }

    // Plain state the panel writes.
    bool useMeasuringDevice = false;  // cbUseMessgeraet checked
    bool spindleBoxChecked = false;   // SpindelSignal checked
    bool coolantBoxChecked = false;   // KuehlerSignal checked
    int stepItem = 0;                 // RasterBox item
    bool workOffsetsShown = false;    // bMultipleZero visible (G54..G59 in use)
    ManualTargetInput targetInput;
};
