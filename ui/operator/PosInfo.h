// The position window: a small floating window with the workpiece and the
// machine coordinates of X, Y, Z and the fourth axis. Whoever learns a new
// machine position reports it through PosInfoUpdate; the window itself only
// formats and shows. The headless layers reach it through the program's views
// (ui/main/MainViews).
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include "ui/dialogs/UiForms.h"

class QLabel;
class QTabWidget;

class TPosInfo : public QWidget {
    Q_OBJECT
public:
    explicit TPosInfo(QWidget* owner = nullptr);
    ~TPosInfo() override;

    // Workpiece sheet (PageControl1) and machine sheet (PageControl2).
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QTabWidget* PageControl2;
    QWidget* TabSheet2;
    QLabel* Label16;  // workpiece: X, Y, Z, 4
    QLabel* Label17;
    QLabel* Label18;
    QLabel* Label19;
    QLabel* RPosX;
    QLabel* RPosY;
    QLabel* RPosZ;
    QLabel* RPos4;
    QLabel* Label10;  // machine: X, Y, Z, 4
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* PosX;
    QLabel* PosY;
    QLabel* PosZ;
    QLabel* Pos4;

    void FormCreate();
    void FormShow();
    void FormDestroy();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_destroyed = false;
};

// Replaces an open window by a new one at its stored place and shows the
// machine positions in it.
void ShowPosInfo();
void ClosePosInfo();
// Items 0..3: a position of X, Y, Z or the fourth axis in micrometres;
// item 4: the fourth axis' letter (0 hides its rows). Nothing while closed.
void PosInfoUpdate(int item, int32_t value);
// The four machine positions.
void PosInfoUpdateAll();
// The one-character text of c.
QString FormatChar(int c);
// The sheets' colours of a window style (WINST); the styles without colours of
// their own switch the application to the plain "Windows" style.
void ApplyPosInfoStyle(TPosInfo* form, int style);
