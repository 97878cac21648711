/*
 * Splits a path at its last '/' and at the last dot behind it, and joins such pieces again. The
 * renaming helpers pass a path through SplitPath, swap or extend a part and give the result to
 * MergePath, so they share one set of separator rules. Names taken from lists are checked before
 * they are joined to a folder, and the last two functions work on the disk itself.
 */
#include "PathHelpers.h"

#include <QFile>

PathParts SplitPath(const QString& path)
{
    PathParts parts;
    const qsizetype slash = path.lastIndexOf('/');
    // Without a '/' the index is -1, so the folder becomes empty and the whole path counts as the
    // last element.
    parts.folder = path.left(slash + 1);
    const QString last = path.mid(slash + 1);
    // Only the last element is searched, so "a.b/c" has the name "c" and no extension, while
    // ".cfg" has an empty name and the extension "cfg".
    const qsizetype dot = last.lastIndexOf('.');
    if (dot < 0) {
        parts.name = last;
    } else {
        parts.name = last.left(dot);
        parts.extension = last.mid(dot + 1);
    }
    return parts;
}

QString MergePath(const QString& folder, const QString& name, const QString& extension)
{
    QString out = folder;
    if (!out.isEmpty() && !out.endsWith('/'))
        out += '/';
    out += name;
    if (!extension.isEmpty()) {
        if (!extension.startsWith('.'))
            out += '.';
        out += extension;
    }
    return out;
}

QString ReplaceExtension(const QString& path, const QString& ext)
{
    const PathParts p = SplitPath(path);
    return MergePath(p.folder, p.name, ext);
}

QString FileNameWithExtension(const QString& path, const QString& ext)
{
    return MergePath(QString(), SplitPath(path).name, ext);
}

QString AddNameSuffix(const QString& path, const QString& suffix, const QString& ext)
{
    const PathParts p = SplitPath(path);
    return MergePath(p.folder, p.name + suffix, ext);
}

QString ReplaceNameAndExtension(const QString& path, const QString& name, const QString& ext)
{
    return MergePath(SplitPath(path).folder, name, ext);
}

QString IntToText(int n) { return QString::number(n); }

bool IsEmptyText(const QString& t) { return t.isEmpty(); }

const char* TextCStr(const QByteArray& t) { return t.isEmpty() ? "" : t.constData(); }

bool IsBareFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString FileInFolder(const QString& folder, const QString& name)
{
    if (!IsBareFileName(name))
        return QString();
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool FileReadable(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

bool DeleteFileIfReadable(const QString& path)
{
    if (path.isEmpty() || !FileReadable(path))
        return false;
    // Windows refuses to remove a read-only file, so the owner's write permission is added first.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    return QFile::remove(path);
}
