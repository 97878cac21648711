/*
 * Turns a form tag into its stored text, for buttons with line feeds in place of carriage returns.
 */
#include "BoxParts.h"

#include "Texts.h"

QString TagText(int tag)
{
    // Tag 20092 gives section 2, id 92.
    const int section = tag / 10000, id = tag % 10000;
    if (section < 0 || section >= TEXT_SECTION_COUNT || id < 0 || id >= TEXT_ID_COUNT ||
        TheTexts().languageIndex < 0 || TheTexts().languageIndex >= TEXT_LANGUAGE_COUNT)
        return QString();
    return TheTexts().table[section][id][TheTexts().languageIndex];
}

QString ButtonTagText(int tag)
{
    QString text = GetText(tag / 10000, tag % 10000);
    text.replace(QChar(13), QChar(10));
    return text;
}
