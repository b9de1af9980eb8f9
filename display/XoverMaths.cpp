/*
 * Maps crossover keywords to and from the family and slope boxes, and computes the crossover's
 * sections and response. A box choice goes through slopeNumberFor and keywordFor to a keyword,
 * which computeXoverSections turns into sections in the display state. xoverResponse then reads
 * those sections. The keyword tables must agree with each other and with dsp::crossoverSections.
 */
#include "display/XoverMaths.h"
#include "dsp/Sections.h"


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
// The three tables below are indexed by keyword and invert keywordTable: keyword 7 has family 2
// and slope 4, and keywordTable[2][3] is 7.
const int familyTable[11] = { 0, 1, 1, 2, 3, 1, 1, 2, 3, 1, 3 };
const int slopeTable[11] = { 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 5 };
// Position among the slopes the family offers, from 1: keyword 10 is third because family 3 offers
// slopes 2, 4 and 5.
const int slopeItemTable[11] = { 0, 1, 2, 1, 1, 3, 4, 2, 2, 5, 3 };

bool validKeyword (int k) { return k >= 0 && k <= 10; }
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

// The caller's array needs room for five entries. Families outside 1..3 write nothing and return
// 0.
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
    // An item past the end takes the family's last slope: type item 4 with slope item 5 gives
    // slope 5, the third of 2, 4, 5.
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
    Biquad* sections = state.xoverCoeffs[channel] + (lowPass ? 4 : 0);
    Biquad made[4];
    const int count = dsp::crossoverSections (keyword, lowPass, frequencyHz, made);
    // All four are rewritten so that going from a four-section keyword to a shorter one leaves no
    // old section in the product.
    for (int i = 0; i < 4; ++i)
        sections[i] = i < count ? made[i] : Biquad();
}
} // namespace xover

double xoverSquaredMagnitude (const EqDisplayState& state, int channel, const dsp::UnitCircle& z)
{
    // The channel must be 0 or 1; xoverResponse checks it before calling.
    return dsp::cascadeSquaredMagnitude (state.xoverCoeffs[channel], z);
}

double xoverResponse (const EqDisplayState& state, int channel, double frequencyHz)
{
    if (channel < 0 || channel > 1)
        return -100.0;
    const double p = xoverSquaredMagnitude (state, channel, dsp::UnitCircle (frequencyHz));
    if (! (p > 0.0))
        return -100.0;
    return doubledDecibels (p) + 2.0 * state.xoverGainDb[channel];
}
