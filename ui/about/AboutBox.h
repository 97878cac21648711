// The About box: the program's title, date, version and the controller's
// hardware string, the manual on F1, and the service door. A double-click on
// the picture (in every OEM mode but 6), or in OEM mode 6 two Alt+presses on it
// within 200 ms, gives back the parameter pages and menu items that the OEM
// modes take away. The door reaches those windows only through the machine
// settings model, which they follow.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <cstdint>
#include "ui/dialogs/UiForms.h"

class QFrame;
class QLabel;
class QPushButton;

// What the About box's picture remembers from one box to the next.
struct AboutPictureState {
    // Double-clicks on the picture that passed the lock since the program started.
    int clicks = 0;
    // TheProtocolLog().msClock of the last Alt+press on the picture that did not complete a pair.
    uint32_t lastAltPress = 0;
};
AboutPictureState& TheAboutPicture();

class TAboutBox : public QDialog {
public:
    static constexpr int kFormTag = 50002;

    explicit TAboutBox(QWidget* owner = nullptr);
    ~TAboutBox() override;

    QLabel* Image1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;  // title, set by the opener
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label10 = nullptr;  // date, set by the opener
    QLabel* Label4 = nullptr;
    QLabel* Label11 = nullptr;  // version, set by the opener
    QLabel* Label23 = nullptr;
    QLabel* lUSBHardwareString = nullptr;
    QPushButton* BitBtn1 = nullptr;

    // The picture the box is designed with.
    static QPixmap DesignPicture();
    // Loads `path` into Image1; false (the design picture stays) when it
    // cannot be read as a picture.
    bool LoadPicture(const QString& path);

    // The handlers, as the picture's events and the keys call them.
    void Image1Click();
    void Image1MouseDown(bool altHeld);
    void FormKeyDown(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Program title of the About box: text (5, 12), or the edition that belongs to
// the controller family (2 and 3 with and without USB, 4): its own name in OEM
// modes 0 and 1, its short name after text (5, 12) in the others.
QString AboutTitle(int controllerFamily, bool usb, int oemMode);

// Back to the state of a fresh start: the click count and the last Alt+press
// (the service flags are the program's, see core/ServiceAccess.h).
void ResetAboutBoxState();
