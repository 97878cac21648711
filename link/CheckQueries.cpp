// The fixed list of queries that the start-up check sends after "@M0", in its
// order, and the readers of their answers.
#include <cstdio>
#include <cstring>

#include "CheckAnswers.h"
#include "SequencerSteps.h"
#include "engine/EngineCore.h"

namespace {

// Answer i + 1 of the queue belongs to query i (answer 0 is that of "@M0").
constexpr const char* kCheckQueries[] = {
    "&ZX", "&ZY", "&ZZ", "&NX", "&NY", "&NZ", "&YX", "&YY",
    "&YZ", "&M", "&R", "&S", "&I255", "&I233", "&I228", "&I227",
    "&Q244", "@PX", "@PY", "@PZ", "@X", "@V1", "&C38", "&C36",
    "&I234", "&Q248", "&I219", "&C494", "&C492", "&C493", "&C495", "&C496",
    "&C497", "@Q248", "&I221", "&C35", "&C491", "&C490", "&C489", "&I238",
    "&ZU", "&NU", "&YU", "@O", "&C30", "&I251", "&I250", "@Q242,0",
    "@Q243,0", "&I235", "&I236", "&I237", "&C488", "@V4", "&C487", "&I201",
    "&I202", "&I203", "&I204", "&I205", "&I206", "&I207", "&I208", "&I209",
    "&I210", "&I222", "@I222", "&C486", "&MX", "&MY", "&MZ", "&MU",
    "&RX", "&RY", "&RZ", "&RU", "&SX", "&SY", "&SZ", "&SU",
    "@V8", "@V5", "&C12", "&C47", "@I181", "@I182", "@I183", "@I184",
    "@I185", "@I186", "@I187", "@I188", "@I189", "@I190", "&I181", "&I182",
    "&I183", "&I184", "&I185", "&I186", "&I187", "&I188", "&I189", "&I190",
    "&UX", "&UY", "&UZ", "&OX", "&OY", "&OZ", "&C23", "&C50",
    "&C482", "&I220", "&C45", "&Q218", "@PU", "&C52", "&C483", "&UU",
    "&I200", "@Y",
};
constexpr int kCheckQueryCount = sizeof kCheckQueries / sizeof kCheckQueries[0];
// Answers are found by position, so this pins the list length: a query added or dropped by
// accident stops the build instead of shifting the rest unnoticed.
static_assert(kCheckQueryCount == 122);

} // namespace

// Clearing first matters because CheckAnswer counts from the front of the queue: "@M0" must be
// entry 0 so that query i lands at entry i + 1.
void QueueCheckQueries()
{
    ClearQueue();
    QueueLine("@M0\r");
    for (const char* query : kCheckQueries)
        QueueLineF("%s\r", query);
}

// Matches the whole query text, so "&Q248" and "@Q248" are separate entries. "&I221" has index 34,
// for example, and its answer is read from answers[35].
const char* CheckAnswer(const char* query)
{
    for (int i = 0; i < kCheckQueryCount; ++i)
        if (std::strcmp(kCheckQueries[i], query) == 0)
            return Sequencer().answers[i + 1];
    // A query outside the list reads as an empty answer, so the strchr and strstr calls of the
    // readers below get a valid string and find nothing.
    return "";
}

// Reads the number behind the first comma. On false, *value keeps what the caller put there.
bool SettingValue(const char* query, int32_t* value)
{
    const char* comma = std::strchr(CheckAnswer(query), ',');
    if (!comma)
        return false;
    *value = AsciiToLong(comma + 1);
    return true;
}

// The first occurrence of the letter counts, so it must not appear earlier in the answer, for
// example in an echoed query. On false, *value is unchanged.
bool LetterValue(const char* query, char letter, int32_t* value)
{
    const char* at = std::strchr(CheckAnswer(query), letter);
    if (!at)
        return false;
    *value = AsciiToLong(at + 1);
    return true;
}

bool SignalAssigned(const char* query)
{
    // For "&I238" the pattern has no leading comma, so it also matches where something else
    // precedes "000h". An empty answer contains neither pattern and therefore counts as assigned.
    const char* unassigned = std::strcmp(query, "&I238") == 0 ? "000h,0,0" : ",000h,0,0";
    return std::strstr(CheckAnswer(query), unassigned) == nullptr;
}

// For number 35 the query is "&C35" and the tag "C35,", so an answer containing "C35,7" gives a
// pointer to the "7". The result points into the stored answer and lasts no longer than that; it
// is null when the tag is absent.
const char* ConfigText(int number)
{
    char query[16], tag[16];
    std::snprintf(query, sizeof query, "&C%d", number);
    std::snprintf(tag, sizeof tag, "C%d,", number);
    const char* at = std::strstr(CheckAnswer(query), tag);
    return at ? at + std::strlen(tag) : nullptr;
}

// Returns the character, not its number: '7' rather than 7. 0 means there was no such answer or
// nothing followed the tag.
char ConfigDigit(int number)
{
    const char* text = ConfigText(number);
    return text ? *text : 0;
}

// A comma at the very end yields the terminating zero, the same result as no comma at all.
char ImmediateDigit(const char* query)
{
    const char* comma = std::strchr(CheckAnswer(query), ',');
    return comma ? comma[1] : 0;
}

bool IdentityValue(const char* query, int32_t* value)
{
    char text[COMMAND_LINE_SIZE];
    // strncpy writes no terminator when the answer fills the buffer, hence the explicit zero on
    // the next line. Working on a copy leaves the stored answer intact when the CR is cut off.
    std::strncpy(text, CheckAnswer(query), sizeof text - 1);
    text[sizeof text - 1] = 0;
    const size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\r')
        text[n - 1] = 0;
    const char* v = std::strchr(text, 'V');
    if (!v)
        return false;
    *value = AsciiToLong(v + 1);
    return true;
}
