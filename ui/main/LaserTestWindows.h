// The two laser test windows as far as the main window uses them: modal,
// owned by the main window, naming their test for the special-function
// sequencer, and taking the main window's loading flag off once shown. Their
// edits and test buttons are not in yet: the windows are empty.
#pragma once

#include <QDialog>

class TFormLaserTest : public QDialog {
    Q_OBJECT
public:
    explicit TFormLaserTest(QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;
};

class TFormLaserSchneidTest : public QDialog {
    Q_OBJECT
public:
    explicit TFormLaserSchneidTest(QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;
};

// The windows while they exist, else null.
extern TFormLaserTest* FormLaserTest;
extern TFormLaserSchneidTest* FormLaserSchneidTest;
