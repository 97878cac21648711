// The digitizing window: the area, spacing, heights and probing speed, the
// corner and run buttons, the probe's position and input, the progress, and the
// measurement file, program and transform buttons. Mode 15 creates it, shows it
// modally through its timer and drives it through MessView; the window holds no
// logic beyond its handlers.
#pragma once

#include <QDialog>
#include <functional>

#include "sequences/digitizing/MessenZustand.h"
#include "ui/dialogs/UiForms.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class TAutoLed;
class TKeyGrabber;
class TVarEdit;

// The file windows; tests replace them. `path` comes in as the folder and file
// name to offer and goes out as the one chosen.
struct TMessFormDialogs {
    std::function<bool(QWidget* parent, QString& path)> open;
    std::function<bool(QWidget* parent, QString& path, const QString& suffix)> save;
};
TMessFormDialogs StandardMessFormDialogs();

class TMessForm : public QDialog, public MessView {
public:
    static constexpr int kFormTag = 50019;

    explicit TMessForm(QWidget* owner = nullptr);
    ~TMessForm() override;

    // MessView
    void SetField(MessField f, int32_t value) override;
    int32_t Field(MessField f) const override;
    bool Meander() const override;
    void SetChecks(bool meander, bool forwardBackward, bool crosswise) override;
    void EnableButtons(unsigned buttons, bool enabled) override;
    void ShowPosition(int axis, const QString& text) override;
    void ShowProgress(const QString& text) override;
    void SetLed(bool on) override;
    void Close() override;

    void AnfahrBtn1Click();
    void AnfahrBtn2Click();
    void StartBtnClick();
    void StopBtnClick();
    void EndeBtnClick();
    void LadBtnClick();
    void SpeichBtn1Click();
    void SpeichBtn2Click();
    void minvertbtnClick(QToolButton* sender);
    void Timer1Timer();
    bool FormKeyDown(int key);

    TVarEdit *minx, *miny, *maxx, *maxy, *diffx, *diffy, *startz, *hochz, *vmess;
    QPushButton *AnfahrBtn1, *AnfahrBtn2, *StartBtn, *StopBtn, *EndeBtn, *LadBtn, *SpeichBtn1, *SpeichBtn2;
    QToolButton *minvertbtn, *mduprebtn, *mduplibtn, *mdupobbtn, *mdupunbtn;
    QCheckBox *cbmvorrueck, *cbkreuz, *cbvorrueck;
    QLabel *Label11, *AbsPosX, *AbsPosY, *AbsPosZ;
    TAutoLed* led;
    TKeyGrabber* KeyGrabber1;
    QTimer* Timer1;
    TMessFormDialogs Dialogs = StandardMessFormDialogs();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    TVarEdit* Edit(MessField f) const;
    void AfterGridChange();
};

// A new window for mode 15, its timer running (the program's views create it).
MessView* CreateMessWindow();
