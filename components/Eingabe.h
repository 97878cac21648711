// The keypad form of the numeric edit TBLEdit, for touch screens: its own
// edit of the caller's type and places, digit buttons, the point, the sign
// and Enter. Shown modally through the operator seam.
#pragma once

#include <QDialog>

class QToolButton;
class TBLEdit;

class TEingabe : public QDialog {
    Q_OBJECT
public:
    explicit TEingabe(TBLEdit* edit);

    TBLEdit* Edit = nullptr;
    QToolButton* B[10] = {};  // B0 .. B9
    QToolButton* BPkt = nullptr;
    QToolButton* BVz = nullptr;
    QToolButton* BEnter = nullptr;

    void DigitClick(int digit);
    void BPktClick();
    void BVzClick();
    void BEnterClick();

    // Takes the edit's results as the keypad's initial values, shows the form
    // and hands the keypad's results back as the edit's initial values.
    int ShowModal(TBLEdit* edit);

private:
    QToolButton* MakeButton(const QString& caption, int left, int top);
};
