// Powers of ten that are exact doubles (10^22 is the last one): a mantissa of
// at most 15 digits divided or multiplied by one of them is a single correctly
// rounded operation, so the number readers convert short texts exactly.
#pragma once

inline constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
