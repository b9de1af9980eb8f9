// Several measurements of one speaker at different listening positions as
// one, for Auto EQ over a listening area: their levels matched, then
// averaged by power, with the spread between them.
#pragma once

#include "measure/Measurement.h"

#include <juce_core/juce_core.h>

#include <vector>

struct PositionAverage
{
    Measurement average;           // level only (its phase: the minimum phase of that level)
    std::vector<double> spreadDb;  // the positions' standard deviation about their mean level, per point
    std::vector<double> offsetsDb; // what each position was moved by to match the first
};

/** Averages two or more measurements over the frequencies they share, on the
    first one's points: each is moved by its mean difference from the first
    over 200 Hz-2 kHz (the whole shared range where that lies outside it),
    then the levels are averaged as powers. An error when fewer than two are
    given or they share less than one octave. */
juce::String averagePositions (const std::vector<Measurement>& positions, PositionAverage& out);
