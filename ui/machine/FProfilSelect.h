// What the next selective save of the machine setting covers: everything, the
// selective profile, or the parts the selected templates list, which it marks
// in the parameter and signal tables.
#pragma once

#include <QDialog>
#include "ui/dialogs/UiForms.h"

class QCheckBox;
class QListWidget;
class QPushButton;

class TFProfilSelect : public QDialog {
public:
    explicit TFProfilSelect(QWidget* parent = nullptr);
    ~TFProfilSelect() override;

    QCheckBox* cbAlles = nullptr;
    QCheckBox* cbSelectiveProfile = nullptr;
    QCheckBox* cbVorlagen = nullptr;
    QListWidget* FileListBoxVorlagen = nullptr;  // "*.TEMPLATE" in the template folder
    QPushButton* B1Frage = nullptr;              // OK
    QPushButton* B3Frage = nullptr;              // "Abbruch"

    // The template list's folder (the templates are listed again).
    void SetTemplateFolder(const QString& folder);
    QString TemplateFolder() const { return m_Folder; }
    // The machine setting offered as the selective profile (up to its first
    // line feed); set before the window is shown.
    QString selectiveProfileName;

    // The outcome: 0 everything, 1 templates, 2 the selective profile; and
    // whether the choice may be saved.
    int MachineFileMode() const { return m_Mode; }
    bool Confirmed() const { return m_Confirmed; }
    bool FormatFault() const { return m_FormatFault; }

    void FormShow();
    void cbAllesClick();
    void cbSelectiveProfileClick();
    void cbVorlagenClick();
    void B1FrageClick();
    void B3FrageClick();
    // Whether the window may close: one of the three choices is checked.
    bool FormCloseQuery() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_Folder;
    bool m_Filling = false;
    bool m_FormatFault = false;
    bool m_Confirmed = false;
    int m_Mode = 0;
};
