// Lining up the two ways of a speaker at their crossover: a delay for one
// channel and channel B's polarity, chosen so that the two add up as fully
// as they can around the crossover frequency.
#pragma once

#include "measure/Prediction.h"

#include <juce_core/juce_core.h>

class Cnode;

struct AlignmentProposal
{
    juce::String error;      // not empty: nothing to propose
    int delayedChannel = 1;  // 0 A, 1 B
    double addedDelayMs = 0; // 0 to 5 ms in 0.01 ms steps, added to that channel's delay
    bool invertB = false;    // channel B's polarity turned over
    double lossBefore = 0.0, lossAfter = 0.0; // coherence loss, dB
    double loHz = 0.0, hiHz = 0.0;
};

// The coherence loss: the RMS over the frequencies of 20 log10 (|A + B| / (|A| + |B|)).
double coherenceLoss (const std::vector<Complex>& a, const std::vector<Complex>& b);

// The crossover frequency fc is channel A's low-pass frequency when it is on,
// else channel B's high-pass frequency; the loss is taken over channel A's
// measurement points from fc / 2 to 2 fc.
AlignmentProposal proposeAlignment (Croot& tree, const LoadedMeasurement& a, const LoadedMeasurement& b);

// Writes a proposal into the tree (the delayed channel's delay, channel B's
// polarity) and returns the nodes it changed.
std::vector<Cnode*> applyAlignment (Croot& tree, const AlignmentProposal& proposal);

// "delay B +0.35 ms (0.00 -> 0.35 ms), polarity B 0 -> 180 deg" and the loss line.
juce::String describeAlignment (Croot& tree, const AlignmentProposal& proposal);
