// The in-profile marks of a selective machine profile: which parameters, signal
// assignments and macros belong to it. A template file lists them by key; it is
// written from a selective profile after that profile was loaded and applied
// to the marks when the profile is used again.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Writes the template `targetPath` for the selective profile `profilePath`.
// Nothing is written for a whole or selective setup file (names holding "KMS"
// or "KVMS"); a profile whose first line lacks "SelectiveFile" leaves no
// template behind. False when no template was written.
bool WriteProfileTemplateFile(const QString& profilePath, const QString& targetPath);

// After the selective profile `profilePath` was loaded: its template, named after
// the template the profile names (the setup state's selective profile name), in
// the template folder. Nothing for a profile that names none.
void WriteProfileTemplate(const QString& profilePath);

// The template file a stored template name stands for: "0" as it is;
// otherwise a bare file name looked up in the template folder, as it is or
// with ".Template" added, the case of the name ignored (the writer and the
// lists spell the extension differently); a path into the template folder
// (older settings) counts by its file name. Any other path, and a name that
// is not there, give an empty text.
QString ResolveTemplatePath(const QString& stored);

// The files of `folder` that match one of `patterns` ("*.KMS" ...), the case of
// the names ignored, sorted by name.
QStringList FilesMatching(const QString& folder, const QStringList& patterns);

// The selection dialog's confirmation with templates: clears the parameter and
// signal marks and applies each template of `paths` in turn, each becoming the
// setup state's template description. True when the template applied last
// had a format fault.
bool ApplySelectedTemplates(const QStringList& paths);

// Sets every mark for the name "0"; otherwise clears them all and sets those the
// template at `path` lists (all stay clear when it cannot be read).
void ApplyProfileTemplate(const QString& path);

// Adds the marks a selective template at `path` lists to those already set (the
// caller clears them first and may apply several templates). True when the
// template has a format fault: a section header missing or out of place; the
// marks made before the fault stay. A file that cannot be read is no fault and
// marks nothing.
bool ApplySelectiveSetup(const QString& path);

// The name a selective save proposes: for the selective profile (mode 2) the
// template name up to its first line feed, otherwise "20YYMMDD-hhmm" of `now`.
QString SelectiveSaveDefaultName(int machineFileMode, const QString& templateName, const QDateTime& now);
