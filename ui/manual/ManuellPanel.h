// The manual panel: manual mode's view. This is the small panel that shows
// the positions and jogs the axes; the full panel with its pages replaces it
// under the same class name.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "sequences/manual/ManualView.h"

class TManuellPanel : public QDialog, public ManualView {
public:
    explicit TManuellPanel(QWidget* parent = nullptr);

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

    QLabel AbsPosX, AbsPosY, AbsPosZ, AbsPos4;
    QLabel RelPosX, RelPosY, RelPosZ, RelPos4;
    QLabel Label1, Label2, Label3, Label4, Label5, Label6;
    QLabel lManuellAchsbezeichnungAchse4, lManuellAchsbezeichnungPlusAchse4, lManuellAchsbezeichnungMinusAchse4;
    // The jog buttons by the label they sit under: X-, X+, Y+, Y-, Z+, Z-,
    // fourth axis + and -.
    QPushButton BtnXMinus, BtnXPlus, BtnYPlus, BtnYMinus, BtnZPlus, BtnZMinus, Btn4PlusSlow, Btn4MinusSlow;
    QPushButton BitBtn1;
    QComboBox RasterBox;
    QCheckBox cbEndlosReset, cbUseMessgeraet, SpindelSignal, KuehlerSignal;
    QTimer Timer1;

private:
    void JogButton(QPushButton& button, int axis, int positive);
    void SpindelSignalClick();
    void KuehlerSignalClick();
    QPushButton* m_HeldJogControl = nullptr;
};
