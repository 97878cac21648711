#include "SafeWrite.h"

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

} // namespace

// Plain POSIX calls: every short write and every error of write, fsync and
// close must be seen here (a buffered writer may report success for a file
// that the file-size limit cut short).
bool ReplaceFileAtomically(const QString& path, const QByteArray& content, int mode, int* openFd)
{
    // The temporary file lies in the target's folder, so the rename stays
    // within one file system and replaces the target, not the link.
    const QByteArray target = FinalTarget(QFile::encodeName(path));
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

bool WriteFileAtomically(const QString& path, const QByteArray& content)
{
    struct stat old {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &old) == 0;
    return ReplaceFileAtomically(path, content, exists ? int(old.st_mode & 07777) : 0644, nullptr);
}
