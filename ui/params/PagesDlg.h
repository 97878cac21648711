// The parameter dialog: one instance for the whole run. For now it holds, without
// a layout of pages, the controls bound to the machine settings (SettingsBinding).
#pragma once

#include <QDialog>

class TPagesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPagesDlg(QWidget* parent = nullptr);
    ~TPagesDlg() override;
};

extern TPagesDlg* PagesDlg;
