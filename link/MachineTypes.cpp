/*
 * Reads a supplier's list of machine types, turns a type's preset file into controller commands
 * and sends them one at a time. BuildPresetQueue passes the file's lines through
 * PresetLineCommands, which matches each key against a rule table and the signal assignments, and
 * sets fixed commands before and after the result. PresetSender then owns the queue; its Step is
 * called with the current time until it reports Done or Stopped. Two further functions rename the
 * list file once it has been used and replace the logo picture.
 */
#include "MachineTypes.h"

#include "LinkState.h"
#include "core/ConnectionStatus.h"
#include "core/ParamTable.h"
#include "core/PathHelpers.h"
#include "core/ProtocolLog.h"
#include "files/FileLines.h"

#include <QDir>
#include <QFile>

namespace {

// Counted in bytes, since the check runs on the raw fields before they are decoded.
constexpr qsizetype kMaxNameLength = 99;

// Which controller families a rule is sent to; NotTwoOrFour, for example, lets 0, 1 and 3 through.
enum class Families { All, NotTwoOrFour, OnlyZero, NotZero };

bool Applies(Families f, int32_t family)
{
    switch (f) {
    case Families::All: return true;
    case Families::NotTwoOrFour: return family != 2 && family != 4;
    case Families::OnlyZero: return family == 0;
    case Families::NotZero: return family != 0;
    }
    return false;
}

// key, line format, value number (1 to 5), families
struct PresetRule {
    const char* key;
    const char* format;
    // Index into the split fields, where 0 is the key: in "R0=1,2,3,4,5" value 4 is "4", sent as
    // "#D0X,4\r".
    int value;
    Families families;
};

// A key may stand in several rows, and a line gives one command for each row that applies, in
// table order. "A0=1,2,3,4" on family 2 gives "#ZX,1", "#NX,2" and "#YX,4"; the "#UX" row is left
// out there.
constexpr PresetRule kRules[] = {
    {"RZ1", "#RX,%1\r", 1, Families::All},
    {"RZ2", "#RY,%1\r", 1, Families::All},
    {"RZ3", "#RZ,%1\r", 1, Families::All},
    {"RZ4", "#RU,%1\r", 1, Families::All},
    {"MG1", "#MX,%1\r", 1, Families::All},
    {"MG2", "#MY,%1\r", 1, Families::All},
    {"MG3", "#MZ,%1\r", 1, Families::All},
    {"MG4", "#MU,%1\r", 1, Families::All},
    {"SG1", "#SX,%1\r", 1, Families::All},
    {"SG2", "#SY,%1\r", 1, Families::All},
    {"SG3", "#SZ,%1\r", 1, Families::All},
    {"SG4", "#SU,%1\r", 1, Families::All},
    {"RES4", "#C495,%1\r", 1, Families::NotTwoOrFour},
    {"RES5", "#C496,%1\r", 1, Families::NotTwoOrFour},
    {"RES6", "#C497,%1\r", 1, Families::NotTwoOrFour},
    {"RES8", "#C492,%1\r", 1, Families::NotTwoOrFour},
    {"RES9", "#C486,%1\r", 1, Families::OnlyZero},
    {"RES10", "#C487,%1\r", 1, Families::OnlyZero},
    {"RES12", "#C489,%1\r", 1, Families::NotTwoOrFour},
    {"RES13", "#C490,%1\r", 1, Families::NotTwoOrFour},
    {"RES14", "#C491,%1\r", 1, Families::NotTwoOrFour},
    {"TINV", "#C45,%1\r", 1, Families::All},
    {"TZ", "#C23,%1\r", 1, Families::All},
    {"DP", "#C30,%1\r", 1, Families::NotTwoOrFour},
    {"MKBD", "#C36,%1\r", 1, Families::OnlyZero},
    {"SIGEA", "#C40,%1\r", 1, Families::All},
    {"KF", "#C41,%1\r", 1, Families::All},
    {"PZEIT", "#C46,%1\r", 1, Families::All},
    {"KBSIG", "#C47,%1\r", 1, Families::OnlyZero},
    {"ESRAMP", "#C49,%1\r", 1, Families::All},
    {"RES16", "#C484,%1\r", 1, Families::NotZero},
    {"RES19", "#C481,%1\r", 1, Families::All},
    {"RES20", "#C480,%1\r", 1, Families::NotZero},
    {"RES21", "#C479,%1\r", 1, Families::All},
    {"RES22", "#C478,%1\r", 1, Families::All},
    {"A0", "#ZX,%1\r", 1, Families::All},
    {"A0", "#NX,%1\r", 2, Families::All},
    {"A0", "#UX,%1\r", 3, Families::NotTwoOrFour},
    {"A0", "#YX,%1\r", 4, Families::All},
    {"A1", "#ZY,%1\r", 1, Families::All},
    {"A1", "#NY,%1\r", 2, Families::All},
    {"A1", "#UY,%1\r", 3, Families::All},
    {"A1", "#YY,%1\r", 4, Families::All},
    {"A2", "#ZZ,%1\r", 1, Families::All},
    {"A2", "#NZ,%1\r", 2, Families::All},
    {"A2", "#UZ,%1\r", 3, Families::All},
    {"A2", "#YZ,%1\r", 4, Families::All},
    {"A3", "#ZU,%1\r", 1, Families::All},
    {"A3", "#NU,%1\r", 2, Families::All},
    {"A3", "#UU,%1\r", 3, Families::All},
    {"A3", "#YU,%1\r", 4, Families::All},
    {"R0", "#D0X,%1\r", 4, Families::All},
    {"R0", "#OX,%1\r", 5, Families::All},
    {"R1", "#D0Y,%1\r", 4, Families::All},
    {"R1", "#OY,%1\r", 5, Families::All},
    {"R2", "#D0Z,%1\r", 4, Families::All},
    {"R2", "#OZ,%1\r", 5, Families::All},
    {"R3", "#D0U,%1\r", 4, Families::All},
    {"R3", "#OU,%1\r", 5, Families::All},
};

// Signal assignments on family 0 name the parallel port's register by the
// port's digit: status register for inputs, control register for outputs.
struct PortRegister {
    char kind;
    char port;
    const char* reg;
};
constexpr PortRegister kPortRegisters[] = {
    {'I', '1', "379h"}, {'I', '2', "279h"}, {'Q', '1', "37ah"}, {'Q', '2', "27ah"}};

// The controller reads '@' as the start of an immediate command and ',', '#' or a
// control byte as part of the command itself, so a value must be one plain
// token: a decimal or hexadecimal number, a port name.
bool IsPlainToken(const QByteArray& value)
{
    qsizetype i = value.startsWith('-') ? 1 : 0;
    // An empty value and a lone "-" end here. "-120" and "37ah" pass the loop below, "1.5" and
    // "+5" do not.
    if (i == value.size())
        return false;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Splits at '=' and ',' alike: "I5=a,3,1" gives "I5", "a", "3" and "1". The loop runs one step
// past the end to close the last field, so even an empty line gives one empty field.
QList<QByteArray> SplitPresetFields(const QByteArray& line)
{
    QList<QByteArray> fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '=' || line[i] == ',') {
            fields.append(line.mid(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

// Each arg() call replaces the lowest-numbered marker left, so the arguments must come in marker
// order. A value that itself holds a marker would disturb the later ones; the token check in
// PresetLineCommands refuses it for its '%'.
QString Fill(const char* format, std::initializer_list<QByteArray> args)
{
    QString text = QString::fromLatin1(format);
    for (const QByteArray& a : args)
        text = text.arg(QString::fromLatin1(a));
    return text;
}

// Looks at the first digit only, so "I5" and "I200" both match; the rest of the key is checked as
// a token before anything is returned.
bool IsSignalKey(const QByteArray& key, char kind)
{
    return key.size() >= 2 && key[0] == kind && key[1] >= '0' && key[1] <= '9';
}

} // namespace

// Collects the line's commands first and checks them afterwards, so a line is used whole or not at
// all. An unknown key, a family without a rule or a missing value gives an empty list with
// `refused` false; only a bad token or an overlong command sets it.
QStringList PresetLineCommands(const QByteArray& rawLine, int32_t family, bool* refused)
{
    if (refused)
        *refused = false;
    const QList<QByteArray> fields = SplitPresetFields(StripLineEnd(rawLine));
    const QByteArray& key = fields[0];
    // A value the line does not give (or gives empty) sends nothing.
    auto value = [&](int n) -> QByteArray { return n < fields.size() ? fields[n] : QByteArray(); };

    // Holds just the values that go into a command, so odd text in a field nobody uses does not
    // refuse the line.
    QStringList lines;
    QList<QByteArray> used;
    for (const PresetRule& rule : kRules) {
        if (key != rule.key || !Applies(rule.families, family) || value(rule.value).isEmpty())
            continue;
        used.append(value(rule.value));
        lines.append(Fill(rule.format, {value(rule.value)}));
    }
    for (char kind : {'I', 'Q'}) {
        if (!IsSignalKey(key, kind) || value(1).isEmpty() || value(2).isEmpty() || value(3).isEmpty())
            continue;
        if (family != 0) {
            used << value(1) << value(2) << value(3);
            lines.append(Fill("#%1,%2,%3,%4\r", {key, value(1), value(2), value(3)}));
            continue;
        }
        // The third character picks the port: on family 0 "I5=xx2,3,1" becomes "#I5,279h,3,1\r". A
        // shorter name gives '\0', which matches no row, so the line sends nothing. The name
        // itself is not sent and so is not added to `used`.
        const char port = value(1).size() >= 3 ? value(1)[2] : '\0';
        for (const PortRegister& r : kPortRegisters) {
            if (r.kind == kind && r.port == port) {
                used << value(2) << value(3);
                lines.append(Fill("#%1,%2,%3,%4\r", {key, r.reg, value(2), value(3)}));
            }
        }
    }
    // Lines that produce nothing leave before the checks, so they are not logged as refused.
    if (lines.isEmpty())
        return lines;

    bool bad = false;
    for (const QByteArray& v : used)
        bad = bad || !IsPlainToken(v);
    // Signal commands contain the key itself, so it has to pass the same test as the values.
    if (!IsPlainToken(key))
        bad = true;
    for (const QString& l : lines)
        bad = bad || l.size() > kPresetLineMaxLength;
    if (bad) {
        ProtocolLog(QStringLiteral("Preset line refused: ") + QString::fromLatin1(StripLineEnd(rawLine)));
        if (refused)
            *refused = true;
        return {};
    }
    return lines;
}

// Writes to `queue` only on success; after a false return it is as the caller left it.
bool BuildPresetQueue(const QString& path, int32_t family, PresetQueue* queue)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The fixed commands ahead of the file's own come to 181 lines: this one, 107 for inputs and
    // 73 for outputs. They count against the queue's capacity too.
    QStringList lines{QStringLiteral("@M0\r")};
    for (int n = 255; n >= 160; --n)
        lines.append(QStringLiteral("#I%1,0,0,0\r").arg(n));
    for (int n = 110; n >= 100; --n)
        lines.append(QStringLiteral("#I%1,0,0,0\r").arg(n));
    for (auto [from, to] : {std::pair{255, 210}, {175, 170}, {120, 100}})
        for (int n = from; n >= to; --n)
            lines.append(QStringLiteral("#Q%1,0,0,0\r").arg(n));
    // The file's commands follow the zero assignments; the other way round, a "#I200,0,0,0" would
    // come after the file's own line for I200. A refused line drops out alone and the rest is
    // still queued.
    for (const QByteArray& raw : ReadRawLines(file))
        lines.append(PresetLineCommands(raw, family));
    lines.append(QStringLiteral("#W\r"));
    // The end mark takes the queue's last place; a preset that does not fit is
    // not sent in part.
    if (lines.size() > kPresetQueueCapacity - 1) {
        ProtocolLog(QStringLiteral("Preset too long: ") + path);
        return false;
    }
    queue->lines = lines;
    return true;
}

// Whole percent, rounded down: 50 of 200 lines give 25. With no lines ahead the result is 100,
// which also avoids dividing by zero.
int PresetProgress(int sent, const PresetQueue& queue)
{
    const int ahead = queue.linesAheadOfStore();
    return ahead > 0 ? sent * 100 / ahead : 100;
}

// MachineTypeChoice reads the list once for the names and again after OK, then picks by index and
// compares the name. The order must therefore follow the file, and a refused line must be skipped
// the same way each time.
QList<MachineType> ReadMachineTypes(const QString& path)
{
    QList<MachineType> types;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return types;
    for (const QByteArray& raw : ReadRawLines(file)) {
        const QList<QByteArray> fields = StripLineEnd(raw).split(',');
        bool tooLong = false;
        for (qsizetype i = 0; i < fields.size() && i < 4; ++i)
            tooLong = tooLong || fields[i].size() > kMaxNameLength;
        if (tooLong) {
            ProtocolLog(QStringLiteral("Machine type refused, name too long"));
            continue;
        }
        MachineType t;
        t.name = QString::fromLocal8Bit(fields[0]);
        QString* byPosition[] = {&t.preset, &t.paramFile, &t.picture};
        for (qsizetype i = 1; i < 4; ++i) {
            const QByteArray f = i < fields.size() ? fields[i] : QByteArray();
            const QString name = QString::fromLocal8Bit(f);
            // The text in a field decides its slot, whatever its position: "T,a.KVI,b.SYS,c.JPG"
            // gives preset b.SYS and parameter file a.KVI. The match is case-sensitive.
            if (f.contains("SYS"))
                t.preset = name;
            else if (f.contains("KVI"))
                t.paramFile = name;
            else if (f.contains("JPG"))
                t.picture = name;
            else
                byPosition[i - 1]->clear();
        }
        // Every file a type names lies in the program folder: a name with a
        // folder part would reach any file the list's author chose.
        const struct {
            QString* name;
            const char* what;
        } named[] = {{&t.preset, "preset"}, {&t.paramFile, "parameter file"}, {&t.picture, "picture"}};
        for (const auto& n : named)
            if (!n.name->isEmpty() && !IsBareFileName(*n.name)) {
                // Only the file name is dropped; the type stays in the list and can still be
                // chosen.
                ProtocolLog(QStringLiteral("Machine type %1 ignored: ").arg(QLatin1String(n.what)) + *n.name);
                n.name->clear();
            }
        types.append(t);
    }
    return types;
}

PresetSender::PresetSender(PresetQueue queue, SendFn send) : m_Queue(std::move(queue)), m_Send(std::move(send)) {}

PresetSender::State PresetSender::Step(uint32_t nowMs)
{
    if (m_State != State::Sending)
        return m_State;
    if (TheConnectionStatus().linkOffline) {
        ProtocolLog(QStringLiteral("Preset stopped, link offline"));
        return m_State = State::Stopped;
    }
    if (!m_Waiting) {
        // Reached only with an empty queue, because the answer to the last line sets Done itself.
        if (m_Index >= m_Queue.lines.size())
            return m_State = State::Done;
        // Must come before the send, so that an earlier answer is not taken for this line's.
        Controller().Forget();
        m_Send(m_Queue.lines[m_Index].toLatin1());
        m_Progress = PresetProgress(m_Index, m_Queue);
        m_SentAt = nowMs;
        m_Waiting = true;
        return m_State;
    }
    // Looked at before the time limit, so an answer already there counts even when this call comes
    // late.
    if (Controller().Answered()) {
        // An error answer counts as an answer: the next line goes out.
        m_Waiting = false;
        if (++m_Index >= m_Queue.lines.size())
            m_State = State::Done;
        return m_State;
    }
    // The unsigned difference stays right when the millisecond count wraps: sent at 4294967290 and
    // now 10 gives 16.
    if (int32_t(nowMs - m_SentAt) > Param(P_TOP)) {
        ProtocolLog(QStringLiteral("Preset stopped, no answer to ") + m_Queue.lines[m_Index].trimmed());
        m_State = State::Stopped;
    }
    return m_State;
}

bool RetireHandOverFile(const QString& matPath, const QString& maPath)
{
    // MachineTypeChoice may call this twice in one run. The second call finds no list and returns
    // here, before the retired file could be removed.
    if (!QFile::exists(matPath))
        return false;
    // QFile::rename does not replace an existing file, so an older retired list has to go first.
    if (QFile::exists(maPath))
        QFile::remove(maPath);
    return QFile::rename(matPath, maPath);
}

bool InstallTypePicture(const QString& programDir, const QString& name, const QString& logoPath)
{
    const QString source = FileInFolder(programDir, name);
    if (source.isEmpty())
        return false;
    if (!QFile::exists(source))
        return false;
    const QString temp = logoPath + QStringLiteral(".new");
    // QFile::copy does not overwrite, so a ".new" left from an earlier run would make the copy
    // fail.
    QFile::remove(temp);
    if (!QFile::copy(source, temp))
        return false;
    // The old picture stays until the new one can take its place.
    QFile::remove(logoPath);
    return QFile::rename(temp, logoPath);
}
