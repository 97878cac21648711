// The welcome screen: the maker's picture and a status bar that reports the
// progress of the start-up check. A click on the picture lets the check close
// it as soon as it may. This is the screen's model; its window lives on the
// view side.
#pragma once

#include <QString>

#include "core/OperatorSeam.h"

class TWelcomeForm : public OperatorBox {
public:
    TWelcomeForm();
    ~TWelcomeForm() override;

    // The window's size: the fitted picture plus the frame and the status bar.
    void resize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Brings the window to the front of the others (the position window opened
    // by the check must not cover it); counted, so a window shown later sees it too.
    void raise();
    int RaiseRequests() const { return m_raises; }

    // The picture shown (WINLOGO.BMP of the program folder).
    QString PicturePath() const { return m_picture; }

    // Panel 0 of the status bar.
    void SetPanelText(const QString& text);
    QString PanelText() const { return m_panelText; }

    // Shows the form through the operator seam without a loop of its own:
    // the main tick, the display timers and the remote interface run on while
    // it is up. The start-up check takes it off (Hide, or by freeing it).
    void Show();
    void Hide();
    bool IsShown() const { return m_shown; }

    void Image1Click();

private:
    int m_width = 0, m_height = 0;
    int m_raises = 0;
    QString m_picture;
    QString m_panelText;
    bool m_shown = false;
};
