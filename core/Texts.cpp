#include "Texts.h"

#include <QTextCodec>
#include <cstdio>

#include "Views.h"
#include "Startup.h"
#include "ProgramRoot.h"
#include "ProtocolLog.h"
#include "TextLookupReport.h"

TextState& TheTexts()
{
    // The table is 3.6 MB of empty strings, most never filled. Its storage is
    // never destroyed: a destructor walking it at exit would touch every page
    // of it and cost a short run of the program (a command-line load, a test)
    // more than all of its work; the process's end gives the memory back anyway.
    union Storage {
        constexpr Storage() : state() {}
        ~Storage() {}
        TextState state;
    };
    static Storage storage;
    return storage.state;
}

const char* const g_BuildNumber = "3306001";
const char* const g_BuildDate = "18.03.2020";
const char* const g_ProductName = "Korvant";

namespace {

QTextCodec* CodePage()
{
    static QTextCodec* codec = QTextCodec::codecForName("Windows-1252");
    return codec;
}

void SetInAllLanguages(int section, int id, const QString& text)
{
    for (int lang = 0; lang < TEXT_LANGUAGE_COUNT; ++lang)
        TheTexts().table[section][id][lang] = text;
}

} // namespace

QString FromCodePage(const QByteArray& bytes) { return CodePage()->toUnicode(bytes); }
QByteArray ToCodePage(const QString& text) { return CodePage()->fromUnicode(text); }

void SetProductCaption() { TheViews().SetMainCaption(QString::fromLatin1(g_ProductName)); }

TextLookupReport& TheTextLookupReport() { return ProgramRoot::Current().Part<TextLookupReport>(); }

namespace {

// A text number past the table's end names no text: said at once, so that a
// new caption numbered beyond the table does not simply show empty.
void ReportBeyondTable(int section, int id)
{
    TextLookupReport& report = TheTextLookupReport();
    const int32_t number = section * 10000 + id;
    ++report.beyondTable;
    report.lastBeyondTable = number;
    for (int32_t reported : report.reported)
        if (reported == number)
            return;
    report.reported.push_back(number);
    std::fprintf(stderr, "Text %d/%d is beyond the text table (%d sections of %d texts)\n", section, id,
                 TEXT_SECTION_COUNT, TEXT_ID_COUNT);
    ProtocolLogF("Text %d/%d is beyond the text table", section, id);
}

} // namespace

QString GetText(int section, int id)
{
    if (section >= TEXT_SECTION_COUNT || (section >= 0 && id >= TEXT_ID_COUNT))
        ReportBeyondTable(section, id);
    if (section < 0 || section >= TEXT_SECTION_COUNT || id < 0 || id >= TEXT_ID_COUNT ||
        TheTexts().languageIndex < 0 || TheTexts().languageIndex >= TEXT_LANGUAGE_COUNT)
        return QString();
    QString text = TheTexts().table[section][id][TheTexts().languageIndex];
    // A CR cannot form a new pair, so one pass leaves no "\r" behind.
    text.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    return text;
}

void SetLanguageIndex(int index) { TheTexts().languageIndex = index; }

int GetLanguageCount() { return TheTexts().lastLanguageIndex + 1; }

void SetVersionTexts()
{
    SetInAllLanguages(TEXT_VERSION, 0, QString::fromLatin1(g_BuildNumber));
    SetInAllLanguages(TEXT_VERSION, 1, QString::fromLatin1(g_BuildDate));
    SetInAllLanguages(TEXT_VERSION, 2, TheStartup().versionText);
    SetInAllLanguages(TEXT_VERSION, 3, QString());
}

void SetUnitTexts()
{
    static const struct {
        int id;
        const char* text;
    } units[] = {
        {80, "mm/U"}, {81, "mm"},       {82, "mm/s"},   {83, "mm/min"}, {84, "inch"},
        {85, "inch/min"}, {295, "°"}, {296, "°/s"}, {297, "°/min"}, {298, "°/U"},
    };
    for (const auto& u : units)
        SetInAllLanguages(TEXT_PARAMETERS, u.id, QString::fromUtf8(u.text));
    // "U" (Umdrehung) is German; every other language reads "rev".
    for (int lang = 0; lang < TEXT_LANGUAGE_COUNT; ++lang)
        if (!TheTexts().languageNames[lang].isEmpty() && TheTexts().languageNames[lang] != "Deutsch") {
            TheTexts().table[TEXT_PARAMETERS][80][lang] = QStringLiteral("mm/rev");
            TheTexts().table[TEXT_PARAMETERS][298][lang] = QString::fromUtf8("°/rev");
        }
}

QString SubText(const QString& s, int index, int count)
{
    if (index < 1)
        index = 1;
    if (count < 1 || index > s.size())
        return QString();
    return s.mid(index - 1, count);
}

QString& DeleteText(QString& s, int index, int count)
{
    if (index >= 1 && index <= s.size() && count > 0)
        s.remove(index - 1, count);
    return s;
}

QByteArray& SetTextLength(QByteArray& s, int n)
{
    if (n < 0)
        n = 0;
    if (n < s.size())
        s.truncate(n);
    else
        s.append(QByteArray(n - s.size(), ' '));
    return s;
}

QString CharToText(char c) { return FromCodePage(QByteArray(1, c)); }
