// The signal a measurement plays: an exponential (logarithmic) sine sweep
// from a low to a high frequency, faded in and out, then silence for the
// response to die away. Its harmonics separate from the linear response in
// the impulse response: harmonic k arrives L * ln k ahead of it.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

struct SweepSettings
{
    double lowHz = 10.0;
    double highHz = 22000.0;
    double seconds = 5.5;
    double levelDbfs = -12.0; // the sweep's peak
    double sampleRate = 48000.0;
    double silenceSeconds = 1.0;
};

/** The highest frequency a sweep reaches by default at a sample rate: 22 kHz,
    or half the rate less 1 kHz where that is lower. */
double defaultHighHz (double sampleRate);

/** Empty when the settings can be played, else what is wrong: a rate
    outside 44.1-96 kHz, a range outside 10 Hz to half the rate or with its
    low end not below its high end, a length outside 1-60 s, a level above
    0 dBFS or below -60 dBFS, a silence outside 0.2-10 s. */
juce::String checkSweep (const SweepSettings& sweep);

/** True when what checkSweep refuses is the frequency range. */
bool sweepRangeIsWrong (const SweepSettings& sweep);

/** L in seconds: the sweep's frequency is lowHz * e^(t / L). */
double sweepRateSeconds (const SweepSettings& sweep);

/** The sweep's length in samples, and the whole signal's (with the silence). */
int sweepSamples (const SweepSettings& sweep);
int signalSamples (const SweepSettings& sweep);

/** The signal: the sweep at its level, faded in over its first third of an
    octave and out over its last 1/24 octave (half-Hann), then silence. */
std::vector<float> makeSweep (const SweepSettings& sweep);
