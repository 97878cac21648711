// Localised texts: one table of strings by section, id and language, filled
// from the two language files of the home folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "TextIds.h"

using TextTable = QString[TEXT_SECTION_COUNT][TEXT_ID_COUNT][TEXT_LANGUAGE_COUNT];
struct TextState {
    TextTable table;
    QByteArray languageNames[TEXT_LANGUAGE_COUNT];    // 8-bit names, in load order
    QString utf16LanguageNames[TEXT_LANGUAGE_COUNT];  // languages of the UTF-16 file
    int32_t lastLanguageIndex = -1;       // -1: none loaded
    int32_t lastUtf16LanguageIndex = -1;  // -1: the UTF-16 file held none
    int32_t languageIndex = 0;            // current language
    int32_t lastTextId[TEXT_SECTION_COUNT] = {};
};
// The process's texts: the table and the languages loaded into it.
TextState& TheTexts();

// The fixed texts of this build (section 0, ids 0 and 1; id 2 is TheStartup().versionText).
extern const char* const g_BuildNumber;
extern const char* const g_BuildDate;

// The name shown as the main window's caption.
extern const char* const g_ProductName;

// Fills the table from korvant.lng and korvant.lng2 in the home folder, then
// writes the fixed texts and sets the product caption.
void LoadLanguageFiles();
// The same from another folder (the language-text editor and tests use it).
void LoadLanguageFilesFrom(const QString& folder);

// Sets the main window's caption to the product name through the caption hook.
void SetProductCaption();

// The text of the current language, "\r" (backslash, r) turned into CR.
// A section, id or language outside the table gives an empty text.
QString GetText(int section, int id);

void SetLanguageIndex(int index);
int GetLanguageCount();

void SetVersionTexts();
void SetUnitTexts();

// Text helpers shared with the components (1-based positions).
QString SubText(const QString& s, int index, int count);
QString& DeleteText(QString& s, int index, int count);
QByteArray& SetTextLength(QByteArray& s, int n);
QString CharToText(char c);

// The system's 8-bit code page (Windows-1252) in both directions.
QString FromCodePage(const QByteArray& bytes);
QByteArray ToCodePage(const QString& text);
