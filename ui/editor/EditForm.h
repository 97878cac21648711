// The built-in program text editor: one job file as plain text in a
// fixed-pitch editor with File, Edit and Character menus, a context menu,
// printing and F1. The main window's editor command creates it per call,
// shows it modally and reloads the job when a save happened meanwhile.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QFont;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;
class TKeyGrabber;

// The name shown for a text that has no file yet; taken once at start-up.
QString& EditorUntitledName();

// The windows the editor opens besides its boxes. Each returns true when the
// operator confirmed; tests replace them to run without a display.
struct TEditFormDialogs {
    std::function<bool(QWidget* parent, QString& path)> open;     // path in: nothing, out: chosen
    std::function<bool(QWidget* parent, QString& path)> save;     // path in: prefill, out: chosen
    std::function<bool(QWidget* parent, QFont& font)> font;       // font in: current, out: chosen
    std::function<bool(QWidget* parent, QPrinter& printer)> print;
    std::function<void(QWidget* parent, QPrinter& printer)> printerSetup;
};
// The file, font and printer windows of Qt.
TEditFormDialogs StandardEditFormDialogs();

class TEditForm : public QDialog {
public:
    // The form's tag (its help page); the caption is built, not looked up.
    static constexpr int kFormTag = 0;

    explicit TEditForm(QWidget* owner = nullptr);
    ~TEditForm() override;

    QPlainTextEdit* Editor = nullptr;
    TKeyGrabber* KeyGrabber1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* Character1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *New1 = nullptr, *Open1 = nullptr, *Save1 = nullptr, *Saveas1 = nullptr,
            *Print1 = nullptr, *Printersetup1 = nullptr, *Exit1 = nullptr;
    QAction *Undo1 = nullptr, *Cut1 = nullptr, *Copy1 = nullptr, *Paste1 = nullptr,
            *Delete1 = nullptr, *Selectall1 = nullptr;
    QAction *Left1 = nullptr, *Right1 = nullptr, *Center1 = nullptr, *Wordwrap1 = nullptr,
            *Font1 = nullptr;
    QAction *Cut2 = nullptr, *Copy2 = nullptr, *Paste2 = nullptr;

    TEditFormDialogs Dialogs = StandardEditFormDialogs();

    // The path of the text being edited (kept by New, offered again by Save As).
    QString FileName;

    // The caption for a name: text 5/12 + " Editor [" + name + "]".
    static QString CaptionFor(const QString& name);
    bool IsUntitled() const;

    // Reads `fileName` into the editor; the name and caption change only when
    // the file was read. False (with the error shown) when it could not be.
    bool LoadEditorFile(const QString& fileName);

    // The handlers. The file commands return whether they finished: a save
    // that was cancelled or failed returns false.
    void New1Click();
    void Open1Click();
    bool Save1Click();
    bool Saveas1Click();
    void Print1Click();
    void Printersetup1Click();
    void Exit1Click();
    void Edit1Click();
    void Undo1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Delete1Click();
    void Selectall1Click();
    void Left1Click(QAction* item);
    void Wordwrap1Click();
    void Font1Click();
    // Returns true when the key was taken.
    bool FormKeyDown(int key);
    // Whether the form may close now (asks question 13 when there are changes).
    bool FormCloseQuery();
    // Escape: the same question as closing.
    void reject() override;

    // The question's second label: the name, shortened to 40 characters.
    static QString ShortenedName(const QString& name);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // New and Open: false when the operator cancelled or the save failed.
    bool AskSaveChanges();
    bool WriteText(const QString& path);
    void ShowError(const QString& text);
    QPrinter& Printer();

    QByteArray m_lineEnd = QByteArrayLiteral("\r\n");
    std::unique_ptr<QPrinter> m_printer;
    bool m_closeAsked = false;
};
