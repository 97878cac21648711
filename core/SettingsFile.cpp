#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Home.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "SafeWrite.h"

const QString kSettingsMainGroup = QStringLiteral("Korvant");

// ---------------------------------------------------------------- document

namespace {
QString Unescape(const QString& raw)
{
    if (!raw.contains(QLatin1Char('\\')))
        return raw;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar n = raw.at(i + 1);
            if (n == QLatin1Char('\\') || n == QLatin1Char('n') || n == QLatin1Char('r')) {
                out += n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('r') ? QChar('\r') : n;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString Escape(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return out;
}

QString Folded(const QString& name) { return name.toCaseFolded(); }

bool IsAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The text of one line; false in `*utf8` when the line is not UTF-8 and was
// read as Latin-1 instead.
QString DecodeLine(QByteArrayView bytes, bool* utf8)
{
    *utf8 = true;
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    *utf8 = false;
    return QString::fromLatin1(bytes);
}
} // namespace

SettingsDocument SettingsDocument::Parse(const QByteArray& bytes)
{
    SettingsDocument doc;
    QString group = kSettingsMainGroup;
    // The group the lines go to, made when its first value comes: looked up once
    // per group, not per line.
    qsizetype groupAt = -1;
    const QByteArrayView all(bytes);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        QByteArrayView raw = all.sliced(start, end - start);
        start = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        bool utf8 = true;
        const QString text = DecodeLine(raw, &utf8);
        const QStringView line(text);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))
            || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            group = trimmed.mid(1, trimmed.size() - 2).trimmed().toString();
            doc.EnsureGroup(group);
            groupAt = doc.m_groupIndex.value(Folded(group));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        if (key.isEmpty())
            continue;
        if (groupAt < 0) {
            doc.EnsureGroup(group);
            groupAt = doc.m_groupIndex.value(Folded(group));
        }
        Group& g = doc.m_groups[groupAt];
        // A foreign line that still ends in CR would lose it when read back
        // (one CR is taken as part of the line end): such a value is written
        // escaped instead.
        const bool keepBytes = !utf8 && !raw.endsWith('\r');
        const QString folded = Folded(key);
        const auto it = g.index.constFind(folded);
        Entry* e = nullptr;
        if (it == g.index.cend()) {
            g.index.insert(folded, g.entries.size());
            g.entries.append(Entry{key, {}, {}});
            e = &g.entries.last();
        } else {
            e = &g.entries[*it];
        }
        e->value = Unescape(line.mid(eq + 1).toString());
        e->foreignLine = keepBytes ? raw.toByteArray() : QByteArray();
    }
    return doc;
}

namespace {
// Appends `text` as UTF-8, escaped for a value when asked; plain ASCII (nearly
// every value) byte by byte, without a converted copy.
void AppendText(QByteArray& out, const QString& text, bool escape)
{
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x80 || (escape && (c == u'\\' || c == u'\n' || c == u'\r'))) {
            out += (escape ? Escape(text) : text).toUtf8();
            return;
        }
    }
    const qsizetype at = out.size();
    out.resize(at + n);
    char* d = out.data() + at;
    for (qsizetype i = 0; i < n; ++i)
        d[i] = char(p[i]);
}
} // namespace

QByteArray SettingsDocument::Serialise() const
{
    QByteArray out(
        "; Korvant settings. Other programs change this file only by replacing it\n"
        "; (temporary file in this folder, then rename) while they hold an exclusive\n"
        "; flock on the .lock file beside it.\n");
    qsizetype estimate = out.size();
    for (const Group& g : m_groups)
        estimate += 4 + g.name.size() + g.entries.size() * 32;
    out.reserve(estimate);
    for (const Group& g : m_groups) {
        out += "\n[";
        AppendText(out, g.name, false);
        out += "]\n";
        for (const Entry& e : g.entries) {
            if (!e.foreignLine.isEmpty()) {
                out += e.foreignLine;
            } else {
                AppendText(out, e.key, false);
                out += '=';
                AppendText(out, e.value, true);
            }
            out += '\n';
        }
    }
    return out;
}

SettingsDocument::Group* SettingsDocument::FindGroup(const QString& group)
{
    const auto it = m_groupIndex.constFind(Folded(group));
    return it == m_groupIndex.cend() ? nullptr : &m_groups[*it];
}

// Only const access here: a document is read from several threads at once,
// and the non-const index operator of a shared list would detach it.
const SettingsDocument::Group* SettingsDocument::FindGroup(const QString& group) const
{
    const auto it = m_groupIndex.constFind(Folded(group));
    return it == m_groupIndex.cend() ? nullptr : &m_groups.at(*it);
}

bool SettingsDocument::HasGroup(const QString& group) const
{
    return FindGroup(group) != nullptr;
}

const QString* SettingsDocument::Value(const QString& group, const QString& key) const
{
    const Group* g = FindGroup(group);
    if (!g)
        return nullptr;
    const auto it = g->index.constFind(Folded(key));
    return it == g->index.cend() ? nullptr : &g->entries[*it].value;
}

void SettingsDocument::EnsureGroup(const QString& group)
{
    if (FindGroup(group))
        return;
    m_groupIndex.insert(Folded(group), m_groups.size());
    m_groups.append(Group{group, {}, {}});
}

void SettingsDocument::SetParsed(const QString& group, const QString& key, const QString& value,
                                 const QByteArray& foreignLine)
{
    bool added = false;
    Entry& e = FindOrAddEntry(group, key, &added);
    e.value = value;
    e.foreignLine = foreignLine;
}

void SettingsDocument::SetValue(const QString& group, const QString& key, const QString& value)
{
    bool added = false;
    Entry& e = FindOrAddEntry(group, key, &added);
    // The same value written again keeps another program's bytes as they are.
    if (added || e.value != value) {
        e.value = value;
        e.foreignLine.clear();
    }
}

SettingsDocument::Entry& SettingsDocument::FindOrAddEntry(const QString& group, const QString& key, bool* added)
{
    EnsureGroup(group);
    Group* g = FindGroup(group);
    const QString folded = Folded(key);
    const auto it = g->index.constFind(folded);
    *added = it == g->index.cend();
    if (!*added)
        return g->entries[*it];
    g->index.insert(folded, g->entries.size());
    g->entries.append(Entry{key, {}, {}});
    return g->entries.last();
}

// ---------------------------------------------------------------- the shared file

namespace {
using Clock = std::chrono::steady_clock;

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    timespec ctime{};
};

FileId IdOf(const struct stat& st)
{
    return FileId{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool SameId(const FileId& a, const FileId& b)
{
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size
        && a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec
        && a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec;
}

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QString KindOf(mode_t mode)
{
    return S_ISDIR(mode)                    ? QStringLiteral("a folder")
           : S_ISFIFO(mode)                 ? QStringLiteral("a pipe")
           : S_ISSOCK(mode)                 ? QStringLiteral("a socket")
           : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("a device")
                                            : QStringLiteral("no regular file");
}

// What one look at the file found.
struct FileRead {
    enum State { Missing, Read, Problem } state = Missing;
    int fd = -1; // Read: open on the file that was read
    FileId id;   // Read and Problem
    QByteArray bytes;
    QString problem;
};

// Appends the rest of the file, at most `limit` bytes and one more (so that a
// file that grew past the limit is noticed).
bool ReadAll(int fd, QByteArray* out, qint64 limit)
{
    out->clear();
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return false;
    char buf[65536];
    while (out->size() <= limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out->append(buf, n);
    }
    return true;
}

// The settings file as it is now, read the way a job file is: opened without
// waiting (a pipe would block the opener for ever), taken only when it is a
// regular file of bounded size (a link to a device would never end).
FileRead ReadSettingsFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    FileRead r;
    auto problem = [&](const QString& text, const FileId& id) {
        r.state = FileRead::Problem;
        r.problem = text;
        r.id = id;
        return r;
    };
    // A writer that ignores the rules and rewrites in place could be caught half
    // way; read again until the file holds still.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                r.state = FileRead::Missing;
                return r;
            }
            return problem(QStringLiteral("%1 cannot be read: %2").arg(path, ErrnoText(errno)), FileId{});
        }
        struct stat before {}, after {};
        if (::fstat(fd, &before) != 0) {
            const int err = errno;
            ::close(fd);
            return problem(QStringLiteral("%1 cannot be read: %2").arg(path, ErrnoText(err)), FileId{});
        }
        if (!S_ISREG(before.st_mode)) {
            ::close(fd);
            return problem(QStringLiteral("%1 is %2, not a settings file").arg(path, KindOf(before.st_mode)),
                           IdOf(before));
        }
        auto tooLarge = [&](qint64 size) {
            return problem(QStringLiteral("%1 is too large (%2 bytes; at most %3 are read)")
                               .arg(path)
                               .arg(size)
                               .arg(kSettingsFileMaxBytes),
                           IdOf(before));
        };
        if (before.st_size > kSettingsFileMaxBytes) {
            ::close(fd);
            return tooLarge(before.st_size);
        }
        QByteArray bytes;
        const bool ok = ReadAll(fd, &bytes, kSettingsFileMaxBytes) && ::fstat(fd, &after) == 0;
        if (ok && bytes.size() > kSettingsFileMaxBytes) {
            ::close(fd);
            return tooLarge(bytes.size());
        }
        if (ok && (SameId(IdOf(before), IdOf(after)) || attempt == 4)) {
            r.state = FileRead::Read;
            r.fd = fd;
            r.id = IdOf(after);
            r.bytes = std::move(bytes);
            return r;
        }
        ::close(fd);
    }
    return problem(QStringLiteral("%1 cannot be read: it keeps changing").arg(path), FileId{});
}

// A value of this process that is not in the file yet.
struct Pending {
    QString group, key, value; // an empty key only makes sure the group exists
    // The file's value when this process set it (none: absent). Another
    // program that changed it since wins: its write came later.
    std::optional<QString> base;
    std::optional<QString> inFlight; // the value a write under way puts into the file
    uint64_t seq = 0;
};

QString PendingKey(const QString& group, const QString& key)
{
    return Folded(group) + QChar(0) + Folded(key);
}

std::optional<QString> ValueIn(const SettingsDocument* doc, const QString& group, const QString& key)
{
    const QString* v = doc ? doc->Value(group, key) : nullptr;
    return v ? std::optional<QString>(*v) : std::nullopt;
}

// What this process knows of the file and what it still has to write. `fd`
// stays open on the file it parsed so that its inode number is not reused for a
// later replacement while we compare against it. Guarded by TheStore().mutex.
struct Cache {
    QString path;
    int fd = -1;
    FileId id;
    QByteArray raw;
    std::shared_ptr<const SettingsDocument> doc; // null: no file
    uint64_t generation = 0;
    // Why the file is neither read nor written now; empty: it is fine.
    QString problem;
    FileId problemId;

    QVector<Pending> pending; // in the order first set
    QHash<QString, qsizetype> pendingIndex;
    uint64_t nextSeq = 1;
    std::shared_ptr<const SettingsDocument> merged; // doc with pending applied, made when asked
    Clock::time_point firstQueued;
    bool urgent = false;          // a value another program waits for
    bool flushRequested = false;  // somebody waits in FlushSettings
    bool flushing = false;        // the writer holds the lock and replaces the file
    std::atomic<bool> stop{false};
    QString writeProblem; // why the last write failed (reported once)

    void Drop()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        id = FileId{};
        raw.clear();
        doc.reset();
        merged.reset();
    }
};

// The process's view of the file, shared by the window's thread and the writer.
struct Store {
    std::mutex mutex;
    std::condition_variable changed;
    Cache cache;
};

Store& TheStore()
{
    static Store store;
    return store;
}

// Said once for each new problem: in the protocol log and on stderr, since the
// program then runs without its stored values or keeps new ones in memory only.
void Report(const QString& text)
{
    ProtocolLogWrapped(text);
    std::fprintf(stderr, "korvant: %s\n", qPrintable(text));
}

void SetProblem(Cache& c, const QString& text, const FileId& id)
{
    if (text != c.problem)
        Report(text + QStringLiteral(": settings are neither read from it nor written to it"));
    c.problem = text;
    c.problemId = id;
}

void ClearProblem(Cache& c)
{
    if (c.problem.isEmpty())
        return;
    c.problem.clear();
    Report(QStringLiteral("%1 is read again").arg(c.path));
}

void Bump(Cache& c)
{
    ++c.generation;
    c.merged.reset();
}

// Drops the values of this process that another program changed since they
// were set: its write is the later one.
void DropOvertaken(Cache& c)
{
    QVector<Pending> kept;
    bool dropped = false;
    for (Pending& p : c.pending) {
        if (!p.key.isEmpty()) {
            const std::optional<QString> now = ValueIn(c.doc.get(), p.group, p.key);
            if (now != p.base) {
                if (!p.inFlight || now != p.inFlight) {
                    dropped = true;
                    continue;
                }
                p.base = now; // our own write, read before the writer handed it over
            }
        }
        kept.append(std::move(p));
    }
    if (!dropped) {
        c.pending = std::move(kept);
        return;
    }
    c.pending = std::move(kept);
    c.pendingIndex.clear();
    for (qsizetype i = 0; i < c.pending.size(); ++i)
        c.pendingIndex.insert(PendingKey(c.pending[i].group, c.pending[i].key), i);
}

void Take(Cache& c, int fd, const FileId& id, QByteArray bytes, std::shared_ptr<const SettingsDocument> doc)
{
    c.Drop();
    c.fd = fd;
    c.id = id;
    c.raw = std::move(bytes);
    c.doc = std::move(doc);
    Bump(c);
}

void SwitchPath(Cache& c, const QString& path)
{
    if (!c.pending.isEmpty()) {
        for (const Pending& p : c.pending)
            if (!p.key.isEmpty())
                Report(QStringLiteral("Not stored in %1 (its folder changed): [%2] %3=%4")
                           .arg(c.path, p.group, p.key, p.value));
        c.pending.clear();
        c.pendingIndex.clear();
    }
    c.Drop();
    c.problem.clear();
    c.writeProblem.clear();
    c.path = path;
    Bump(c);
}

// The file is gone: so is what the cache held of it.
void ForgetFile(Cache& c)
{
    if (c.doc) {
        c.Drop();
        Bump(c);
        DropOvertaken(c);
    }
    ClearProblem(c);
}

// Brings the cache up to date with the file at `path`. False when the file is
// there but is not used (see ReadSettingsFile): the cache then keeps what it had,
// and nothing is written over it.
bool Refresh(std::unique_lock<std::mutex>& lock, Cache& c, const QString& path)
{
    if (c.path != path)
        SwitchPath(c, path);
    const QByteArray native = QFile::encodeName(path);
    for (int round = 0;; ++round) {
        struct stat st {};
        if (::stat(native.constData(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                SetProblem(c, QStringLiteral("%1 cannot be read: %2").arg(path, ErrnoText(errno)), FileId{});
                return false;
            }
            ForgetFile(c);
            return true;
        }
        const FileId id = IdOf(st);
        if (c.doc && SameId(id, c.id))
            return true;
        if (!c.problem.isEmpty() && SameId(id, c.problemId))
            return false;
        // Our own writer is replacing the file and will hand over what it wrote
        // (the lock keeps other writers out meanwhile): no need to parse it here.
        if (c.flushing && round == 0) {
            TheStore().changed.wait_for(lock, std::chrono::seconds(2), [&c] { return !c.flushing; });
            continue;
        }
        break;
    }
    FileRead r = ReadSettingsFile(path);
    switch (r.state) {
    case FileRead::Missing:
        ForgetFile(c);
        return true;
    case FileRead::Problem:
        SetProblem(c, r.problem, r.id);
        return false;
    case FileRead::Read:
        break;
    }
    auto doc = std::make_shared<const SettingsDocument>(SettingsDocument::Parse(r.bytes));
    Take(c, r.fd, r.id, std::move(r.bytes), std::move(doc));
    DropOvertaken(c);
    ClearProblem(c);
    return true;
}

// Exclusive flock on the lock file beside the settings file, held for one
// write. Never waits longer than `patienceMs`: another program that holds the
// lock for good must not stop this one.
class WriterLock {
public:
    WriterLock(const QString& settingsPath, int patienceMs, const std::atomic<bool>* abandon = nullptr)
    {
        const QByteArray lockPath = QFile::encodeName(settingsPath + QLatin1String(".lock"));
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
        if (m_fd < 0) {
            m_error = QStringLiteral("Cannot open %1: %2").arg(QFile::decodeName(lockPath), ErrnoText(errno));
            return;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(patienceMs);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return;
            if (errno == EINTR)
                continue;
            const int err = errno;
            if (err != EWOULDBLOCK || Clock::now() >= deadline || (abandon && abandon->load())) {
                m_busy = err == EWOULDBLOCK;
                m_error = m_busy ? QStringLiteral("%1 is held by another program").arg(QFile::decodeName(lockPath))
                                 : QStringLiteral("Cannot lock %1: %2").arg(QFile::decodeName(lockPath), ErrnoText(err));
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~WriterLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the flock
    }
    bool Held() const { return m_fd >= 0; }
    bool Busy() const { return m_busy; }
    const QString& Error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_busy = false;
    QString m_error;
};

// Writes `content` to a new file (mode 0600) beside `path`, syncs it and renames
// it over `path`. On success `*fdOut` is open on the new file.
bool ReplaceLocked(const QString& path, const QByteArray& content, int* fdOut, FileId* idOut, QString* error)
{
    int fd = -1;
    struct stat st;
    if (!ReplaceFileAtomically(path, content, 0600, &fd)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, ErrnoText(errno));
        return false;
    }
    if (::fstat(fd, &st) != 0)
        st = {}; // the file is in place; an unknown identity only means one more re-read
    *fdOut = fd;
    *idOut = IdOf(st);
    return true;
}

// How long ordinary values wait for others to join them in one write; values
// another program waits for (the remote-control interface) go at once.
constexpr auto kCoalesce = std::chrono::milliseconds(200);
// The writer's wait for the lock in one attempt, and its pause between attempts.
constexpr int kWriterLockPatienceMs = 1000;
constexpr auto kRetryPause = std::chrono::milliseconds(500);

enum class FlushResult { Done, Problem };

// One write of the values waiting, on the writer thread: under the lock, the
// file as it is now (other programs' values kept), ours on top, one atomic
// replacement. The window's thread only ever waits for the hand-over at the end.
FlushResult Flush()
{
    QString path;
    {
        std::lock_guard<std::mutex> guard(TheStore().mutex);
        path = TheStore().cache.path;
        if (TheStore().cache.pending.isEmpty())
            return FlushResult::Done;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        std::lock_guard<std::mutex> guard(TheStore().mutex);
        if (TheStore().cache.writeProblem.isEmpty())
            Report(QStringLiteral("Cannot create the folder of %1: %2 values wait to be written")
                       .arg(path)
                       .arg(TheStore().cache.pending.size()));
        TheStore().cache.writeProblem = QStringLiteral("no folder");
        return FlushResult::Problem;
    }
    WriterLock lock(path, kWriterLockPatienceMs, &TheStore().cache.stop);
    std::unique_lock<std::mutex> guard(TheStore().mutex);
    if (TheStore().cache.path != path)
        return FlushResult::Done; // the home changed; SwitchPath dealt with the values
    if (!lock.Held()) {
        if (TheStore().cache.writeProblem != lock.Error())
            Report(QStringLiteral("%1: %2 values wait to be written to %3")
                       .arg(lock.Error())
                       .arg(TheStore().cache.pending.size())
                       .arg(path));
        TheStore().cache.writeProblem = lock.Error();
        return FlushResult::Problem;
    }
    TheStore().cache.flushing = true;
    for (Pending& p : TheStore().cache.pending)
        p.inFlight = p.value;
    const QVector<Pending> values = TheStore().cache.pending;
    const FileId knownId = TheStore().cache.id;
    std::shared_ptr<const SettingsDocument> fileDoc = TheStore().cache.doc;
    const bool hadDoc = fileDoc != nullptr;
    QByteArray fileRaw = TheStore().cache.raw;
    const bool knownProblem = !TheStore().cache.problem.isEmpty();
    const FileId problemId = TheStore().cache.problemId;
    guard.unlock();

    auto finish = [&](FlushResult result) {
        guard.lock();
        TheStore().cache.flushing = false;
        TheStore().changed.notify_all();
        return result;
    };

    // Under the lock no other writer changes the file: this is the latest.
    FileRead r;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) == 0 && fileDoc && SameId(IdOf(st), knownId)) {
        r.state = FileRead::Read;
        r.id = knownId;
    } else if (knownProblem && ::stat(native.constData(), &st) == 0 && SameId(IdOf(st), problemId)) {
        r.state = FileRead::Problem;
    } else {
        r = ReadSettingsFile(path);
        if (r.state == FileRead::Read) {
            fileDoc = std::make_shared<const SettingsDocument>(SettingsDocument::Parse(r.bytes));
            fileRaw = r.bytes;
        } else {
            fileDoc.reset();
            fileRaw.clear();
        }
    }
    // What the file holds now that this process had not seen.
    const bool foreign = r.state == FileRead::Read ? r.fd >= 0 : r.state == FileRead::Missing && hadDoc;
    if (r.state == FileRead::Problem) {
        // A file that is not used is left alone rather than replaced by less.
        if (r.fd >= 0)
            ::close(r.fd);
        const FlushResult result = finish(FlushResult::Problem);
        if (!r.problem.isEmpty())
            SetProblem(TheStore().cache, r.problem, r.id);
        return result;
    }

    SettingsDocument doc = fileDoc ? *fileDoc : SettingsDocument();
    doc.EnsureGroup(kSettingsMainGroup);
    for (const Pending& p : values) {
        if (p.key.isEmpty())
            doc.EnsureGroup(p.group);
        else if (ValueIn(fileDoc.get(), p.group, p.key) == p.base)
            doc.SetValue(p.group, p.key, p.value);
    }
    QByteArray bytes = doc.Serialise();
    int newFd = -1;
    FileId newId;
    QString error;
    const bool write = !fileDoc || bytes != fileRaw;
    if (write && !ReplaceLocked(path, bytes, &newFd, &newId, &error)) {
        if (r.fd >= 0)
            ::close(r.fd);
        const FlushResult result = finish(FlushResult::Problem);
        if (TheStore().cache.writeProblem != error)
            Report(QStringLiteral("%1: %2 values wait to be written").arg(error).arg(TheStore().cache.pending.size()));
        TheStore().cache.writeProblem = error;
        return result;
    }

    guard.lock();
    TheStore().cache.flushing = false;
    Cache& c = TheStore().cache;
    if (c.path == path) {
        if (write) {
            if (r.fd >= 0)
                ::close(r.fd);
            Take(c, newFd, newId, std::move(bytes), std::make_shared<const SettingsDocument>(std::move(doc)));
            // Our own values were visible already: only what another program
            // wrote, or a value of ours it overtook, is news to a poller.
            if (!foreign)
                --c.generation;
        } else if (r.fd >= 0) {
            Take(c, r.fd, r.id, std::move(fileRaw), fileDoc);
        }
        // Values set again while this write ran stay, measured against what the
        // file holds now; the others are done (or were overtaken).
        QVector<Pending> kept;
        for (const Pending& p : values) {
            const auto it = c.pendingIndex.constFind(PendingKey(p.group, p.key));
            if (it == c.pendingIndex.cend())
                continue;
            Pending& now = c.pending[*it];
            if (now.seq == p.seq) {
                now.seq = 0; // done
                if (!p.key.isEmpty() && ValueIn(fileDoc.get(), p.group, p.key) != p.base)
                    Bump(c); // another program's value won
            } else {
                now.base = ValueIn(c.doc.get(), now.group, now.key);
            }
        }
        for (Pending& p : c.pending) {
            p.inFlight.reset();
            if (p.seq != 0)
                kept.append(std::move(p));
        }
        c.pending = std::move(kept);
        c.pendingIndex.clear();
        for (qsizetype i = 0; i < c.pending.size(); ++i)
            c.pendingIndex.insert(PendingKey(c.pending[i].group, c.pending[i].key), i);
        c.merged.reset();
        if (!c.writeProblem.isEmpty()) {
            c.writeProblem.clear();
            Report(QStringLiteral("%1 written again").arg(path));
        }
        ClearProblem(c);
    } else {
        if (newFd >= 0)
            ::close(newFd);
        if (r.fd >= 0)
            ::close(r.fd);
    }
    TheStore().changed.notify_all();
    return FlushResult::Done;
}

void WriterMain()
{
    std::unique_lock<std::mutex> lock(TheStore().mutex);
    Cache& c = TheStore().cache;
    for (;;) {
        TheStore().changed.wait(lock, [&c] { return c.stop || !c.pending.isEmpty(); });
        if (c.stop && (c.pending.isEmpty() || !c.flushRequested))
            break;
        if (!c.urgent && !c.flushRequested && !c.stop) {
            TheStore().changed.wait_until(lock, c.firstQueued + kCoalesce, [&c] {
                return c.urgent || c.flushRequested || c.stop || c.pending.isEmpty();
            });
            if (c.pending.isEmpty())
                continue;
        }
        c.urgent = false;
        lock.unlock();
        const FlushResult result = Flush();
        lock.lock();
        if (!c.pending.isEmpty())
            c.firstQueued = Clock::now();
        if (result == FlushResult::Problem && !c.stop)
            TheStore().changed.wait_for(lock, kRetryPause, [&c] { return c.stop.load(); });
    }
}

bool FinishWrites(std::thread& writer, int patienceMs, bool log, const QVector<SettingsChange>& last = {},
                  int lastPatienceMs = 0);

// The writer thread, started with the first value to write and stopped (after a
// last write) when the program ends; at the latest when the process exits.
struct Writer {
    std::thread thread;
    ~Writer() { FinishWrites(thread, 3000, false); }
};

Writer& TheWriter()
{
    TheStore(); // made first, so that it outlives the writer's last write at exit
    static Writer writer;
    return writer;
}

void StartWriter()
{
    Writer& w = TheWriter();
    if (!w.thread.joinable())
        w.thread = std::thread(WriterMain);
}
} // namespace

QString SettingsLockFilePath() { return SettingsFilePath() + QLatin1String(".lock"); }

std::shared_ptr<const SettingsDocument> CurrentSettings()
{
    std::unique_lock<std::mutex> lock(TheStore().mutex);
    Cache& c = TheStore().cache;
    Refresh(lock, c, SettingsFilePath());
    if (c.pending.isEmpty())
        return c.doc;
    if (!c.merged) {
        SettingsDocument doc = c.doc ? *c.doc : SettingsDocument();
        doc.EnsureGroup(kSettingsMainGroup);
        for (const Pending& p : c.pending) {
            if (p.key.isEmpty())
                doc.EnsureGroup(p.group);
            else
                doc.SetValue(p.group, p.key, p.value);
        }
        c.merged = std::make_shared<const SettingsDocument>(std::move(doc));
    }
    return c.merged;
}

bool SettingsValue(const QString& group, const QString& key, QString* out, bool* present)
{
    std::unique_lock<std::mutex> lock(TheStore().mutex);
    Cache& c = TheStore().cache;
    Refresh(lock, c, SettingsFilePath());
    if (present)
        *present = c.doc || !c.pending.isEmpty();
    const auto it = c.pendingIndex.constFind(PendingKey(group, key));
    if (it != c.pendingIndex.cend() && !key.isEmpty()) {
        if (out)
            *out = c.pending[*it].value;
        return true;
    }
    const QString* v = c.doc ? c.doc->Value(group, key) : nullptr;
    if (v && out)
        *out = *v;
    return v != nullptr;
}

bool QueueSettings(const QVector<SettingsChange>& changes, bool urgent)
{
    std::unique_lock<std::mutex> lock(TheStore().mutex);
    Cache& c = TheStore().cache;
    const bool usable = Refresh(lock, c, SettingsFilePath());
    bool changed = false;
    for (const SettingsChange& ch : changes) {
        const QString pkey = PendingKey(ch.group, ch.key);
        const auto it = c.pendingIndex.constFind(pkey);
        if (ch.key.isEmpty()) {
            if (it != c.pendingIndex.cend() || (c.doc && c.doc->HasGroup(ch.group)))
                continue;
        } else {
            const QString* now = it != c.pendingIndex.cend() ? &c.pending[*it].value
                                 : c.doc                     ? c.doc->Value(ch.group, ch.key)
                                                             : nullptr;
            if (now && *now == ch.value)
                continue; // nothing to write
        }
        if (it != c.pendingIndex.cend()) {
            c.pending[*it].value = ch.value;
            c.pending[*it].seq = c.nextSeq++;
        } else {
            if (c.pending.isEmpty())
                c.firstQueued = Clock::now();
            c.pendingIndex.insert(pkey, c.pending.size());
            c.pending.append(Pending{ch.group, ch.key, ch.value, ValueIn(c.doc.get(), ch.group, ch.key),
                                     std::nullopt, c.nextSeq++});
        }
        changed = true;
    }
    if (changed) {
        Bump(c);
        c.urgent = c.urgent || urgent;
        StartWriter();
        TheStore().changed.notify_all();
    }
    return usable && c.problem.isEmpty();
}

bool FlushSettings(int patienceMs, QString* error)
{
    std::unique_lock<std::mutex> lock(TheStore().mutex);
    Cache& c = TheStore().cache;
    if (c.pending.isEmpty() && !c.flushing)
        return true;
    // A file that is not used stays so by waiting.
    if (!c.problem.isEmpty() && !Refresh(lock, c, SettingsFilePath())) {
        if (error)
            *error = c.problem;
        return false;
    }
    StartWriter();
    c.flushRequested = true;
    TheStore().changed.notify_all();
    const bool done = TheStore().changed.wait_for(lock, std::chrono::milliseconds(patienceMs),
                                         [&c] { return c.pending.isEmpty() && !c.flushing; });
    c.flushRequested = false;
    if (!done && error)
        *error = !c.problem.isEmpty()      ? c.problem
                 : !c.writeProblem.isEmpty() ? c.writeProblem
                                             : QStringLiteral("the write did not end in time");
    return done;
}

bool FinishSettingsWrites(int patienceMs, bool log, const QVector<SettingsChange>& last, int lastPatienceMs)
{
    return FinishWrites(TheWriter().thread, patienceMs, log, last, lastPatienceMs);
}

namespace {
void SayNotStored(const Cache& c, const Pending& p, bool log)
{
    if (p.key.isEmpty())
        return;
    const QString why = !c.problem.isEmpty() ? c.problem : c.writeProblem;
    const QString text = QStringLiteral("Not stored in %1 (%2): [%3] %4=%5").arg(c.path, why, p.group, p.key, p.value);
    if (log)
        ProtocolLogWrapped(text);
    std::fprintf(stderr, "korvant: %s\n", qPrintable(text));
}

bool IsOneOf(const Pending& p, const QVector<SettingsChange>& last)
{
    for (const SettingsChange& l : last)
        if (!p.key.isEmpty() && PendingKey(p.group, p.key) == PendingKey(l.group, l.key))
            return true;
    return false;
}

bool FinishWrites(std::thread& writer, int patienceMs, bool log, const QVector<SettingsChange>& last,
                  int lastPatienceMs)
{
    const bool done = FlushSettings(patienceMs);
    if (!done && !last.isEmpty() && lastPatienceMs > 0) {
        // The values that say the program has ended are what another program
        // waits for: the others are given up first, these get more time.
        bool waiting = false;
        {
            std::lock_guard<std::mutex> guard(TheStore().mutex);
            Cache& c = TheStore().cache;
            QVector<Pending> kept;
            for (Pending& p : c.pending) {
                if (IsOneOf(p, last)) {
                    kept.append(std::move(p));
                } else {
                    SayNotStored(c, p, log);
                }
            }
            c.pending = std::move(kept);
            c.pendingIndex.clear();
            for (qsizetype i = 0; i < c.pending.size(); ++i)
                c.pendingIndex.insert(PendingKey(c.pending[i].group, c.pending[i].key), i);
            c.merged.reset();
            waiting = !c.pending.isEmpty();
            if (waiting) {
                const QString text = QStringLiteral("%1: waiting up to %2 s more to store that the program has ended")
                                         .arg(!c.problem.isEmpty() ? c.problem : c.writeProblem)
                                         .arg(lastPatienceMs / 1000);
                if (log)
                    ProtocolLogWrapped(text);
                std::fprintf(stderr, "korvant: %s\n", qPrintable(text));
            }
        }
        if (waiting)
            FlushSettings(lastPatienceMs);  // the others are gone: not all were stored
    }
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(TheStore().mutex);
        Cache& c = TheStore().cache;
        for (const Pending& p : c.pending)
            SayNotStored(c, p, log);
        c.pending.clear();
        c.pendingIndex.clear();
        c.merged.reset();
        c.stop = true;
        TheStore().changed.notify_all();
        thread = std::move(writer);
    }
    if (thread.joinable())
        thread.join();
    TheStore().cache.stop = false;
    return done;
}
} // namespace

bool UpdateSettings(const std::function<void(SettingsDocument&)>& edit, QString* error)
{
    if (!FlushSettings(5000, error))
        return false;
    const QString path = SettingsFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create the folder of %1").arg(path);
        return false;
    }
    WriterLock lock(path, 5000);
    if (!lock.Held()) {
        if (error)
            *error = lock.Error();
        return false;
    }
    std::unique_lock<std::mutex> guard(TheStore().mutex);
    Cache& c = TheStore().cache;
    // Under the lock no other writer can change the file, so this is the latest.
    // A file that cannot be read is left alone rather than replaced by less.
    if (!Refresh(guard, c, path)) {
        if (error)
            *error = c.problem;
        return false;
    }
    SettingsDocument doc = c.doc ? *c.doc : SettingsDocument();
    doc.EnsureGroup(kSettingsMainGroup);
    edit(doc);
    QByteArray bytes = doc.Serialise();
    if (c.doc && bytes == c.raw)
        return true;
    int fd = -1;
    FileId id;
    if (!ReplaceLocked(path, bytes, &fd, &id, error))
        return false;
    Take(c, fd, id, std::move(bytes), std::make_shared<const SettingsDocument>(std::move(doc)));
    return true;
}

bool ReplaceSettingsFile(const QString& path, const QByteArray& content, QString* error)
{
    WriterLock lock(path, 5000);
    if (!lock.Held()) {
        if (error)
            *error = lock.Error();
        return false;
    }
    int fd = -1;
    FileId id;
    if (!ReplaceLocked(path, content, &fd, &id, error))
        return false;
    ::close(fd);
    return true;
}

uint64_t SettingsGeneration()
{
    std::unique_lock<std::mutex> lock(TheStore().mutex);
    Refresh(lock, TheStore().cache, SettingsFilePath());
    return TheStore().cache.generation;
}

bool SettingsFileChanged(uint64_t& seen)
{
    const uint64_t now = SettingsGeneration();
    if (now == seen)
        return false;
    seen = now;
    return true;
}

QStringList RemoveStaleSettingsTemporaries(int patienceMs)
{
    const QString path = SettingsFilePath();
    // Every writer holds the lock from making its temporary file to renaming
    // it, so under the lock any temporary file there is left from a killed one.
    WriterLock lock(path, patienceMs);
    if (!lock.Held())
        return {};
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QLatin1Char('.');
    static const QRegularExpression kSuffix(QStringLiteral("^[A-Za-z0-9]{6}$"));
    QStringList removed;
    const QDir dir = info.absoluteDir();
    for (const QString& name : dir.entryList({prefix + QStringLiteral("??????")},
                                             QDir::Files | QDir::Hidden | QDir::System)) {
        if (!kSuffix.match(name.mid(prefix.size())).hasMatch())
            continue;
        struct stat st {};
        const QByteArray native = QFile::encodeName(dir.filePath(name));
        // Made by mkstemp (or mktemp(1)): for its owner alone.
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0
            || st.st_uid != ::geteuid())
            continue;
        if (::unlink(native.constData()) == 0)
            removed << name;
    }
    return removed;
}
