// Responses written out for the measurement tests: log-spaced frequencies,
// a measurement text of a response, and its group delay, worked out here
// apart from the program's code.
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace measuretest
{
constexpr double pi = 3.14159265358979323846;
using C = std::complex<double>;

// Log-spaced frequencies, `perOctave` a octave, from lo to hi.
inline std::vector<double> logFrequencies (double lo, double hi, int perOctave)
{
    std::vector<double> hz;
    for (double f = lo; f <= hi * 1.0000001; f *= std::pow (2.0, 1.0 / perOctave))
        hz.push_back (f);
    return hz;
}

// A measurement text of a response (with or without its phase), its level
// raised by `levelDb`.
inline juce::String measurementText (const std::vector<double>& hz, const std::function<C (double)>& h, bool withPhase,
                                     double levelDb = 0.0)
{
    juce::String text = "* made by the test\nFreq(Hz) SPL(dB) Phase(degrees)\n";
    for (double f : hz)
    {
        const C v = h (f);
        text << juce::String (f, 6) << " " << juce::String (levelDb + 20.0 * std::log10 (std::abs (v)), 9);
        if (withPhase)
            text << " " << juce::String (std::arg (v) * 180.0 / pi, 9);
        text << "\n";
    }
    return text;
}

// Group delay in ms of a response, from its phase a small step either side.
inline double groupDelayMs (const std::function<C (double)>& h, double hz)
{
    const double d = hz * 1e-5;
    return -std::arg (h (hz + d) / h (hz - d)) / (2.0 * pi * 2.0 * d) * 1000.0;
}
} // namespace measuretest
