// Opening a document or a folder with the desktop's viewer from the main
// window's help items.
#pragma once

#include <QString>

// Opens `path` with the desktop's viewer. When no viewer takes it (a machine
// without a program for the file's kind), a message box names the file, so the
// click is never silently lost. Whether a viewer took it.
bool OpenDocumentOrTell(const QString& path);
// Opens a help document; one that is missing is named in question 17.
bool OpenHelpDocument(const QString& path);
