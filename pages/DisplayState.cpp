#include "pages/DisplayState.h"

#include <cmath>

EqDisplayState eqDisplay;

float Biquad::magnitudeSquared (float w) const noexcept
{
    const float c = std::cos (w), s = std::sin (w);
    const float c2 = c * c - s * s, s2 = 2.0f * c * s;
    const float nr = b0 + b1 * c + b2 * c2, ni = b1 * s + b2 * s2;
    const float dr = 1.0f + a1 * c + a2 * c2, di = a1 * s + a2 * s2;
    return (nr * nr + ni * ni) / (dr * dr + di * di);
}

float doubledDecibels (float squaredMagnitude) noexcept
{
    if (! (squaredMagnitude > 0.0f))
        return -100.0f;
    return 20.0f * std::log (squaredMagnitude) / 2.302585093f;
}
