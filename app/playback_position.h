// The position arithmetic behind the player's seeks, in 100-ns units. Positions come from the
// player's seeking interface and the fraction from the caller (the position slider), so no
// combination of them may overflow.
#pragma once

#include <cstdint>

// earliest + numerator x (latest - earliest) / denominator: the product first, the quotient
// truncated toward zero; a result beyond 64 bits saturates. The denominator must not be 0.
int64_t FractionPosition(int64_t earliest, int64_t latest, int32_t numerator, int32_t denominator);

// current + delta held to [earliest, latest] (to earliest when the range is empty the wrong way
// round, as the larger-of-the-smaller rule gives).
int64_t SkipTarget(int64_t current, int64_t delta, int64_t earliest, int64_t latest);
