#include "Home.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QString KorvantHome()
{
    const QByteArray env = qgetenv("KORVANT_HOME");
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
    QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                  : QString();
    if (appDir.isEmpty())
        appDir = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
    return QDir::cleanPath(appDir + "/../share/korvant");
}

bool EnsureKorvantHome(QString* error)
{
    const QString home = KorvantHome();
    QDir dir;
    if (!dir.mkpath(home)) {
        if (error)
            *error = QStringLiteral("Cannot create the home folder %1").arg(home);
        return false;
    }
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString seed = KorvantDataDir();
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
        if (QFile::copy(src, dst))
            QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}
