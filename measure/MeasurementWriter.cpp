/*
 * Chooses the frequencies to write a response at and formats the points as text, with the header
 * and column lines starred so that readMeasurement skips them.
 */
#include "measure/MeasurementWriter.h"

#include <algorithm>
#include <cmath>

std::vector<double> measurementFrequencies (double lowHz, double highHz, double delayMs)
{
    std::vector<double> hz;
    const double octaveStep = std::pow (2.0, 1.0 / 48.0);
    // A quarter turn of the delay's phase; 1 ms at least counted, for the
    // response's own phase beside it.
    const double widest = 0.25 / (std::max (delayMs, 1.0) / 1000.0);
    // lowHz must be above 0 for the product to grow. At 10 ms delay the widest step is 25 Hz,
    // which takes over from 1/48 octave near 1.7 kHz. The margin keeps rounding from leaving a
    // near-duplicate just before highHz.
    for (double f = lowHz; f < highHz * (1.0 - 1e-12); f = std::min (f * octaveStep, f + widest))
        hz.push_back (f);
    hz.push_back (highHz);
    return hz;
}

juce::String measurementText (const juce::StringArray& header, const Measurement& m, bool withPhase)
{
    juce::String text;
    for (const auto& line : header)
        text << "* " << line << "\n";
    text << (withPhase ? "* Freq(Hz) SPL(dB) Phase(degrees)\n" : "* Freq(Hz) SPL(dB)\n");
    for (size_t i = 0; i < m.hz.size(); ++i)
    {
        text << juce::String (m.hz[i], 6) << " " << juce::String (m.db[i], 4);
        if (withPhase)
            text << " " << juce::String (m.degrees[i], 4);
        text << "\n";
    }
    return text;
}
