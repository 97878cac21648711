// The manual panel: manual mode's view. It is built in code from the tables
// in ManuellPanel.cpp; every control carries its name as objectName, so that
// the key stages, the work-offset page and the tests reach it by name. The
// engine only talks to it through ManualView.
#pragma once

#include <QDialog>
#include <QHash>
#include <QMenu>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "sequences/manual/ManualView.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TManualPanelKeys;

// One jog as a jog button asks for it: an axis jog (axis 0..3) or X and Y
// together (diagonal direction 0..3); none for a label or an unknown name.
struct PanelJog {
    enum Kind { None, Axis, Diagonal } kind = None;
    int axis = 0;       // Axis: 0..3
    int positive = 0;   // Axis: 1 plus, 0 minus
    int direction = 0;  // Diagonal: 0 X+Y+, 1 X-Y+, 2 X-Y-, 3 X+Y-
    int fast = 0;
};
// The jog of a jog button by its name, the screen orientation TO (other
// values than 1..3 act as 0), PRELLO and ZAXDIS.
PanelJog JogOfButton(const QString& name, int to, bool prello, bool zaxdis);

// A typed step width in micrometres; 0 when it has no number or lies
// outside 1..10,000,000 µm (the caller then jogs continuously).
int32_t ParseStepWidth(const QString& typed);

// The panel's state that outlives one opening (one set for the program).
struct ManualPanelState {
    bool stepWidthTyped = false;
    bool softstickPageOn = false, targetedMovePageOn = false, edgeFinderPageOn = false, touchPlatePageOn = false;
    int softstickSpeed = 0;
    bool softstickLockX = false, softstickLockY = false;
    int padCentreRadius = 5;
    bool noStopOnRelease = false;
    bool spindleBoxBusy = false, coolantBoxBusy = false;
    bool keypadShift = false;
};
ManualPanelState& TheManualPanel();

// What the construction rules look at: the controller, the parameters and
// the accessory settings, read once per panel.
struct ManualPanelConfig {
    int family = 0, oem = 0;
    bool probeInput = false, surfaceProbe = false, has4th = false, prello = false;
    bool gallHood = false;  // GALL set and the guard hood open
    bool surfaceBlock = false, touchPlate = false, fourthAxisActive = false, serviceUnlocked = false;
    bool handwheel = false;

    static ManualPanelConfig Read();
    bool NoProbe() const { return family == 1 || family == 2 || family == 4 || !probeInput || !surfaceProbe; }
};

class TManuellPanel : public QDialog, public ManualView {
public:
    explicit TManuellPanel(QWidget* parent = nullptr);
    ~TManuellPanel() override;

    // The edit of work offset n (0..5), axis 0..3, on the offsets page.
    void ShowWorkOffset(int n, int axis, double value);

    // ManualView
    void DisableFunctionButtons() override;
    void EnableFunctionButtons(const ManualOptionalButtons& optional) override;
    void SetEndButtonEnabled(bool enabled) override;
    bool EndButtonEnabled() const override;
    void ShowAxisTexts(int axis, const QString& machine, const QString& workpiece) override;
    void SetXyCaptions(const char* l1, const char* l2, const char* l3, const char* l4) override;
    void SwapZCaptions() override;
    void SetFourthAxisLetter(const QString& letter) override;
    void HideFourthAxis() override;
    void SetStepItem(int item) override;
    void SetEndlessReset(bool checked) override;
    void SetBusyCursor(bool busy) override;
    void LockAllButZ() override;
    void UncheckSpindleBoxes() override;
    void UncheckCoolantBoxes() override;
    void ToggleSpindleBox() override;
    void ToggleCoolantBox() override;
    void StartShowTimer() override;
    void CloseModal() override;
    bool HeldJogControlLostFocus() const override;

    // Handwheel page (HandradPanel) and its button HandradBtn.
    void HandradBtnClick();
    bool HandwheelPageShown() const override;
    void ShowHandwheelPage() override;
    void HideHandwheelPage(bool jogPage) override;
    void ShowHandwheelMode(int mode) override;
    void ShowHandwheelStep(int step) override;
    void ShowHandwheelAxis(int axis) override;
    void EndActivePageFunction() override;

    // The construction rules, applied in their order (the constructor
    // applies them with the current configuration).
    void ApplyConstructionRules(const ManualPanelConfig& config);

    // A control or menu item by its name; null when there is none.
    QWidget* Control(const QString& name) const;
    template <typename T>
    T* ControlAs(const QString& name) const
    {
        return qobject_cast<T*>(Control(name));
    }
    QAction* MenuItem(const QString& name) const;

    // Pages of the function area: 0 jog, 1 targeted move, 2 handwheel, 3 edge
    // finder, 4 softstick, 5 touch plate.
    void ShowFunctionPage(int page);
    // The visible page by the same numbers, -1 none.
    int VisiblePage() const;
    void ManuellBtnClick();
    // The End button; the keys leave manual mode through it too.
    void BitBtn1Click();
    void FormShow();
    void FormClose();
    // Closing stores the visible page first.
    void done(int result) override;

    // Jog buttons and labels: press, release, pointer leaving, focus lost.
    void JogPressed(QWidget* sender, bool leftButton = true);
    void FahrenButton(QWidget* sender);
    void ManStoppen(QWidget* sender);
    void JogLeft(QWidget* sender);
    void BtnStopClick();
    void RasterBoxChange(int index);
    void RasterBoxDblClick();
    void WireStepBoxDoubleClick();
    void RasterBoxExit();
    void PopupClick(QAction* item);
    void ZeroButtonClick(QWidget* sender);
    void MoveButtonClick(QWidget* sender);
    // After a button or menu item started a move (or a zero setting that
    // lifts): the release of the key that clicked it leaves the move running.
    void MoveOutlivesItsRelease();
    // The spindle and coolant boxes: `sender` is the box clicked, null for the
    // engine's and the keys' toggle.
    void SpindelSignalClick(QCheckBox* sender);
    void KuehlerSignalClick(QCheckBox* sender);
    void cbUseMessgeraetClick();

    // Work offsets: the page opened and closed, the buttons G54..G59 (n 0..5),
    // the selected offset applied, a stored zero point copied into it.
    void bNullpunktDataClick();
    void OffsetButtonClick(int n);
    void bMultipleZeroClick();
    void CopyZeroToSelectedOffset();
    bool StoringZeroPoint = false;

    QMenu SpeichernMenu, AnfahrenMenu;
    QTimer Timer1;
    bool Initialising = false;
    QWidget* HeldJogControl = nullptr;
    bool JogButtonHeld = false;
    bool MeasuringDeviceBusy = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    template <typename T>
    T* Make(const char* name, QWidget* parent, int x, int y, int w, int h, int tag = 0, const char* caption = nullptr);
    QAction* MakeItem(QMenu& menu, const char* name, int tag);
    void BuildForm();
    void BuildPages();
    void WireHandlers();
    void FormCreate();
    void DrawSoftstickPads();
    void SetLockColours();
    void LoadPanelGlyphs();
    void LoadPanelGlyphSet(bool dark);
    void SetPanelHints();
    void SetPanelCaptionsAndUnits();
    // Sets a check box from code as a click would (its click handler runs).
    void SetBoxFromCode(QCheckBox* box, bool checked);
    void SetBoxQuietly(QCheckBox* box, bool checked);
    void SetOffsetCaption(int n);
    void TwinBoxClick(QCheckBox* sender, QCheckBox* main, QCheckBox* twin, bool& busy, int output);

    QHash<QString, QWidget*> m_controls;
    QHash<QString, QAction*> m_items;
    QWidget* m_pages[6] = {};
    bool m_leftOnce = false;
    bool m_clickedByMouse = false;  // the last store or move click came from the mouse
    TManualPanelKeys* m_keys = nullptr;  // the panel's key filter, a child of it

    // ---- The edge-finder, touch-plate, softstick and targeted-move pages
    // (ManuellPanelProbes.cpp) ----
public:
    void KantenTasterBtnClick();
    // KantenBtnUp/-Down/-Right/-Left/-Center: a probe by the screen orientation.
    void KantenBtnDownClick(QWidget* sender);
    // The probe edits' exit: the edited value into its parameter.
    void VETastGesExit(QObject* sender);
    void bAbtastPlatteClick();
    void bStartAntastPlattenMessungClick();
    void bbUebernehmenClick();
    void cbMitWinkelClick();
    void vWinkelChange();
    void SoftstickBtnClick();
    void GezFahrBtnClick();
    void StartBtnClick();
    // The target edits by the chosen frame: machine or workpiece position, or 0.
    void PresetTargetEdits();
    // The touch plate's result on its page: accept offered, the note, the angle.
    void ShowTouchPlateResult();

private:
    void WireProbePages();
    void EndSoftstickPage();
    bool m_plateOffered = false;
};
