// The machine types a supplier ships in <program>.MAT and the controller presets
// they name: reading the list and turning a preset into the queue of setting
// lines that the machine-type choice sends one by one.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// One line of <program>.MAT.
struct MachineType {
    QString name;       // shown in the choice
    QString preset;     // controller preset in the program folder, or empty
    QString paramFile;  // parameter file in the program folder, or empty
    QString picture;    // plain file name in the program folder, or empty
};

// The types of the list at `path`, in file order; empty when it cannot be read.
// A line with a name longer than 99 characters is logged and left out; a picture
// named with a folder part is logged and dropped from its type.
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
