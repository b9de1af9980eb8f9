/*
 * Checks a sweep's settings and builds the samples to play: an exponential sine with faded ends,
 * then zeros. The rate constant from sweepRateSeconds sets both the sine's phase and the fades'
 * lengths. makeSweep checks nothing itself, so its settings should have passed checkSweep: equal
 * or falling frequencies would make the logarithm under the rate zero or negative.
 */
#include "measure/LogSweep.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fadeInOctaves = 1.0 / 3.0;
constexpr double fadeOutOctaves = 1.0 / 24.0;
} // namespace

double defaultHighHz (double sampleRate)
{
    return std::min (22000.0, sampleRate / 2.0 - 1000.0);
}

bool sweepRangeIsWrong (const SweepSettings& s)
{
    // Negating the accepted range makes a NaN count as wrong too, since its comparisons are false.
    return ! (s.lowHz >= 10.0 && s.highHz <= s.sampleRate / 2.0 && s.lowHz < s.highHz);
}

juce::String checkSweep (const SweepSettings& s)
{
    if (! (s.sampleRate >= 44100.0 && s.sampleRate <= 96000.0))
        return "the sample rate " + juce::String (s.sampleRate, 0) + " Hz lies outside 44.1-96 kHz";
    if (sweepRangeIsWrong (s))
        return "the sweep " + juce::String (s.lowHz, 1) + "-" + juce::String (s.highHz, 1) + " Hz must rise within 10 Hz-"
               + juce::String (s.sampleRate / 2.0, 0) + " Hz (half the sample rate)";
    if (! (s.seconds >= 1.0 && s.seconds <= 60.0))
        return "the sweep's length " + juce::String (s.seconds, 2) + " s lies outside 1-60 s";
    if (! (s.levelDbfs <= 0.0 && s.levelDbfs >= -60.0))
        return "the level " + juce::String (s.levelDbfs, 1) + " dBFS lies outside -60 to 0 dBFS";
    if (! (s.silenceSeconds >= 0.2 && s.silenceSeconds <= 10.0))
        return "the silence after the sweep, " + juce::String (s.silenceSeconds, 2) + " s, lies outside 0.2-10 s";
    return {};
}

double sweepRateSeconds (const SweepSettings& s)
{
    return s.seconds / std::log (s.highHz / s.lowHz);
}

int sweepSamples (const SweepSettings& s)
{
    return (int) std::lround (s.seconds * s.sampleRate);
}

int signalSamples (const SweepSettings& s)
{
    // The two parts are rounded separately, so the silence begins exactly at index sweepSamples.
    return sweepSamples (s) + (int) std::lround (s.silenceSeconds * s.sampleRate);
}

std::vector<float> makeSweep (const SweepSettings& s)
{
    const double rate = sweepRateSeconds (s);
    const double amplitude = std::pow (10.0, s.levelDbfs / 20.0);
    const int n = sweepSamples (s);
    // The fades' lengths in samples: the time the sweep takes for their octaves.
    const double fadeIn = rate * std::log (std::pow (2.0, fadeInOctaves)) * s.sampleRate;
    // With the default settings L is 5.5 / ln 2200, about 0.715 s, so the fade-in takes about 7900
    // samples and the fade-out about 990.
    const double fadeOut = rate * std::log (std::pow (2.0, fadeOutOctaves)) * s.sampleRate;
    std::vector<float> signal ((size_t) signalSamples (s), 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / s.sampleRate;
        double gain = amplitude;
        if (i < fadeIn)
            gain *= 0.5 - 0.5 * std::cos (pi * i / fadeIn);
        // Counting from n - 1 brings the sweep's last sample to exactly zero, level with the
        // silence.
        if (n - 1 - i < fadeOut)
            gain *= 0.5 - 0.5 * std::cos (pi * (n - 1 - i) / fadeOut);
        // The phase is the integral of lowHz * e^(t / L), starting from 0.
        signal[(size_t) i] = (float) (gain * std::sin (2.0 * pi * s.lowHz * rate * (std::exp (t / rate) - 1.0)));
    }
    return signal;
}
