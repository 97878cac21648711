// What the plain import host (ImportHostPlain.cpp) offers beyond ImportHost.h,
// for the tools that link it in the program's place.
#pragma once

#include <string>

// Where the error boxes of an import go: `sink` takes each error's code, number
// and text (local 8-bit) in place of the line on standard error; null gives
// the line back.
using PlainImportErrorSink = void (*)(void* owner, int code, int a, const std::string& text);
void SetPlainImportErrorSink(PlainImportErrorSink sink, void* owner);

// The path as the program's path functions leave it: no doubled or trailing
// slashes, no "." and no ".." that a folder before it cancels.
std::string PlainCleanPath(const std::string& path);

// The home folder ($KORVANT_HOME, else ~/.local/share/korvant), cleaned.
std::string PlainHomeFolder();
