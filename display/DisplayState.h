// What the editor pages draw, in one place: the display biquads of every
// filter and the channels' active flags. The main control surface owns the
// program's one instance and gives it to the pages; they write it on the
// message thread, their graphs and the Configuration page's block icons
// read it. `tzvctl response` fills its own
// instance with the same maths.
#pragma once

#include "dsp/Biquad.h"

// The display filters: second-order sections in double precision, evaluated
// at 96 kHz.
using Biquad = dsp::Biquad;

// A dynamic-EQ band as the graphs draw it: the band's filter (unity gain in
// its pass band; all zeros while the band is off) and the factor the band
// applies at each of the six input levels -50, -40, ... 0 dB (1 = no change,
// 10^(mgain/20) = the full band gain).
struct DeqBandDisplay
{
    Biquad filter { 0.0, 0.0, 0.0, 0.0, 0.0 };
    float levelGain[6] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
};

struct EqDisplayState
{
    // Crossover: per channel, sections 0..3 the high-pass, 4..7 the low-pass.
    Biquad xoverCoeffs[2][8];
    float xoverGainDb[2] = { 0.0f, 0.0f };
    float xoverFreq[4] = { 20.0f, 20.0f, 20.0f, 20.0f };
    bool xoverActive[2] = { false, false };

    // Parametric EQ: one biquad per channel and band.
    Biquad peqCoeffs[2][8];
    float peqFreq[2][8] = { { 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f },
                            { 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f } };
    bool peqActive[2] = { false, false };
    bool displayXover = false;

    // Dynamic EQ: per channel and band.
    DeqBandDisplay deq[2][2];
    float deqFreq[2][2] = { { 20.0f, 20.0f }, { 20.0f, 20.0f } };
    bool deqActive[2] = { false, false };

    // Configuration page.
    bool delayActive[2] = { false, false };
    bool limiterActive[2] = { false, false };
};

// The graphs plot levels on a doubled dB scale: 20 * log10 of a product of
// squared magnitudes, -100 where that product is not positive.
double doubledDecibels (double squaredMagnitude) noexcept;
