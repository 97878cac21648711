#include "SafeWrite.h"

#include "ProtocolLog.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a path names at last: a symbolic link is followed (a relative
// target from the link's own folder) until a name that is no link, so that a
// file opened through a link is saved where it lives and the link stays. Only
// a regular file that exists is written through a link: a link that points
// nowhere (or at a device, a folder) must not make a file appear wherever it
// names, so then the link itself is replaced, as is a loop of links.
QByteArray FinalTarget(const QByteArray& given)
{
    QByteArray path = given;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            return given;
        if (!S_ISLNK(st.st_mode))
            return S_ISREG(st.st_mode) ? path : given;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size())
            return given;
        link.truncate(n);
        if (!link.startsWith('/')) {
            const int slash = path.lastIndexOf('/');
            link = (slash >= 0 ? path.left(slash + 1) : QByteArray()) + link;
        }
        path = link;
    }
    return given;
}

// Plain POSIX calls: every short write and every error of write, fsync and
// close must be seen here (a buffered writer may report success for a file
// that the file-size limit cut short).
//
// The temporary file lies in the target's folder, so the rename stays within
// one file system and replaces the target (when `target` is a link, the link).
bool ReplaceTarget(const QByteArray& target, const QByteArray& content, int mode, int* openFd)
{
    QByteArray temp = target + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fchmod(fd, mode_t(mode));

    bool ok = true;
    const char* p = content.constData();
    size_t left = size_t(content.size());
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (!openFd || !ok) {
        const int saved = errno;
        if (::close(fd) != 0 && ok)
            ok = false;
        else
            errno = saved;
        fd = -1;
    }
    if (ok && ::rename(temp.constData(), target.constData()) != 0)
        ok = false;
    if (!ok) {
        const int saved = errno;
        ::unlink(temp.constData());
        if (fd >= 0)
            ::close(fd);
        errno = saved;
        return false;
    }
    if (openFd)
        *openFd = fd;
    return true;
}

} // namespace

bool ReplaceFileAtomically(const QString& path, const QByteArray& content, int mode, int* openFd)
{
    return ReplaceTarget(FinalTarget(QFile::encodeName(path)), content, mode, openFd);
}

bool WriteFileAtomically(const QString& path, const QByteArray& content)
{
    struct stat old {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &old) == 0;
    return ReplaceFileAtomically(path, content, exists ? int(old.st_mode & 07777) : 0644, nullptr);
}

bool IsLinkOutOfFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    auto real = [](const QByteArray& p) {
        char* resolved = ::realpath(p.constData(), nullptr);
        const QByteArray out = resolved ? QByteArray(resolved) : QByteArray();
        std::free(resolved);
        return out;
    };
    const QByteArray target = real(native);
    const int slash = native.lastIndexOf('/');
    const QByteArray folder = real(slash > 0 ? native.left(slash) : slash == 0 ? QByteArray("/") : QByteArray("."));
    if (target.isEmpty() || folder.isEmpty())
        return true;
    const int targetSlash = target.lastIndexOf('/');
    const QByteArray targetFolder = targetSlash > 0 ? target.left(targetSlash) : QByteArray("/");
    return targetFolder != folder;
}

bool WriteCompanionFile(const QString& path, const QByteArray& content)
{
    if (!IsLinkOutOfFolder(path))
        return WriteFileAtomically(path, content);
    // The file the link names is not this folder's to change, nor are its rights.
    if (!ReplaceTarget(QFile::encodeName(path), content, 0644, nullptr))
        return false;
    ProtocolLog(QStringLiteral("Link out of its folder replaced by a file: ") + path);
    return true;
}

bool OpenCompanionFile(QFile& file)
{
    const QString path = file.fileName();
    if (IsLinkOutOfFolder(path)) {
        ProtocolLog(QStringLiteral("Not read, a link out of its folder: ") + path);
        return false;
    }
    // Only a regular file: a pipe planted there would keep the reader waiting for good.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return file.open(QIODevice::ReadOnly);
}

bool RemoveLinkOutOfFolder(const QString& path)
{
    if (!IsLinkOutOfFolder(path) || ::unlink(QFile::encodeName(path).constData()) != 0)
        return false;
    ProtocolLog(QStringLiteral("Link out of its folder removed: ") + path);
    return true;
}

FILE* CreateCompanionStream(const QString& path)
{
    RemoveLinkOutOfFolder(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, "w");
    if (!f)
        ::close(fd);
    return f;
}
