// The impulse response a sweep measured: the recorded signal's spectrum
// divided by the reference's, and what is read from it (the arrival, the
// polarity, the impulse-to-noise ratio, the response of a part of it at
// any frequency). Sample 0 is the reference's time zero; the response is
// circular, so the harmonics' responses, which come ahead of the linear
// one, lie at its end.
#pragma once

#include "measure/LogSweep.h"

#include <complex>
#include <vector>

struct ImpulseResponse
{
    std::vector<double> samples;
    double sampleRate = 48000.0;

    /** The sample at index i, taken round the ends (i may be negative). */
    double at (long i) const noexcept;
};

/** The impulse response of `recorded` over `reference` (the loopback of the
    output, or the played signal in its place; both as long as the signal).
    Their spectra are divided within the sweep's range and faded to nothing
    outside it over half an octave below and 1/24 octave above (no further
    than half the sample rate), with a floor under the reference's spectrum
    that keeps the noise where it has next to nothing from rising. */
ImpulseResponse deconvolve (const std::vector<float>& recorded, const std::vector<float>& reference,
                            const SweepSettings& sweep);

struct ImpulseFacts
{
    long arrival = 0;            // the sample of the response's peak
    double delayMs = 0.0;        // its time after the reference's zero
    bool inverted = false;       // the peak is negative
    double impulseToNoiseDb = 0; // the peak over the noise's RMS after the response died away
};

/** The peak of the linear response (within the first half of the silence
    after the reference's zero), its sign, and the impulse-to-noise ratio:
    the noise is read from half the silence after the peak up to where the
    fifth harmonic's response begins. */
ImpulseFacts analyseImpulse (const ImpulseResponse& response, const SweepSettings& sweep);

/** A part of the response: samples first to last (may lie before 0 or past
    the end: round the ends), faded in over fadeIn samples and out over
    fadeOut (half-Hann). */
struct ResponseWindow
{
    long first = 0, last = 0;
    long fadeIn = 0, fadeOut = 0;
};

/** The window over the linear response: whole from beforeMs ahead of the
    arrival to three quarters of afterMs after it, faded in over another
    beforeMs ahead and out over the last quarter of afterMs. */
ResponseWindow windowAround (const ImpulseFacts& facts, double sampleRate, double beforeMs, double afterMs);

/** The complex response of the window's part at each frequency, its phase
    relative to sample 0. */
std::vector<std::complex<double>> windowedResponse (const ImpulseResponse& response, const ResponseWindow& window,
                                                    const std::vector<double>& hz);
