#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Home.h"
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
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        // A foreign line that still ends in CR would lose it when read back
        // (one CR is taken as part of the line end): such a value is written
        // escaped instead.
        const bool keepBytes = !utf8 && !raw.endsWith('\r');
        if (!key.isEmpty())
            doc.SetParsed(group, key, Unescape(line.mid(eq + 1).toString()),
                          keepBytes ? raw.toByteArray() : QByteArray());
    }
    return doc;
}

QByteArray SettingsDocument::Serialise() const
{
    QByteArray out(
        "; Korvant settings. Other programs change this file only by replacing it\n"
        "; (temporary file in this folder, then rename) while they hold an exclusive\n"
        "; flock on the .lock file beside it.\n");
    for (const Group& g : m_groups) {
        out += "\n[" + g.name.toUtf8() + "]\n";
        for (const Entry& e : g.entries) {
            if (!e.foreignLine.isEmpty())
                out += e.foreignLine;
            else
                out += e.key.toUtf8() + '=' + Escape(e.value).toUtf8();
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

bool SettingsDocument::HasGroup(const QString& group) const
{
    return const_cast<SettingsDocument*>(this)->FindGroup(group) != nullptr;
}

const QString* SettingsDocument::Value(const QString& group, const QString& key) const
{
    const Group* g = const_cast<SettingsDocument*>(this)->FindGroup(group);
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

// What this process last saw of the file. `fd` stays open on that file so that
// its inode number is not reused for a later replacement while we compare against it.
struct Cache {
    QString path;
    int fd = -1;
    FileId id;
    QByteArray raw;
    std::shared_ptr<const SettingsDocument> doc; // null: no file
    uint64_t generation = 0;

    void Drop()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        id = FileId{};
        raw.clear();
        doc.reset();
    }
    void Take(int newFd, const FileId& newId, QByteArray bytes, SettingsDocument parsed)
    {
        Drop();
        fd = newFd;
        id = newId;
        raw = std::move(bytes);
        doc = std::make_shared<const SettingsDocument>(std::move(parsed));
        ++generation;
    }
};

std::mutex g_CacheMutex;
Cache g_Cache;

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool ReadAll(int fd, QByteArray* out)
{
    out->clear();
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return false;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out->append(buf, n);
    }
}

// Brings the cache up to date with the file at `path`; called with the mutex held.
// False when the file is there but cannot be read: the cache then keeps what it
// had, and nobody may write the file from it.
bool Refresh(Cache& c, const QString& path)
{
    if (c.path != path) {
        c.Drop();
        c.path = path;
        ++c.generation;
    }
    auto missing = [&c] {
        if (c.doc) {
            c.Drop();
            ++c.generation;
        }
        return true;
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? missing() : false;
    if (c.doc && SameId(IdOf(st), c.id))
        return true;
    // A writer that ignores the rules and rewrites in place could be caught half
    // way; read again until the file holds still.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT ? missing() : false;
        struct stat before, after;
        QByteArray bytes;
        const bool ok = ::fstat(fd, &before) == 0 && ReadAll(fd, &bytes) && ::fstat(fd, &after) == 0;
        if (ok && (SameId(IdOf(before), IdOf(after)) || attempt == 4)) {
            c.Take(fd, IdOf(after), bytes, SettingsDocument::Parse(bytes));
            return true;
        }
        ::close(fd);
    }
    return false;
}

// Exclusive flock on the lock file beside the settings file, held for one write.
class WriterLock {
public:
    explicit WriterLock(const QString& settingsPath)
    {
        const QByteArray lockPath = QFile::encodeName(settingsPath + QLatin1String(".lock"));
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = QStringLiteral("Cannot open %1: %2")
                          .arg(QFile::decodeName(lockPath), ErrnoText());
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = QStringLiteral("Cannot lock %1: %2")
                              .arg(QFile::decodeName(lockPath), ErrnoText());
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~WriterLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the flock
    }
    bool Held() const { return m_fd >= 0; }
    const QString& Error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

// Writes `content` to a new file (mode 0600) beside `path`, syncs it and renames
// it over `path`. On success `*fdOut` is open on the new file.
bool ReplaceLocked(const QString& path, const QByteArray& content, int* fdOut, FileId* idOut,
                   QString* error)
{
    int fd = -1;
    struct stat st;
    if (!ReplaceFileAtomically(path, content, 0600, &fd)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, ErrnoText());
        return false;
    }
    if (::fstat(fd, &st) != 0)
        st = {}; // the file is in place; an unknown identity only means one more re-read
    *fdOut = fd;
    *idOut = IdOf(st);
    return true;
}
} // namespace

QString SettingsLockFilePath() { return SettingsFilePath() + QLatin1String(".lock"); }

std::shared_ptr<const SettingsDocument> CurrentSettings()
{
    std::lock_guard<std::mutex> guard(g_CacheMutex);
    Refresh(g_Cache, SettingsFilePath());
    return g_Cache.doc;
}

bool UpdateSettings(const std::function<void(SettingsDocument&)>& edit, QString* error)
{
    std::lock_guard<std::mutex> guard(g_CacheMutex);
    const QString path = SettingsFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create the folder of %1").arg(path);
        return false;
    }
    WriterLock lock(path);
    if (!lock.Held()) {
        if (error)
            *error = lock.Error();
        return false;
    }
    // Under the lock no other writer can change the file, so this is the latest.
    // A file that cannot be read is left alone rather than replaced by less.
    if (!Refresh(g_Cache, path)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, ErrnoText());
        return false;
    }
    SettingsDocument doc = g_Cache.doc ? *g_Cache.doc : SettingsDocument();
    doc.EnsureGroup(kSettingsMainGroup);
    edit(doc);
    QByteArray bytes = doc.Serialise();
    if (g_Cache.doc && bytes == g_Cache.raw)
        return true;
    int fd = -1;
    FileId id;
    if (!ReplaceLocked(path, bytes, &fd, &id, error))
        return false;
    g_Cache.Take(fd, id, std::move(bytes), std::move(doc));
    return true;
}

bool ReplaceSettingsFile(const QString& path, const QByteArray& content, QString* error)
{
    WriterLock lock(path);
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
    std::lock_guard<std::mutex> guard(g_CacheMutex);
    Refresh(g_Cache, SettingsFilePath());
    return g_Cache.generation;
}

bool SettingsFileChanged(uint64_t& seen)
{
    const uint64_t now = SettingsGeneration();
    if (now == seen)
        return false;
    seen = now;
    return true;
}
