#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "job/TextNumber.h"

// The importers read the long numbers strtod used to read: in the C locale the
// two agree on every text the importers hand over, whatever locale the
// program runs in.
TEST(TextNumber, PrefixReadsAsStrtodInTheCLocale)
{
    const char* const texts[] = {"1.5",   "  -2.25", "+.5",   "1.2.3", "--1", "-",     ".",
                                 "1e3",   "2.5E-2",  "5.",    "-0",    "7-3", "+-4",   "",
                                 "0.1",   "123456789012345678901234.75", "-0.000000000000000000001",
                                 "1e400", "1e-400", "00012.50000"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const double expected = std::strtod(t, nullptr);
        const double got = ReadTextNumberPrefix(t);
        if (std::isinf(expected))
            EXPECT_EQ(got, expected);
        else
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " vs " << expected;
    }
}
