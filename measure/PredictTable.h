// The predicted responses as a table: `tzvctl predict`.
#pragma once

#include "measure/Prediction.h"

#include <juce_core/juce_core.h>

#include <optional>

struct PredictCall
{
    std::optional<LoadedMeasurement> channel[2]; // A, B
    std::vector<double> hz;                      // none: the first measurement's points from 20 Hz to 20 kHz
    int smoothing = 0;                           // 1/N octave on the level, 0 none
};

// CSV: hz, then per channel with a measurement its level (dB), phase
// (degrees) and group delay (ms), then with both their acoustic sum:
// hz,a_db,a_deg,a_gd_ms,b_db,b_deg,b_gd_ms,sum_db,sum_deg,sum_gd_ms
juce::String predictionCsv (const PredictCall& call, const ChannelFilters (&now)[2]);
