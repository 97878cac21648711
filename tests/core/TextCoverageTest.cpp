// Every text the program shows must exist in both shipped languages. The text
// references are collected from the source tree as it is when the test runs, so
// a new call, tag or table row is checked without a change here.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <map>
#include <set>

#include "CoreFixture.h"
#include "ErrorReporter.h"
#include "TextLookupReport.h"
#include "Texts.h"

namespace {

constexpr int kGerman = 0;
constexpr int kEnglish = 1;

struct TextRef {
    int section;
    int id;
    bool operator<(const TextRef& o) const { return section != o.section ? section < o.section : id < o.id; }
};

// Calls whose arguments name a text: either a section and an id, or a tag
// (section * 10000 + id). An argument counts when it is a number, a section
// name, or a choice (a ? b : c) between numbers.
struct CallRule {
    const char* function;
    int sectionArg;    // -1: the section is fixed
    int fixedSection;
    int idArg;         // the id, or the tag when `tag` is set
    bool tag;
    bool zeroIsNone;   // 0 stands for "no text"
};

const CallRule kCalls[] = {
    {"GetText", 0, 0, 1, false, false},
    {"SetWidgetTag", -1, 0, 1, true, true},
    {"MakeButton", -1, 0, 3, true, true},  // the job panel's buttons and labels take a tag
    {"MakeLabel", -1, 0, 3, true, true},
    {"OpenWaitBox", -1, TEXT_MESSAGES, 0, false, false},
    {"SetWaitBoxText", -1, TEXT_MESSAGES, 0, false, false},
    {"SetHeading", -1, TEXT_MESSAGES, 0, false, false},
    {"AskForPoint", -1, TEXT_MESSAGES, 0, false, false},
    {"ShowPanel", -1, TEXT_MESSAGES, 1, false, false},
    {"CreateWindow", -1, TEXT_MESSAGES, 0, false, true},
    {"OutputLine", -1, TEXT_PARAMETERS, 2, false, false},  // the macro trace's output commands
};

// Tables of text ids: in `file` (empty: every file), the text from `start` to
// the first `end` after it (empty start: the whole file); every match of `row`
// there names a text. With `fixedSection` -1 the row's first group is the
// section and the second the id; with `tag` the first group is a tag; with
// `span` the groups are a first and last code and the id of the first, the
// codes between taking the ids that follow.
struct TableRule {
    const char* file;
    const char* start;
    const char* end;
    const char* row;
    int fixedSection;
    bool tag;
    bool span = false;
};

const TableRule kTables[] = {
    // the job-file filters and the tool-bar hints of the main window
    {"ui/main/KorvantPresentation.cpp", "kFilterParts[] =", "};", R"(\{([1-9]\d*),)", TEXT_CAPTIONS, false},
    // the open dialog's group of each data format (text 0: the format's own caption)
    {"job/DataFormats.cpp", "// The open dialog's groups", "\n};", R"(\{([1-9]\d*), " \()", TEXT_CAPTIONS, false},
    {"ui/main/KorvantPresentation.cpp", "kHints[] =", "};", R"(\{"\w+",\s*(\d+),\s*(\d+)\})", -1, false},
    {"ui/main/KorvantPresentation.cpp", "const int bankText =", ";", R"([?:]\s*(\d+)\b)", TEXT_HINTS, false},
    // captions of the main window's menus and buttons
    {"ui/main/KorvantPresentation.cpp", "kCaptionTags[] =", "};", R"(\{"\w+",\s*(\d+)\})", 0, true},
    // the caption a tool-bar button's row names after its handler and checkable flag
    {"ui/main/Korvant.cpp", "const ButtonRow kButtons[] =", "\n};", R"(\},\s*(?:true|false),\s*([1-9]\d*))", 0, true},
    // the question boxes: title, heading and second line
    {"core/Frage.cpp", "kQuestions[] =", "};", R"(^\s*\{\d+,\s*(\d+),)", TEXT_TITLES, false},
    {"core/Frage.cpp", "kQuestions[] =", "};", R"(^\s*\{\d+,\s*\d+,\s*(\d+),\s*(\d+),)", -1, false},
    {"core/Frage.cpp", "kQuestions[] =", "};", R"(^\s*\{\d+,\s*\d+,\s*\w+,\s*\d+,\s*(\d+),\s*(\d+),)", -1,
     false},
    {"ui/dialogs/FrageForm.cpp", "const int tags[3] =", ";", R"((\d+))", 0, true},
    // the error box's text when the link is lost
    {"core/ErrorReporter.cpp", "int LinkLostTextId()", "\n}", R"(return (\d+);)", TEXT_ERRORS, false},
    // the work-area warnings before a run
    {"ui/main/OperationCommands.cpp", "kWorkAreaRules[] =", "};", R"(\{\d+,\s*\w+,\s*(\d+),)", TEXT_MESSAGES,
     false},
    // headings of the move-to-position window
    {"sequences/MoveToPosition.cpp", "int HeadingFor(", "\n}", R"(return (\d+);)", TEXT_MESSAGES, false},
    {"sequences/MoveToPosition.cpp", "kBySep[] =", "};", R"(\{([1-9]\d*),)", TEXT_MESSAGES, false},
    // the hint of the graphics view's top-view button
    {"", "", "", R"(drehenHint\s*=\s*(\d+))", TEXT_HINTS, false},
    // the names of the macro commands in the protocol
    {"files/MacroTrace.cpp", "kCommands[] =", "};", R"(\{(\d+),\s*(\d+),\s*(\d+),)", TEXT_PARAMETERS, false, true},
    // the parameter dialog's choice lists: single texts and ranges of ids
    {"ui/params/ParamChoiceLists.cpp", "", "", R"(\bT\((\d+)\))", TEXT_PARAMETERS, false},
    {"ui/params/ParamChoiceLists.cpp", "", "", R"(Ids\((?=(\d+),\s*(\d+)\))(\d+))", TEXT_PARAMETERS, false, true},
    // the macro page's captions: plain-control rows ending in a tag
    {"ui/params/MacroEditor.cpp", "MacroPagePlainControls()", "};", R"("TSMakro", "[^"]*", ([1-9]\d*)\})", 0, true},
    {"ui/params/ParamChoiceLists.cpp", "ChoiceListPlainControls()", "};", R"("TSMakro", "[^"]*", ([1-9]\d*)\})", 0, true},
    // a form's tag kept in a constant
    {"", "", "", R"(constexpr int k\w*Tag = (\d+);)", 0, true},
};

const std::map<QString, int> kSectionNames = {
    {"TEXT_VERSION", TEXT_VERSION},   {"TEXT_CAPTIONS", TEXT_CAPTIONS}, {"TEXT_ERRORS", TEXT_ERRORS},
    {"TEXT_FORM_LABELS", TEXT_FORM_LABELS}, {"TEXT_PARAMETERS", TEXT_PARAMETERS},
    {"TEXT_TITLES", TEXT_TITLES},     {"TEXT_MESSAGES", TEXT_MESSAGES}, {"TEXT_HINTS", TEXT_HINTS},
    {"TEXT_SERVICE", TEXT_SERVICE},   {"TEXT_SIGNALS", TEXT_SIGNALS},
};

bool IsNumber(const QString& s)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return digits.match(s).hasMatch();
}

// The numbers an argument may stand for.
QList<int> ArgumentValues(QString arg)
{
    arg = arg.trimmed();
    if (kSectionNames.count(arg))
        return {kSectionNames.at(arg)};
    if (IsNumber(arg))
        return {arg.toInt()};
    QList<int> values;
    const int choice = arg.indexOf(QLatin1Char('?'));
    if (choice < 0)
        return values;
    static const QRegularExpression branches(QStringLiteral("[?:]"));
    for (const QString& part : arg.mid(choice + 1).split(branches)) {
        const QString p = part.trimmed();
        if (IsNumber(p))
            values << p.toInt();
        else if (kSectionNames.count(p))
            values << kSectionNames.at(p);
    }
    return values;
}

// The arguments of the call whose "(" is at `open`, split at top-level commas;
// empty when the parentheses do not close.
QStringList CallArguments(const QString& text, int open)
{
    QStringList args;
    int depth = 0;
    QString current;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '(' || c == '{' || c == '[') {
            if (depth++ > 0)
                current += c;
        } else if (c == ')' || c == '}' || c == ']') {
            if (--depth == 0) {
                args << current;
                return args;
            }
            current += c;
        } else if (c == ',' && depth == 1) {
            args << current;
            current.clear();
        } else if ((c == '"' || c == '\'') && depth >= 1) {
            // a string or character may hold any bracket or comma
            current += c;
            for (++i; i < text.size() && text[i] != c; ++i) {
                current += text[i];
                if (text[i] == '\\' && i + 1 < text.size())
                    current += text[++i];
            }
            if (i < text.size())
                current += text[i];
        } else {
            current += c;
        }
    }
    return {};
}

struct Collected {
    std::map<TextRef, QStringList> refs;  // text -> where it is used
    std::map<int, int> tableMatches;      // table rule -> rows found
    void Add(int section, int id, const QString& where)
    {
        QStringList& w = refs[{section, id}];
        if (!w.contains(where))
            w << where;
    }
    void AddTag(int tag, const QString& where) { Add(tag / 10000, tag % 10000, where); }
};

void ScanCalls(const QString& text, const QString& file, Collected& out)
{
    for (const CallRule& rule : kCalls) {
        const QRegularExpression call(QStringLiteral("\\b%1\\s*\\(").arg(QLatin1String(rule.function)));
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const QString before = text.mid(qMax(0, m.capturedStart() - 5), qMin(5, m.capturedStart()));
            if (before.endsWith(QLatin1String("void ")))
                continue;  // the function's own definition
            const QStringList args = CallArguments(text, m.capturedEnd() - 1);
            if (args.size() <= rule.idArg || (rule.sectionArg >= 0 && args.size() <= rule.sectionArg))
                continue;
            const QList<int> sections =
                rule.sectionArg >= 0 ? ArgumentValues(args[rule.sectionArg]) : QList<int>{rule.fixedSection};
            for (int value : ArgumentValues(args[rule.idArg])) {
                if (value == 0 && rule.zeroIsNone)
                    continue;
                if (rule.tag)
                    out.AddTag(value, file);
                else
                    for (int section : sections)
                        out.Add(section, value, file);
            }
        }
    }
}

void ScanTables(const QString& text, const QString& file, Collected& out)
{
    for (int r = 0; r < int(std::size(kTables)); ++r) {
        const TableRule& rule = kTables[r];
        if (*rule.file && file != QLatin1String(rule.file))
            continue;
        QString region = text;
        if (*rule.start) {
            const int from = text.indexOf(QLatin1String(rule.start));
            if (from < 0)
                continue;
            const int to = text.indexOf(QLatin1String(rule.end), from + int(strlen(rule.start)));
            region = text.mid(from, to < 0 ? -1 : to - from);
        }
        const QRegularExpression row(QString::fromLatin1(rule.row),
                                     QRegularExpression::MultilineOption);
        for (auto it = row.globalMatch(region); it.hasNext();) {
            const auto m = it.next();
            ++out.tableMatches[r];
            if (rule.tag)
                out.AddTag(m.captured(1).toInt(), file);
            else if (rule.span)
                for (int code = m.captured(1).toInt(); code <= m.captured(2).toInt(); ++code)
                    out.Add(rule.fixedSection, m.captured(3).toInt() + code - m.captured(1).toInt(), file);
            else if (rule.fixedSection < 0)
                out.Add(m.captured(1).toInt(), m.captured(2).toInt(), file);
            else
                out.Add(rule.fixedSection, m.captured(1).toInt(), file);
        }
    }
}

// Code of the program: every folder of the repository but the tests, the
// benchmarks, the fuzzers and build folders.
Collected CollectTextReferences(const QString& root)
{
    Collected out;
    static const QStringList kSkipped = {"tests", "bench", "fuzz", "scripts", "data", "cmake"};
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (kSkipped.contains(folder) || folder.startsWith(QLatin1String("build")) ||
            folder.startsWith('.'))
            continue;
        QDirIterator it(root + '/' + folder, {"*.cpp", "*.h", "*.inc"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            const QString file = QDir(root).relativeFilePath(path);
            ScanCalls(text, file, out);
            ScanTables(text, file, out);
        }
    }
    return out;
}

class TextCoverage : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        LoadLanguageFilesFrom(TestHome::sourceDir() + "/data");
    }
    void TearDown() override
    {
        SetLanguageIndex(0);
        LoadLanguageFilesFrom(QString());
        CoreTest::TearDown();
    }
};

TEST_F(TextCoverage, ShippedFilesHoldGermanThenEnglish)
{
    ASSERT_EQ(GetLanguageCount(), 2);
    EXPECT_EQ(TheTexts().languageNames[kGerman], "Deutsch");
    EXPECT_EQ(TheTexts().languageNames[kEnglish], "English");
}

TEST_F(TextCoverage, EveryTextTheCodeNamesExistsInBothLanguages)
{
    const Collected found = CollectTextReferences(TestHome::sourceDir());

    // The collector itself: each table is still where the rules look for it, and
    // the kinds of reference are all seen.
    for (int r = 0; r < int(std::size(kTables)); ++r)
        EXPECT_GT(found.tableMatches.count(r) ? found.tableMatches.at(r) : 0, 0)
            << "no rows of " << kTables[r].file << " " << kTables[r].start;
    for (const TextRef& known : {TextRef{6, 25}, TextRef{6, 47}, TextRef{1, 118}, TextRef{1, 126},
                                 TextRef{7, 14}, TextRef{7, 62}, TextRef{5, 0}, TextRef{3, 19},
                                 TextRef{6, 102}, TextRef{6, 21}, TextRef{7, 57}, TextRef{2, 61}})
        EXPECT_TRUE(found.refs.count(known)) << known.section << "," << known.id;

    QStringList missing;
    for (const auto& [ref, where] : found.refs) {
        if (ref.section == TEXT_VERSION)
            continue;  // written by the program itself
        for (int language : {kGerman, kEnglish}) {
            if (ref.section < 0 || ref.section >= TEXT_SECTION_COUNT || ref.id < 0 || ref.id >= TEXT_ID_COUNT) {
                missing << QStringLiteral("(%1,%2) out of the table in %3")
                               .arg(ref.section).arg(ref.id).arg(where.join(' '));
                break;
            }
            if (TheTexts().table[ref.section][ref.id][language].trimmed().isEmpty())
                missing << QStringLiteral("(%1,%2) %3 in %4")
                               .arg(ref.section).arg(ref.id)
                               .arg(language == kGerman ? "German" : "English", where.join(' '));
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " texts missing:\n"
                                   << missing.join('\n').toStdString();
}

// A new format's open-dialog group with text 0 is labelled with the format's
// caption: the row names no text, while a group with a number names its text.
TEST_F(TextCoverage, AFormatGroupWithTextZeroNamesNoText)
{
    const QString planted = QStringLiteral(
        "// The open dialog's groups of the built-in formats.\n"
        "constexpr FileDialogGroup kHpglGroup{119, \" (*.PLT,*.OPT)\", \"*.PLT;*.OPT\"};\n"
        "const DataFormatRecord kBuiltIn[] = {\n"
        "    {DATA_FORMAT_NC, \"DIN/ISO\", {InterpretNcProgram, InitNcImport}, DetectNc, 60, 3,\n"
        "     {125, \" (*.NC)\", \"*.NC\"}, FORMAT_3D},\n"
        "    {10, \"Neu\", {InterpretNeu, InitNeu}, DetectNeu, 5, -1, {0, \" (*.NEU)\", \"*.NEU\"}, 0},\n"
        "};\n");
    Collected found;
    ScanTables(planted, QStringLiteral("job/DataFormats.cpp"), found);
    EXPECT_TRUE(found.refs.count({TEXT_CAPTIONS, 119}));
    EXPECT_TRUE(found.refs.count({TEXT_CAPTIONS, 125}));
    EXPECT_FALSE(found.refs.count({TEXT_CAPTIONS, 0})) << "text 0 read as a text the row names";
}

// A caption number past the last text of the table (the next after 4/599)
// names no text: the look-up gives an empty caption and reports it, the
// first time for its number on stderr and in the protocol log, every time in
// the count; the last text of a section and a text that is merely empty are
// no fault.
TEST_F(TextCoverage, ACaptionNumberBeyondTheTableIsReported)
{
    ProtocolStart(home.file("KORVANT.PRO"), QStringLiteral("test"));
    const int before = TheTextLookupReport().beyondTable;
    GetText(TEXT_PARAMETERS, TEXT_ID_COUNT - 1);
    GetText(TEXT_VERSION, 3);
    EXPECT_EQ(TheTextLookupReport().beyondTable, before);

    struct Case {
        int section, id;
        int32_t number;
    } cases[] = {{TEXT_PARAMETERS, TEXT_ID_COUNT, 40600}, {TEXT_SECTION_COUNT, 1, 100001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const int count = TheTextLookupReport().beyondTable;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(GetText(c.section, c.id).isEmpty());
        GetText(c.section, c.id);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(TheTextLookupReport().beyondTable, count + 2);
        EXPECT_EQ(TheTextLookupReport().lastBeyondTable, c.number);
        const std::string text = QStringLiteral("Text %1/%2 is beyond the text table").arg(c.section).arg(c.id).toStdString();
        EXPECT_NE(said.find(text), std::string::npos) << said;
        EXPECT_EQ(said.find(text), said.rfind(text)) << "said once";
        ProtocolFlush();
        EXPECT_EQ(ProtocolLogTexts(home.file("KORVANT.PRO")).count(QString::fromStdString("(" + text + ")")), 1);
    }
    ProtocolStart(QString(), QString());
}

// The error box takes its texts from a table of code ranges; every code shows
// a heading and a text of its own in both languages, in the box and in the log.
TEST_F(TextCoverage, EveryErrorCodeShowsAText)
{
    const QString withoutText = QStringLiteral("*** ERROR *** ");
    for (int language : {kGerman, kEnglish}) {
        SetLanguageIndex(language);
        for (int code = 0; code < 1000; ++code) {
            const ErrorTexts t = ErrorTextsFor(code, 0, QStringLiteral("x"));
            EXPECT_FALSE(t.heading.isEmpty()) << "code " << code << " language " << language;
            EXPECT_FALSE(t.box.isEmpty() || t.box.startsWith(QLatin1String(" - ")))
                << "code " << code << " language " << language;
            EXPECT_TRUE(t.log != withoutText && t.log != withoutText + "x")
                << "code " << code << " language " << language;
        }
    }
}

} // namespace
