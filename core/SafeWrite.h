// Rewrites a file through a temporary file in the same folder that takes the
// old file's place only after every byte was written and flushed, so that a
// failed write or a crash never leaves a truncated file behind.
#pragma once

#include <QByteArray>
#include <QString>

// False, with the old file untouched, when any step fails.
bool WriteFileAtomically(const QString& path, const QByteArray& content);
