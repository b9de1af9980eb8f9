// Exact magnitude responses for the tests, worked out independently of the
// program's filter code: each filter is its analog prototype evaluated at the
// frequency the bilinear transform maps f to, tan(pi f / fs) over the
// prototype's prewarped frequency, in long double.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>

namespace exact
{
using real = long double;
using complex = std::complex<real>;

constexpr real pi = 3.141592653589793238462643383279502884L;
constexpr real fs = 96000.0L;

// The bilinear transform's frequency scale.
inline real warp (real hz) { return std::tan (pi * hz / fs); }
// The analog frequency of f on a prototype normalised to f0.
inline real omega (real hz, real f0) { return warp (hz) / warp (f0); }
inline real db (real squaredMagnitude) { return 10.0L * std::log10 (squaredMagnitude); }
inline real linear (real decibels) { return std::pow (10.0L, decibels / 20.0L); }

// |H|^2 of a rational prototype given as polynomial coefficients (highest first).
inline real ratio2 (complex num, complex den) { return std::norm (num) / std::norm (den); }

//==============================================================================
// Parametric-EQ bands (type 1 PEQ, 2 LS6, 3 LS12, 4 HS6, 5 HS12; shelves at
// their corner). A cut is the boost of the opposite gain turned upside down.
inline real bandSquared (int type, real f0, real gainDb, real q, real hz)
{
    if (type < 1 || type > 5)
        return 1.0L;
    const real w = omega (hz, f0);
    const complex s (0.0L, w);
    const real a = linear (gainDb);
    if (type == 1)
    {
        // (s^2 + s sqrt(A)/Q + 1) / (s^2 + s/(sqrt(A) Q) + 1)
        const real r = std::sqrt (a);
        return ratio2 (s * s + s * (r / q) + 1.0L, s * s + s / (r * q) + 1.0L);
    }
    const bool cut = ! (a > 1.0L);
    const real g = cut ? 1.0L / a : a;
    const real r2 = std::sqrt (2.0L), rg = std::sqrt (2.0L * g);
    real boost = 1.0L;
    switch (type)
    {
        case 2: boost = ratio2 (s + g, s + 1.0L); break;
        case 3: boost = ratio2 (s * s + rg * s + g, s * s + r2 * s + 1.0L); break;
        case 4: boost = ratio2 (g * s + 1.0L, s + 1.0L); break;
        case 5: boost = ratio2 (g * s * s + rg * s + 1.0L, s * s + r2 * s + 1.0L); break;
        default: break;
    }
    return cut ? 1.0L / boost : boost;
}

//==============================================================================
// Audio-EQ-cookbook filters of room-correction texts.
inline real cookbookPeakDb (real f0, real gainDb, real q, real hz) { return db (bandSquared (1, f0, gainDb, q, hz)); }

// The cookbook shelf: A (s^2 + s sqrt(A)/Q + A) / (A s^2 + s sqrt(A)/Q + 1)
// low, A (A s^2 + s sqrt(A)/Q + 1) / (s^2 + s sqrt(A)/Q + A) high, with
// A = 10^(gain/40) and s normalised to the centre f0.
inline real cookbookShelfDb (bool low, real f0, real gainDb, real q, real hz)
{
    const real a = std::pow (10.0L, gainDb / 40.0L), ra = std::sqrt (a);
    const complex s (0.0L, omega (hz, f0));
    if (low)
        return db (a * a * ratio2 (s * s + s * (ra / q) + a, a * s * s + s * (ra / q) + 1.0L));
    return db (a * a * ratio2 (a * s * s + s * (ra / q) + 1.0L, s * s + s * (ra / q) + a));
}

// The cookbook's Q for a shelf slope S: 1/Q^2 = (A + 1/A)(1/S - 1) + 2.
inline real qForSlope (real gainDb, real slope)
{
    const real a = std::pow (10.0L, gainDb / 40.0L);
    return 1.0L / std::sqrt ((a + 1.0L / a) * (1.0L / slope - 1.0L) + 2.0L);
}

//==============================================================================
// Crossover filters by keyword (0 OFF ... 10 LR48), |H|^2.
inline real butterworthSquared (int order, real w) { return 1.0L / (1.0L + std::pow (w, 2.0L * order)); }

// A second-order section with damping g at the prewarped frequency W, at the
// prewarped frequency x.
inline real sectionSquared (bool lowPass, real bigW, real g, real x)
{
    const real re = bigW * bigW - x * x, im = g * bigW * x;
    const real top = lowPass ? bigW * bigW : x * x;
    return top * top / (re * re + im * im);
}

inline real crossoverSquared (int keyword, bool lowPass, real fc, real hz)
{
    const real r = omega (hz, fc), w = lowPass ? r : 1.0L / r;
    switch (keyword)
    {
        case 1: return butterworthSquared (1, w);
        case 2: return butterworthSquared (2, w);
        case 3: return 1.0L / ((1.0L - w * w) * (1.0L - w * w) + 3.0L * w * w); // s^2 + sqrt(3) s + 1
        case 4: return std::pow (butterworthSquared (1, w), 2.0L);
        case 5: return butterworthSquared (3, w);
        case 6: return butterworthSquared (4, w);
        case 7:
        {
            // Two sections either side of the cut-off: at fc x 3.3263733 / pi and
            // fc x 2.9670765 / pi, damping 1.9159... and 1.2414... (a low-pass
            // in that order, a high-pass the other way round).
            const real w1 = std::tan ((real) 3.3263733f * fc / fs), w2 = std::tan ((real) 2.9670765f * fc / fs);
            const real g1 = 1.9159488677978516L, g2 = 1.241405963897705L;
            const real x = warp (hz);
            return sectionSquared (lowPass, w1, lowPass ? g1 : g2, x) * sectionSquared (lowPass, w2, lowPass ? g2 : g1, x);
        }
        case 8: return std::pow (butterworthSquared (2, w), 2.0L);
        case 9: return butterworthSquared (8, w);
        case 10: return std::pow (butterworthSquared (4, w), 2.0L);
        default: return 1.0L;
    }
}

//==============================================================================
// Dynamic EQ: the band filter (1 BP, 2 LP6, 3 LP12, 4 HP6, 5 HP12; 0 none)
// and the output level of curve k (input level -50 + 10k dB).
inline real dynamicFilterSquared (int type, real f0, real q, real mgainDb, real hz)
{
    const real w = omega (hz, f0);
    switch (type)
    {
        case 1:
        {
            const real a = linear (mgainDb), qe = a > 1.0L ? std::sqrt (a) * q : q;
            const real x = w / qe;
            return x * x / ((1.0L - w * w) * (1.0L - w * w) + x * x);
        }
        case 2: return butterworthSquared (1, w);
        case 3: return butterworthSquared (2, w);
        case 4: return butterworthSquared (1, 1.0L / w);
        case 5: return butterworthSquared (2, 1.0L / w);
        default: return 0.0L;
    }
}

// The distance V in dB from where the band acts fully, with its 10 dB knee.
inline real levelDistance (real mgain, real thres, real ratio, real level)
{
    const real r = 1.0L - 1.0L / ratio, t = thres - mgain / r;
    if (mgain > 0.0L)
    {
        const real s = (r + 0.5L) / 2.0L;
        if (level <= t - 5.0L)
            return 0.0L;
        if (level < t + 5.0L)
            return s * (level - t + 5.0L) * (level - t + 5.0L) / 20.0L;
        return s * (level - t);
    }
    const real s = r / 4.0L;
    if (level <= t - 5.0L)
        return s * (t - level);
    if (level < t + 5.0L)
        return s * (level - t - 5.0L) * (level - t - 5.0L) / 20.0L;
    return 0.0L;
}

inline real dynamicCurveDb (int type, real f0, real q, real mgain, real thres, real ratio, int curve, real hz)
{
    const real level = -50.0L + 10.0L * curve;
    const real g = 1.0L - (1.0L - linear (mgain)) * linear (-levelDistance (mgain, thres, ratio, level));
    return level + 20.0L * std::log10 (1.0L - dynamicFilterSquared (type, f0, q, mgain, hz) * (1.0L - g));
}

// The tolerance the display keeps: 0.05 dB, or 1 % of a larger level.
inline real displayTolerance (real expectedDb) { return std::max (0.05L, 0.01L * std::abs (expectedDb)); }
} // namespace exact
