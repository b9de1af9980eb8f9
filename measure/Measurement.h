// A measured frequency response, as measurement programs and data sheets
// hand it around: Room EQ Wizard's "Export measurement as text" and FRD
// files. Each data line holds a frequency in Hz, a level in dB and, in most
// files, a phase in degrees.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

struct Measurement
{
    std::vector<double> hz, db, degrees;
    // The file held no phase: it was derived from the level (minimum phase).
    bool phaseDerived = false;
};

// Reads a measurement text. Skipped: blank lines, lines starting with `*`,
// `#` or `;`, and lines starting with a letter (headers). The values of a
// line are separated by blanks, a tab, a comma or a semicolon; with a
// semicolon or a tab a decimal comma reads as a decimal point. Frequencies
// must rise strictly, from 0.1 Hz to 1 MHz, at least 10 points spanning at
// least one octave, every value finite, levels within +-500 dB. Returns an error naming the line ("line 17: ..."), and then
// `out` is untouched; a file without phase gets its minimum phase.
juce::String readMeasurement (const juce::String& text, Measurement& out);
