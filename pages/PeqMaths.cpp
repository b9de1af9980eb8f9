/*
 * Turns a band's type, frequency, gain and Q into a filter section and evaluates a channel's eight
 * sections for the graph. peqCoefficients does the maths, peqSection narrows the result to float
 * and computePeqSection stores it in the display state. The response functions read only those
 * stored sections, so a changed band has to go through computePeqSection before the curve shows
 * it.
 */
#include "pages/PeqMaths.h"
#include "pages/XoverMaths.h"

#include <cmath>

bool peqSection (int type, float frequencyHz, float gainDb, float q, Biquad& s)
{
    double c[5];
    if (! peqCoefficients (type, frequencyHz, gainDb, q, c))
        return false;
    s = { (float) c[0], (float) c[1], (float) c[2], (float) c[3], (float) c[4] };
    return true;
}

bool peqCoefficients (int type, double frequencyHz, double gainDb, double q, double (&coefficients)[5])
{
    if (type < 0 || type > 5)
        return false;
    const double pi = 3.14159265358979323846;
    // The bilinear transform's prewarped frequency: 24000 Hz gives tan (pi / 4) = 1. It grows
    // without bound towards 48000 Hz, so the frequency must stay below that.
    const double k = std::tan (pi * frequencyHz / 96000.0);
    const double a = std::pow (10.0, gainDb / 20.0);
    // At 0 dB `a` is 1 and the cut formulas are used; there numerator and denominator become
    // equal, so the shelf is flat.
    const bool boost = a > 1.0;
    const double k2 = k * k, r2 = std::sqrt (2.0);
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    switch (type)
    {
        case 1:
        {
            // Dividing by sqrt (a) makes a cut the exact inverse of the same boost. With k = q =
            // 1, a = 4 gives u = 0.5 and a * u = 2, and a = 0.25 gives 2 and 0.5. `q` must not be
            // zero; the shelves don't use it.
            const double u = k / (std::sqrt (a) * q), d = 1.0 + u + k2;
            b0 = (1.0 + a * u + k2) / d;
            b1 = a1 = 2.0 * (k2 - 1.0) / d;
            b2 = (1.0 - a * u + k2) / d;
            a2 = (1.0 - u + k2) / d;
            break;
        }
        case 2:
        {
            // With k = 1 and a = 2, c is 0 and h is 0.5, so b0 = 1.5 and b1 = 0.5: gain 2 at 0 Hz
            // and 1 at the top of the band.
            const double c = boost ? (k - 1.0) / (k + 1.0) : (k - a) / (k + a);
            const double h = (a - 1.0) * (1.0 + c) / 2.0;
            b0 = 1.0 + h;
            b1 = c + h;
            a1 = c;
            break;
        }
        case 4:
        {
            // The mirror of the low shelf: the same numbers give b0 = 1.5 and b1 = -0.5, so gain 1
            // at 0 Hz and 2 at the top.
            const double c = boost ? (k - 1.0) / (k + 1.0) : (a * k - 1.0) / (a * k + 1.0);
            const double h = (a - 1.0) / 2.0;
            b0 = 1.0 + h * (1.0 - c);
            b1 = c + h * (c - 1.0);
            a1 = c;
            break;
        }
        case 3:
            if (boost)
            {
                const double d = 1.0 + r2 * k + k2, ra = std::sqrt (2.0 * a);
                b0 = (1.0 + ra * k + a * k2) / d;
                b1 = 2.0 * (a * k2 - 1.0) / d;
                b2 = (1.0 - ra * k + a * k2) / d;
                a1 = 2.0 * (k2 - 1.0) / d;
                a2 = (1.0 - r2 * k + k2) / d;
            }
            else
            {
                const double v = 1.0 / a, rv = std::sqrt (2.0 * v), d = 1.0 + rv * k + v * k2;
                b0 = (1.0 + r2 * k + k2) / d;
                b1 = 2.0 * (k2 - 1.0) / d;
                b2 = (1.0 - r2 * k + k2) / d;
                a1 = 2.0 * (v * k2 - 1.0) / d;
                a2 = (1.0 - rv * k + v * k2) / d;
            }
            break;
        case 5:
            if (boost)
            {
                const double d = 1.0 + r2 * k + k2, ra = std::sqrt (2.0 * a);
                b0 = (a + ra * k + k2) / d;
                b1 = 2.0 * (k2 - a) / d;
                b2 = (a - ra * k + k2) / d;
                a1 = 2.0 * (k2 - 1.0) / d;
                a2 = (1.0 - r2 * k + k2) / d;
            }
            else
            {
                const double v = 1.0 / a, rv = std::sqrt (2.0 * v);
                // d1 equals v * d2, so both halves share one denominator: v = 2 and k = 1 give 5
                // and 2.5.
                const double d1 = v + rv * k + k2;
                b0 = (1.0 + r2 * k + k2) / d1;
                b1 = 2.0 * (k2 - 1.0) / d1;
                b2 = (1.0 - r2 * k + k2) / d1;
                const double rw = std::sqrt (2.0 / v), d2 = 1.0 + rw * k + k2 / v;
                a1 = 2.0 * (k2 / v - 1.0) / d2;
                a2 = (1.0 - rw * k + k2 / v) / d2;
            }
            break;
        // Type 0 keeps the starting values, a section that passes the signal unchanged.
        default: break;
    }
    coefficients[0] = b0;
    coefficients[1] = b1;
    coefficients[2] = b2;
    coefficients[3] = a1;
    coefficients[4] = a2;
    return true;
}

bool computePeqSection (EqDisplayState& state, int channel, int band, int type, float frequencyHz, float gainDb, float q)
{
    if (channel < 0 || channel > 1 || band < 0 || band > 7)
        return false;
    Biquad s;
    if (! peqSection (type, frequencyHz, gainDb, q, s))
        return false;
    state.peqCoeffs[channel][band] = s;
    state.peqFreq[channel][band] = frequencyHz;
    state.selectedBand = band;
    return true;
}

float peqSquaredMagnitude (const EqDisplayState& state, int channel, float w)
{
    return cascadeSquaredMagnitude (state.peqCoeffs[channel], w);
}

float peqResponse (const EqDisplayState& state, int channel, float frequencyHz, bool withCrossover)
{
    if (channel < 0 || channel > 1)
        return -100.0f;
    const float w = 6.2831855f * frequencyHz / displaySampleRate;
    float p = peqSquaredMagnitude (state, channel, w);
    if (! withCrossover)
        return doubledDecibels (p);
    p *= xoverSquaredMagnitude (state, channel, w);
    // Written as a negation so that NaN ends here as well as zero.
    if (! (p > 0.0f))
        return -100.0f;
    // The gain is doubled to match the doubled scale: -3 dB moves the curve by -6.
    return doubledDecibels (p) + 2.0f * state.xoverGainDb[channel];
}

float peqResponse (int, float frequencyHz)
{
    return peqResponse (eqDisplay, eqDisplay.currentPeqTab != 0 ? 1 : 0, frequencyHz, eqDisplay.displayXover);
}
