// Selective loading of machine-setup files: one instance for the whole run.
// For now an empty dialog.
#pragma once

#include <QDialog>

class TFProfilSelect : public QDialog {
    Q_OBJECT
public:
    explicit TFProfilSelect(QWidget* parent = nullptr);
    ~TFProfilSelect() override;
};

extern TFProfilSelect* FProfilSelect;
