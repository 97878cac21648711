// The files an import writes beside the job, as the program names them: the
// program's host and the plain host of the import tools must agree on every
// row, so a tool's trace lands where the program's would.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "job/ImportHost.h"

struct FileNameCase {
    const char* home;     // $KORVANT_HOME, nullptr: unset
    const char* user;     // $HOME while KORVANT_HOME is unset
    const char* program;  // the program file, "" for none
    const char* ext;
    const char* expected;
};

inline constexpr FileNameCase kFileNameCases[] = {
    {"/tmp/kh//a/./b/", "/root", "", "NCF", "/tmp/kh/a/b/korvant.NCF"},
    {"/tmp/kh/a/../b", "/root", "", "DXFLOG", "/tmp/kh/b/korvant.DXFLOG"},
    {"/..", "/root", "", "DATA", "/../korvant.DATA"},
    {"x/../../y", "/root", "", "NCF", "../y/korvant.NCF"},
    {nullptr, "/home//op/", "", "NCF", "/home/op/.local/share/korvant/korvant.NCF"},
    {"/tmp/kh", "/root", "/jobs/v1.2/part.ngc", "NCF", "/jobs/v1.2/part.NCF"},
    {"/tmp/kh", "/root", "/jobs/v1.2/part", "NCF", "/jobs/v1.2/part.NCF"},
    {"/tmp/kh", "/root", "rel/part.tar.gz", "DATA", "rel/part.tar.DATA"},
    {"/tmp/kh", "/root", "/jobs/.hidden", "NCF", "/jobs/.NCF"},
    {"/tmp/kh", "/root", "/jobs/Teil ä.plt", "NCF", "/jobs/Teil ä.NCF"},
};

// Sets one variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

inline void ExpectFileNamesAsTheProgramNamesThem()
{
    for (const FileNameCase& c : kFileNameCases) {
        ScopedEnv home("KORVANT_HOME", c.home);
        ScopedEnv user("HOME", c.user);
        EXPECT_EQ(ImportHostFilePath(c.program, c.ext), c.expected)
            << "home " << (c.home ? c.home : "(unset)") << ", program \"" << c.program << "\"";
    }
}
