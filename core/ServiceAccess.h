// Whether the service access was granted in this run. The About box's service
// door sets both flags (and nothing ever clears them while the program runs);
// the status window and the manual panel read them.
#pragma once

#include <cstdint>

struct ServiceAccess {
    // Service access was granted: the status window shows its service rows.
    int32_t serviceMode = 0;
    // Service access was granted in OEM mode 6 or 7: the manual panel keeps its
    // store-position button in those modes.
    uint8_t serviceUnlocked = 0;
};
// The program's service access.
ServiceAccess& TheServiceAccess();
