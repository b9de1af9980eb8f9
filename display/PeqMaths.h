// The parametric EQ's display biquads and its response on the graph.
#pragma once

#include "display/DisplayState.h"

// Band types: 0 OFF, 1 PEQ, 2 LS6, 3 LS12, 4 HS6, 5 HS12 (the sections
// themselves are dsp::peqBand's).

// Stores a band's biquad and frequency in the state; a type outside 0..5
// leaves everything as it was.
bool computePeqSection (EqDisplayState& state, int channel, int band, int type, float frequencyHz, float gainDb, float q);

// The product of a channel's eight band magnitudes squared.
double peqSquaredMagnitude (const EqDisplayState& state, int channel, const dsp::UnitCircle& z);
// A channel's bands on the graphs' doubled dB scale; with the crossover, its
// sections and gain are included.
double peqResponse (const EqDisplayState& state, int channel, double frequencyHz, bool withCrossover);
