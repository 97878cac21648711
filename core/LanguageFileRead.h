// The parsing of the two language files in plain C++, shared by the program's
// text table (LanguageFiles.cpp) and the tools that start without Qt. The
// reader counts the languages across both files; what it finds goes to the
// virtual functions of a subclass, which keeps the texts as it needs them.
#pragma once

#include <string>
#include <string_view>

class LanguageFileReader {
public:
    virtual ~LanguageFileReader() = default;

    // The 8-bit file (Windows-1252), then the UTF-16 (little-endian) file.
    void Read8(std::string_view data);
    void Read16(std::string_view data);

    int LastLanguage() const { return m_lastLanguage; }
    int LastUtf16Language() const { return m_lastUtf16Language; }

protected:
    // A language of the 8-bit file begins; its name in the file's bytes.
    virtual void Language8(int language, const std::string& name) = 0;
    // A language of the UTF-16 file begins (`utf16Language` counts those only).
    virtual void Language16(int language, int utf16Language, const std::u16string& name) = 0;
    virtual void Text8(int section, int id, int language, const std::string& codePageText) = 0;
    virtual void Text16(int section, int id, int language, const std::u16string& text) = 0;
    // The 8-bit file left `section` after its text `id`.
    virtual void LastTextId(int section, int id) = 0;

private:
    bool ReadLine8(std::string line, int& previousSection, int& previousId);
    bool ReadLine16(std::u16string line);

    int m_lastLanguage = -1;
    int m_lastUtf16Language = -1;
};

// Windows-1252 bytes as UTF-8, the way the program's code page reads them.
std::string CodePageToUtf8(std::string_view bytes);
// UTF-16 as UTF-8; a lone surrogate becomes "?".
std::string Utf16ToUtf8(std::u16string_view text);
