// The machine types a supplier ships in <program>.MAT and the controller presets
// they name: reading the list and turning a preset into the queue of setting
// lines that the machine-type choice sends one by one.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// One line of <program>.MAT.
struct MachineType {
    QString name;       // shown in the choice
    QString preset;     // controller preset in the program folder, or empty
    QString paramFile;  // parameter file in the program folder, or empty
    QString picture;    // plain file name in the program folder, or empty
};

// The types of the list at `path`, in file order; empty when it cannot be read.
// A line with a name longer than 99 characters is logged and left out; a preset,
// parameter file or picture that is not a bare file name (IsBareFileName) is
// logged and dropped from its type.
QList<MachineType> ReadMachineTypes(const QString& path);

// The queue holds this many lines, its end mark included.
constexpr int kPresetQueueCapacity = 500;
// Longest queued line, its carriage return included.
constexpr int kPresetLineMaxLength = 39;

struct PresetQueue {
    QStringList lines;   // "@M0\r", the clearing lines, the preset's lines, "#W\r"
    int linesAheadOfStore() const { return int(lines.size()) - 1; }  // lines before "#W\r"
};

// The setting lines one line of a preset queues for `family`, in the order of
// the rules; empty for a key no rule knows. `refused` is set (and nothing
// queued) when a value the line would send is not one plain token or a line
// would be longer than the queue takes.
QStringList PresetLineCommands(const QByteArray& line, int32_t family, bool* refused = nullptr);

// The whole queue for the preset file at `path`. False, with the reason logged,
// when the file cannot be read or its lines would not fit the queue.
bool BuildPresetQueue(const QString& path, int32_t family, PresetQueue* queue);

// The progress bar's value after `sent` lines: the share of the lines ahead of
// "#W\r", in whole percent.
int PresetProgress(int sent, const PresetQueue& queue);

// Sends a preset queue one line per answer of the controller. The controller may
// fall silent, and the form that runs this cannot be closed meanwhile, so a
// line whose answer does not come within TOP ends the sending.
class PresetSender {
public:
    enum class State { Sending, Done, Stopped };
    using SendFn = std::function<bool(const QByteArray& line)>;

    PresetSender(PresetQueue queue, SendFn send);

    // One step at time `nowMs`: sends the next line, or waits for the answer
    // (Controller().Answered()) of the one sent. Stopped when the answer is late or
    // the link has gone offline; no further line goes out then.
    State Step(uint32_t nowMs);
    // The progress bar's value as the last line went out.
    int Progress() const { return m_Progress; }
    int LinesSent() const { return m_Index + (m_Waiting ? 1 : 0); }

private:
    PresetQueue m_Queue;
    SendFn m_Send;
    int m_Index = 0;
    bool m_Waiting = false;
    uint32_t m_SentAt = 0;
    int m_Progress = 0;
    State m_State = State::Sending;
};

// Retires the hand-over file: <program>.MAT becomes <program>.MA, which takes
// the place of an older one, so the choice is offered once.
bool RetireHandOverFile(const QString& matPath, const QString& maPath);

// Puts the type's picture `name` from `programDir` in place as `logoPath`. It is
// copied, not moved: the parameter reset offers the choice again and the
// picture must still be there for it.
bool InstallTypePicture(const QString& programDir, const QString& name, const QString& logoPath);
