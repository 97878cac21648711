// The Korvant home folder: what the program calls its program folder.
#pragma once

#include <QString>

// $KORVANT_HOME, or ~/.local/share/korvant when it is not set. Never empty.
QString KorvantHome();

// A path below the home folder ("" gives the home folder itself).
QString HomePath(const QString& relative);

// Folder holding the seed of a new home folder: $KORVANT_DATA, else
// <executable folder>/../share/korvant.
QString KorvantDataDir();

// Creates the home folder when missing (for its owner alone) and copies every
// seed file that is not there yet. Returns false with a reason when the folder
// cannot be made or nothing can be written in it (read-only, full). The rights
// of a home that exists are the user's choice and stay as they are; `warning`
// tells when they leave the owner without write access or let others write.
bool EnsureKorvantHome(QString* error = nullptr, QString* warning = nullptr);

// The language index a new home folder starts with: German (0) for a locale
// whose name begins with "de", English (1) for any other.
int LanguageIndexForLocale(const QString& locale);
// The locale that names the language of messages: LC_ALL, LC_MESSAGES or LANG,
// the first that is set; empty when none is.
QString MessageLocale();
