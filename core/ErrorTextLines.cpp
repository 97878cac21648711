// The texts of an error box (ErrorTextLines.h): which language text each code
// shows and what the caller's number and text add to it.
#include "ErrorTextLines.h"

#include "TextIds.h"

namespace {

enum class Extra {
    None,
    AppendB,      // box: text, " - ", b
    AppendA,      // box: text, " - ", a
    IncludeFile,  // heading (2,64), message line b; log: text followed by b
    CloseMain,    // the main window closes after the box
    LinkLost,     // text by the link; the link goes offline
};

// Codes `first`..`last` use the texts from id `logId` (and `boxId`) upwards,
// one id per code.
struct ErrorRow {
    int first, last;
    int section, logId;
    int boxId;  // -1: the same as the log text
    Extra extra;
};

constexpr ErrorRow kErrors[] = {
    {1, 5, 2, 1, -1, Extra::None},
    {7, 7, 2, 6, -1, Extra::AppendB},
    {8, 8, 2, 7, -1, Extra::AppendB},
    {9, 9, 2, 23, -1, Extra::None},
    {10, 10, 2, 24, -1, Extra::None},
    {11, 11, 2, 32, -1, Extra::None},
    {12, 12, 2, 28, -1, Extra::None},
    {13, 13, 2, 35, -1, Extra::None},
    {14, 14, 2, 42, -1, Extra::CloseMain},
    {15, 15, 2, 46, -1, Extra::None},
    {16, 16, 2, 48, -1, Extra::None},
    {17, 17, 2, 57, -1, Extra::None},
    {41, 41, 2, 41, -1, Extra::None},
    {42, 42, 2, 44, -1, Extra::None},
    {45, 45, 2, 45, -1, Extra::None},
    {51, 56, 2, 51, -1, Extra::None},
    {58, 58, 2, 49, -1, Extra::AppendA},
    {59, 60, 2, 59, -1, Extra::None},
    {62, 63, 2, 62, -1, Extra::None},
    {64, 64, 2, 64, -1, Extra::IncludeFile},
    {65, 69, 2, 65, -1, Extra::None},
    {70, 70, 1, 140, -1, Extra::None},
    {71, 71, 2, 88, -1, Extra::AppendA},
    {100, 100, 2, 43, -1, Extra::LinkLost},
    {101, 101, 2, 33, -1, Extra::None},
    {102, 102, 2, 34, -1, Extra::None},
    {103, 103, 2, 36, -1, Extra::None},
    {104, 104, 2, 50, -1, Extra::None},
    {105, 105, 2, 34, -1, Extra::None},
    {106, 107, 2, 80, -1, Extra::None},
    {110, 111, 2, 86, -1, Extra::None},
    {120, 120, 2, 89, -1, Extra::AppendB},  // no controller: the device, the rate, why it does not open
    {121, 121, 2, 90, -1, Extra::AppendB},  // no controller: the device and rate nothing answers on
    {122, 122, 2, 91, -1, Extra::None},     // a move refused while the controller is offline
    {123, 123, 2, 96, -1, Extra::None},     // signal pins assigned while the controller is offline
    {201, 201, 2, 21, -1, Extra::None},
    {202, 204, 2, 26, 26, Extra::None},
    {205, 205, 2, 25, -1, Extra::None},
    {212, 212, 2, 26, -1, Extra::None},
    {214, 214, 2, 22, -1, Extra::None},
    {221, 221, 2, 26, -1, Extra::None},
    {226, 226, 2, 41, -1, Extra::None},
    {227, 227, 2, 26, -1, Extra::None},
    {228, 228, 2, 29, 26, Extra::None},
    {229, 230, 2, 26, 26, Extra::None},
    {231, 231, 2, 26, 21, Extra::None},
    {232, 237, 2, 9, -1, Extra::None},
    {238, 238, 2, 30, -1, Extra::None},
    {239, 239, 2, 31, -1, Extra::None},
    {240, 240, 2, 15, -1, Extra::None},
    {241, 241, 2, 16, -1, Extra::None},
    {256, 256, 2, 28, -1, Extra::None},
    {262, 262, 2, 18, -1, Extra::None},
    {263, 263, 2, 19, -1, Extra::None},
    {268, 268, 2, 27, -1, Extra::None},
    {400, 403, 2, 70, -1, Extra::None},
    {410, 410, 2, 74, -1, Extra::None},
    {411, 415, 2, 75, -1, Extra::None},
};

constexpr int kGenericTextId = 17;

const ErrorRow* FindRow(int code)
{
    for (const ErrorRow& row : kErrors)
        if (code >= row.first && code <= row.last)
            return &row;
    return nullptr;
}

// A row either spans consecutive ids or gives every code of it the same text.
int TextId(const ErrorRow& row, int baseId, int code)
{
    return row.boxId == row.logId ? baseId : baseId + (code - row.first);
}

constexpr char kPrefix[] = "*** ERROR *** ";

} // namespace

ErrorTextLines ErrorTextLinesFor(int code, int a, const std::string& b,
                                 const std::function<std::string(int, int)>& text, int linkLostId)
{
    ErrorTextLines t;
    t.heading = text(TEXT_ERRORS, 0);
    const ErrorRow* row = FindRow(code);
    if (!row) {
        const std::string generic = text(TEXT_ERRORS, kGenericTextId);
        t.log = kPrefix + generic + std::to_string(code);
        t.box = generic + " - " + std::to_string(code);
        t.protocol = t.box;
        return t;
    }
    const int logId = row->extra == Extra::LinkLost ? linkLostId : TextId(*row, row->logId, code);
    const int boxId = row->boxId < 0 ? logId : TextId(*row, row->boxId, code);
    const std::string logText = text(row->section, logId);
    t.log = kPrefix + logText;
    t.box = text(row->section, boxId);
    t.protocol = t.log;
    switch (row->extra) {
    case Extra::AppendB:
        t.box += " - " + b;
        t.protocol = t.box;
        break;
    case Extra::AppendA:
        t.box += " - " + std::to_string(a);
        // The value itself, where the caller names it.
        if (!b.empty())
            t.box += ": " + b;
        t.protocol = t.box;
        break;
    case Extra::IncludeFile:
        t.log = kPrefix + logText + b;
        t.protocol = t.log;
        t.heading = logText;
        t.box = b;
        break;
    default:
        // Any other code shows a text the caller gives after its message:
        // what went wrong in particular.
        if (!b.empty()) {
            t.box += " - " + b;
            t.protocol = t.log + " - " + b;
        }
        break;
    }
    return t;
}
