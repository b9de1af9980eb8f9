/*
 * Turns a crossover filter choice into the curve drawn for it. Small tables map a family and a
 * slope to one keyword from 0 to 10 and back. computeXoverSections makes biquad sections from a
 * keyword and a frequency and stores them in an EqDisplayState, where xoverResponse later reads
 * them together with the channel gain. Three numberings meet here: families count from 0 (OFF),
 * slope numbers from 1 (6 dB), and slope box items by position among the slopes a family offers.
 */
#include "pages/XoverMaths.h"

#include <cmath>
#include <initializer_list>

namespace xover
{
const char* const slopeNames[5] = { "6 dB", "12 dB", "18 dB", "24 dB", "48 dB" };
const char* const familyNames[4] = { "OFF", "Butterworth", "Bessel", "Linkwitz-Riley" };

namespace
{
// Keyword codes: 0 OFF, 1 BUT6, 2 BUT12, 3 BES12, 4 LR12, 5 BUT18, 6 BUT24,
// 7 BES24, 8 LR24, 9 BUT48, 10 LR48.
const int keywordTable[4][5] = {
    { 0, 0, 0, 0, 0 },
    { 1, 2, 5, 6, 9 },
    { -1, 3, -1, 7, -1 },
    { -1, 4, -1, 8, 10 },
};
// These three tables are indexed by keyword and must agree with keywordTable: keyword 7 is family
// 2, slope number 4 and, as Bessel offers just 12 and 24 dB, slope item 2.
const int familyTable[11] = { 0, 1, 1, 2, 3, 1, 1, 2, 3, 1, 3 };
const int slopeTable[11] = { 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 5 };
const int slopeItemTable[11] = { 0, 1, 2, 1, 1, 3, 4, 2, 2, 5, 3 };

bool validKeyword (int k) { return k >= 0 && k <= 10; }

// Bilinear transform of a one-pole filter; k is the prewarped tangent of the corner. At 24 kHz k
// is 1, so a low pass gets b0 = b1 = 0.5 and a1 = 0.
Biquad firstOrder (bool lowPass, double k)
{
    Biquad s;
    const double n = k + 1.0;
    if (lowPass)
        s.b0 = s.b1 = (float) (k / n);
    else
    {
        s.b0 = (float) (1.0 / n);
        s.b1 = (float) (-1.0 / n);
    }
    s.a1 = (float) ((k - 1.0) / n);
    return s;
}

// g is the damping, 1 / Q, and sets the shape of the section. Dividing by t gives the low pass
// unity gain at 0 Hz.
Biquad secondOrder (bool lowPass, double w, double g)
{
    Biquad s;
    const double w2 = w * w;
    const double t = w2 + g * w + 1.0;
    if (lowPass)
    {
        s.b0 = s.b2 = (float) (w2 / t);
        s.b1 = (float) (2.0 * w2 / t);
    }
    else
    {
        s.b0 = s.b2 = (float) (1.0 / t);
        s.b1 = (float) (-2.0 / t);
    }
    s.a1 = (float) (2.0 * (w2 - 1.0) / t);
    s.a2 = (float) ((w2 - g * w + 1.0) / t);
    return s;
}
} // namespace

int keywordFor (int family, int slopeNumber)
{
    if (family < 0 || family > 3 || slopeNumber < 1 || slopeNumber > 5)
        return -1;
    return keywordTable[family][slopeNumber - 1];
}

int familyOf (int keyword) { return validKeyword (keyword) ? familyTable[keyword] : 0; }
int slopeOf (int keyword) { return validKeyword (keyword) ? slopeTable[keyword] : 0; }
int slopeItemOf (int keyword) { return validKeyword (keyword) ? slopeItemTable[keyword] : 0; }

// slopeNumbers needs room for five entries, which Butterworth fills. Linkwitz-Riley writes 2, 4, 5
// and returns 3.
int offeredSlopes (int family, int* slopeNumbers)
{
    int count = 0;
    if (family >= 1 && family <= 3)
        for (int s = 1; s <= 5; ++s)
            if (keywordTable[family][s - 1] > 0)
                slopeNumbers[count++] = s;
    return count;
}

int slopeNumberFor (int typeItemId, int slopeItemId)
{
    const int family = typeItemId - 1;
    if (family < 1 || family > 3)
        return 0;
    int slopes[5];
    const int count = offeredSlopes (family, slopes);
    const int item = slopeItemId < 1 ? 1 : slopeItemId;
    // An item past the end takes the family's steepest slope: Bessel's item 5 gives slope number
    // 4, 24 dB.
    return item <= count ? slopes[item - 1] : slopes[count - 1];
}

int firstSlopeOf (int family)
{
    int slopes[5];
    return offeredSlopes (family, slopes) > 0 ? slopes[0] : 0;
}

void computeXoverSections (EqDisplayState& state, int channel, bool lowPass, int keyword, float frequencyHz)
{
    if (channel < 0 || channel > 1)
        return;
    // A channel holds its high pass in sections 0 to 3 and its low pass in 4 to 7, so one can be
    // recomputed without touching the other.
    Biquad* sections = state.xoverCoeffs[channel] + (lowPass ? 4 : 0);
    Biquad made[4];
    int count = 0;
    const double pi = 3.14159265358979323846;
    const double f = frequencyHz;
    const double k = std::tan (pi * f / 96000.0);
    const auto add = [&] (const Biquad& s) { made[count++] = s; };

    switch (keyword)
    {
        case 1: add (firstOrder (lowPass, k)); break;
        case 2: add (secondOrder (lowPass, k, 1.4142135623730951)); break;
        case 3: add (secondOrder (lowPass, k, 1.7320508075688772)); break;
        // A Linkwitz-Riley filter is a Butterworth of half the order run twice, here and for
        // keywords 8 and 10.
        case 4: add (firstOrder (lowPass, k)); add (firstOrder (lowPass, k)); break;
        case 5: add (firstOrder (lowPass, k)); add (secondOrder (lowPass, k, 1.0)); break;
        case 6:
            add (secondOrder (lowPass, k, 1.8477590650225735));
            add (secondOrder (lowPass, k, 0.7653668647301796));
            break;
        case 7:
        {
            const double w1 = std::tan (f * (double) 3.3263733f / 96000.0);
            const double w2 = std::tan (f * (double) 2.9670765f / 96000.0);
            const double g1 = lowPass ? 1.9159488677978516 : 1.241405963897705;
            const double g2 = lowPass ? 1.241405963897705 : 1.9159488677978516;
            add (secondOrder (lowPass, w1, g1));
            add (secondOrder (lowPass, w2, g2));
            break;
        }
        case 8:
            add (secondOrder (lowPass, k, 1.4142135623730951));
            add (secondOrder (lowPass, k, 1.4142135623730951));
            break;
        case 9:
            for (int i = 0; i < 4; ++i)
            {
                const float theta = (float) ((2 * i + 1) * pi / 16.0);
                add (secondOrder (lowPass, k, 2.0 * std::cos ((double) theta)));
            }
            break;
        case 10:
        {
            const double g1 = 2.0 * std::cos (pi / 8.0), g3 = 2.0 * std::cos (3.0 * pi / 8.0);
            for (double g : { g1, g3, g1, g3 })
                add (secondOrder (lowPass, k, g));
            break;
        }
        default: break;
    }
    // Fills all four places, so that going from 48 dB to 12 dB leaves no old section behind; OFF
    // or an unknown keyword resets the whole filter.
    for (int i = 0; i < 4; ++i)
        sections[i] = i < count ? made[i] : Biquad();
}
} // namespace xover

float xoverSquaredMagnitude (const EqDisplayState& state, int channel, float w)
{
    return cascadeSquaredMagnitude (state.xoverCoeffs[channel], w);
}

float xoverResponse (const EqDisplayState& state, int channel, float frequencyHz)
{
    if (channel < 0 || channel > 1)
        return -100.0f;
    const float w = 6.2831855f * frequencyHz / displaySampleRate;
    const float p = xoverSquaredMagnitude (state, channel, w);
    // The negated test lets NaN take this exit as well as zero.
    if (! (p > 0.0f))
        return -100.0f;
    // The gain counts twice to match the doubled decibels: 3 dB of gain lifts the result by 6.
    return doubledDecibels (p) + 2.0f * state.xoverGainDb[channel];
}

float xoverResponse (int channel, float frequencyHz)
{
    return xoverResponse (eqDisplay, channel, frequencyHz);
}
