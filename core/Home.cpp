/*
 * Works out where the home folder and its seed lie, and brings the home into a usable state.
 * EnsureKorvantHome makes the folder, looks at its rights, tries a real write and then copies the
 * seed, so a home that cannot be written fails before the first copy. Files already there are
 * kept, so a later call adds just what is missing. One seed file, the machine template, may be
 * changed on its way to carry the language of the locale.
 */
#include "Home.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include "SafeWrite.h"

QString KorvantHome()
{
    const QByteArray env = qgetenv("KORVANT_HOME");
    // A variable that is set but empty counts as not set; cleanPath would otherwise return an
    // empty path and break the rule that the home is never empty.
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    return QDir::cleanPath(QDir::homePath() + "/.local/share/korvant");
}

QString HomePath(const QString& relative)
{
    if (relative.isEmpty())
        return KorvantHome();
    return KorvantHome() + '/' + relative;
}

QString KorvantDataDir()
{
    const QByteArray env = qgetenv("KORVANT_DATA");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    // applicationDirPath needs an application object, so an earlier call goes by the
    // /proc/self/exe link instead. With the executable in /opt/k/bin, cleanPath folds
    // "/opt/k/bin/../share/korvant" to /opt/k/share/korvant.
    QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                  : QString();
    if (appDir.isEmpty())
        appDir = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
    return QDir::cleanPath(appDir + "/../share/korvant");
}

namespace {
// What is odd about the rights of an existing home; empty when nothing is.
QString HomeRightsWarning(const QString& home)
{
    struct stat st {};
    // No rights to judge means no warning; the write test that follows in EnsureKorvantHome gives
    // the reason.
    if (::stat(QFile::encodeName(home).constData(), &st) != 0)
        return QString();
    const unsigned mode = st.st_mode & 0777;
    const QString octal = QString::number(mode, 8);
    // One warning at most, the owner's first: mode 565 lacks owner write and lets the group write,
    // and the first is told.
    if (!(mode & S_IWUSR))
        return QStringLiteral("The home folder %1 is not writable by its owner (mode %2); its "
                              "rights are left as they are.").arg(home, octal);
    if (mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("The home folder %1 may be written by other users (mode %2); its "
                              "rights are left as they are.").arg(home, octal);
    return QString();
}

// Writes and removes a small file: the rights alone do not tell whether the
// folder is on a read-only or a full file system.
bool HomeWritable(const QString& home, QString* error)
{
    QByteArray name = QFile::encodeName(home + QStringLiteral("/.korvant-write-test-XXXXXX"));
    // mkstemp replaces the X's inside this buffer, so name afterwards holds the real file name
    // that unlink needs. It creates a new file and never opens an existing one.
    const int fd = ::mkstemp(name.data());
    bool ok = fd >= 0;
    int err = errno;
    if (ok) {
        const char byte = '\n';
        // fsync forces the byte out, as some file systems report a lack of space or a device error
        // only then.
        ok = ::write(fd, &byte, 1) == 1 && ::fsync(fd) == 0;
        // Taken before close and unlink, which may overwrite errno.
        err = errno;
        ::close(fd);
        ::unlink(name.constData());
    }
    if (!ok && error)
        *error = QStringLiteral("The home folder %1 cannot be written: %2")
                     .arg(home, QString::fromLocal8Bit(std::strerror(err)));
    return ok;
}
} // namespace


int LanguageIndexForLocale(const QString& locale)
{
    // Index 0 is the 8-bit language file's German, 1 the UTF-16 file's English.
    return locale.startsWith(QLatin1String("de"), Qt::CaseInsensitive) ? 0 : 1;
}

QString MessageLocale()
{
    // The order in which the C library picks the locale of messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray v = qgetenv(name);
        if (!v.isEmpty())
            return QString::fromLocal8Bit(v);
    }
    return {};
}

namespace {

// The machine template of a new home speaks the user's language: its TX line
// is set from the locale, every other line stays as shipped.
QByteArray WithLanguage(const QByteArray& kti, int language)
{
    // Splitting at LF leaves a CR at the end of its line, so "TX=1\r" becomes "TX=0\r" for German
    // and the join gives back the same line ends.
    QList<QByteArray> lines = kti.split('\n');
    for (QByteArray& line : lines) {
        if (line.startsWith("TX=")) {
            const bool cr = line.endsWith('\r');
            line = "TX=" + QByteArray::number(language) + (cr ? "\r" : "");
        }
    }
    return lines.join('\n');
}

bool SeedMachineTemplate(const QString& src, const QString& dst)
{
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray shipped = in.readAll();
    return WriteFileAtomically(dst, WithLanguage(shipped, LanguageIndexForLocale(MessageLocale())));
}

} // namespace

bool EnsureKorvantHome(QString* error, QString* warning)
{
    const QString home = KorvantHome();
    QDir dir;
    // Must be asked before mkpath, which also succeeds for a folder that exists; the answer
    // decides between setting the rights and only judging them.
    const bool existed = QFileInfo(home).isDir();
    if (!dir.mkpath(home)) {
        if (error)
            *error = QStringLiteral("Cannot create the home folder %1").arg(home);
        return false;
    }
    if (!existed)
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    else if (warning)
        *warning = HomeRightsWarning(home);
    if (!HomeWritable(home, error))
        return false;
    const QString seed = KorvantDataDir();
    // A missing seed folder is no failure: the home exists and can be written.
    if (!QFileInfo(seed).isDir())
        return true;
    QDirIterator it(seed, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(seed).relativeFilePath(src);
        const QString dst = home + '/' + rel;
        if (QFileInfo::exists(dst))
            continue;
        dir.mkpath(QFileInfo(dst).absolutePath());
        const bool machineTemplate = rel.compare(QLatin1String("korvant.KTI"), Qt::CaseInsensitive) == 0
                                     && !QFileInfo::exists(home + QStringLiteral("/korvant.KVI"));
        // QFile::copy takes the source's rights along, and a seed may be read-only, so the owner
        // is given read and write here. A file that failed to arrive is passed over, and the next
        // call tries it again while it is missing.
        if (machineTemplate ? SeedMachineTemplate(src, dst) : QFile::copy(src, dst))
            QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}
