// The answers of a tool that only imports (ImportHost.h): no program file, no
// trace log, error boxes as lines on standard error and file names as the
// program would name them, all in plain C++ so that the tool starts without
// Qt. Not part of the library: such a tool links this file, and the
// program's side is then never taken from the archive.
#include <cstdio>
#include "core/ProgramRoot.h"
#include <cstdlib>
#include <string>
#include <vector>

#include "ImportContext.h"
#include "ImportHost.h"
#include "ImportHostPlain.h"
#include "core/ParamTable.h"
#include "core/Units.h"

namespace {

// The tool's own sink for the error boxes, and what it passes back to it.
struct ErrorSink {
    PlainImportErrorSink sink = nullptr;
    void* owner = nullptr;
};

ErrorSink& TheErrorSink()
{
    return ProgramRoot::Current().Part<ErrorSink>();
}

} // namespace

// A ".." that no folder before it cancels stays, after the root too.
std::string PlainCleanPath(const std::string& path)
{
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        const size_t j = std::min(path.find('/', i), path.size());
        const std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k)
            out += '/';
        out += parts[k];
    }
    return out.empty() ? "." : out;
}

std::string PlainHomeFolder()
{
    const char* env = std::getenv("KORVANT_HOME");
    if (env && *env)
        return PlainCleanPath(env);
    const char* home = std::getenv("HOME");
    return PlainCleanPath(std::string(home && *home ? home : "/") + "/.local/share/korvant");
}

void SetPlainImportErrorSink(PlainImportErrorSink sink, void* owner)
{
    TheErrorSink() = {sink, owner};
}

void ImportHostTakeNames(ImportFacts& facts)
{
    facts.programPath.clear();
    facts.protocolFileName.clear();
    facts.jobFileName.clear();
}

void ImportHostShowError(int code, int a, const std::string& text)
{
    if (const ErrorSink& s = TheErrorSink(); s.sink) {
        s.sink(s.owner, code, a, text);
        return;
    }
    std::fprintf(stderr, "import error %d (%d)%s%s\n", code, a, text.empty() ? "" : ": ",
                 text.c_str());
}

// No program runs beside a tool that only imports.
void ImportHostMainTick() {}

// No program names a job tool to a tool that only imports.
int32_t ImportHostJobToolLength(int32_t z) { return ApplyToolLength(z, 0); }

// A tool that only imports keeps no parameter log and no change marks: the
// table it reads is its own.
void ImportHostSetParameter(int index, int32_t value, bool)
{
    ParamTable[index].value = value;
}

std::string ImportHostFilePath(const std::string& programPath, const char* ext)
{
    if (programPath.empty())
        return PlainHomeFolder() + "/korvant." + ext;
    const size_t slash = programPath.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = programPath.rfind('.');
    std::string out = programPath.substr(0, dot != std::string::npos && dot >= nameAt ? dot : programPath.size());
    if (*ext) {
        if (*ext != '.')
            out += '.';
        out += ext;
    }
    return out;
}

void ImportHostLog(const char*) {}
