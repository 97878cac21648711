// The welcome screen: the maker's picture and a status bar that reports the
// progress of the start-up check. A click on the picture lets the check close
// it as soon as it may.
#pragma once

#include <QDialog>

#include "core/OperatorSeam.h"

class QLabel;
class QStatusBar;

class TWelcomeForm : public QDialog {
public:
    explicit TWelcomeForm(QWidget* owner = nullptr);
    ~TWelcomeForm() override;

    QLabel* Image1;
    QStatusBar* StatusBar1;

    // Panel 0 of the status bar.
    void SetPanelText(const QString& text);
    QString PanelText() const;

    // Shows the form modally through the operator seam; returns when
    // SetModalResult ends it.
    int ShowModal();
    void SetModalResult(int result);

    void Image1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_panel0;
    OperatorRequest m_request;
};
