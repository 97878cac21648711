/*
 * Edits one job file as plain text: LoadEditorFile decodes the bytes and remembers the line end,
 * the menu handlers work on the QPlainTextEdit, and WriteText encodes the text again. The
 * document's modified flag decides whether New, Open and closing ask first, and a cancelled
 * question or a failed save stops them. The window caption doubles as state: IsUntitled compares
 * it with the caption of the untitled name, so code that changes the file must set the caption
 * too. File, font and printer windows are reached through the replaceable functions in Dialogs.
 */
#include "EditForm.h"
#include "core/ProgramRoot.h"

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "FormTexts.h"
#include "KeyGrabber.h"
#include "core/BoxParts.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/OperatorSeam.h"
#include "core/SafeWrite.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "job/JobLoader.h"

namespace {
// Part is asked for by type, so the name sits in a struct of its own and not as a bare QString.
struct EditorUntitled {
    QString name{};
};
} // namespace

// Returns a reference into the current root, so the name can be assigned through it. A later
// change would also affect IsUntitled, which builds its comparison caption from this string.
QString& EditorUntitledName()
{
    return ProgramRoot::Current().Part<EditorUntitled>().name;
}

namespace {

const QString kSaveFilter = QStringLiteral(
    "HPGL-Datei (*.PLT *.plt);;DIN-Datei (*.DIN *.din);;Bohr-Datei (*.SMM *.smm);;Andere Datei (*)");
const QString kOpenFilter = QStringLiteral(
    "CNC-Dateien (*.PLT, *.NC, *.CNC, *.DRL, *.SMM) (*.plt *.nc *.cnc *.drl *.smm *.PLT *.NC *.CNC "
    "*.DRL *.SMM);;Alle Dateien (*)");

constexpr int kQuestionSaveChanges = 13;
constexpr int kQuestionNoManual = 17;
constexpr int kShownNameLength = 40;

// A text of section 1 for a menu item, or its design caption when the
// language files have none.
QString MenuText(int tag, const char* design)
{
    // Tag 0 skips the lookup and goes straight to the design caption, which is decoded as UTF-8
    // because captions such as "Rückgängig" hold umlauts.
    const QString text = tag != 0 ? TagText(tag) : QString();
    return text.isEmpty() ? QString::fromUtf8(design) : text;
}

// Adds one item and returns it for the form to keep and connect; the menu owns it. Tag 0 leaves
// the item without a widget tag, and an empty key sequence leaves it without a shortcut.
QAction* MakeItem(QMenu* menu, const char* name, int tag, const char* design,
                  const QKeySequence& keys = QKeySequence())
{
    QAction* item = menu->addAction(MenuText(tag, design));
    item->setObjectName(QString::fromLatin1(name));
    if (tag)
        SetWidgetTag(item, tag);
    if (!keys.isEmpty())
        item->setShortcut(keys);
    return item;
}

// The line end a file uses (the first one in it); CR LF for a file without.
QByteArray LineEndOf(const QByteArray& bytes)
{
    // For "a\r\nb\n" the scan stops at index 1, sees '\n' at index 2 and returns CR LF; the lone
    // '\n' further on is not looked at. A '\r' as the last byte counts as a plain CR, since the
    // size check comes before the look ahead.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            return QByteArrayLiteral("\n");
        if (bytes[i] == '\r')
            return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? QByteArrayLiteral("\r\n")
                                                                  : QByteArrayLiteral("\r");
    }
    return QByteArrayLiteral("\r\n");
}

} // namespace

// Builds the functions that open the real Qt windows. Those for open, save and font change their
// reference argument only after the operator confirmed, so a cancelled window leaves the caller's
// value as it was.
TEditFormDialogs StandardEditFormDialogs()
{
    TEditFormDialogs d;
    d.open = [](QWidget* parent, QString& path) {
        // Starts in the folder of the given path; a relative name is resolved against the working
        // directory.
        QFileDialog dialog(parent, QString(), QFileInfo(path).absolutePath());
        dialog.setNameFilters(kOpenFilter.split(QStringLiteral(";;")));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().first();
        return true;
    };
    // A new name is allowed: a new text must be savable under a new name.
    d.save = [](QWidget* parent, QString& path) {
        QFileDialog dialog(parent, QString(), path);
        dialog.setNameFilters(kSaveFilter.split(QStringLiteral(";;")));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Added to a name typed without an extension, so "TEST" is saved as "TEST.plt".
        dialog.setDefaultSuffix(QStringLiteral("plt"));
        dialog.selectFile(path);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().first();
        return true;
    };
    d.font = [](QWidget* parent, QFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, parent);
        if (ok)
            font = chosen;
        return ok;
    };
    d.print = [](QWidget* parent, QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    d.printerSetup = [](QWidget* parent, QPrinter& printer) {
        QPageSetupDialog dialog(&printer, parent);
        dialog.exec();
    };
    return d;
}

// Builds the menus, editor, key grabber and context menu first, then connects them, and ends as an
// empty untitled text. The child widgets are parented to the form and go with it.
TEditForm::TEditForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("EditForm"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SetWidgetTag(this, kFormTag);
    resize(640, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(MainMenu1);

    File1 = MainMenu1->addMenu(MenuText(10027, "&Datei"));
    File1->setObjectName(QStringLiteral("File1"));
    New1 = MakeItem(File1, "New1", 10030, "&Neu");
    Open1 = MakeItem(File1, "Open1", 10031, "Ö&ffnen...");
    Save1 = MakeItem(File1, "Save1", 10032, "&Speichern");
    Saveas1 = MakeItem(File1, "Saveas1", 10033, "Speichern &unter...");
    File1->addSeparator();
    Print1 = MakeItem(File1, "Print1", 10034, "&Drucken...");
    Printersetup1 = MakeItem(File1, "Printersetup1", 10035, "Drucker&einrichtung...");
    File1->addSeparator();
    Exit1 = MakeItem(File1, "Exit1", 10036, "&Beenden");

    Edit1 = MainMenu1->addMenu(MenuText(10028, "&Bearbeiten"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Undo1 = MakeItem(Edit1, "Undo1", 10047, "&Rückgängig", QKeySequence(Qt::CTRL | Qt::Key_Z));
    Edit1->addSeparator();
    Cut1 = MakeItem(Edit1, "Cut1", 10037, "&Ausschneiden", QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy1 = MakeItem(Edit1, "Copy1", 10038, "&Kopieren", QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1 = MakeItem(Edit1, "Paste1", 10039, "&Einfügen", QKeySequence(Qt::CTRL | Qt::Key_V));
    Delete1 = MakeItem(Edit1, "Delete1", 10040, "&Löschen", QKeySequence(Qt::CTRL | Qt::Key_D));
    Edit1->addSeparator();
    Selectall1 = MakeItem(Edit1, "Selectall1", 10041, "Alles &markieren",
                          QKeySequence(Qt::CTRL | Qt::Key_A));

    Character1 = MainMenu1->addMenu(MenuText(10029, "&Zeichen"));
    Character1->setObjectName(QStringLiteral("Character1"));
    Left1 = MakeItem(Character1, "Left1", 10042, "&Links");
    Right1 = MakeItem(Character1, "Right1", 10043, "&Rechts");
    Center1 = MakeItem(Character1, "Center1", 10044, "&Zentriert");
    Character1->addSeparator();
    Wordwrap1 = MakeItem(Character1, "Wordwrap1", 10045, "&Zeilenumbruch");
    Character1->addSeparator();
    Font1 = MakeItem(Character1, "Font1", 10046, "&Schriftart...");
    // The three alignment items are not in an action group, so Left1Click keeps them exclusive by
    // hand.
    for (QAction* item : {Left1, Right1, Center1, Wordwrap1})
        item->setCheckable(true);
    // These marks have to match the editor's initial state: left-aligned text and the WidgetWidth
    // wrap mode set below.
    Left1->setChecked(true);
    Wordwrap1->setChecked(true);

    Editor = new QPlainTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setFrameShape(QFrame::NoFrame);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    Editor->setFont(fixed);
    Editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes Qt send customContextMenuRequested instead of showing the editor's own menu; the
    // handler connected below opens PopupMenu1.
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Editor);

    // The grabber takes the keys while the editor does not have the focus;
    // they reach the form's key handler.
    KeyGrabber1 = new TKeyGrabber(this);
    KeyGrabber1->setObjectName(QStringLiteral("KeyGrabber1"));
    // The key comes by reference and is set to 0 only when FormKeyDown took it; other keys pass
    // unchanged.
    KeyGrabber1->OnKeyDown = [this](QObject*, unsigned short& key, Qt::KeyboardModifiers) {
        if (key == 112 && FormKeyDown(Qt::Key_F1))
            key = 0;
    };

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The context items carry no shortcuts, as the Edit menu already has them and Qt triggers
    // neither of two actions when their shared key is ambiguous.
    Cut2 = MakeItem(PopupMenu1, "Cut2", 10037, "&Ausschneiden");
    Copy2 = MakeItem(PopupMenu1, "Copy2", 10038, "&Kopieren");
    Paste2 = MakeItem(PopupMenu1, "Paste2", 10039, "&Einfügen");

    connect(New1, &QAction::triggered, this, [this] { New1Click(); });
    connect(Open1, &QAction::triggered, this, [this] { Open1Click(); });
    connect(Save1, &QAction::triggered, this, [this] { Save1Click(); });
    connect(Saveas1, &QAction::triggered, this, [this] { Saveas1Click(); });
    connect(Print1, &QAction::triggered, this, [this] { Print1Click(); });
    connect(Printersetup1, &QAction::triggered, this, [this] { Printersetup1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(Edit1, &QMenu::aboutToShow, this, [this] { Edit1Click(); });
    connect(Undo1, &QAction::triggered, this, [this] { Undo1Click(); });
    connect(Cut1, &QAction::triggered, this, [this] { Cut1Click(); });
    connect(Cut2, &QAction::triggered, this, [this] { Cut1Click(); });
    connect(Copy1, &QAction::triggered, this, [this] { Copy1Click(); });
    connect(Copy2, &QAction::triggered, this, [this] { Copy1Click(); });
    connect(Paste1, &QAction::triggered, this, [this] { Paste1Click(); });
    connect(Paste2, &QAction::triggered, this, [this] { Paste1Click(); });
    connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });
    connect(Selectall1, &QAction::triggered, this, [this] { Selectall1Click(); });
    for (QAction* item : {Left1, Right1, Center1})
        connect(item, &QAction::triggered, this, [this, item] { Left1Click(item); });
    connect(Wordwrap1, &QAction::triggered, this, [this] { Wordwrap1Click(); });
    connect(Font1, &QAction::triggered, this, [this] { Font1Click(); });
    // Updates the enabled states before the popup appears, as aboutToShow does for the Edit menu.
    // The position arrives in viewport coordinates and has to be mapped to the screen.
    connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Edit1Click();
        PopupMenu1->popup(Editor->viewport()->mapToGlobal(at));
    });

    PrepareForm(this);
    // Name and caption both start as untitled, so the first Save goes to Save As.
    FileName = EditorUntitledName();
    setWindowTitle(CaptionFor(EditorUntitledName()));
    Editor->setFocus();
}

TEditForm::~TEditForm() = default;

QString TEditForm::CaptionFor(const QString& name)
{
    return GetText(5, 12) + QStringLiteral(" Editor [") + name + QStringLiteral("]");
}

// The caption is the only mark of an untitled text. FileName cannot serve, because New keeps the
// previous path in it.
bool TEditForm::IsUntitled() const { return windowTitle() == CaptionFor(EditorUntitledName()); }

void TEditForm::ShowError(const QString& text)
{
    OperatorRequest request;
    request.kind = OperatorBoxKind::Error;
    request.title = windowTitle();
    request.heading = text;
    request.buttons = {{OPERATOR_OK, QStringLiteral("OK")}};
    // With a single button, Escape gives the same result as OK, and the answer is not used.
    request.escapeResult = OPERATOR_OK;
    AskOperator(request);
}

// Works in two stages: the file is opened and read completely, and only then are the line end,
// name, caption and text replaced. After an error the text being edited is still there unchanged.
bool TEditForm::LoadEditorFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ShowError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
        return false;
    }
    // Job files are 8-bit text: each byte is one character and comes back as
    // the same byte; the line ends come back as the file had them.
    m_lineEnd = LineEndOf(bytes);
    QString text = QString::fromLatin1(bytes);
    // CR LF has to be replaced before the lone CR; the other way round "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FileName = fileName;
    setWindowTitle(CaptionFor(QFileInfo(fileName).fileName()));
    Editor->setPlainText(text);
    Editor->moveCursor(QTextCursor::Start);
    // The text now equals the file, so New, Open or closing will not ask until the operator edits
    // it.
    Editor->document()->setModified(false);
    return true;
}

// Returns true when the text may be replaced: it has no changes, the operator chose not to save,
// or the save succeeded. An unchanged text raises no box at all.
bool TEditForm::AskSaveChanges()
{
    if (!Editor->document()->isModified())
        return true;
    OperatorRequest request;
    request.kind = OperatorBoxKind::Question;
    request.title = windowTitle();
    request.heading = GetText(6, 24) + FileName;
    // The buttons of the program's own question box, in the operator's language.
    request.buttons = {{OPERATOR_OK, GetText(3, 0)},
                       {OPERATOR_NO, GetText(3, 2)},
                       {OPERATOR_CANCEL, GetText(3, 3)}};
    request.escapeResult = OPERATOR_CANCEL;
    const int answer = AskOperator(request);
    // A box that ended without an answer counts as Cancel, so the text is not lost by accident.
    if (answer == OPERATOR_CANCEL || answer == OPERATOR_NONE)
        return false;
    // Save1Click may lead on to Save As; cancelling there returns false and stops New or Open as
    // well.
    if (answer == OPERATOR_OK)
        return Save1Click();
    return true;
}

void TEditForm::New1Click()
{
    if (!AskSaveChanges())
        return;
    // Only the caption turns the text into an untitled one. FileName keeps the old path as the
    // prefill for Save As, and the line end of the last loaded file stays in use.
    setWindowTitle(CaptionFor(EditorUntitledName()));
    Editor->clear();
    Editor->document()->setModified(false);
}

void TEditForm::Open1Click()
{
    if (!AskSaveChanges())
        return;
    // The window works on a copy, so FileName changes only when LoadEditorFile succeeds.
    QString path = FileName;
    if (Dialogs.open && Dialogs.open(this, path))
        LoadEditorFile(path);
}

// Reverses the decoding of LoadEditorFile: each '\n' becomes the remembered line end and the text
// is written as Latin-1. With CR LF, "a\nb" is written as the four bytes "a\r\nb". A file that
// mixed line ends gets its first one throughout.
bool TEditForm::WriteText(const QString& path)
{
    QString text = Editor->toPlainText();
    text.replace(QLatin1Char('\n'), QString::fromLatin1(m_lineEnd));
    return WriteFileAtomically(path, text.toLatin1());
}

// Saves under FileName, or hands over to Saveas1Click for an untitled text, which sets name and
// caption and calls back here. On that second pass the caption names the chosen file and the text
// is written.
bool TEditForm::Save1Click()
{
    if (IsUntitled())
        return Saveas1Click();
    if (!WriteText(FileName)) {
        // Copied at once, because building the message may call library functions that overwrite
        // errno.
        const int error = errno;
        ShowError(QStringLiteral("Cannot write file \"%1\". %2")
                      .arg(FileName, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    // Reached only after a successful write. A failed one keeps the modified flag, so the operator
    // is asked again before the text is dropped, and the job is not marked as modified.
    Editor->document()->setModified(false);
    MarkJobModified();
    TheViews().ResetJobPosition();
    return true;
}

bool TEditForm::Saveas1Click()
{
    QString path = FileName;
    if (!Dialogs.save || !Dialogs.save(this, path) || path.isEmpty())
        return false;
    // Name and caption must both be set before Save1Click: it writes to FileName, and an untitled
    // caption would send it back here.
    FileName = path;
    setWindowTitle(CaptionFor(QFileInfo(path).fileName()));
    return Save1Click();
}

// Made on first use and then kept, so the choices from the printer setup still hold when the text
// is printed.
QPrinter& TEditForm::Printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return *m_printer;
}

void TEditForm::Print1Click()
{
    QPrinter& printer = Printer();
    if (!Dialogs.print || !Dialogs.print(this, printer))
        return;
    printer.setDocName(FileName);
    Editor->document()->print(&printer);
    // The state is read after print has returned; cancelling the print window left the method
    // earlier and shows no error.
    if (printer.printerState() == QPrinter::Error)
        ShowError(QStringLiteral("Printing \"%1\" failed.").arg(FileName));
}

void TEditForm::Printersetup1Click()
{
    if (Dialogs.printerSetup)
        Dialogs.printerSetup(this, Printer());
}

void TEditForm::Exit1Click() { close(); }

// Sets the enabled states just before the Edit menu or the context menu shows. Paste needs
// non-empty text on the clipboard, while Cut, Copy and Delete need a selection; both menus' items
// are set together so they agree.
void TEditForm::Edit1Click()
{
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    const bool paste = clip && clip->hasText() && !clip->text().isEmpty();
    Paste1->setEnabled(paste);
    Paste2->setEnabled(paste);
    const bool selection = Editor->textCursor().hasSelection();
    for (QAction* item : {Cut1, Cut2, Copy1, Copy2, Delete1})
        item->setEnabled(selection);
}

void TEditForm::Undo1Click() { Editor->undo(); }
void TEditForm::Cut1Click() { Editor->cut(); }
void TEditForm::Copy1Click() { Editor->copy(); }
void TEditForm::Paste1Click() { Editor->paste(); }
// textCursor returns a copy, but the copy edits the shared document, so the text does change.
// Without a selection nothing happens, and the clipboard is not touched.
void TEditForm::Delete1Click() { Editor->textCursor().removeSelectedText(); }
void TEditForm::Selectall1Click() { Editor->selectAll(); }

void TEditForm::Left1Click(QAction* item)
{
    // A checkable item flips itself before triggered arrives, so choosing the current alignment
    // again would uncheck it; the loop puts its mark back and clears the others. setChecked does
    // not emit triggered, so this does not call itself.
    for (QAction* a : {Left1, Right1, Center1})
        a->setChecked(a == item);
    // Plain text has one paragraph format: the alignment holds for the whole text.
    QTextOption option = Editor->document()->defaultTextOption();
    option.setAlignment(Right1->isChecked()    ? Qt::AlignRight
                        : Center1->isChecked() ? Qt::AlignHCenter
                                               : Qt::AlignLeft);
    Editor->document()->setDefaultTextOption(option);
    Editor->viewport()->update();
}

void TEditForm::Wordwrap1Click()
{
    // The new state comes from the editor's present mode, not from the menu mark, which Qt has
    // already flipped. The mark is then set to match at the end.
    const bool wrap = Editor->lineWrapMode() == QPlainTextEdit::NoWrap;
    Editor->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Unwrapped lines can be wider than the window and need the horizontal bar; lines wrapped to
    // the widget's width do not.
    Editor->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    Wordwrap1->setChecked(wrap);
}

void TEditForm::Font1Click()
{
    // Plain text has one font: the chosen one holds for the whole text.
    QFont font = Editor->font();
    if (Dialogs.font && Dialogs.font(this, font))
        Editor->setFont(font);
}

// Serves both the form's own key events and the key grabber. F1 opens the manual if it lies in the
// program folder and shows a message box if not; either way the key counts as taken.
bool TEditForm::FormKeyDown(int key)
{
    if (key != Qt::Key_F1)
        return false;
    const QString manual = TheStartup().programDir + QStringLiteral("Korvant.pdf");
    if (QFileInfo::exists(manual)) {
        ShellOpenFile(manual);
    } else {
        TFrage box;
        box.Frage(kQuestionNoManual);
    }
    return true;
}

QString TEditForm::ShortenedName(const QString& name)
{
    if (name.size() <= kShownNameLength)
        return name;
    // Keeps the end, where a path has its file name. A name of 41 characters becomes ".." plus its
    // last 38, 40 in all, while one of exactly 40 is returned as it is.
    return QStringLiteral("..") + name.right(kShownNameLength - 2);
}

// Closing is allowed for an unchanged text, after a successful save, or on No. Cancel and other
// answers keep the form open.
bool TEditForm::FormCloseQuery()
{
    if (!Editor->document()->isModified())
        return true;
    TFrage box(this);
    box.Label2 = ShortenedName(FileName);
    const int answer = box.Frage(kQuestionSaveChanges);
    if (answer == OPERATOR_OK)
        return Save1Click();  // a save that did not happen keeps the text open
    return answer == OPERATOR_NO;
}

// Settles the event here and does not pass it on, because QDialog::closeEvent calls reject on a
// visible dialog, which would ask the question again.
void TEditForm::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TEditForm::reject()
{
    // Escape and the window's close button go through the same question.
    if (FormCloseQuery())
        QDialog::reject();
}

void TEditForm::keyPressEvent(QKeyEvent* event)
{
    if (FormKeyDown(event->key()))
        return;
    // Passes on keys other than F1; QDialog turns Escape into reject, which asks about unsaved
    // changes.
    QDialog::keyPressEvent(event);
}
