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
//
// The file is read as a job file is: opened without waiting, and only when it is
// a regular file of at most kSettingsFileMaxBytes. Anything else (a pipe, a link
// to a device, a folder) is neither read nor written over; the program says so
// once and keeps its values in memory.
//
// This process's values reach the file on a writer thread of the store: a value
// is seen by this process at once, and written together with the others set
// meanwhile, at once for values another program waits for, else after a short
// delay. The writer waits for the lock a bounded time and tries again later,
// keeping the values; nothing on the caller's thread waits for the lock or the
// disk. A value that another program changed after this process set it is not
// written over: the other program's write came later.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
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
    const Group* FindGroup(const QString& group) const;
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

// The largest settings file that is read (bytes).
constexpr qint64 kSettingsFileMaxBytes = 16 * 1024 * 1024;

// The values as this process sees them: the file as it is now (re-parsed only
// when it changed) with this process's values not yet written on top; null when
// there is neither a file nor such a value.
std::shared_ptr<const SettingsDocument> CurrentSettings();

// One value as CurrentSettings() holds it, without building that document: true
// and `*out` when it is there. `*present` tells whether there is a file or a
// value still to be written at all.
bool SettingsValue(const QString& group, const QString& key, QString* out, bool* present = nullptr);

// A value to store; an empty key only makes sure the group exists.
struct SettingsChange {
    QString group, key, value;
};
// Takes values to store: seen by this process at once, in the file soon after
// (`urgent`: at once, for values another program waits for). A value equal to
// the one there is dropped. False when the file is not used now (not a regular
// file, too large, unreadable): the values are kept all the same and written
// once it is.
bool QueueSettings(const QVector<SettingsChange>& changes, bool urgent);

// Waits at most `patienceMs` until every value taken so far is in the file.
// False, with the reason, when they are not (they stay queued).
bool FlushSettings(int patienceMs = 5000, QString* error = nullptr);

// At the end: writes what waits (at most `patienceMs`), names every value that
// could not be written on stderr and, with `log`, in the protocol log, and stops
// the writer thread. A later value starts it again. The values named in `last`
// (their group and key) are the last to give up on: when the others could not
// be written in time, they alone get `lastPatienceMs` more.
bool FinishSettingsWrites(int patienceMs, bool log = true, const QVector<SettingsChange>& last = {},
                          int lastPatienceMs = 0);

// Read-modify-write under the lock, at once (what waits is written first):
// `edit` changes a copy of the current file, which then replaces the file
// atomically (nothing is written when the text stays the same). Creates the home
// folder and the file when missing. False with a reason when the file could not
// be written.
bool UpdateSettings(const std::function<void(SettingsDocument&)>& edit, QString* error = nullptr);

// Replaces the file at `path` by `content` atomically under its lock, as any
// other writer does; the cache of this process learns of it like of a foreign write.
bool ReplaceSettingsFile(const QString& path, const QByteArray& content, QString* error = nullptr);

// Counts the changes of the values seen so far (own values included, when they
// are set); checks the file's identity with one stat() and re-parses only when it
// changed. Cheap enough for every tick of a poller.
uint64_t SettingsGeneration();
// True once for every new generation since `seen`, which it updates.
bool SettingsFileChanged(uint64_t& seen);

// Removes the temporary files korvant.ini.XXXXXX that a writer killed between
// making and renaming one left behind (only regular files of exactly that name
// form, of this user and for this user alone, as mkstemp makes them). Done under the lock, which every writer holds for that whole time, so
// no write under way loses its file; nothing is removed when the lock cannot be
// had within `patienceMs`. Returns the names removed.
QStringList RemoveStaleSettingsTemporaries(int patienceMs);
