// The macro offset dialog: X, Y and Z offsets in millimetres that the job run
// adds to the job's coordinates. The macro executor opens it modally from
// inside the main tick, whose re-entry guard then holds back further ticks;
// its own 2 ms timer keeps the controller link polled meanwhile.
#pragma once

#include <QDialog>
#include "ui/dialogs/UiForms.h"

class QLabel;
class QPushButton;
class TThreadedTimer;
class TVarEdit;

class TFMakroOffsetXYZ : public QDialog {
    Q_OBJECT
public:
    explicit TFMakroOffsetXYZ(QWidget* owner = nullptr);
    ~TFMakroOffsetXYZ() override;

    // The edits start with these offsets (micrometres), shown in millimetres.
    void SetOffsets(int32_t x, int32_t y, int32_t z);

    void BitBtn1Click();  // OK: the offsets go into TheRunCursor().macroOffset
    void BitBtn2Click();  // Cancel: they stay as they were
    void KorvantTimerCallTimer();

    QLabel* lOffsetX;
    QLabel* lOffsetY;
    QLabel* lOffsetZ;
    TVarEdit* OffsetX;
    TVarEdit* OffsetY;
    TVarEdit* OffsetZ;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    TThreadedTimer* KorvantTimerCall;

protected:
    void showEvent(QShowEvent* event) override;
};

// Opens the dialog modally on the current macro offsets and frees it
// afterwards: the entry the macro executor calls for its offset command.
void RunMakroOffsetDialog();
