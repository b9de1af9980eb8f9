/*
 * Evaluates second-order sections on the unit circle and converts frequencies for the bilinear
 * transform. A UnitCircle is made once per frequency and passed to each section of a cascade,
 * whose results are multiplied together.
 */
#include "dsp/Biquad.h"

#include <cmath>

namespace dsp
{
double prewarp (double hz) noexcept
{
    // Reaches 1 at 24000 Hz and turns negative just above 48000 Hz, so filters must be tuned below
    // half the sample rate.
    return std::tan (pi * hz / sampleRate);
}

double unwarp (double k) noexcept
{
    return std::atan (k) * sampleRate / pi;
}

UnitCircle::UnitCircle (double hz) noexcept
{
    const double w = 2.0 * pi * hz / sampleRate;
    c = std::cos (w);
    s = std::sin (w);
    // Double-angle identities spare two more trigonometric calls.
    c2 = c * c - s * s;
    s2 = 2.0 * c * s;
}

double Biquad::magnitudeSquared (const UnitCircle& z) const noexcept
{
    // The imaginary parts' signs are dropped because they are squared.
    const double nr = b0 + b1 * z.c + b2 * z.c2, ni = b1 * z.s + b2 * z.s2;
    const double dr = 1.0 + a1 * z.c + a2 * z.c2, di = a1 * z.s + a2 * z.s2;
    return (nr * nr + ni * ni) / (dr * dr + di * di);
}

std::complex<double> Biquad::response (const UnitCircle& z) const noexcept
{
    // 1/z = cos w - j sin w.
    const std::complex<double> n (b0 + b1 * z.c + b2 * z.c2, -(b1 * z.s + b2 * z.s2));
    const std::complex<double> d (1.0 + a1 * z.c + a2 * z.c2, -(a1 * z.s + a2 * z.s2));
    return n / d;
}

std::complex<double> cascadeResponse (const Biquad* sections, std::size_t count, const UnitCircle& z) noexcept
{
    std::complex<double> h (1.0, 0.0);
    for (std::size_t i = 0; i < count; ++i)
        h *= sections[i].response (z);
    return h;
}

double cascadeSquaredMagnitude (const Biquad* sections, std::size_t count, const UnitCircle& z) noexcept
{
    // Starting from 1 makes an empty cascade pass-through.
    double p = 1.0;
    for (std::size_t i = 0; i < count; ++i)
        p *= sections[i].magnitudeSquared (z);
    return p;
}

double decibels (double squaredMagnitude) noexcept
{
    return 10.0 * std::log10 (squaredMagnitude);
}
} // namespace dsp
