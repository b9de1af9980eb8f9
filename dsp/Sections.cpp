/*
 * Computes biquad coefficients for equaliser bands, dynamic bands and crossovers. peqBand,
 * dynamicBandFilter and crossoverSections choose by a numeric code, prewarp the frequency and hand
 * it to the shelf and pass helpers. Those helpers take the prewarped value, not Hz, and the
 * shelves take linear gain, not dB. The cookbook shelf stands apart: it works from the angle and a
 * Q, which shelfQFromSlope can supply. Sections are stored with a0 divided out, as Biquad expects.
 */
#include "dsp/Sections.h"

#include <cmath>
#include <initializer_list>

namespace dsp
{
namespace
{
constexpr double root2 = 1.4142135623730951;

// Divides by a0.
Biquad normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

// First-order shelves (bilinear, corner at k): a boost's pole, a cut's zero.
Biquad firstOrderShelf (bool low, double k, double a) noexcept
{
    // A gain of exactly 1 takes the cut formulas, where h is 0 and numerator equals denominator,
    // so the section passes everything.
    const bool boost = a > 1.0;
    Biquad s;
    if (low)
    {
        const double c = boost ? (k - 1.0) / (k + 1.0) : (k - a) / (k + a);
        // The section is 1 + h(1 + 1/z) / (1 + c/z). At 0 Hz the added part is 2h / (1 + c) = a -
        // 1, so the gain there is a; at half the sample rate it is 0 and the gain is 1.
        const double h = (a - 1.0) * (1.0 + c) / 2.0;
        s.b0 = 1.0 + h;
        s.b1 = c + h;
        s.a1 = c;
    }
    else
    {
        const double c = boost ? (k - 1.0) / (k + 1.0) : (a * k - 1.0) / (a * k + 1.0);
        // Here the added part vanishes at 0 Hz and makes the gain a at half the sample rate.
        const double h = (a - 1.0) / 2.0;
        s.b0 = 1.0 + h * (1.0 - c);
        s.b1 = c + h * (c - 1.0);
        s.a1 = c;
    }
    return s;
}

// Second-order shelves with Butterworth poles (a boost) or zeros (a cut) at k.
Biquad secondOrderShelf (bool low, double k, double a) noexcept
{
    const double k2 = k * k;
    if (a > 1.0)
    {
        const double ra = std::sqrt (2.0 * a);
        if (low)
            return normalised (1.0 + ra * k + a * k2, 2.0 * (a * k2 - 1.0), 1.0 - ra * k + a * k2, 1.0 + root2 * k + k2,
                               2.0 * (k2 - 1.0), 1.0 - root2 * k + k2);
        return normalised (a + ra * k + k2, 2.0 * (k2 - a), a - ra * k + k2, 1.0 + root2 * k + k2, 2.0 * (k2 - 1.0),
                           1.0 - root2 * k + k2);
    }
    // A cut is the exact inverse of the boost by v: numerator and denominator change places, so
    // equal boosts and cuts at one frequency cancel.
    const double v = 1.0 / a, rv = std::sqrt (2.0 * v);
    if (low)
        return normalised (1.0 + root2 * k + k2, 2.0 * (k2 - 1.0), 1.0 - root2 * k + k2, 1.0 + rv * k + v * k2,
                           2.0 * (v * k2 - 1.0), 1.0 - rv * k + v * k2);
    // The high cut's numerator and denominator are scaled apart so that both
    // end in the same constant (the gain far above is then exactly 1/v).
    const double d1 = v + rv * k + k2;
    // d2 equals d1 / v, because sqrt(2v) / v = sqrt(2 / v). Each denominator term is divided by v
    // as well, so a0 is still 1.
    const double rw = std::sqrt (2.0 / v), d2 = 1.0 + rw * k + k2 / v;
    Biquad s;
    s.b0 = (1.0 + root2 * k + k2) / d1;
    s.b1 = 2.0 * (k2 - 1.0) / d1;
    s.b2 = (1.0 - root2 * k + k2) / d1;
    s.a1 = 2.0 * (k2 / v - 1.0) / d2;
    s.a2 = (1.0 - rw * k + k2 / v) / d2;
    return s;
}

// Gain is 1 in the pass band, 0 at the far end and 3 dB down at the corner k.
Biquad firstOrderPass (bool lowPass, double k) noexcept
{
    Biquad s;
    const double n = k + 1.0;
    if (lowPass)
        s.b0 = s.b1 = k / n;
    else
    {
        s.b0 = 1.0 / n;
        s.b1 = -1.0 / n;
    }
    s.a1 = (k - 1.0) / n;
    return s;
}

// Damping g, prewarped frequency w.
Biquad secondOrderPass (bool lowPass, double w, double g) noexcept
{
    // At the corner the magnitude is 1 / g, so g = root2 gives -3 dB and g = 1 gives 0 dB. The
    // crossover cascades rely on this to set their level at the cut-off.
    Biquad s;
    const double w2 = w * w;
    const double t = w2 + g * w + 1.0;
    if (lowPass)
    {
        s.b0 = s.b2 = w2 / t;
        s.b1 = 2.0 * w2 / t;
    }
    else
    {
        s.b0 = s.b2 = 1.0 / t;
        s.b1 = -2.0 / t;
    }
    s.a1 = 2.0 * (w2 - 1.0) / t;
    s.a2 = (w2 - g * w + 1.0) / t;
    return s;
}
} // namespace

Biquad peaking (double f0, double gainDb, double q) noexcept
{
    const double k = prewarp (f0), k2 = k * k;
    const double a = std::pow (10.0, gainDb / 20.0);
    // With sqrt(a) in u, swapping a for 1 / a exchanges u and a * u, so a cut mirrors the boost of
    // the same size. For example k = 1, q = 1, a = 4 gives u = 0.5, d = 2.5, b0 = 1.6, b2 = 0 and
    // a2 = 0.6; at f0 the gain is 1.6 / (1 - 0.6) = 4. q must be above 0.
    const double u = k / (std::sqrt (a) * q), d = 1.0 + u + k2;
    Biquad s;
    s.b0 = (1.0 + a * u + k2) / d;
    s.b1 = s.a1 = 2.0 * (k2 - 1.0) / d;
    s.b2 = (1.0 - a * u + k2) / d;
    s.a2 = (1.0 - u + k2) / d;
    return s;
}

Biquad cookbookShelf (bool lowShelf, double f0, double gainDb, double q) noexcept
{
    // Dividing by 40 gives the square root of the linear gain: the shelf reaches a * a and f0 sits
    // at a, half the dB.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * f0 / sampleRate;
    // q must not be 0, so a 0 from shelfQFromSlope has to be caught before it is passed here.
    const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const double ra = 2.0 * std::sqrt (a) * alpha;
    if (lowShelf)
        return normalised (a * ((a + 1.0) - (a - 1.0) * cw + ra), 2.0 * a * ((a - 1.0) - (a + 1.0) * cw),
                           a * ((a + 1.0) - (a - 1.0) * cw - ra), (a + 1.0) + (a - 1.0) * cw + ra,
                           -2.0 * ((a - 1.0) + (a + 1.0) * cw), (a + 1.0) + (a - 1.0) * cw - ra);
    return normalised (a * ((a + 1.0) + (a - 1.0) * cw + ra), -2.0 * a * ((a - 1.0) + (a + 1.0) * cw),
                       a * ((a + 1.0) + (a - 1.0) * cw - ra), (a + 1.0) - (a - 1.0) * cw + ra,
                       2.0 * ((a - 1.0) - (a + 1.0) * cw), (a + 1.0) - (a - 1.0) * cw - ra);
}

double shelfQFromSlope (double gainDb, double slope) noexcept
{
    const double a = std::pow (10.0, gainDb / 40.0);
    // At 40 dB a is 10 and a + 1/a is 10.1. Slope 0.5 gives 12.1 and a Q of about 0.2875; slope 2
    // gives -3.05, which has no real Q and returns 0.
    const double inverseSquare = (a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0;
    return inverseSquare > 0.0 ? 1.0 / std::sqrt (inverseSquare) : 0.0;
}

double shelfSlopeFromQ (double gainDb, double q) noexcept
{
    const double a = std::pow (10.0, gainDb / 40.0);
    // The same relation solved for the slope: 40 dB and 1/Q^2 = 12.1 give 1 / (10.1 / 10.1 + 1) =
    // 0.5.
    return 1.0 / ((1.0 / (q * q) - 2.0) / (a + 1.0 / a) + 1.0);
}

bool peqBand (int type, double hz, double gainDb, double q, Biquad& section) noexcept
{
    // Refused before anything is written, so the caller's section survives. Only type 1 uses q.
    if (type < 0 || type > 5)
        return false;
    const double a = std::pow (10.0, gainDb / 20.0);
    switch (type)
    {
        case 1: section = peaking (hz, gainDb, q); break;
        case 2: section = firstOrderShelf (true, prewarp (hz), a); break;
        case 3: section = secondOrderShelf (true, prewarp (hz), a); break;
        case 4: section = firstOrderShelf (false, prewarp (hz), a); break;
        case 5: section = secondOrderShelf (false, prewarp (hz), a); break;
        default: section = Biquad(); break;
    }
    return true;
}

Biquad dynamicBandFilter (int type, double hz, double q, double gainDb) noexcept
{
    const double k = prewarp (hz), k2 = k * k;
    switch (type)
    {
        case 1:
        {
            const double a = std::pow (10.0, gainDb / 20.0);
            // For a boost, r is the u of peaking(), so 1 + (a - 1) times this filter is exactly
            // that peaking filter. For a cut the gain does not affect the width. The other types
            // ignore q and gainDb.
            const double r = a > 1.0 ? k / (std::sqrt (a) * q) : k / q;
            const double d = 1.0 + r + k2;
            return { r / d, 0.0, -r / d, 2.0 * (k2 - 1.0) / d, (1.0 - r + k2) / d };
        }
        case 2: return firstOrderPass (true, k);
        case 3: return secondOrderPass (true, k, root2);
        case 4: return firstOrderPass (false, k);
        case 5: return secondOrderPass (false, k, root2);
        default: return { 0.0, 0.0, 0.0, 0.0, 0.0 };
    }
}

// Only the first count entries are written; the caller must fill the rest, as computeXoverSections
// does.
int crossoverSections (int keyword, bool lowPass, double hz, Biquad (&sections)[4]) noexcept
{
    int count = 0;
    const double k = prewarp (hz);
    // Does not check for room: no case may add more than four sections.
    const auto add = [&] (const Biquad& s) { sections[count++] = s; };
    switch (keyword)
    {
        case 1: add (firstOrderPass (lowPass, k)); break;
        case 2: add (secondOrderPass (lowPass, k, root2)); break;
        case 3: add (secondOrderPass (lowPass, k, 1.7320508075688772)); break;
        // Two equal sections, each 3 dB down at the cut-off, put the pair 6 dB down there.
        case 4:
            add (firstOrderPass (lowPass, k));
            add (firstOrderPass (lowPass, k));
            break;
        case 5:
            add (firstOrderPass (lowPass, k));
            // Damping 1 leaves the cut-off level alone, so the total stays at the first-order
            // section's -3 dB.
            add (secondOrderPass (lowPass, k, 1.0));
            break;
        case 6:
            // The dampings are 2 cos(pi/8) and 2 cos(3 pi/8). Their product is root2, which puts
            // the cascade 3 dB down at the cut-off.
            add (secondOrderPass (lowPass, k, 1.8477590650225735));
            add (secondOrderPass (lowPass, k, 0.7653668647301796));
            break;
        case 7:
        {
            // The two sections sit either side of the cut-off; the multipliers
            // are the amplifier's single-precision constants.
            const double w1 = std::tan (hz * (double) 3.3263733f / sampleRate);
            const double w2 = std::tan (hz * (double) 2.9670765f / sampleRate);
            // The dampings swap with the direction: the larger one goes to the upper section in a
            // low-pass and to the lower section in a high-pass, which keeps the two mirror images.
            const double g1 = lowPass ? 1.9159488677978516 : 1.241405963897705;
            const double g2 = lowPass ? 1.241405963897705 : 1.9159488677978516;
            add (secondOrderPass (lowPass, w1, g1));
            add (secondOrderPass (lowPass, w2, g2));
            break;
        }
        case 8:
            add (secondOrderPass (lowPass, k, root2));
            add (secondOrderPass (lowPass, k, root2));
            break;
        case 9:
            for (int i = 0; i < 4; ++i)
            {
                // The angles are pi/16, 3pi/16, 5pi/16 and 7pi/16. Rounding to float before the
                // double cosine affects the last digits of the dampings, so removing the cast
                // would shift the coefficients slightly.
                const float theta = (float) ((2 * i + 1) * pi / 16.0);
                add (secondOrderPass (lowPass, k, 2.0 * std::cos ((double) theta)));
            }
            break;
        case 10:
        {
            // The same two dampings as keyword 6, each used twice: two 24 dB Butterworth filters
            // in cascade, 6 dB down at the cut-off.
            const double g1 = 2.0 * std::cos (pi / 8.0), g3 = 2.0 * std::cos (3.0 * pi / 8.0);
            for (double g : { g1, g3, g1, g3 })
                add (secondOrderPass (lowPass, k, g));
            break;
        }
        default: break;
    }
    return count;
}
} // namespace dsp
