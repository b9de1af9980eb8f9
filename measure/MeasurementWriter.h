// Writes a measurement as Room EQ Wizard's text export: a header of `*`
// lines, then frequency in Hz, level in dB and phase in degrees per line.
// The program's measurement reader reads it back as written.
#pragma once

#include "measure/Measurement.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Frequencies from lowHz to highHz, 1/48 octave apart, closer where the
    phase of a response delayed by delayMs would turn by more than 90
    degrees from one to the next (so that it can be unwrapped). */
std::vector<double> measurementFrequencies (double lowHz, double highHz, double delayMs);

/** The file's text: each header line after "* ", the column line, then the
    points; without the phase column when withPhase is false. */
juce::String measurementText (const juce::StringArray& header, const Measurement& m, bool withPhase);
