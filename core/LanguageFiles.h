// The two language files as the language-text editor writes them back, and the
// rules a text must keep to so that the readers (LoadLanguageFiles) give it
// back unchanged. The table itself is Texts.h.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct LanguageTextRow {
    int section;
    int id;
};

// The (section, id) pairs the editor shows and the writer writes, in file
// order: sections 1 to 9, each with the ids 0 to its highest id. The highest
// id is the loader's TheTexts().lastTextId, but never below the highest id that holds a
// text in any language: the loader does not record the run still open at the
// end of the 8-bit file, and a text left out here would be lost on saving.
std::vector<LanguageTextRow> LanguageTextRows();

// A language whose name stands among the UTF-16 file's languages (exact case).
bool IsUtf16Language(int language);

enum class LanguageTextProblem {
    None,
    QuoteInUtf16Text,  // the UTF-16 reader ends a text at its first inner quote
    LineBreak,         // a line end would split the text's line
    NotInCodePage,     // Windows-1252 cannot hold a character of an 8-bit text
    HeaderMarker,      // "/[" in an 8-bit line starts a language there
    LineTooLong,       // the reader would cut the line in two
};

// Whether `text` at (section, id) would read back unchanged from the file of
// its language's kind.
LanguageTextProblem CheckLanguageText(bool utf16, int section, int id, const QString& text);
// The same for the name of a new UTF-16 language.
bool LanguageNameReadsBack(const QString& name);

// Lines of the files as they are written.
QByteArray Lng8TextLine(int section, int id, const QString& text);  // without the line end
QString Lng16TextLine(int section, int id, const QString& text);    // without the line end

// File contents from the text table. The UTF-16 one writes an empty text as
// "No Text" and puts that text into the table as well.
QByteArray Lng8FileContent();
QByteArray Lng16FileContent();

// Registers a new UTF-16 language after the last one; its texts are empty.
// Returns its index, or -1 when the name is empty or 25 languages exist.
int AddUtf16Language(const QString& name);

// Rewrites korvant.lng2 (and, unless `utf16Only`, first korvant.lng) in
// `folder` through a temporary file each, keeping the spelling of a file
// already there. A file that cannot be written reports error 41; the other is
// still written. True when every file asked for was written.
bool SaveLanguageFilesTo(const QString& folder, bool utf16Only);
// The same in the home folder, where LoadLanguageFiles reads them.
bool SaveLanguageFiles(bool utf16Only);
