// What an import target asserts about the job a load left: every point a
// number the machine can reach, and no job at all from an input whose
// coordinates the target can see are no numbers.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the input, read as `format`, holds a coordinate spelled as no number
// (nan, inf, 1.#QNAN, an exponent the format does not know, a word without
// digits) in a place its importer always reads: the first statement of a
// plain input. Only such shapes are looked at, so a true answer is certain and
// a false one says nothing.
bool InputShowsUnreadableCoordinate(int format, const uint8_t* data, size_t size);

// Ends the run (abort) when the loaded job holds a move to a point that is no
// finite number or lies beyond any machine.
void CheckLoadedJobPoints();
