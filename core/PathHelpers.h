// Every working-file name is derived from another path with these helpers: a
// path splits into folder (ending in '/'), name and extension (the text after
// the last dot of the last element); merging puts a '/' after a folder that
// lacks one and a dot before an extension given without one, and leaves empty
// parts out. Paths keep their case. Extensions are passed without the dot.
#pragma once

#include <QByteArray>
#include <QString>

struct PathParts {
    QString folder;     // "" or ending in '/'
    QString name;
    QString extension;  // without the dot
};
PathParts SplitPath(const QString& path);
QString MergePath(const QString& folder, const QString& name, const QString& extension);

// Folder and name of `path` with the extension `ext`.
QString ReplaceExtension(const QString& path, const QString& ext);
// Name of `path` with the extension `ext`, without the folder.
QString FileNameWithExtension(const QString& path, const QString& ext);
// Folder of `path`, its name followed by `suffix`, and the extension `ext`; a
// suffix ending in '/' makes the name a sub-folder.
QString AddNameSuffix(const QString& path, const QString& suffix, const QString& ext);
// Folder of `path` with the name `name` and the extension `ext`.
QString ReplaceNameAndExtension(const QString& path, const QString& name, const QString& ext);

QString IntToText(int n);                      // "%i"
bool IsEmptyText(const QString& t);
const char* TextCStr(const QByteArray& t);     // never null

// True when `name`, as a list or a file gives it, is a bare file name: no
// folder part (neither '/' nor '\\'), not "." or "..", no control character.
// Such a name is looked up in the folder its list belongs to and can reach
// nothing outside it.
bool IsBareFileName(const QString& name);
// `folder` joined with `name` when `name` is a bare file name; empty otherwise.
QString FileInFolder(const QString& folder, const QString& name);

// True when the file can be opened for reading.
bool FileReadable(const QString& path);

// Deletes `path` when it can be opened for reading, read-only or not. True
// when it was there and is gone.
bool DeleteFileIfReadable(const QString& path);

// Deletes the hand-over file when it is there (main-window creation and close).
void DeleteTempFile();
