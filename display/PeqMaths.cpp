/*
 * Stores the parametric EQ's sections in the display state and evaluates them as a curve.
 * computePeqSection fills the state; peqResponse multiplies squared magnitudes, with the
 * crossover's if wanted, and takes one logarithm at the end.
 */
#include "display/PeqMaths.h"
#include "dsp/Sections.h"
#include "display/XoverMaths.h"

bool computePeqSection (EqDisplayState& state, int channel, int band, int type, float frequencyHz, float gainDb, float q)
{
    if (channel < 0 || channel > 1 || band < 0 || band > 7)
        return false;
    Biquad s;
    if (! dsp::peqBand (type, frequencyHz, gainDb, q, s))
        return false;
    state.peqCoeffs[channel][band] = s;
    state.peqFreq[channel][band] = frequencyHz;
    return true;
}

// The channel is not checked here, so callers must pass 0 or 1.
double peqSquaredMagnitude (const EqDisplayState& state, int channel, const dsp::UnitCircle& z)
{
    return dsp::cascadeSquaredMagnitude (state.peqCoeffs[channel], z);
}

double peqResponse (const EqDisplayState& state, int channel, double frequencyHz, bool withCrossover)
{
    if (channel < 0 || channel > 1)
        return -100.0;
    const dsp::UnitCircle z (frequencyHz);
    double p = peqSquaredMagnitude (state, channel, z);
    if (! withCrossover)
        return doubledDecibels (p);
    p *= xoverSquaredMagnitude (state, channel, z);
    if (! (p > 0.0))
        return -100.0;
    // The gain counts twice to match the doubled scale: -3 dB lowers the curve by 6.
    return doubledDecibels (p) + 2.0 * state.xoverGainDb[channel];
}


