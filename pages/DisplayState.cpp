/*
 * Holds the shared display state and evaluates filter sections on the unit circle, singly or as a
 * cascade of eight.
 */
#include "pages/DisplayState.h"

#include <cmath>

EqDisplayState eqDisplay;

Biquad::UnitCircle::UnitCircle (float w) noexcept
    : c (std::cos (w)), s (std::sin (w)), c2 (c * c - s * s), s2 (2.0f * c * s)
{
}

float Biquad::magnitudeSquared (const UnitCircle& z) const noexcept
{
    const float nr = b0 + b1 * z.c + b2 * z.c2, ni = b1 * z.s + b2 * z.s2;
    const float dr = 1.0f + a1 * z.c + a2 * z.c2, di = a1 * z.s + a2 * z.s2;
    return (nr * nr + ni * ni) / (dr * dr + di * di);
}

float cascadeSquaredMagnitude (const Biquad (&sections)[8], float w) noexcept
{
    // The sines and cosines depend on w alone, so one set serves the eight sections.
    const Biquad::UnitCircle z (w);
    float p = 1.0f;
    for (const Biquad& s : sections)
        p *= s.magnitudeSquared (z);
    return p;
}

float doubledDecibels (float squaredMagnitude) noexcept
{
    if (! (squaredMagnitude > 0.0f))
        return -100.0f;
    // Twice the usual decibels of the magnitude: a squared magnitude of 0.5 gives about -6 instead
    // of -3.
    return 20.0f * std::log (squaredMagnitude) / 2.302585093f;
}
