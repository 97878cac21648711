// The INI file behind the settings store, shared with other programs.
//
// Other programs write into this file (commands of the remote-control interface),
// so a write of theirs must be seen exactly like one of ours. Every writer takes
// an exclusive flock on the side file korvant.ini.lock, reads the current file,
// changes it, writes a temporary file (mode 0600) in the same folder, syncs it and
// renames it over korvant.ini. Readers need no lock: a rename swaps whole files.
// A reader re-parses only when the file's identity (device, inode, size and
// nanosecond modification and change times) differs from the one it parsed. Each
// replacement has a new inode, and the reader keeps the file it parsed open so
// that its inode number cannot be handed to a later file: two writes of the same
// size within one clock tick are still told apart.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>

// The parsed file: groups in file order, each with its values in file order.
// Names compare case-insensitively; values are held unescaped. Lookups go
// through an index, so that a file of many thousand values parses in linear time.
class SettingsDocument {
public:
    struct Entry {
        QString key;
        QString value;
        // A line that is not UTF-8 (another program wrote it in its own 8-bit
        // code page) reads as Latin-1, one character per byte, and is written
        // back byte for byte for as long as nobody changes its value.
        QByteArray foreignLine;
    };
    struct Group {
        QString name;
        QVector<Entry> entries;
        QHash<QString, qsizetype> index; // case-folded key -> position in entries
    };

    // Lines: "[group]", "key=value", comments starting with ';' or '#'. Lines before
    // the first group header belong to the main group. In values "\\", "\n" and "\r"
    // stand for a backslash, LF and CR; any other backslash is kept as it is.
    static SettingsDocument Parse(const QByteArray& bytes);
    QByteArray Serialise() const;

    bool HasGroup(const QString& group) const;
    // Null when the group or the key is missing.
    const QString* Value(const QString& group, const QString& key) const;
    void SetValue(const QString& group, const QString& key, const QString& value);
    void EnsureGroup(const QString& group);

    const QVector<Group>& Groups() const { return m_groups; }

private:
    Group* FindGroup(const QString& group);
    Entry& FindOrAddEntry(const QString& group, const QString& key, bool* added);
    void SetParsed(const QString& group, const QString& key, const QString& value,
                   const QByteArray& foreignLine);
    QVector<Group> m_groups;
    QHash<QString, qsizetype> m_groupIndex; // case-folded name -> position in m_groups
};

// Name of the group that holds the main values.
extern const QString kSettingsMainGroup;

// The lock file beside the settings file that every writer holds while it
// replaces the file.
QString SettingsLockFilePath();

// The file as it is now, re-parsed only when it changed; null when there is no file.
std::shared_ptr<const SettingsDocument> CurrentSettings();

// Read-modify-write under the lock: `edit` changes a copy of the current file,
// which then replaces the file atomically (nothing is written when the text stays
// the same). Creates the home folder and the file when missing. False with a
// reason when the file could not be written.
bool UpdateSettings(const std::function<void(SettingsDocument&)>& edit, QString* error = nullptr);

// Replaces the file at `path` by `content` atomically under its lock, as any
// other writer does; the cache of this process learns of it like of a foreign write.
bool ReplaceSettingsFile(const QString& path, const QByteArray& content, QString* error = nullptr);

// Counts the changes of the file seen so far (own writes included); checks the
// file's identity with one stat() and re-parses only when it changed. Cheap enough
// for every tick of a poller.
uint64_t SettingsGeneration();
// True once for every new generation since `seen`, which it updates.
bool SettingsFileChanged(uint64_t& seen);
