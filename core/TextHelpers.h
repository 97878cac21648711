// Small in-place helpers on 8-bit, NUL-terminated C strings and two hexadecimal
// conversions. Plain C++ (no Qt), so the controller engine can use them too.
// The caller's buffer must have room for any growth.
#pragma once

#include <cstdint>
#include <cstdio>

void ChopLastChar(char* s);                 // removes the last character
void ChopLineEnd(char* s);                  // removes one trailing LF or CR
void DeleteCharAt(char* s, int i);          // nothing unless 0 <= i < length
void InsertCharAt(char* s, int i, char c);  // i = length appends; nothing when i > length
void RemoveBlanks(char* s);                 // removes every blank and tab
void TrimRightBlanks(char* s);              // removes trailing blanks and tabs

// Digits and '-', '+', '.' only (the empty text counts as a number).
bool IsNumberText(const char* s);
// As IsNumberText without '.'.
bool IsIntegerText(const char* s);

// Value of one hexadecimal digit; 0 for any other character.
int HexCharToInt(char c);
// Value of a hexadecimal text, modulo 2^32. A character that is no digit adds
// nothing but still takes a digit place ("1 2" gives 0x102).
uint32_t HexToInt(const char* text);

// True when the file can be opened for binary reading.
bool FileReadable(const char* path);
// The end-of-file indicator of an open stream.
bool FileAtEof(std::FILE* stream);
