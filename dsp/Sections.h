// The display and fitting filters as second-order sections at 96 kHz: the
// parametric-EQ bands, the dynamic-EQ band filters, the crossover slopes and
// the audio-EQ-cookbook peaking and shelving filters of room-correction
// texts. One set of formulas for the pages, `tzvctl response` and the fit.
#pragma once

#include "dsp/Biquad.h"

namespace dsp
{
// Audio-EQ-cookbook peaking filter: gain at f0, bandwidth from Q. (The
// parametric EQ's "PEQ" band is the same filter.)
Biquad peaking (double f0, double gainDb, double q) noexcept;

// Audio-EQ-cookbook shelf: f0 is the centre (half the gain in dB), Q the
// cookbook's Q.
Biquad cookbookShelf (bool lowShelf, double f0, double gainDb, double q) noexcept;
// The cookbook's shelf slope S and its Q at a gain: 1/Q^2 = (A + 1/A)(1/S - 1) + 2
// with A = 10^(gain/40). S = 1 is the steepest slope without a bump (Q 0.7071),
// S = 0.5 a first-order shelf. The Q is 0 where S is too steep for the gain.
double shelfQFromSlope (double gainDb, double slope) noexcept;
double shelfSlopeFromQ (double gainDb, double q) noexcept;

// The parametric EQ band of a type (0 OFF, 1 PEQ, 2 LS6, 3 LS12, 4 HS6,
// 5 HS12); the shelves' frequency is their corner. False for another type.
bool peqBand (int type, double hz, double gainDb, double q, Biquad& section) noexcept;

// A dynamic-EQ band's filter, unity gain in its pass band (0 OFF: all
// coefficients 0, no effect; 1 BP, 2 LP6, 3 LP12, 4 HP6, 5 HP12).
Biquad dynamicBandFilter (int type, double hz, double q, double gainDb) noexcept;

// The sections of a crossover filter by keyword (0 OFF, 1 BUT6, 2 BUT12,
// 3 BES12, 4 LR12, 5 BUT18, 6 BUT24, 7 BES24, 8 LR24, 9 BUT48, 10 LR48);
// the count written, 0 for OFF or an unknown keyword.
int crossoverSections (int keyword, bool lowPass, double hz, Biquad (&sections)[4]) noexcept;
} // namespace dsp
