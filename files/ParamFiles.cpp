/*
 * Loads and saves the parameter and tool files of the machine and of a job, and keeps the two sets
 * of values apart. A load first gives back the machine's values, then runs each file through
 * ProgramParamReader, which routes texts and message fields to their own stores and notes the
 * machine value under each record a job sets. Once limits are applied, LoadParameterFiles notes
 * the job's final values, so that later calls can tell them from values changed since. A save
 * writes the job's files from the current values and then swaps the machine values in while the
 * machine's files are written.
 */
#include "ParamFiles.h"
#include "ProgramRoot.h"

#include "AxisLimits.h"
#include "FileLines.h"
#include "KeyFiles.h"
#include "MacroFiles.h"
#include "StandIns.h"

#include "core/CommandRequest.h"
#include "core/ErrorReporter.h"
#include "core/MachineBoundParams.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PreviewState.h"
#include "core/TextHelpers.h"
#include "core/PathHelpers.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/SafeWrite.h"
#include "core/MachineMessages.h"
#include "core/SpindleTool.h"
#include "core/Startup.h"
#include "core/ZeroPoint.h"
#include "core/Views.h"
#include "core/OperatorSeam.h"
#include "core/TextIds.h"
#include "core/Texts.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

ParamFileState& TheParamFiles()
{
    return ProgramRoot::Current().Part<ParamFileState>();
}

void SetToolName(int slot, const QByteArray& name)
{
    // The slot is not checked here, so the caller must keep it within 0 to 29.
    char* dest = TheParamFiles().toolNames[slot];
    std::memset(dest, 0, TOOL_NAME_SIZE);
    std::memcpy(dest, name.constData(), std::min<size_t>(TOOL_NAME_SIZE - 1, static_cast<size_t>(name.size())));
}

void SetExternalEditor(const QString& path) { TheParamFiles().externalEditorPath = path; }

void MarkToolParamsChanged() { TheParamFiles().toolParamsChanged = 1; }

namespace {

using ValueKind = ParamValueKind;

ValueKind KindOf(int index, int* member) { return ParamKindOf(index, member); }


// The value of one record, wherever it is kept.
struct HeldValue {
    // Table records use the number and tool names use the text. The unused half stays at its
    // default, so comparing both is correct for either sort.
    int32_t number = 0;
    QByteArray text;
    bool operator==(const HeldValue& o) const { return number == o.number && text == o.text; }
};

// Only tool names are looked up outside the table. That is enough for job records, because
// JobMaySetParameter admits just numbers, tool lengths and tool names.
HeldValue CurrentValue(int index)
{
    int member;
    if (KindOf(index, &member) == ValueKind::ToolName)
        return HeldValue{0, QByteArray(TheParamFiles().toolNames[member])};
    return HeldValue{ParamTable[index].value, {}};
}

void StoreText(char* dest, size_t size, const QByteArray& text);

// The counterpart of CurrentValue. The temporary swap passes false for `log`, so that changing
// values for a save and back leaves no entries; tool names are not logged either way.
void PutValue(int index, const HeldValue& v, bool log)
{
    int member;
    if (KindOf(index, &member) == ValueKind::ToolName) {
        StoreText(TheParamFiles().toolNames[member], TOOL_NAME_SIZE, v.text);
        return;
    }
    // Logged before the store, while the table still holds the old value.
    if (log && ParamTable[index].value != v.number)
        LogParameterChange(index, ParamTable[index].value, v.number);
    ChangeSettings().Value(index, v.number);
}

// The records the loaded job's project files set: the machine's value each
// replaced and the value the job gave it.
struct JobValue {
    // Noted by JobRecord before the job's first value for the record is stored.
    HeldValue machine;
    // Left at its default while the files are read; the last loop of LoadParameterFiles fills it
    // in.
    HeldValue job;
};
// The job's records, and whether the file being loaded set WTAST.
struct JobRecords {
    std::map<int, JobValue> values;
    bool wtastSeen = false;
};
JobRecords& LoadedJobRecords()
{
    return ProgramRoot::Current().Part<JobRecords>();
}

// Records whose value is still the one the job's files gave.
template <typename F>
void ForEachUnchangedJobValue(F f)
{
    // Example: the machine has 100 and the job set 80. While the table holds 80 the callback runs;
    // once the operator makes it 90 the record is passed over and 90 stays. The callback must not
    // add or erase map entries, since the loop is walking the map.
    for (auto& [index, v] : LoadedJobRecords().values)
        if (CurrentValue(index) == v.job)
            f(index, v);
}

// Gives back the machine values of the job's records and forgets them.
void RestoreMachineValues()
{
    ForEachUnchangedJobValue([](int index, JobValue& v) {
        ProtocolLog(QStringLiteral("Machine value restored: ") + QString::fromLatin1(ParamTable[index].key));
        PutValue(index, v.machine, true);
    });
    // This also drops the records that were passed over, so a value the operator changed during
    // the job counts as the machine's from here on.
    LoadedJobRecords().values.clear();
}

// While it lives, the records a job's files set hold their machine values, so
// that what a job brought never lands in the machine's own files.
class MachineValuesInPlace {
public:
    // The swapped indices are listed because the table no longer holds the job values afterwards,
    // so the destructor could not find these records by comparing again.
    MachineValuesInPlace()
    {
        ForEachUnchangedJobValue([this](int index, JobValue& v) {
            m_swapped.push_back(index);
            PutValue(index, v.machine, false);
        });
    }
    // The job's record map must not be cleared while this object lives: the lookup by index would
    // then create empty entries and put back zeros or empty names.
    ~MachineValuesInPlace()
    {
        for (int index : m_swapped)
            PutValue(index, LoadedJobRecords().values[index].job, false);
    }
    // A copy would put the job values back a second time at its own end.
    MachineValuesInPlace(const MachineValuesInPlace&) = delete;
    MachineValuesInPlace& operator=(const MachineValuesInPlace&) = delete;

private:
    std::vector<int> m_swapped;
};

void StoreText(char* dest, size_t size, const QByteArray& text)
{
    // The size must be at least 1, as the subtraction would wrap at 0. A 25-byte name for a
    // 20-byte slot gives 19 copied bytes and the terminator in the last place; bytes behind the
    // terminator are left as they were.
    const size_t n = std::min(size - 1, size_t(text.size()));
    std::memcpy(dest, text.constData(), n);
    dest[n] = '\0';
}

// A text that was read from one line must stay one line when written.
QByteArray OneLine(QByteArray text)
{
    // A break left in would turn the rest of the text into a line of its own, which the next read
    // would take for another record.
    text.replace('\r', ' ');
    text.replace('\n', ' ');
    return text;
}

// The operator's editor: any executable file, started later without a shell.
QString AcceptedEditor(const QByteArray& text)
{
    // The bytes are in the local 8-bit encoding, the same one FormatParameterLine writes the path
    // in.
    const QString path = QString::fromLocal8Bit(text);
    const QFileInfo info(path);
    // A directory, a missing path or a file without execute permission gives an empty result, and
    // OwnText then clears the editor that was set.
    if (path.isEmpty() || !info.isFile() || !info.isExecutable())
        return QString();
    return path;
}

// A file that could not be written is named in `failed` (when given) with
// the reason, for the operator who asked for the save.
bool WriteOrLog(const QString& path, const QByteArray& content, QStringList* failed = nullptr)
{
    if (WriteCompanionFile(path, content))
        return true;
    // The reason is fetched before anything is logged, because the logging may change errno.
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    ProtocolLog(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + why);
    if (failed)
        failed->append(path + QStringLiteral(": ") + why);
    return false;
}

bool WriteRecords(const QString& path, unsigned categoryMask, QStringList* failed)
{
    // The whole content is gathered first and handed over in one write.
    QByteArray out;
    // The table ends with an entry whose key is null. Each record has one category, so it passes
    // when that category's bit is in the mask.
    for (int i = 0; ParamTable[i].key; ++i)
        if (categoryMask & (1u << ParamTable[i].category))
            out += FormatParameterLine(i);
    return WriteOrLog(path, out, failed);
}

bool IsMachineOrPc(int index)
{
    const uint8_t c = ParamTable[index].category;
    return c == PARAM_CAT_MACHINE || c == PARAM_CAT_PC;
}

constexpr unsigned Bit(ParamCategory c) { return 1u << c; }
// The tool category is absent because SaveFiles writes it to the separate KVW file.
constexpr unsigned kMachineFileCategories =
    Bit(PARAM_CAT_WORK) | Bit(PARAM_CAT_MACHINE) | Bit(PARAM_CAT_PC) | Bit(PARAM_CAT_OPTIONS);

// Rewrites the machine's parameter file from the old one: machine and PC lines
// take the current values, everything else stays as it was. Without an old
// file there is nothing to merge into: false, and no failure.
bool MergeMachineParameterFile(const QString& path, QStringList* failed)
{
    QFile old(path);
    if (!OpenCompanionFile(old))
        return false;
    const QList<QByteArray> lines = ReadRawLines(old);
    // Closed before the write below replaces the same path.
    old.close();
    QByteArray out;
    // Table index of the last line whose key was recognised, or -1 when there was none.
    int lastFound = -1;
    for (const QByteArray& raw : lines) {
        const ParamLine line = ParseParamLine(raw);
        // Lines the parser marks as comments are not carried over; lines with unknown keys are
        // copied raw further down.
        if (line.comment)
            continue;
        const int index = FindParamIndex(line.key.constData());
        if (index >= 0) {
            lastFound = index;
            if (IsMachineOrPc(index)) {
                out += FormatParameterLine(index);
                continue;
            }
        }
        out += raw;
        // The last line of the old file may lack its line end, and the next record would then run
        // on from it.
        if (!out.endsWith('\n'))
            out += '\n';
    }
    // Adds the machine and PC records that follow the last recognised one in the table. If the
    // file stops at index 40, those from 41 on are appended. This counts on the file being in
    // table order, as WriteRecords leaves it; a record absent from the middle is not added, and a
    // file without any known key gets nothing.
    if (lastFound >= 0)
        for (int i = lastFound + 1; ParamTable[i].key; ++i)
            if (IsMachineOrPc(i))
                out += FormatParameterLine(i);
    return WriteOrLog(path, out, failed);
}

// True when the machine's own parameter file was written; `failed` names
// every file that should have been and was not.
bool SaveFiles(const QString& jobPath, QStringList* failed)
{
    // A working copy, since the conditions below can turn a job save into a save of the machine's
    // files alone.
    QString job = jobPath;
    const QString machineFile = ProgramFilePath(QStringLiteral("KVI"));
    // A job whose KVI would be the machine's own file counts as no job. Otherwise the job write,
    // which holds just the work category, would replace the machine's full parameter file.
    if (Param(P_NOPRJPAR) || job.contains(QStringLiteral("KORVANT.KVI")) ||
        (!job.isEmpty() && ReplaceExtension(job, QStringLiteral("KVI")) == machineFile))
        job.clear();

    // With P_PCC set the project files are not written, but `job` stays filled, so the machine's
    // file is still merged and not rewritten in full.
    if (!job.isEmpty() && !Param(P_PCC)) {
        TheParamFiles().paramFilePath = ReplaceExtension(job, QStringLiteral("KVI"));
        TheParamFiles().toolParamFilePath = ReplaceExtension(job, QStringLiteral("KVW"));
        // The job's files must be written before machineValues exists, while the table still holds
        // the job's values.
        WriteRecords(TheParamFiles().paramFilePath, Bit(PARAM_CAT_WORK), failed);
        WriteRecords(TheParamFiles().toolParamFilePath, Bit(PARAM_CAT_TOOL), failed);
    }

    // The full rewrite needs both no job and no TMP file beside the program; in any other case the
    // existing file is merged.
    const bool fullMode = job.isEmpty() && !QFile::exists(ProgramFilePath(QStringLiteral("TMP")));
    // From here until the function returns, unchanged job records hold their machine values; the
    // destructor then brings the job's back.
    const MachineValuesInPlace machineValues;
    bool written;
    if (fullMode) {
        // The result covers the machine's parameter file alone. A tool file that fails shows up
        // just in `failed`.
        written = WriteRecords(machineFile, kMachineFileCategories, failed);
        WriteRecords(ProgramFilePath(QStringLiteral("KVW")), Bit(PARAM_CAT_TOOL), failed);
    } else {
        written = MergeMachineParameterFile(machineFile, failed);
    }

    // The order of the tests matters: a modified macro file is saved even when no list was given,
    // and the list is touched only after that save failed.
    if (TheMacros().modified && !SaveMacroFile() && failed)
        failed->append(MacroFilePath());
    // Storing them in a controller that keeps parameters is the caller's
    // request (RequestParameterStore), not a side effect of the file.
    return written;
}

void SetCategory(int first, int count, ParamCategory category)
{
    for (int i = first; i < first + count; ++i)
        ChangeSettings().Category(i, category);
}

// Customer variants that keep some machine values with the job or the tools.
void MoveCategories()
{
    // A record's category decides which file a save puts it in, and JobMaySetParameter looks at it
    // too. Records moved to work or tools can therefore also be set by a job, unless they are
    // bound to the machine.
    if (Param(P_QUOR))
        SetCategory(P_GEX, 3, PARAM_CAT_WORK);
    if (Param(P_DROSK))
        SetCategory(P_SURBL, 1, PARAM_CAT_WORK);
    if (Param(P_TP2P)) {
        // Four runs of ten consecutive records, 40 in all, go to the tool file.
        SetCategory(P_WWX1, 10, PARAM_CAT_TOOL);
        SetCategory(P_WWY1, 10, PARAM_CAT_TOOL);
        SetCategory(P_WWZ1, 10, PARAM_CAT_TOOL);
        SetCategory(P_WWU1, 10, PARAM_CAT_TOOL);
    }
}

void SetAxisResendFlags()
{
    ChangeSettings().Resend(Resend::HomingParams);
    ChangeSettings().Resend(Resend::Speeds);
    ChangeSettings().Resend(Resend::RapidSpeeds);
    MarkPreviewStale();
}

bool ReadFileIfPresent(const QString& path, ParamSource source)
{
    QFile f(path);
    if (!OpenCompanionFile(f))
        return false;
    ReadParameterFile(f, source);
    return true;
}

void MergeUpdateFile()
{
    const QString path = ProgramFilePath(QStringLiteral("KVJ"));
    QFile f(path);
    if (!OpenCompanionFile(f))
        return;
    ProtocolLog(QStringLiteral("KORVANT.KVJ found"));
    ReadParameterFile(f);
    // Closed before the removal below, since some systems refuse to delete an open file.
    f.close();
    ClampAxisSpeeds();
    // The update is merged only once, so it may go only when it was saved.
    if (SaveFiles(QString(), nullptr) && QFile::remove(path))
        ProtocolLog(QStringLiteral("KORVANT.KVJ deleted"));
}

void LoadKeyAssignments()
{
    // Cleared first, so that an assignment from an earlier load does not survive when the file no
    // longer names it.
    for (int32_t& slot : TheKeyAssignments().actionTable)
        slot = 0;
    QFile f(ProgramFilePath(QStringLiteral("KEY")));
    if (OpenCompanionFile(f)) {
        ReadKeyAssignments(f);
        TheKeyAssignments().keyFileLoaded = 1;
    } else {
        TheKeyAssignments().keyFileLoaded = 0;
        // Without a key file the controller keys are switched off; ReadKeysFile still runs in both
        // cases.
        TheKeyAssignments().controllerKeysEnabled = 0;
    }
    ReadKeysFile();
}

} // namespace

void ReportParamValueError(const QByteArray& key)
{
    ++TheParamFiles().valueErrors;
    ProtocolLog(QStringLiteral("Bad parameter value: ") + QString::fromLatin1(key));
    ShowErrorMessage(7, 0, QString::fromLatin1(key));
}

// Works on the returned value only and leaves the table as it is: with limits 0 to 50, a held 70
// gives 50 and stays 70 in the table.
int32_t GetClampedParameter(int index)
{
    const ParamEntry& e = ParamTable[index];
    if (e.value > e.maxValue)
        return e.maxValue;
    if (e.value < e.minValue)
        return e.minValue;
    return e.value;
}

// Texts and message fields come from their own stores, the rest from the table. An empty text
// gives the key and the equals sign alone.
QByteArray FormatParameterLine(int index)
{
    int member;
    const ValueKind kind = KindOf(index, &member);
    QByteArray line = QByteArray(ParamTable[index].key) + '=';
    switch (kind) {
    case ValueKind::ToolName:
        line += OneLine(TheParamFiles().toolNames[member]);
        break;
    case ValueKind::MessageText:
        line += OneLine(TheMachineMessageBoxes().machineMessages[member].text);
        break;
    case ValueKind::MessagePicture:
        line += OneLine(TheMachineMessageBoxes().machineMessages[member].picture);
        break;
    case ValueKind::MessageStop:
        line += QByteArray::number(TheMachineMessageBoxes().machineMessages[member].stopFlag);
        break;
    case ValueKind::MessageQuit:
        line += QByteArray::number(TheMachineMessageBoxes().machineMessages[member].quitFlag);
        break;
    case ValueKind::ExternalEditor:
        line += OneLine(TheParamFiles().externalEditorPath.toLocal8Bit());
        break;
    case ValueKind::Number:
    case ValueKind::ToolLength:
        // Written within limits, so a value still out of range in the table does not reach the
        // file.
        line += QByteArray::number(GetClampedParameter(index));
        break;
    }
    return line + '\n';
}

bool WriteParameterRecords(const QString& path, unsigned categoryMask)
{
    // Without a list the caller learns only that the write failed; the reason is still in the
    // protocol log.
    return WriteRecords(path, categoryMask, nullptr);
}

bool ParamTakesNumber(int index)
{
    int member;
    return KindOf(index, &member) == ValueKind::Number;
}

void LogIgnoredParameter(const QByteArray& key, ParamSource source)
{
    // The Machine source would get the job wording, but SourceMaySetParameter refuses it nothing.
    ProtocolLog((source == ParamSource::Supplier ? QStringLiteral("Machine type parameter ignored: ")
                                                 : QStringLiteral("Job parameter ignored: ")) +
                QString::fromLatin1(key));
}

namespace {
// What the program does beside the table with the records it reads.
class ProgramParamReader : public ParamRecordReader {
protected:
    void Ignored(const std::string& key, ParamSource source) override
    {
        LogIgnoredParameter(QByteArray::fromStdString(key), source);
    }
    // Called before the line's value is checked or stored. With a machine value of 100 and job
    // lines giving 80 and then 70, the entry keeps 100 while the table ends at 70.
    void JobRecord(int index) override
    {
        // The first value a job sets covers the machine's; a second line
        // for the same record must not take the job's own as the machine's.
        LoadedJobRecords().values.try_emplace(index, JobValue{CurrentValue(index), {}});
    }
    void OwnText(ValueKind kind, int member, const std::string& s) override
    {
        const QByteArray text = QByteArray::fromStdString(s);
        switch (kind) {
        case ValueKind::ToolName:
            // An empty name in the file keeps the name already in the slot.
            if (!text.isEmpty())
                StoreText(TheParamFiles().toolNames[member], TOOL_NAME_SIZE, text);
            break;
        case ValueKind::MessageText:
            SetMachineMessageText(member, text.isEmpty() ? QByteArray("---") : text);
            break;
        case ValueKind::MessagePicture:
            SetMachineMessagePicture(member, text);
            break;
        case ValueKind::ExternalEditor:
            TheParamFiles().externalEditorPath = AcceptedEditor(text);
            break;
        default:
            break;
        }
    }
    void OwnNumber(ValueKind kind, int member, int32_t n) override
    {
        if (kind == ValueKind::MessageStop)
            SetMachineMessageStop(member, n);
        else if (kind == ValueKind::MessageQuit)
            SetMachineMessageQuit(member, n);
    }
    void BadValue(const std::string& key) override
    {
        ReportParamValueError(QByteArray::fromStdString(key));
    }
    // The length in the file was not taken, so the value logged is the one the table keeps.
    void ToolLengthKept(int index) override
    {
        ProtocolLog(QStringLiteral("Toollength skip and keep"));
        LogParameterChange(index, 0, ParamTable[index].value);
    }
    void Taking(int index, int32_t n) override
    {
        const ParamEntry& e = ParamTable[index];
        LogParameterChange(index, 0, n);
        // The table still holds the old value here, because Read calls this before it stores. The
        // views are told at most once per reader, only for a real change of a record with
        // setupFlag, and not during a quiet reload.
        if (!TheParamFiles().reloadQuiet && !m_changeMarked && n != e.value && e.setupFlag) {
            m_changeMarked = true;
            TheViews().MachineSettingChanged();
        }
    }
    void Clamped(int index) override { LogParameterChange(index, 0, ParamTable[index].value); }
    void WtastSeen() override { LoadedJobRecords().wtastSeen = true; }

private:
    // Each ReadParameterFile call makes its own reader, so this starts afresh with every file.
    bool m_changeMarked = false;
};
} // namespace

void ReadParameterFile(QIODevice& stream, ParamSource source)
{
    ProgramParamReader reader;
    // While the main form is starting, the pass that holds the whole table to its limits is left
    // out.
    reader.Read(stream.readAll().toStdString(), source, !TheStartup().mainFormStarting);
}

void ReloadParameterFilesQuietly()
{
    // The flag is set around the call because LoadParameterFiles can return early; Taking reads it
    // before telling the views.
    TheParamFiles().reloadQuiet = 1;
    LoadParameterFiles();
    TheParamFiles().reloadQuiet = 0;
}

void LoadParameterFiles(const QString& jobPath)
{
    // Taken before the machine values come back, so the comparison near the end sees the whole
    // change from the previous state.
    const int32_t oldZero = Param(P_UZ);
    RestoreMachineValues();
    QString job = jobPath;
    // With project parameters switched off, a job load becomes a load of the machine's own files.
    if (Param(P_NOPRJPAR))
        job.clear();
    // The job's files are not read in this mode, but an earlier job's values have already been
    // given back above.
    if (!job.isEmpty() && Param(P_PCC))
        return;
    const bool own = job.isEmpty();
    // The controller's port and rate belong to the machine: a file that came
    // with a job must not point the link at another device (the values would
    // be saved into the machine's own file and used at the next start).
    const int32_t machinePort = Param(P_CC);
    // Both are read after RestoreMachineValues, so they are the machine's own and not those of the
    // previous job.
    const int32_t machineRate = Param(P_CB);
    const ParamSource source = own ? ParamSource::Machine : ParamSource::Job;

    for (int i = 0; ParamTable[i].key; ++i)
        ChangeSettings().Send(i, false);

    const QString kvi = own ? ProgramFilePath(QStringLiteral("KVI")) : ReplaceExtension(job, "KVI");
    const bool haveOldZero = !own;
    TheParamFiles().paramFilePath = kvi;
    TheOperatingLog().fileName = ProgramFilePath(QStringLiteral("LOG"));

    QFile file(kvi);
    if (OpenCompanionFile(file)) {
        ProtocolLog(QStringLiteral("Get param file ") + kvi);
        // Reset before the file is read: P_WTAST keeps the file's value only when this job file
        // names it, and is set to 0 otherwise.
        LoadedJobRecords().wtastSeen = false;
        ReadParameterFile(file, source);
        ClampAxisSpeeds();
        if (own)
            WriteLogLine(QStringLiteral("Start session"));
        if (own || !LoadedJobRecords().wtastSeen)
            ChangeSettings().Value(P_WTAST, 0);
        WriteLogLine(kvi);
        file.close();
        SetAxisResendFlags();
        MarkZeroPointChanged();
        if (own) {
            // Runs before MoveCategories, so that variant flags brought by the update file count
            // too.
            MergeUpdateFile();
            MoveCategories();
        }
    } else {
        // Without a KVI the KTI template is tried. This branch neither merges the update file nor
        // moves categories.
        ChangeSettings().Value(P_WTAST, 0);
        if (own)
            ProtocolLog(QStringLiteral("KORVANT.KVI not found"));
        TheParamFiles().paramFilePath = own ? ProgramFilePath(QStringLiteral("KTI")) : ReplaceExtension(job, "KTI");
        if (ReadFileIfPresent(TheParamFiles().paramFilePath, source)) {
            ProtocolLog(QStringLiteral("KORVANT.KTI found"));
            ClampAxisSpeeds();
            SetAxisResendFlags();
        } else {
            ProtocolLog(QStringLiteral("KORVANT.KTI not found"));
            TheParamFiles().paramFilePath.clear();
        }
    }

    TheParamFiles().toolParamFilePath = own ? ProgramFilePath(QStringLiteral("KVW")) : ReplaceExtension(job, "KVW");
    bool toolsRead = false;
    QFile tools(TheParamFiles().toolParamFilePath);
    if (OpenCompanionFile(tools)) {
        ProtocolLog(QStringLiteral("Get tool param file ") + TheParamFiles().toolParamFilePath);
        WriteLogLine(TheParamFiles().toolParamFilePath);
        ReadParameterFile(tools, source);
        tools.close();
        ClampToolSpeeds();
        toolsRead = true;
    } else {
        TheParamFiles().toolParamFilePath = own ? ProgramFilePath(QStringLiteral("KTW")) : ReplaceExtension(job, "KTW");
        toolsRead = ReadFileIfPresent(TheParamFiles().toolParamFilePath, source);
        if (toolsRead)
            ClampToolSpeeds();
        else
            TheParamFiles().toolParamFilePath.clear();
    }
    // Tool values are marked for sending again only when a tool file or its template was really
    // read.
    if (toolsRead) {
        TheParamFiles().toolParamsChanged = 1;
        ChangeSettings().Resend(Resend::ToolPlungeSpeeds);
        ChangeSettings().Resend(Resend::ToolFeedSpeeds);
        ChangeSettings().Resend(Resend::ToolLiftSpeeds);
        ChangeSettings().Resend(Resend::ToolWbd);
    }

    if (!own) {
        // Put back before the last loop, which takes whatever the table holds then as the job's
        // value.
        ChangeSettings().Value(P_CC, machinePort);
        ChangeSettings().Value(P_CB, machineRate);
    }
    ComputeCommonAxisLimits();
    SetLanguageIndex(Param(P_TX));
    if (own)
        LoadKeyAssignments();
    // Only after a job load: when P_UZ differs from before, the zero in Z is set again for the
    // current tool.
    if (haveOldZero && Param(P_UZ) != oldZero)
        SetZeroZFromToolLength(1, TheSpindleTool().currentTool);
    // These forced values must come before the last loop. A job record changed after it would look
    // like the operator's change and would not be given back to the machine.
    ChangeSettings().Value(P_WLNULL, 0);
    if (Param(P_USEMULTIPLE0))
        ChangeSettings().Value(P_NP, 1);
    // What the job's records hold now, after the limits were applied.
    for (auto& [index, v] : LoadedJobRecords().values)
        v.job = CurrentValue(index);
}

bool LoadMachineParameterFile(const QString& kviPath)
{
    QFile file(kviPath);
    // Returns before anything is restored or read, so a failed open leaves the loaded job's values
    // in place.
    if (!OpenCompanionFile(file))
        return false;
    // Forgetting the job's records first makes the values read next plain machine values, which a
    // later save writes and does not swap out.
    RestoreMachineValues();
    ProtocolLog(QStringLiteral("Get machine param file ") + kviPath);
    ReadParameterFile(file, ParamSource::Supplier);
    file.close();
    ClampAxisSpeeds();
    SetAxisResendFlags();
    MarkZeroPointChanged();
    // The tool file is optional; without it the result is still true.
    QFile tools(ReplaceExtension(kviPath, QStringLiteral("KVW")));
    if (OpenCompanionFile(tools)) {
        ProtocolLog(QStringLiteral("Get machine tool param file ") + tools.fileName());
        ReadParameterFile(tools, ParamSource::Supplier);
        tools.close();
        ClampToolSpeeds();
        TheParamFiles().toolParamsChanged = 1;
        ChangeSettings().Resend(Resend::ToolPlungeSpeeds);
        ChangeSettings().Resend(Resend::ToolFeedSpeeds);
        ChangeSettings().Resend(Resend::ToolLiftSpeeds);
        ChangeSettings().Resend(Resend::ToolWbd);
    }
    ComputeCommonAxisLimits();
    SetLanguageIndex(Param(P_TX));
    return true;
}

bool SaveParameterFiles(const QString& jobPath, QStringList* failed)
{
    QStringList notWritten;
    // The returned flag is not used: it speaks for the machine's file alone and is also false when
    // there was simply no old file to merge into. The list decides.
    SaveFiles(jobPath, &notWritten);
    if (failed)
        *failed = notWritten;
    return notWritten.isEmpty();
}

bool TellParameterSaveFailure(const QStringList& failed, bool atTheEnd)
{
    const QString heading = GetText(2, 93);
    for (const QString& file : failed)
        std::fprintf(stderr, "korvant: %s %s\n", qPrintable(heading), qPrintable(file));
    ProtocolLog(heading + QLatin1Char(' ') + failed.join(QStringLiteral("; ")));
    OperatorRequest box;
    box.kind = OperatorBoxKind::Error;
    box.number = 41;
    box.title = GetText(2, 41);
    box.heading = heading;
    box.text = failed.join(QLatin1Char('\n'));
    if (atTheEnd) {
        // Without an operator to answer, the end goes on rather than trying for ever.
        box.buttons = {{OPERATOR_OK, GetText(2, 94)}, {OPERATOR_NO, GetText(2, 95)}};
        box.escapeResult = OPERATOR_NO;
    } else {
        box.buttons = {{OPERATOR_OK, GetText(TEXT_FORM_LABELS, 0)}};
        box.escapeResult = OPERATOR_OK;
    }
    // OK means "try again" only at the end of the program; at other times it just closes the box.
    const bool again = AskOperator(box) == OPERATOR_OK && atTheEnd;
    ProtocolLog(atTheEnd ? (again ? QStringLiteral("Save parameters again") : QStringLiteral("End without saving"))
                         : QStringLiteral("Parameters not saved, told"));
    return again;
}

void RestoreMachineParameters() { RestoreMachineValues(); }
