// Second-order sections in double precision and their magnitude on the unit
// circle, at the one sample rate the program draws and fits filters at.
//
// Single precision is not enough here: at 96 kHz a section tuned to 20 Hz has
// a1 and a2 within 1e-6 of -2 and 1, and a float keeps only about seven
// digits of them.
#pragma once

#include <complex>
#include <cstddef>

namespace dsp
{
constexpr double sampleRate = 96000.0;
constexpr double pi = 3.14159265358979323846;

// tan(pi f / fs): the bilinear transform's frequency scale.
double prewarp (double hz) noexcept;
// The frequency whose prewarped value is k (k >= 0): below fs / 2.
double unwarp (double k) noexcept;

// cos w, sin w, cos 2w and sin 2w at a frequency, worked out once for a
// cascade of sections.
struct UnitCircle
{
    explicit UnitCircle (double hz) noexcept;
    double c, s, c2, s2;
};

// H(z) = (b0 + b1/z + b2/z^2) / (1 + a1/z + a2/z^2); the default passes
// everything through.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    double magnitudeSquared (const UnitCircle& z) const noexcept;
    double magnitudeSquared (double hz) const noexcept { return magnitudeSquared (UnitCircle (hz)); }
    // H at the frequency, with its phase.
    std::complex<double> response (const UnitCircle& z) const noexcept;
};

// |H|^2 of sections in cascade.
double cascadeSquaredMagnitude (const Biquad* sections, std::size_t count, const UnitCircle& z) noexcept;
template <std::size_t N>
double cascadeSquaredMagnitude (const Biquad (&sections)[N], const UnitCircle& z) noexcept
{
    return cascadeSquaredMagnitude (sections, N, z);
}

// H of sections in cascade.
std::complex<double> cascadeResponse (const Biquad* sections, std::size_t count, const UnitCircle& z) noexcept;

// 10 log10 of a squared magnitude; -infinity for 0.
double decibels (double squaredMagnitude) noexcept;
} // namespace dsp
