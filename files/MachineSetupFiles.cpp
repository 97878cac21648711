#include "MachineSetupFiles.h"
#include "ProgramRoot.h"

#include <sys/utsname.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FileLines.h"
#include "MacroFiles.h"
#include "ParamFiles.h"
#include "core/CommandRequest.h"
#include "core/ControllerFlags.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/MachineBoundParams.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PathHelpers.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/RecentFiles.h"
#include "core/Registry.h"
#include "core/SafeWrite.h"
#include "core/SignalTables.h"
#include "core/Startup.h"
#include "core/Texts.h"


MachineSetupState& TheMachineSetup()
{
    return ProgramRoot::Current().Part<MachineSetupState>();
}

namespace {

const QByteArray kSetupHeader = "Korvant Machine Setup File";
const QByteArray kTemplateHeader = "Korvant Template File";
const QByteArray kSelectiveHeader = "SelectiveFile";
const QString kEightBlanks = QStringLiteral("        ");

// The controller's files in the order they are saved; transfer kinds are
// the index (fetch), 10 + index (send) and 20 + index (delete).
struct ControllerFile {
    const char* section;
    const char* name;
};
constexpr ControllerFile kControllerFiles[4] = {
    {"CSYS", "TAVRIX.SYS"}, {"CPLO", "TAVRIX.PLO"}, {"CAWL", "TAVRIX.AWL"}, {"CSTR", "TAVRIX.STR"}};

// The operating counters written after the end line, by counter number.
struct CounterLine {
    const char* format;
    int number;
};
constexpr CounterLine kCounterLines[8] = {
    {"Korvant_gZeit: %1\n", 900},   {"Maschine_gZeit: %1\n", 901},  {"Spindel_gZeit: %1\n", 902},
    {"Kuehlung_gZeit: %1\n", 903},  {"Dosieren_gZeit: %1\n", 904},  {"Spindel_gKlicks: %1\n", 905},
    {"Kuehlung_gKlicks: %1\n", 906}, {"Dosieren_gKlicks: %1\n", 907}};

// Values a setup load keeps: always, while a job file is open, and while
// MNPNOT2PROF is set. Besides these, every record that names a program, a path
// or a device (core/MachineBoundParams.h) is always kept: a setup file may come
// from anyone and must not choose what this computer starts or opens.
const char* const kAlwaysKept[] = {"PROFILVERW", "CC", "WINST", "SCREEN", "MNPNOT2PROF"};
const char* const kJobKept[] = {"SP", "EINH", "MA", "ZINV", "KR", "CCIRCPOS", "CCIRCLEON", "SPX", "SPY", "WTAST",
                                "NCDREHEN"};
const char* const kOffsetKept[] = {"UX", "UY", "UZ", "X4U"};
// Template lines a job file keeps out.
const char* const kJobSkippedLines[] = {"EINH=", "MA=", "ZINV=", "KR=", "CCIRCPOS=", "CCIRCLEON=",
                                        "SPX=", "SPY=", "WTAST=", "NCDREHEN="};

QString ProgramFile(const char* extension) { return ProgramFilePath(QString::fromLatin1(extension)); }

// The engine parameter file in the program's folder.
QString EngineParameterFile() { return QFileInfo(ProgramFile("KVI")).dir().filePath(QStringLiteral("DRALBEX.SYS")); }

QByteArray WithLineEnd(QByteArray line)
{
    if (!line.endsWith('\n'))
        line += '\n';
    return line;
}

// Every line of a file, each ending with a line end; false when it cannot be
// opened. An empty file gives no lines.
bool ReadFileLines(const QString& path, QList<QByteArray>* lines)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    lines->clear();
    for (const QByteArray& raw : ReadRawLines(f))
        lines->append(WithLineEnd(raw));
    return true;
}

QByteArray KeyOf(const QByteArray& line)
{
    const int eq = line.indexOf('=');
    return StripLineEnd(eq >= 0 ? line.left(eq) : line);
}

QString TransferResultWords(int32_t result)
{
    switch (result) {
    case 2: return QStringLiteral("keine Tmp-Datei angelegt");
    case 3: return QStringLiteral("nicht vorhanden");
    case 4: return QStringLiteral("Abbruch-Timeout");
    case 5: return QStringLiteral("Abbruch-Wiederholung");
    case 6: return QStringLiteral("Abbruch-Benutzer");
    default: return QStringLiteral("Fehler");
    }
}

int32_t TransferControllerFile(int32_t kind)
{
    return TheViews().TransferControllerFile(kind);
}

// --- writer ------------------------------------------------------------------

QByteArray VersionLine()
{
    QByteArray digits;
    for (QChar c : TheStartup().versionText)
        if (c.isDigit())
            digits += static_cast<char>(c.toLatin1());
    return "Version: " + digits.left(5) + " Qt " + QByteArray(qVersion()) + '\n';
}

QByteArray IdentificationLine()
{
    return "Written " + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + " by controller family " +
           QByteArray::number(TheMachineState().controllerFamily) + '\n';
}

// Copies a program file into a section and logs it under `logName`.
void CopySection(QByteArray& out, const QString& path, const QString& logName)
{
    QList<QByteArray> lines;
    if (ReadFileLines(path, &lines)) {
        for (const QByteArray& l : lines)
            out += l;
        ProtocolLog(logName + QStringLiteral(" saved"));
    } else {
        ProtocolLog(logName + QStringLiteral(" not found"));
    }
}

void ParameterSection(QByteArray& out, unsigned categoryMask)
{
    for (int i = 0; ParamTable[i].key; ++i)
        if ((categoryMask >> ParamTable[i].category) & 1 && ParamTable[i].setupFlag)
            out += QByteArray(ParamTable[i].key) + '=' + QByteArray::number(GetClampedParameter(i)) + '\n';
}

QByteArray SortedSignalLine(char letter, const EZSignalTyp& s)
{
    const bool unused = s.port == 0;
    return QStringLiteral("%1%2=%3h,%4,%5\n")
        .arg(QLatin1Char(letter))
        .arg(s.number)
        .arg(QStringLiteral("%1").arg(unused ? 0 : s.port, 3, 16, QLatin1Char('0')).toUpper())
        .arg(unused ? 0 : s.bit)
        .arg(unused ? 0 : s.inverted)
        .toLatin1();
}

void SignalSection(QByteArray& out)
{
    if (TheMachineState().controllerFamily != 0) {
        out += "--- SYS ---\n";
        // One slot per signal number, emptied for every save, so the lines come
        // out sorted by number.
        QByteArray inputs[SIGNAL_TABLE_SIZE], outputs[SIGNAL_TABLE_SIZE];
        for (int i = 0; i < SIGNAL_TABLE_SIZE; ++i) {
            const EZSignalTyp& in = TheSignalTables().inputs[i];
            if (in.setup && in.number >= 0 && in.number < SIGNAL_TABLE_SIZE)
                inputs[in.number] = SortedSignalLine('I', in);
            const EZSignalTyp& q = TheSignalTables().outputs[i];
            if (q.setup && q.number >= 0 && q.number < SIGNAL_TABLE_SIZE)
                outputs[q.number] = SortedSignalLine('Q', q);
        }
        for (const QByteArray& l : inputs)
            out += l;
        for (const QByteArray& l : outputs)
            out += l;
        return;
    }
    out += "--- CSYS ---\n";
    const auto plain = [&out](char letter, const EZSignalTyp* table) {
        for (int i = 0; i < SignalTableLength(table); ++i)
            if (table[i].number != 0 && table[i].setup)
                out += letter + QByteArray::number(table[i].number) + '=' + QByteArray::number(table[i].port, 16) +
                       "h," + QByteArray::number(table[i].bit) + ',' + QByteArray::number(table[i].inverted) + '\n';
    };
    plain('I', TheSignalTables().inputs);
    plain('Q', TheSignalTables().outputs);
}

QByteArray TemplateFile(const QString& file)
{
    const MachineSetupState& st = TheMachineSetup();
    QByteArray out = kSelectiveHeader + '\n';
    out += QFileInfo(file).completeBaseName().toLocal8Bit() + '\n';
    out += st.templateDescription.toLocal8Bit() + '\n';
    out += kTemplateHeader + '\n';
    out += IdentificationLine();
    out += VersionLine();
    out += "--- KVI ---\n";
    ParameterSection(out, (1u << PARAM_CAT_WORK) | (1u << PARAM_CAT_MACHINE));
    out += "--- KVW ---\n";
    ParameterSection(out, 1u << PARAM_CAT_TOOL);
    out += "--- MAC ---\n";
    if (st.macroSectionInProfile) {
        QList<QByteArray> lines;
        if (ReadFileLines(TheMacros().filePath, &lines))
            for (const QByteArray& l : lines)
                out += l;
    }
    out += "--- KEYS ---\n";
    ParameterSection(out, 1u << PARAM_CAT_PC);
    SignalSection(out);
    out += "--- END ---\n";
    return out;
}

// False after a controller file failed.
bool ControllerSections(QByteArray& out)
{
    for (int k = 0; k < 4; ++k) {
        const ControllerFile& cf = kControllerFiles[k];
        const int32_t result = TransferControllerFile(k);
        out += QByteArray("--- ") + cf.section + " ---\n";
        const QString name = QString::fromLatin1(cf.name);
        if (result == 1) {
            const QString ccc = ProgramFile("CCC");
            QList<QByteArray> lines;
            if (ReadFileLines(ccc, &lines)) {
                for (const QByteArray& l : lines)
                    out += l;
                QFile::remove(ccc);
                ProtocolLog(name + QStringLiteral(" saved"));
            } else {
                ProtocolLog(name + QStringLiteral(" not saved"));
            }
        } else if (result == 3) {
            ProtocolLog(name + QStringLiteral(" nicht vorhanden"));
        } else {
            ProtocolLog(name + ' ' + TransferResultWords(result));
            return false;
        }
    }
    return true;
}

// Empty when a controller file failed.
QByteArray SetupFile(bool* failed)
{
    QByteArray out = kSetupHeader + '\n';
    out += IdentificationLine();
    out += VersionLine();
    out += "--- KVI ---\n";
    CopySection(out, ProgramFile("KVI"), QStringLiteral("KORVANT.KVI"));
    out += "--- KVW ---\n";
    CopySection(out, ProgramFile("KVW"), QStringLiteral("KORVANT.KVW"));
    out += "--- MAC ---\n";
    CopySection(out, TheMacros().filePath, QStringLiteral("KORVANT.MAC"));
    out += "--- KEYS ---\n";
    CopySection(out, ProgramFile("KEYS"), QStringLiteral("KORVANT.KEYS"));
    if (TheMachineState().controllerFamily != 0) {
        out += "--- SYS ---\n";
        CopySection(out, EngineParameterFile(), QStringLiteral("DRALBEX.SYS"));
    } else if (!ControllerSections(out)) {
        *failed = true;
        return QByteArray();
    }
    out += "--- END ---\n";
    for (const CounterLine& c : kCounterLines)
        out += QString::fromLatin1(c.format).arg(GetOperatingCounter(c.number)).toLatin1();
    return out;
}

void CompletionBox()
{
    auto* box = new TFahrMeldung;
    box->BitBtn2.setVisible(true);
    box->BitBtn2.setText(QStringLiteral("OK"));
    box->spannzangebtn.setVisible(false);
    box->ManuellBtn.setVisible(false);
    box->Image1.setVisible(false);
    box->Label1.setText(GetText(6, 120));
    box->Label2.setText(QString());
    Zustand(ZUSTAND_PUSH, MODE_ERROR_BOX);
    box->ShowModal();
    if (TheModes().currentMode == MODE_ERROR_BOX)
        Zustand(ZUSTAND_POP);
    delete box;
}

void ShowSavedName(const QString& name)
{
    TheViews().ShowProfileStatus(GetText(1, 132) + ' ' + name + kEightBlanks);
    RegistryWrite(REG_LAST_OPENED_PROFILE, 0, 0, name + kEightBlanks);
}

} // namespace

QString MachineSetupFilePath(const QString& path, bool templateFile)
{
    const bool own = TheMachineState().controllerFamily == 0;
    const char* ext = templateFile ? (own ? "KVMTS" : "KMTS") : (own ? "KVMS" : "KMS");
    return ReplaceExtension(path, QString::fromLatin1(ext));
}

QString TemplateNameOf(const QString& nameLine)
{
    const QString name = QFileInfo(nameLine.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0))
                             .completeBaseName();
    return IsBareFileName(name) ? name : QString();
}

void ChooseMachineFileMode(int mode) { TheMachineSetup().machineFileMode = mode; }
void NoteJobFileOpenForSetup(bool open) { TheMachineSetup().jobFileOpened = open; }

void SaveMachineSetup(const QString& path, bool isBackup)
{
    // A backup is a copy of the setting in use: the setting shown and the
    // template whose marks are in effect stay.
    if (!isBackup)
        RegistryWrite(REG_LAST_USED_TEMPLATE, 0, 0, QString());
    MachineSetupState& st = TheMachineSetup();
    // The backup is always a whole machine setup, whatever the dialogs chose.
    const bool templateFile = st.machineFileMode >= 1 && !isBackup;
    const QString file = MachineSetupFilePath(path, templateFile);
    if (!QFileInfo(QFileInfo(file).absolutePath()).isWritable())
        return;
    const QString name = QFileInfo(path).completeBaseName();

    if (templateFile) {
        if (!WriteFileAtomically(file, TemplateFile(file)))
            return;
        // The template by the name its file has in the template folder, so
        // that the next start finds it (the description is a text of its own).
        RegistryWrite(REG_LAST_USED_TEMPLATE, 0, 0, st.templateName);
        CompletionBox();
        ShowSavedName(name);
        return;
    }

    st.selectiveProfileName.clear();
    bool failed = false;
    const QByteArray content = SetupFile(&failed);
    if (failed) {
        // Nothing of this save was written: a setting saved earlier under the
        // same name stays whole.
        ShowErrorMessage(56, 0, 0);
        return;
    }
    if (!WriteFileAtomically(file, content))
        return;
    if (!isBackup)
        ShowSavedName(name);
    if (isBackup) {
        if (TheModes().currentMode == MODE_BACKUP)
            Zustand(ZUSTAND_POP);
    } else {
        CompletionBox();
    }
}

// --- reader --------------------------------------------------------------------

namespace {

struct KeptValue {
    int index;
    int32_t value;
};

// "--- KVI ---" names "KVI".
QByteArray SectionNameOf(const QByteArray& line)
{
    const QByteArray rest = StripLineEnd(line.mid(4));
    const int blank = rest.indexOf(' ');
    return blank >= 0 ? rest.left(blank) : rest;
}

class SetupReader {
public:
    explicit SetupReader(QList<QByteArray> lines) : m_lines(std::move(lines)) {}

    void RememberKeptValues()
    {
        const auto keep = [this](const char* key) {
            const int i = FindParamIndex(key);
            if (i >= 0)
                m_kept.push_back({i, ParamTable[i].value});
        };
        for (const char* k : kAlwaysKept)
            keep(k);
        for (int i = 0; ParamTable[i].key; ++i)
            if (IsMachineBoundParam(i) && !Kept(ParamTable[i].key))
                m_kept.push_back({i, ParamTable[i].value});
        if (TheMachineSetup().jobFileOpened)
            for (const char* k : kJobKept)
                keep(k);
        const int mnp = FindParamIndex("MNPNOT2PROF");
        if (mnp >= 0 && Param(mnp)) {
            for (const char* k : kOffsetKept)
                keep(k);
            for (int n = 1; n <= 6; ++n)
                for (const char* axis : {"X", "Y", "Z", "4"})
                    keep(QByteArray("N" + QByteArray::number(n) + axis).constData());
        }
    }
    const KeptValue* Kept(const QByteArray& key) const
    {
        const int i = FindParamIndex(key.constData());
        for (const KeptValue& k : m_kept)
            if (k.index == i && i >= 0)
                return &k;
        return nullptr;
    }

    bool AtEnd() const { return m_at >= m_lines.size(); }
    const QByteArray& Current() const { return m_lines[m_at]; }
    bool Next()
    {
        ++m_at;
        return !AtEnd();
    }
    bool AtSectionLine() const { return !AtEnd() && Current().startsWith('-'); }
    QByteArray SectionName() const { return SectionNameOf(Current()); }
    // The lines of the current section, up to the next line beginning with
    // "-"; afterwards the current line is that line (or the end).
    QList<QByteArray> TakeSection()
    {
        QList<QByteArray> lines;
        while (Next() && !Current().startsWith('-'))
            lines.append(WithLineEnd(Current()));
        return lines;
    }

    QList<QByteArray> m_lines;
    int m_at = 0;
    std::vector<KeptValue> m_kept;
};

QString SectionFileLogName(const char* ext) { return QStringLiteral("KORVANT.") + QLatin1String(ext); }

// Writes `content` in place of `path`; the old file is kept once as
// "<path>.1st" (the state before the first setup load). False, with the old
// file untouched, when it could not be written.
bool ReplaceWithBackup(const QString& path, const QByteArray& content, const QString& logName)
{
    const QString backup = path + QStringLiteral(".1st");
    if (QFile::exists(path) && !QFile::exists(backup)) {
        if (QFile::copy(path, backup))
            ProtocolLog(logName + QStringLiteral(" renamed to *.1st"));
    }
    return WriteCompanionFile(path, content);
}

QByteArray Join(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l;
    return out;
}

// A decimal integer with an optional sign, blanks around it allowed.
bool ParseDecimal(const QByteArray& text, int64_t* value)
{
    static const QRegularExpression decimal(QStringLiteral("^\\s*([+-]?\\d{1,18})\\s*$"));
    const QRegularExpressionMatch m = decimal.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return false;
    *value = m.captured(1).toLongLong();
    return true;
}

void ClearSetupFlags()
{
    MarkAllSignalsSetup(0);
    for (int i = 0; ParamTable[i].key; ++i)
        ChangeSettings().SetupRecord(i, 0);
}

// One signal line of a template ("I12=378h,3,1"); false for other lines.
void ApplySignalLine(const QByteArray& rawLine)
{
    const QByteArray line = StripLineEnd(rawLine);
    if (line.size() < 2 || (line[0] != 'I' && line[0] != 'Q') || line[1] < '0' || line[1] > '9')
        return;
    const int eq = line.indexOf('=');
    if (eq < 0)
        return;
    const QByteArray name = line.left(eq);
    const int32_t number = ParseLong(line.mid(1, eq - 1));
    const QList<QByteArray> fields = line.mid(eq + 1).split(',');
    const QByteArray portText = fields.value(0);
    const int32_t port = portText.left(std::max<qsizetype>(0, portText.size() - 1)).toInt(nullptr, 16);
    const int32_t bit = ParseLong(fields.value(1));
    const QByteArray inv = fields.value(2);
    const int32_t inverted = inv.isEmpty() ? 0 : (inv[0] == '1' ? 1 : 0);
    const auto nameMatches = [&name](const EZSignalTyp& s) {
        return QByteArray(s.name, static_cast<int>(strnlen(s.name, sizeof s.name))).left(4) == name;
    };
    const SignalPin pin{port, bit, inverted};
    if (line[0] == 'I') {
        const EZSignalTyp* inputs = TheSignalTables().inputs;
        for (int i = 0; i < SIGNAL_TABLE_SIZE; ++i)
            if (nameMatches(inputs[i])) {
                SetupSignal(inputs, i, number, pin);
                return;
            }
        return;
    }
    // An output pin belongs to one signal: whoever had it before lets go.
    const EZSignalTyp* outputs = TheSignalTables().outputs;
    for (int i = 0; i < SIGNAL_TABLE_SIZE; ++i)
        if (outputs[i].port == port && outputs[i].bit == bit && !nameMatches(outputs[i]))
            ReleaseSetupPin(outputs, i);
    for (int i = 0; i < SIGNAL_TABLE_SIZE; ++i)
        if (nameMatches(outputs[i]) && outputs[i].number == number) {
            SetupSignal(outputs, i, number, pin);
            return;
        }
}

// KVI and KVW of a template. False when a value is not a number.
bool TemplateParameters(SetupReader& r, const QList<QByteArray>& lines, bool workSection)
{
    const bool job = TheMachineSetup().jobFileOpened;
    for (const QByteArray& raw : lines) {
        if (workSection && job &&
            std::any_of(std::begin(kJobSkippedLines), std::end(kJobSkippedLines),
                        [&raw](const char* p) { return raw.startsWith(p); }))
            continue;
        const QByteArray line = StripLineEnd(raw);
        const int eq = line.indexOf('=');
        const QByteArray key = eq >= 0 ? line.left(eq) : line;
        const int index = eq > 0 ? FindParamIndex(key.constData()) : -1;
        if (index < 0) {
            ProtocolLog(QStringLiteral("Profile-Parameter nigefu"));
            ProtocolLog(QString::fromLatin1(line));
            continue;
        }
        int64_t value = 0;
        if (!ParseDecimal(line.mid(eq + 1), &value)) {
            ReportParamValueError(key);
            return false;
        }
        const KeptValue* kept = r.Kept(key);
        if (kept && (workSection || IsMachineBoundParam(kept->index))) {
            if (IsMachineBoundParam(kept->index))
                ProtocolLog(QStringLiteral("Profile-Parameter kept: ") + QString::fromLatin1(key));
            continue;
        }
        const ParamEntry& e = ParamTable[index];
        const int64_t clamped = std::clamp<int64_t>(value, e.minValue, e.maxValue);
        if (clamped != value)
            ProtocolLog(QStringLiteral("Profile-Parameter %1=%2 clamped to %3")
                            .arg(QString::fromLatin1(key))
                            .arg(value)
                            .arg(clamped));
        ChangeSettings().Both(index, static_cast<int32_t>(clamped)).SetupRecord(index, 1);
    }
    ProtocolLog(workSection ? QStringLiteral("KVI Parameters from Selectivefile loaded")
                            : QStringLiteral("KVW Parameters from Selectivefile loaded"));
    return true;
}

// The template's key lines merged into the keys file: a key it has replaces
// the old line; its other lines are appended; every other old line stays.
QByteArray MergeKeys(const QList<QByteArray>& old, const QList<QByteArray>& section)
{
    std::vector<bool> used(section.size(), false);
    QByteArray out;
    for (const QByteArray& o : old) {
        const QByteArray key = KeyOf(o);
        int match = -1;
        for (int i = 0; i < section.size() && match < 0; ++i)
            if (!used[i] && KeyOf(section[i]) == key)
                match = i;
        if (match >= 0) {
            used[match] = true;
            out += section[match];
        } else {
            out += o;
        }
    }
    for (int i = 0; i < section.size(); ++i)
        if (!used[i])
            out += section[i];
    return out;
}

void LoadTemplate(SetupReader& r)
{
    MachineSetupState& st = TheMachineSetup();
    if (!r.Next())
        return;
    st.selectiveProfileName = QString::fromLocal8Bit(r.Current());
    if (!r.Next())
        return;
    st.templateDescription = QString::fromLocal8Bit(StripLineEnd(r.Current()));
    // The template file this profile's marks go into is named after its name
    // line (WriteProfileTemplate): that name is what the next start looks up.
    st.templateName = TemplateNameOf(st.selectiveProfileName);
    RegistryWrite(REG_LAST_USED_TEMPLATE, 0, 0, st.templateName);
    if (!r.Next() || !r.Current().startsWith(kTemplateHeader)) {
        ShowErrorMessage(54, 0, 0);
        st.setupLoadFailed = 1;
        return;
    }
    r.Next();  // not interpreted
    while (r.Next() && !r.Current().contains("KVI")) {
    }
    if (r.AtEnd())
        return;

    int counted = 0;
    bool seen[6] = {};
    const char* const kCounted[6] = {"KVI", "KVW", "MAC", "KEYS", "SYS", "CSYS"};
    bool failed = false;
    while (r.AtSectionLine() && !failed) {
        const QByteArray name = r.SectionName();
        if (name == "END") {
            if (counted != 5) {
                ShowErrorMessage(56, 0, 0);
                st.setupLoadFailed = 1;
                return;
            }
            ChangeSettings().ControllerSetup();
            ChangeSettings().Accessories();
            LoadMacroFiles(true);
            RequestControllerCommand(CMD_PARAMETER_SYNC);
            return;
        }
        const int which = int(std::find_if(std::begin(kCounted), std::end(kCounted),
                                            [&name](const char* n) { return name == n; }) -
                              std::begin(kCounted));
        if (which >= 6) {
            if (!r.Next() || !r.Current().startsWith('-'))
                return;
            continue;
        }
        if (!seen[which]) {
            seen[which] = true;
            ++counted;
        }
        const QList<QByteArray> lines = r.TakeSection();
        if (lines.isEmpty())
            continue;
        switch (which) {
        case 0:
        case 1:
            if (!TemplateParameters(r, lines, which == 0)) {
                st.setupLoadFailed = 1;
                return;
            }
            break;
        case 2:
            if (!ReplaceWithBackup(ProgramFile("MAC"), Join(lines), SectionFileLogName("MAC"))) {
                ShowErrorMessage(41, 0, 0);
                return;
            }
            ProtocolLog(QStringLiteral("KORVANT.MAC loaded"));
            break;
        case 3: {
            QList<QByteArray> old;
            ReadFileLines(ProgramFile("KEYS"), &old);
            if (!ReplaceWithBackup(ProgramFile("KEYS"), MergeKeys(old, lines), SectionFileLogName("KEYS"))) {
                ShowErrorMessage(41, 0, 0);
                return;
            }
            ProtocolLog(QStringLiteral("KORVANT.KEYS loaded"));
            break;
        }
        default:
            for (const QByteArray& l : lines)
                ApplySignalLine(l);
            break;
        }
    }
}

// A controller section: its lines to the controller, or, when it is empty,
// the controller's file deleted. False when the transfer failed.
bool SendControllerSection(int k, const QList<QByteArray>& lines)
{
    const ControllerFile& cf = kControllerFiles[k];
    const QString name = QString::fromLatin1(cf.name);
    if (lines.isEmpty()) {
        if (k == 0)
            return true;
        const int32_t result = TransferControllerFile(20 + k);
        if (result != 0) {
            ProtocolLog(name + ' ' + TransferResultWords(result));
            return false;
        }
        ProtocolLog(name + QStringLiteral(" gelöscht"));
        return true;
    }
    QByteArray content;
    for (const QByteArray& l : lines) {
        // The PLC program holds one byte per line as two hex digits: there a
        // leading "0" is a byte below 16, not a line to leave out.
        if (l.startsWith('0') && k != 1)
            continue;
        content += k == 0 && l.contains("AA=") ? QByteArray("AA=0\n") : l;
    }
    const QString ccc = ProgramFile("CCC");
    const QString section = QString::fromLatin1(cf.section);
    if (!WriteCompanionFile(ccc, content)) {
        ProtocolLog(QStringLiteral("KORVANT.CCC (%1) not created").arg(section));
        return true;
    }
    ProtocolLog(QStringLiteral("KORVANT.CCC (%1) created").arg(section));
    const int32_t result = TransferControllerFile(10 + k);
    QFile::remove(ccc);
    if (result == 1) {
        ProtocolLog(name + QStringLiteral(" übertragen"));
        return true;
    }
    ProtocolLog(name + ' ' + TransferResultWords(result));
    return false;
}

void LoadSetup(SetupReader& r, const QByteArray& sportLine)
{
    MachineSetupState& st = TheMachineSetup();
    st.selectiveProfileName.clear();
    // Line 2 is not interpreted; the fourth line starts the first section.
    for (int i = 0; i < 3; ++i)
        if (!r.Next())
            return;
    bool failed = false;
    while (r.AtSectionLine() && !failed) {
        const QByteArray name = r.SectionName();
        if (name == "END") {
            MarkAllSignalsSetup(1);
            for (int i = 0; ParamTable[i].key; ++i)
                ChangeSettings().SetupRecord(i, 1);
            RequestControllerCommand(CMD_RESTART);
            return;
        }
        const char* fileExt = name == "KVI" ? "KVI" : name == "KVW" ? "KVW" : name == "MAC" ? "MAC"
                            : name == "KEYS" ? "KEYS" : nullptr;
        int controller = -1;
        for (int k = 0; k < 4; ++k)
            if (name == kControllerFiles[k].section)
                controller = k;
        if (!fileExt && controller < 0 && name != "SYS") {
            if (!r.Next() || !r.Current().startsWith('-'))
                return;
            continue;
        }
        if (name == "KVI")
            for (int i = 0; ParamTable[i].key; ++i)
                ChangeSettings().SetupRecord(i, 0);
        const QList<QByteArray> lines = r.TakeSection();
        if (controller >= 0) {
            failed = !SendControllerSection(controller, lines);
            continue;
        }
        if (lines.isEmpty())
            continue;
        if (name == "SYS") {
            QByteArray content;
            for (const QByteArray& l : lines)
                content += l.startsWith("SPORT") ? (sportLine.isEmpty() ? QByteArray() : WithLineEnd(sportLine)) : l;
            if (!ReplaceWithBackup(EngineParameterFile(), content, QStringLiteral("DRALBEX.SYS"))) {
                ShowErrorMessage(41, 0, 0);
                return;
            }
            ProtocolLog(QStringLiteral("DRALBEX.SYS loaded"));
            continue;
        }
        QByteArray content;
        for (const QByteArray& l : lines) {
            const KeptValue* kept = name == "KVI" || name == "KVW" ? r.Kept(KeyOf(l)) : nullptr;
            if (kept && IsMachineBoundParam(kept->index)) {
                // Texts (the editor, the pictures) are kept as well as numbers.
                content += FormatParameterLine(kept->index);
                ProtocolLog(QStringLiteral("Setup parameter kept: ") + QString::fromLatin1(KeyOf(l)));
            } else if (kept && name == "KVI") {
                content += QByteArray(ParamTable[kept->index].key) + '=' + QByteArray::number(kept->value) + '\n';
            } else {
                content += l;
            }
        }

        if (!ReplaceWithBackup(ProgramFile(fileExt), content, SectionFileLogName(fileExt))) {
            ShowErrorMessage(41, 0, 0);
            return;
        }
        ProtocolLog(SectionFileLogName(fileExt) + QStringLiteral(" loaded"));
        // The macros run from the lists, not from the file: without this the
        // old machine's macros would go on running, and the next save of an
        // edited macro would write them over the file just loaded.
        if (name == "MAC")
            LoadMacroFiles(true);
    }
    if (failed) {
        ShowErrorMessage(56, 0, 0);
        st.setupLoadFailed = 1;
    }
}

// A file that is cut short (a copy or a download that stopped), or a template
// that lacks a section, must change nothing: the whole file is checked before
// any of it is used. Returns what is wrong, or an empty text; `badValueKey` is
// set for a template value that is not a number (error 7 rather than 56).
QString SetupFileFault(const QList<QByteArray>& lines, bool isTemplate, QByteArray* badValueKey)
{
    // Where the sections start: a template skips to its first line naming KVI,
    // a machine setup file's fourth line is its first section line.
    int at = 3;
    if (isTemplate)
        for (at = 4; at < lines.size() && !lines[at].contains("KVI"); ++at) {
        }
    QList<QByteArray> names;
    bool ended = false;
    QByteArray section;
    for (; at < lines.size(); ++at) {
        const QByteArray& line = lines[at];
        if (line.startsWith('-')) {
            section = SectionNameOf(line);
            if (section == "END") {
                ended = true;
                break;
            }
            names.append(section);
            continue;
        }
        if (!isTemplate || (section != "KVI" && section != "KVW"))
            continue;
        const QByteArray text = StripLineEnd(line);
        const int eq = text.indexOf('=');
        int64_t value = 0;
        if (eq > 0 && FindParamIndex(text.left(eq).constData()) >= 0 && !ParseDecimal(text.mid(eq + 1), &value)) {
            *badValueKey = text.left(eq);
            return QStringLiteral("%1: %2").arg(QString::fromLatin1(section), QString::fromLatin1(text));
        }
    }
    if (!ended)
        return QStringLiteral("the file is cut short: no \"--- END ---\" line");
    // A machine setup file may hold only some of the machine's files (the
    // others stay as they are); a template is whole only with all five.
    if (!isTemplate)
        return QString();
    QStringList missing;
    for (const char* required : {"KVI", "KVW", "MAC", "KEYS"})
        if (!names.contains(required))
            missing << QString::fromLatin1(required);
    if (!names.contains("SYS") && !names.contains("CSYS"))
        missing << QStringLiteral("SYS/CSYS");
    if (!missing.isEmpty())
        return QStringLiteral("missing section ") + missing.join(QLatin1Char(' '));
    return QString();
}

} // namespace

void LoadMachineSetup(const QString& path)
{
    MachineSetupState& st = TheMachineSetup();
    st.setupLoadFailed = 0;
    st.templateLoaded = false;
    if (Param(P_POSTOREGISTRY) > 0)
        RegistryWrite(REG_CURRENT_PROFILE, 0, 0, path);

    QByteArray sportLine;
    if (TheMachineState().controllerFamily >= 1 && TheMachineState().controllerFamily <= 4) {
        QList<QByteArray> engine;
        ReadFileLines(EngineParameterFile(), &engine);
        for (const QByteArray& l : engine)
            if (l.startsWith("SPORT")) {
                sportLine = StripLineEnd(l);
                ProtocolLog(QStringLiteral("PORT identified"));
                break;
            }
    }

    QList<QByteArray> lines;
    if (!ReadFileLines(path, &lines))
        return;
    RegistryWrite(REG_LAST_USED_TEMPLATE, 0, 0, QString());
    const QByteArray first = lines.value(0);
    const bool isTemplate = first.startsWith(kSelectiveHeader);
    const bool headerOk = isTemplate ? lines.value(3).startsWith(kTemplateHeader) : first.startsWith(kSetupHeader);
    if (!headerOk) {
        // Nothing is touched for a file that is none of ours.
        ShowErrorMessage(54, 0, 0);
        st.setupLoadFailed = 1;
        return;
    }
    QByteArray badValueKey;
    const QString fault = SetupFileFault(lines, isTemplate, &badValueKey);
    if (!fault.isEmpty()) {
        // Every file and every value stays as it was.
        ProtocolLog(QStringLiteral("Setup file refused, ") + fault + QStringLiteral(": ") + path);
        if (!badValueKey.isEmpty())
            ReportParamValueError(badValueKey);
        else
            ShowErrorMessage(56, 0, fault);
        st.setupLoadFailed = 1;
        return;
    }
    st.templateLoaded = isTemplate;
    SetupReader reader(lines);
    reader.RememberKeptValues();
    ClearSetupFlags();
    if (isTemplate)
        LoadTemplate(reader);
    else
        LoadSetup(reader, sportLine);
    ChangeSettings().Changed(false);
}

int GetWindowsVersion(const char* release)
{
    struct utsname name {};
    if (!release) {
        if (uname(&name) != 0)
            return 0;
        release = name.release;
    }
    int major = 0, minor = 0;
    if (std::sscanf(release, "%d.%d", &major, &minor) < 1 || major < 0 || minor < 0)
        return 0;
    return major * 10 + std::min(minor, 9);
}
