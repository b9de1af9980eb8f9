// A microphone's calibration file: its level (and maybe phase) against
// frequency, taken out of what it measured, and the sensitivity it states.
// Lines of Hz and dB (and degrees); lines starting with `*`, `;`, `"` or a
// letter are comments, among them the sensitivity, as in
// `"Sens Factor =-1.4dB, AGain =18dB, SERNO: 7000001"` or `*1000Hz -38.6`.
#pragma once

#include "measure/Measurement.h"

#include <juce_core/juce_core.h>

struct MicCalibration
{
    Measurement curve;
    bool hasPhase = false;
    bool hasSensitivity = false;
    double sensitivityDb = 0.0;

    /** The level to take out at a frequency: straight lines in log frequency, the ends held beyond them. */
    double dbAt (double hz) const;
    /** The phase to take out (0 without a phase column). */
    double degreesAt (double hz) const;
};

/** Reads a calibration file's text; an error names the line, and `out` is then untouched. */
juce::String readMicCalibration (const juce::String& text, MicCalibration& out);
