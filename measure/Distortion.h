// The harmonic distortion a sweep measured: the 2nd to 5th harmonics'
// responses arrive ahead of the linear one (the k-th L * ln k earlier), each
// is cut out of the impulse response and read at k times the fundamental.
#pragma once

#include "measure/ImpulseResponse.h"

#include <array>
#include <vector>

struct HarmonicDistortion
{
    static constexpr int lowest = 2, highest = 5;
    std::vector<double> hz; // the fundamental's frequencies
    // dB of harmonic lowest + i relative to the fundamental at each
    // frequency; NaN where the harmonic lies above the sweep.
    std::array<std::vector<double>, highest - lowest + 1> db;

    /** The levels at one fundamental frequency (straight lines between the points in log frequency). */
    double at (int harmonic, double hz) const;
};

/** Harmonics 2 to 5 relative to the fundamental at each frequency. */
HarmonicDistortion harmonicDistortion (const ImpulseResponse& response, const ImpulseFacts& facts, const SweepSettings& sweep,
                                       const std::vector<double>& hz);
