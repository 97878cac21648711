// Look-ups of a text beyond the end of the text table: a caption number past
// the last id of its section, or past the last section. GetText gives an
// empty text for them, which on a window is a caption that silently stays
// blank; each is therefore said on stderr and in the protocol log (the first
// time for its number in a program) and counted here.
#pragma once

#include <cstdint>
#include <vector>

struct TextLookupReport {
    int32_t beyondTable = 0;          // how many look-ups
    int32_t lastBeyondTable = -1;     // the last one, as section * 10000 + id
    std::vector<int32_t> reported;    // the numbers already said
};
// The program's report (a part of its root).
TextLookupReport& TheTextLookupReport();
