// The parameter dialog: one instance for the whole run. For now an empty dialog.
#pragma once

#include <QDialog>

class TPagesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPagesDlg(QWidget* parent = nullptr);
    ~TPagesDlg() override;
};

extern TPagesDlg* PagesDlg;
