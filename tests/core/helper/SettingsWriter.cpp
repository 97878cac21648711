// A second process for the settings tests: writes the command value
// `first`..`last` through the settings store as fast as it can.
#include <cstdio>
#include <cstdlib>

#include "Registry.h"
#include "SettingsFile.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FIRST LAST\n", argv[0]);
        return 2;
    }
    const long first = std::strtol(argv[1], nullptr, 10);
    const long last = std::strtol(argv[2], nullptr, 10);
    for (long v = first; v <= last; ++v) {
        // Each value its own replacement of the file, as fast as it goes.
        if (!RegistryWrite(REG_COMMAND, static_cast<int32_t>(v)) || !FlushSettings()) {
            std::fprintf(stderr, "write %ld failed\n", v);
            return 1;
        }
    }
    return 0;
}
