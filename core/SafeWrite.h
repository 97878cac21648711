// Rewrites a file through a temporary file in the same folder that takes the
// old file's place only after every byte was written and flushed, so that a
// failed write or a crash never leaves a truncated file behind. A path that is
// a symbolic link to an existing regular file is written there (the link stays
// a link); a link that points nowhere is replaced, making no file elsewhere.
//
// That suits a file the user opened on purpose. The program's own companion
// files, which it reads and writes by itself beside a job or in its home
// (parameter, tool, macro, options and length files, ...), came with whatever
// folder they lie in: a link there that leads out of that folder is never
// followed. Reading one is refused (and said in the protocol log); writing one
// replaces the link with a regular file, and the file it named stays as it was.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

class QFile;

// False, with the old file untouched, when any step fails.
bool WriteFileAtomically(const QString& path, const QByteArray& content);

// The same with the new file's permission bits given; when `openFd` is not null
// the new file stays open there on success (to learn its identity with fstat).
// On failure errno tells why.
bool ReplaceFileAtomically(const QString& path, const QByteArray& content, int mode, int* openFd);

// A companion file written as WriteFileAtomically does, except that a link out
// of its folder is replaced rather than written through.
bool WriteCompanionFile(const QString& path, const QByteArray& content);

// Opens `file` (by its name) for reading when it is a regular file reached
// without leaving its folder; a link out of it is refused with a protocol log
// line, and a pipe or device is not opened to wait on.
bool OpenCompanionFile(QFile& file);

// True when `path` is a symbolic link whose file lies outside the link's own
// folder (or nowhere at all).
bool IsLinkOutOfFolder(const QString& path);


// A companion file written as it goes (a trace or a file received piece by
// piece), opened for writing from its start; a link out of its folder is
// removed first, so that the file is made in the folder. Null when it cannot
// be opened.
FILE* CreateCompanionStream(const QString& path);
// Removes `path` when it is a link out of its folder (said in the protocol
// log); true when it did.
bool RemoveLinkOutOfFolder(const QString& path);
