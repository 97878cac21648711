// Rewrites a file through a temporary file in the same folder that takes the
// old file's place only after every byte was written and flushed, so that a
// failed write or a crash never leaves a truncated file behind. A path that is
// a symbolic link to an existing regular file is written there (the link stays
// a link); a link that points nowhere is replaced, making no file elsewhere.
#pragma once

#include <QByteArray>
#include <QString>

// False, with the old file untouched, when any step fails.
bool WriteFileAtomically(const QString& path, const QByteArray& content);

// The same with the new file's permission bits given; when `openFd` is not null
// the new file stays open there on success (to learn its identity with fstat).
// On failure errno tells why.
bool ReplaceFileAtomically(const QString& path, const QByteArray& content, int mode, int* openFd);
