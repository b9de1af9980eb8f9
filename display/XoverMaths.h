// The crossover's keyword families and slopes, and its display maths.
#pragma once

#include "display/DisplayState.h"

namespace xover
{
// Families: 0 off, 1 Butterworth, 2 Bessel, 3 Linkwitz-Riley.
// Slope numbers 1..5: 6, 12, 18, 24, 48 dB per octave.
extern const char* const slopeNames[5];
extern const char* const familyNames[4];

// Keyword code for a family and a slope number (1..5), -1 where not offered.
int keywordFor (int family, int slopeNumber);
int familyOf (int keyword);
int slopeOf (int keyword);
// The keyword's item id in its family's slope box.
int slopeItemOf (int keyword);
// The slope number of an item in the slope box of a family (type item id 1..4).
int slopeNumberFor (int typeItemId, int slopeItemId);
// The slope numbers a family offers, in slope-box order.
int offeredSlopes (int family, int* slopeNumbers);
// The slope a family starts with when it is chosen: 6 dB for Butterworth,
// 12 dB for Bessel and Linkwitz-Riley, 0 for off.
int firstSlopeOf (int family);

// Fills the four sections of one filter (high-pass 0..3, low-pass 4..7) of
// a channel; what the keyword does not use becomes pass-through.
void computeXoverSections (EqDisplayState& state, int channel, bool lowPass, int keyword, float frequencyHz);
} // namespace xover

// A channel's crossover response on the graphs' doubled dB scale, its gain included.
double xoverResponse (const EqDisplayState& state, int channel, double frequencyHz);

// The product of the squared magnitudes of a channel's eight crossover sections.
double xoverSquaredMagnitude (const EqDisplayState& state, int channel, const dsp::UnitCircle& z);
