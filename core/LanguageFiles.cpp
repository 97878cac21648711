// Readers of the two language files. The 8-bit file carries most languages;
// the UTF-16 file carries those the 8-bit code page cannot write. Malformed
// lines are skipped without a message: a translator's typo must not stop the
// program from starting.
#include <QDir>
#include <QFile>

#include "ErrorReporter.h"
#include "Home.h"
#include "LanguageFiles.h"
#include "SafeWrite.h"
#include "Texts.h"

namespace {

// Reading positions of the 8-bit file: lines come in pieces of at most 189
// characters, the line end counted, as a fixed line buffer reads them.
constexpr int kLine8Max = 189;
constexpr int kLine16Max = 499;
constexpr char kSixBlanks[] = "      ";

// The file in `folder` whose name equals `name` without regard to case.
QString FindFileNoCase(const QString& folder, const QString& name)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(entry);
    return QString();
}

bool ParseDecimal(const QByteArray& field, int* value)
{
    if (field.isEmpty())
        return false;
    bool ok = false;
    const int v = field.toInt(&ok, 10);
    if (!ok)
        return false;
    *value = v;
    return true;
}

bool InTable(int section, int id, int language)
{
    return section >= 0 && section < TEXT_SECTION_COUNT && id >= 0 && id < TEXT_ID_COUNT &&
           language >= 0 && language < TEXT_LANGUAGE_COUNT;
}

struct PreviousLine {
    int section = 1;
    int id = 0;
};

// Splits the file into the pieces a line buffer of 190 bytes would read; a CR
// LF pair counts as one line end, as in text mode.
QList<QByteArray> SplitLines8(const QByteArray& raw)
{
    QByteArray data = raw;
    data.replace("\r\n", "\n");
    QList<QByteArray> lines;
    int pos = 0;
    while (pos < data.size()) {
        int end = pos;
        while (end < data.size() && end - pos < kLine8Max && data[end] != '\n')
            ++end;
        if (end < data.size() && data[end] == '\n' && end - pos < kLine8Max)
            ++end;  // the line end belongs to the piece
        lines.append(data.mid(pos, end - pos));
        pos = end;
    }
    return lines;
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Returns false when a 26th language begins: reading stops there.
bool ReadLine8(QByteArray line, PreviousLine& previous)
{
    int start = 0;
    while (start < line.size() && IsBlankOrControl(line[start]))
        ++start;
    line = line.mid(start);
    if (line.isEmpty())
        return true;

    const int header = line.indexOf("/[");
    if (header >= 0) {
        if (TheTexts().lastLanguageIndex + 1 >= TEXT_LANGUAGE_COUNT)
            return false;
        // 1-based: the name starts two after "/[" and is (last "]" or "/") - 4 long.
        const int last = qMax(line.lastIndexOf(']'), line.lastIndexOf('/')) + 1;
        const int length = qMax(0, last - 4);
        ++TheTexts().lastLanguageIndex;
        TheTexts().languageNames[TheTexts().lastLanguageIndex] = line.mid(header + 2, length);
        return true;
    }

    int end = line.size();
    while (end > 0 && IsBlankOrControl(line[end - 1]))
        --end;
    line.truncate(end);
    const int first = line.indexOf('"');
    const int lastQuote = line.lastIndexOf('"');
    if (first < 0 || lastQuote - first < 2)
        return true;  // a remark
    const QByteArray text = line.mid(first + 1, lastQuote - first - 1);
    QByteArray number = line.left(first);
    while (!number.isEmpty() && (number.endsWith(' ') || number.endsWith('\t')))
        number.chop(1);
    const int split = qMax(number.lastIndexOf(' '), number.lastIndexOf('\t'));
    QByteArray sectionField = number.left(qMax(0, split));
    while (!sectionField.isEmpty() && (sectionField.endsWith(' ') || sectionField.endsWith('\t')))
        sectionField.chop(1);
    int section = 0, id = 0;
    if (split < 0 || !ParseDecimal(sectionField, &section) ||
        !ParseDecimal(number.mid(split + 1), &id))
        return true;
    if (!InTable(section, id, TheTexts().lastLanguageIndex))
        return true;

    if (section != previous.section)
        TheTexts().lastTextId[previous.section] = previous.id;
    previous.section = section;
    previous.id = id;
    TheTexts().table[section][id][TheTexts().lastLanguageIndex] = FromCodePage(text);
    return true;
}

void Read8BitFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    file.close();
    PreviousLine previous;
    for (const QByteArray& line : SplitLines8(data))
        if (!ReadLine8(line, previous))
            break;
}

bool IsBlankOrTab(char16_t c) { return c == u' ' || c == u'\t'; }

// Decimal digits among the characters; other characters are passed over.
int DigitsValue(const QString& s, int from, int to)
{
    int value = 0;
    for (int i = from; i < to; ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c - u'0');
            if (value >= TEXT_ID_COUNT * 10)
                value = TEXT_ID_COUNT * 10;  // out of any range; stops the growth
        }
    }
    return value;
}

// Returns false when a 26th language begins: reading stops there.
bool ReadLine16(QString line)
{
    while (!line.isEmpty() && (line.endsWith(QChar(10)) || line.endsWith(QChar(13))))
        line.chop(1);
    const int examined = line.startsWith(QChar(0xFEFF)) ? 1 : 0;

    if (examined < line.size() && line[examined] == u'[') {
        if (TheTexts().lastLanguageIndex + 1 >= TEXT_LANGUAGE_COUNT)
            return false;
        const QString rest = line.mid(examined + 1);
        int end = rest.indexOf(u']');
        if (end < 0)
            end = rest.indexOf(u' ');
        const QString name = end < 0 ? rest : rest.left(end);
        ++TheTexts().lastLanguageIndex;
        ++TheTexts().lastUtf16LanguageIndex;
        TheTexts().languageNames[TheTexts().lastLanguageIndex] = ToCodePage(name);
        TheTexts().utf16LanguageNames[TheTexts().lastUtf16LanguageIndex] = name;
        return true;
    }

    const int n = line.size();
    int pos = 0;
    while (pos < n && !IsBlankOrTab(line[pos].unicode()))
        ++pos;
    const int section = DigitsValue(line, 0, pos);
    while (pos < n && IsBlankOrTab(line[pos].unicode()))
        ++pos;
    const int idStart = pos;
    while (pos < n && !IsBlankOrTab(line[pos].unicode()) && line[pos] != u'"')
        ++pos;
    const int id = DigitsValue(line, idStart, pos);
    if (section < 1 || section > 9)
        return true;
    const int open = line.indexOf(u'"', pos);
    const int close = open < 0 ? -1 : line.indexOf(u'"', open + 1);
    if (close < 0 || !InTable(section, id, TheTexts().lastLanguageIndex))
        return true;
    TheTexts().table[section][id][TheTexts().lastLanguageIndex] = line.mid(open + 1, close - open - 1);
    return true;
}

void ReadUtf16File(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    file.close();
    const int units = static_cast<int>(data.size() / 2);
    QString line;
    for (int i = 0; i < units; ++i) {
        const auto lo = static_cast<unsigned char>(data[2 * i]);
        const auto hi = static_cast<unsigned char>(data[2 * i + 1]);
        const QChar c(static_cast<char16_t>(lo | (hi << 8)));
        line.append(c);
        if (c.unicode() == 10 || line.size() >= kLine16Max) {
            if (!ReadLine16(line))
                return;
            line.clear();
        }
    }
    if (!line.isEmpty())
        ReadLine16(line);
}

} // namespace

void LoadLanguageFilesFrom(const QString& folder)
{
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

    const QString lng = FindFileNoCase(folder, QStringLiteral("KORVANT.LNG"));
    if (!lng.isEmpty())
        Read8BitFile(lng);
    const QString lng2 = FindFileNoCase(folder, QStringLiteral("KORVANT.LNG2"));
    if (!lng2.isEmpty())
        ReadUtf16File(lng2);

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
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
}

const QString kNoText = QStringLiteral("No Text");

// The file of that name in `folder` whatever its case, else the name as given.
QString TargetFile(const QString& folder, const QString& name)
{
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
        int highest = qBound(0, int(TheTexts().lastTextId[section]), TEXT_ID_COUNT - 1);
        for (int id = TEXT_ID_COUNT - 1; id > highest; --id)
            if (HasLanguageTexts(section, id)) {
                highest = id;
                break;
            }
        for (int id = 0; id <= highest; ++id)
            rows.push_back({section, id});
    }
    return rows;
}

bool IsUtf16Language(int language) { return Utf16NameOf(language) != nullptr; }

QByteArray Lng8TextLine(int section, int id, const QString& text)
{
    return QByteArray::number(section) + kSixBlanks + QByteArray::number(id) + kSixBlanks + '"' +
           ToCodePage(text) + '"';
}

QString Lng16TextLine(int section, int id, const QString& text)
{
    return QString::number(section) + QLatin1String(kSixBlanks) + QString::number(id) + u'"' + text + u'"';
}

LanguageTextProblem CheckLanguageText(bool utf16, int section, int id, const QString& text)
{
    if (text.contains(u'\n') || text.contains(u'\r'))
        return LanguageTextProblem::LineBreak;
    if (utf16) {
        if (text.contains(u'"'))
            return LanguageTextProblem::QuoteInUtf16Text;
        if (Lng16TextLine(section, id, text.isEmpty() ? kNoText : text).size() > kLine16Max)
            return LanguageTextProblem::LineTooLong;
        return LanguageTextProblem::None;
    }
    if (FromCodePage(ToCodePage(text)) != text)
        return LanguageTextProblem::NotInCodePage;
    if (text.contains(QLatin1String("/[")))
        return LanguageTextProblem::HeaderMarker;
    if (Lng8TextLine(section, id, text).size() > kLine8Max)
        return LanguageTextProblem::LineTooLong;
    return LanguageTextProblem::None;
}

bool LanguageNameReadsBack(const QString& name)
{
    return !name.isEmpty() && !name.contains(u']') && !name.contains(u'\n') && !name.contains(u'\r');
}

QByteArray Lng8FileContent()
{
    const std::vector<LanguageTextRow> rows = LanguageTextRows();
    QByteArray out;
    for (int language = 0; language <= TheTexts().lastLanguageIndex && language < TEXT_LANGUAGE_COUNT; ++language) {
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
    QString text(QChar(0xFEFF));
    for (int language = 0; language <= TheTexts().lastLanguageIndex && language < TEXT_LANGUAGE_COUNT; ++language) {
        const QString* name = Utf16NameOf(language);
        if (!name)
            continue;
        text += u'[' + *name + QStringLiteral("]\n");
        for (const LanguageTextRow& row : rows) {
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
    if (!utf16Only)
        ok = WriteOrReport(TargetFile(folder, QStringLiteral("korvant.lng")), Lng8FileContent());
    ok = WriteOrReport(TargetFile(folder, QStringLiteral("korvant.lng2")), Lng16FileContent()) && ok;
    return ok;
}

bool SaveLanguageFiles(bool utf16Only) { return SaveLanguageFilesTo(KorvantHome(), utf16Only); }
