// The sections and the size of the language text table, in plain C++ for the
// readers that start without Qt (LanguageFileRead.h, ErrorTextLines.h).
#pragma once

enum TextSection : int {
    TEXT_VERSION = 0,      // build number, build date, version text (fixed)
    TEXT_CAPTIONS = 1,     // menu items and main-window captions
    TEXT_ERRORS = 2,       // texts of the error reporter
    TEXT_FORM_LABELS = 3,  // labels and buttons of the forms
    TEXT_PARAMETERS = 4,   // parameter dialog, unit names, macro commands
    TEXT_TITLES = 5,       // window titles
    TEXT_MESSAGES = 6,     // status texts, prompts and questions
    TEXT_HINTS = 7,        // control hints
    TEXT_SERVICE = 8,      // status and signal-test windows
    TEXT_SIGNALS = 9,      // I/O signal names
};

constexpr int TEXT_SECTION_COUNT = 10;
constexpr int TEXT_ID_COUNT = 600;
constexpr int TEXT_LANGUAGE_COUNT = 25;
