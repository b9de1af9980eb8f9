// The parametric EQ's display biquads and its response on the graph.
#pragma once

#include "pages/DisplayState.h"

// Band types: 0 OFF, 1 PEQ, 2 LS6, 3 LS12, 4 HS6, 5 HS12.
// The band's display biquad at 96 kHz; false for a type outside 0..5.
bool peqSection (int type, float frequencyHz, float gainDb, float q, Biquad& section);
// The same section's b0, b1, b2, a1, a2 in double precision (the float
// sections lose the low bands' shape below about 50 Hz).
bool peqCoefficients (int type, double frequencyHz, double gainDb, double q, double (&coefficients)[5]);

// Stores a band's biquad and frequency in the state and makes it the selected
// band; a type outside 0..5 leaves everything as it was.
bool computePeqSection (EqDisplayState& state, int channel, int band, int type, float frequencyHz, float gainDb, float q);

// The product of a channel's eight band magnitudes squared at w.
float peqSquaredMagnitude (const EqDisplayState& state, int channel, float w);
// A channel's bands on the graphs' doubled dB scale; with the crossover, its
// sections and gain are included.
float peqResponse (const EqDisplayState& state, int channel, float frequencyHz, bool withCrossover);
// The graph's response: the visible tab's channel, with the crossover when
// "Display Xover" is on.
float peqResponse (int curve, float frequencyHz);
