/*
 * Turns squared magnitudes into graph levels with a fixed floor.
 */
#include "display/DisplayState.h"

#include <cmath>

double doubledDecibels (double squaredMagnitude) noexcept
{
    // Negated so that NaN also returns the floor.
    if (! (squaredMagnitude > 0.0))
        return -100.0;
    return 20.0 * std::log10 (squaredMagnitude);
}
