// What a speaker will do with a channel's settings: its measurement times the
// channel's complex response (crossover high- and low-pass, the eight
// parametric-EQ bands, the crossover gain, the delay as a pure time delay and
// the polarity). The dynamic EQ and the limiter depend on the level and are
// left out.
#pragma once

#include "dsp/Biquad.h"
#include "measure/Measurement.h"

#include <complex>
#include <vector>

class Croot;

using Complex = std::complex<double>;

// One channel's settings as sections and factors.
struct ChannelFilters
{
    dsp::Biquad sections[16]; // high-pass, low-pass (4 each), then the 8 bands
    double gainDb = 0.0;
    double delayMs = 0.0;
    bool inverted = false;
};

ChannelFilters channelFilters (Croot& tree, int channel);
// The channel's complex response at a frequency.
Complex responseOf (const ChannelFilters& filters, double hz);

// A channel's measurement as loaded: raw (the driver alone), or measured
// through the amplifier with the settings of that moment, which a prediction
// then divides out (at most 40 dB up; of a file without phase only their
// minimum-phase part, as its derived phase holds no delay or polarity).
struct LoadedMeasurement
{
    Measurement data;
    bool throughAmplifier = false;
    ChannelFilters then;
};

// The measurement at the frequencies: level and unwrapped phase linear in
// log frequency between its points, its end values past its ends.
std::vector<Complex> measuredAt (const Measurement& m, const std::vector<double>& hz);
// The predicted response at the frequencies with the settings `now`.
std::vector<Complex> predictedAt (const LoadedMeasurement& m, const ChannelFilters& now, const std::vector<double>& hz);
// The same from the measurement at those frequencies (measuredAt), which
// stays while only the settings change.
std::vector<Complex> predictedFrom (std::vector<Complex> measured, const LoadedMeasurement& m, const ChannelFilters& now,
                                    const std::vector<double>& hz);

// Level (dB), phase (degrees, -180..180) and group delay (ms) of a
// response. The group delay comes from the phase between neighbouring
// frequencies with a known pure delay taken out first (so that a long delay
// does not turn the phase by more than half a turn from one point to the
// next) and added again.
struct Curves
{
    std::vector<double> db, degrees, groupDelayMs;
};
Curves curvesOf (const std::vector<double>& hz, const std::vector<Complex>& h, double pureDelayMs = 0.0);
// The pure delay a prediction adds to its measurement.
double addedDelayMs (const LoadedMeasurement& m, const ChannelFilters& now);

// Smooths the level over 1/n octave (the mean of |H|^2 over the points
// within 1/(2n) octave of each); phase and group delay stay.
void smoothLevel (const std::vector<double>& hz, Curves& curves, int n);

// The phase unwrapped point by point (radians).
std::vector<double> unwrappedPhase (const std::vector<Complex>& h);
