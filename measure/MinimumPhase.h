// The phase a minimum-phase system has with a given level response: the
// Hilbert relation between log magnitude and phase, worked out on a fine
// logarithmic frequency grid.
#pragma once

#include <vector>

// The minimum phase in degrees at each of the frequencies (rising, > 0) of a
// level response in dB. Past each end the level goes on at the slope, in dB
// per octave, of its last half octave.
std::vector<double> minimumPhaseDegrees (const std::vector<double>& hz, const std::vector<double>& db);
