// A value stored a moment ago, loaded on its own. A load that takes two
// neighbouring values at once cannot be served from the two stores that wrote
// them: it waits until both have left the store queue, which on a loop that
// stores a value and reads it back for the next element or block costs more
// than the rest of the step. Loaded one at a time, each value comes straight
// from its store; a volatile read is one load of its own size, which the
// compiler neither joins with its neighbour's nor widens.
#pragma once

#include <type_traits>

template <typename T>
[[gnu::always_inline]] inline T LoadedAlone(const T& stored)
{
    static_assert(std::is_arithmetic_v<T>, "one number at a time");
    return *static_cast<const volatile T*>(&stored);
}
