// The engine library loaded as a host loads it: dlopen and the exported channel
// functions, nothing of its insides.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

#include "TestHome.h"

// Loads the engine's shared library while being constructed and keeps its six channel functions as
// pointers, so that a call such as lib.puts goes straight into it. A failed load or a missing
// symbol leaves null pointers, so Ready() must hold before the first call. Ask() builds one
// question and answer out of puts, avail and getc.
struct Library {
    bool (*putc)(char) = nullptr;
    void* handle = nullptr;
    bool (*open)() = nullptr;
    bool (*close)() = nullptr;
    bool (*puts)(const char*) = nullptr;
    char (*getc)() = nullptr;
    int (*avail)() = nullptr;

    Library()
    {
        const std::string path = (TestHome::buildDir() + "/lib/libdralbex.so").toStdString();
        // RTLD_NOW resolves the library's functions at once, so an unresolved one shows here as a
        // null handle and not in the middle of a test.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        open = reinterpret_cast<bool (*)()>(dlsym(handle, "dx_comm_open"));
        close = reinterpret_cast<bool (*)()>(dlsym(handle, "dx_comm_close"));
        putc = reinterpret_cast<bool (*)(char)>(dlsym(handle, "dx_comm_putc"));
        puts = reinterpret_cast<bool (*)(const char*)>(dlsym(handle, "dx_comm_puts"));
        getc = reinterpret_cast<char (*)()>(dlsym(handle, "dx_comm_getc"));
        avail = reinterpret_cast<int (*)()>(dlsym(handle, "dx_comm_avail"));
    }
    ~Library()
    {
        if (handle)
            dlclose(handle);
    }
    bool Ready() const { return handle && open && close && putc && puts && getc && avail; }

    // The reply up to and including its carriage return.
    std::string Ask(const char* line)
    {
        puts(line);
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // After ten seconds the incomplete text is returned, so a silent engine fails the
        // comparison and does not hang the test. Bytes still waiting from before come first in the
        // result.
        while (std::chrono::steady_clock::now() < until) {
            while (avail() > 0) {
                got += getc();
                if (got.back() == '\r')
                    return got;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return got;
    }
};

