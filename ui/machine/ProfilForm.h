// The machine-setting dialog: lists the machine-setting files of the profile
// folder and loads the chosen one.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QListWidget;
class QPushButton;
class QRadioButton;
class TKeyGrabber;

class TProfilform : public QDialog {
public:
    static constexpr int kFormTag = 50033;

    explicit TProfilform(QWidget* parent = nullptr);
    ~TProfilform() override;

    QListWidget* FileListBox1 = nullptr;
    QRadioButton* rbAllFiles = nullptr;    // "Alle Profile"
    QRadioButton* rb = nullptr;            // "Geamtprofil"
    QRadioButton* RadioButton3 = nullptr;  // "Selektives Profil"
    QPushButton* BitBtn1 = nullptr;        // OK
    QPushButton* BitBtn2 = nullptr;        // abort
    TKeyGrabber* KeyGrabber1 = nullptr;    // holds the focus, passes keys to FormKeyDown

    // The main window takes a loaded setting: its name without folder and
    // extension (status panel, the setting's name).
    std::function<void(const QString& name)> onLoaded;

    QString Folder() const { return m_Folder; }
    QStringList Masks() const { return m_Masks; }

    void rbAllFilesClick();
    void rbClick();
    void RadioButton3Click();
    void BitBtn1Click();
    void FileListBox1DblClick();
    void BitBtn2Click();
    // F1 (Qt::Key_F1) opens the help file.
    void FormKeyDown(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetMasks(int row);
    QString m_Folder;
    QStringList m_Masks;
};
