// Readers of the two language files. The 8-bit file carries most languages;
// the UTF-16 file carries those the 8-bit code page cannot write. Malformed
// lines are skipped without a message: a translator's typo must not stop the
// program from starting.
#include <QDir>
#include <QFile>

#include "ErrorReporter.h"
#include "Home.h"
#include "LanguageFileRead.h"
#include "LanguageFiles.h"
#include "SafeWrite.h"
#include "Texts.h"

namespace {

// Reading positions of the 8-bit file: lines come in pieces of at most 189
// characters, the line end counted, as a fixed line buffer reads them.
constexpr int kLine8Max = 189;
// This and the 8-bit limit have to match those in LanguageFileRead.cpp: larger values here would
// let CheckLanguageText pass lines that the reader cuts in two.
constexpr int kLine16Max = 499;
constexpr char kSixBlanks[] = "      ";

// The file in `folder` whose name equals `name` without regard to case.
QString FindFileNoCase(const QString& folder, const QString& name)
{
    // File names may differ in case alone on Linux; the first match in the folder's listing is
    // then taken.
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(entry);
    return QString();
}

// The program's text table as the language files fill it.
class TextTableReader : public LanguageFileReader {
protected:
    void Language8(int language, const std::string& name) override
    {
        TheTexts().languageNames[language] = QByteArray::fromStdString(name);
    }
    // The name is stored twice, as code page bytes among all languages and in full among the
    // UTF-16 ones. Utf16NameOf relies on the two agreeing to tell which file a language belongs
    // to.
    void Language16(int language, int utf16Language, const std::u16string& name) override
    {
        const QString text = QString::fromUtf16(name.data(), qsizetype(name.size()));
        TheTexts().languageNames[language] = ToCodePage(text);
        TheTexts().utf16LanguageNames[utf16Language] = text;
    }
    void Text8(int section, int id, int language, const std::string& text) override
    {
        TheTexts().table[section][id][language] = FromCodePage(QByteArray::fromStdString(text));
    }
    void Text16(int section, int id, int language, const std::u16string& text) override
    {
        TheTexts().table[section][id][language] = QString::fromUtf16(text.data(), qsizetype(text.size()));
    }
    void LastTextId(int section, int id) override { TheTexts().lastTextId[section] = id; }
};

// A file that cannot be opened gives no bytes, so the loader treats it like an empty one.
QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace

void LoadLanguageFilesFrom(const QString& folder)
{
    // The whole table is emptied first, because a file need not fill every cell and texts of an
    // earlier load would show through. With neither file in the folder, both last indexes stay -1.
    TheTexts().lastLanguageIndex = -1;
    TheTexts().lastUtf16LanguageIndex = -1;
    for (auto& section : TheTexts().table)
        for (auto& id : section)
            for (QString& text : id)
                text.clear();
    for (int i = 0; i < TEXT_LANGUAGE_COUNT; ++i) {
        TheTexts().languageNames[i].clear();
        TheTexts().utf16LanguageNames[i].clear();
    }
    for (int32_t& last : TheTexts().lastTextId)
        last = 0;

    // One reader serves both files, so the UTF-16 languages are numbered on from the 8-bit ones.
    // Swapping the two reads would change the index of each language.
    TextTableReader reader;
    const QString lng = FindFileNoCase(folder, QStringLiteral("KORVANT.LNG"));
    if (!lng.isEmpty())
        reader.Read8(ReadWholeFile(lng).toStdString());
    const QString lng2 = FindFileNoCase(folder, QStringLiteral("KORVANT.LNG2"));
    if (!lng2.isEmpty())
        reader.Read16(ReadWholeFile(lng2).toStdString());
    TheTexts().lastLanguageIndex = reader.LastLanguage();
    TheTexts().lastUtf16LanguageIndex = reader.LastUtf16Language();

    SetProductCaption();
    SetVersionTexts();
    SetUnitTexts();
}

void LoadLanguageFiles() { LoadLanguageFilesFrom(KorvantHome()); }

// --- writing -----------------------------------------------------------------

namespace {

bool HasLanguageTexts(int section, int id)
{
    for (int language = 0; language <= TheTexts().lastLanguageIndex && language < TEXT_LANGUAGE_COUNT; ++language)
        if (!TheTexts().table[section][id][language].isEmpty())
            return true;
    return false;
}

// The UTF-16 name of language `language`, or null when it is an 8-bit one.
const QString* Utf16NameOf(int language)
{
    // Nothing in the table marks a language as UTF-16, so it is found by its name: each UTF-16
    // name is turned into code page bytes and compared. The pointer leads into the shared table
    // and shows later changes there.
    if (language < 0 || language >= TEXT_LANGUAGE_COUNT)
        return nullptr;
    for (int k = 0; k <= TheTexts().lastUtf16LanguageIndex && k < TEXT_LANGUAGE_COUNT; ++k)
        if (ToCodePage(TheTexts().utf16LanguageNames[k]) == TheTexts().languageNames[language])
            return &TheTexts().utf16LanguageNames[k];
    return nullptr;
}

void AppendUtf16Le(QByteArray& out, const QString& text)
{
    for (QChar c : text) {
        // Low byte first, in the order in which Read16 puts the units together.
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
}

const QString kNoText = QStringLiteral("No Text");

// The file of that name in `folder` whatever its case, else the name as given.
QString TargetFile(const QString& folder, const QString& name)
{
    // Saves over an existing KORVANT.LNG in its own spelling. A second file in another case would
    // leave two candidates for the loader.
    const QString existing = FindFileNoCase(folder, name.toUpper());
    return existing.isEmpty() ? QDir(folder).filePath(name) : existing;
}

bool WriteOrReport(const QString& path, const QByteArray& content)
{
    if (WriteFileAtomically(path, content))
        return true;
    ShowErrorMessage(41);
    return false;
}

} // namespace

std::vector<LanguageTextRow> LanguageTextRows()
{
    std::vector<LanguageTextRow> rows;
    for (int section = 1; section < TEXT_SECTION_COUNT; ++section) {
        // The recorded last id is only a lower limit: the UTF-16 file reports none, and the 8-bit
        // file none for the section it ends in. The search from the top therefore raises it if a
        // higher id has a text. With 12 recorded and a text at 15, the rows run from 0 to 15.
        int highest = qBound(0, int(TheTexts().lastTextId[section]), TEXT_ID_COUNT - 1);
        for (int id = TEXT_ID_COUNT - 1; id > highest; --id)
            if (HasLanguageTexts(section, id)) {
                highest = id;
                break;
            }
        // Gaps get a row too, and a section without texts still has the row of id 0.
        for (int id = 0; id <= highest; ++id)
            rows.push_back({section, id});
    }
    return rows;
}

bool IsUtf16Language(int language) { return Utf16NameOf(language) != nullptr; }

// The blanks and quotes take 14 bytes, so section 3 with id 12 needs 17 and leaves 172 of the 189
// for the text.
QByteArray Lng8TextLine(int section, int id, const QString& text)
{
    return QByteArray::number(section) + kSixBlanks + QByteArray::number(id) + kSixBlanks + '"' +
           ToCodePage(text) + '"';
}

QString Lng16TextLine(int section, int id, const QString& text)
{
    return QString::number(section) + QLatin1String(kSixBlanks) + QString::number(id) + u'"' + text + u'"';
}

// Tests whether a text would come back unchanged from its file. Each refusal answers a habit of
// the reader: a line break ends the line, a quote ends a UTF-16 text, "/[" starts a language in
// the 8-bit file, and a long line is cut.
LanguageTextProblem CheckLanguageText(bool utf16, int section, int id, const QString& text)
{
    if (text.contains(u'\n') || text.contains(u'\r'))
        return LanguageTextProblem::LineBreak;
    if (utf16) {
        if (text.contains(u'"'))
            return LanguageTextProblem::QuoteInUtf16Text;
        // An empty text is measured as "No Text", since Lng16FileContent writes that in its place.
        if (Lng16TextLine(section, id, text.isEmpty() ? kNoText : text).size() > kLine16Max)
            return LanguageTextProblem::LineTooLong;
        return LanguageTextProblem::None;
    }
    // Characters that the code page lacks do not survive the way there and back, so the result
    // differs from the text.
    if (FromCodePage(ToCodePage(text)) != text)
        return LanguageTextProblem::NotInCodePage;
    if (text.contains(QLatin1String("/[")))
        return LanguageTextProblem::HeaderMarker;
    // The line end is not counted: a line of exactly 189 bytes still forms one piece, and the LF
    // after it is skipped as a blank one.
    if (Lng8TextLine(section, id, text).size() > kLine8Max)
        return LanguageTextProblem::LineTooLong;
    return LanguageTextProblem::None;
}

bool LanguageNameReadsBack(const QString& name)
{
    // The UTF-16 reader ends a name at the first "]", and a line break would split the header.
    return !name.isEmpty() && !name.contains(u']') && !name.contains(u'\n') && !name.contains(u'\r');
}

QByteArray Lng8FileContent()
{
    const std::vector<LanguageTextRow> rows = LanguageTextRows();
    QByteArray out;
    for (int language = 0; language <= TheTexts().lastLanguageIndex && language < TEXT_LANGUAGE_COUNT; ++language) {
        // UTF-16 languages share the numbering but belong to the other file. Skipping them leaves
        // the 8-bit ones in their order.
        if (IsUtf16Language(language))
            continue;
        out += "/[" + TheTexts().languageNames[language] + "]/\r\n";
        for (const LanguageTextRow& row : rows)
            out += Lng8TextLine(row.section, row.id, TheTexts().table[row.section][row.id][language]) + "\r\n";
    }
    return out;
}

QByteArray Lng16FileContent()
{
    const std::vector<LanguageTextRow> rows = LanguageTextRows();
    // The byte order mark stands once, at the very start, where ReadLine16 steps over it.
    QString text(QChar(0xFEFF));
    for (int language = 0; language <= TheTexts().lastLanguageIndex && language < TEXT_LANGUAGE_COUNT; ++language) {
        const QString* name = Utf16NameOf(language);
        if (!name)
            continue;
        text += u'[' + *name + QStringLiteral("]\n");
        for (const LanguageTextRow& row : rows) {
            // A reference, so the filler goes into the live table as well as the file, and the
            // program then shows what a new load would read.
            QString& entry = TheTexts().table[row.section][row.id][language];
            if (entry.isEmpty())
                entry = kNoText;
            text += Lng16TextLine(row.section, row.id, entry) + u'\n';
        }
    }
    QByteArray out;
    AppendUtf16Le(out, text);
    return out;
}

// Returns the new language's index, or -1 for an empty name or a full table. Both counts rise
// together, as they do in the reader. No texts are set here; cells still empty become "No Text"
// when the file is written.
int AddUtf16Language(const QString& name)
{
    if (name.isEmpty() || TheTexts().lastLanguageIndex + 1 >= TEXT_LANGUAGE_COUNT ||
        TheTexts().lastUtf16LanguageIndex + 1 >= TEXT_LANGUAGE_COUNT)
        return -1;
    ++TheTexts().lastLanguageIndex;
    ++TheTexts().lastUtf16LanguageIndex;
    TheTexts().utf16LanguageNames[TheTexts().lastUtf16LanguageIndex] = name;
    TheTexts().languageNames[TheTexts().lastLanguageIndex] = ToCodePage(name);
    return TheTexts().lastLanguageIndex;
}

bool SaveLanguageFilesTo(const QString& folder, bool utf16Only)
{
    bool ok = true;
    // With utf16Only the 8-bit file is not touched, and ok starts as true so that the second write
    // alone decides.
    if (!utf16Only)
        ok = WriteOrReport(TargetFile(folder, QStringLiteral("korvant.lng")), Lng8FileContent());
    // The write stands left of "&& ok", so the second file is written even if the first one
    // failed, and each failure shows its own message.
    ok = WriteOrReport(TargetFile(folder, QStringLiteral("korvant.lng2")), Lng16FileContent()) && ok;
    return ok;
}

bool SaveLanguageFiles(bool utf16Only) { return SaveLanguageFilesTo(KorvantHome(), utf16Only); }
