/*
 * Converts the limiter threshold between dBfs, peak volts and watts. Per-model tables supply the
 * figures, and lookups by model clamp the index to 0..3 first.
 */
#include "display/LimiterMaths.h"

#include <algorithm>
#include <cmath>

namespace limiter
{
namespace
{
const float maxVolts[4] = { 70.0f, 100.0f, 115.0f, 115.0f };
const float minVolts[4] = { 1.1f, 1.6f, 1.8f, 1.8f };
// Per load (2, 4, 8 ohms) and model.
const float clipVolts[3][4] = { { 44.7f, 52.9f, 63.25f, 63.25f },
                                { 63.2f, 89.4f, 109.55f, 109.55f },
                                { 69.3f, 98.0f, 113.15f, 113.15f } };
const int ohms[4] = { 0, 2, 4, 8 };

int modelIn (int model) { return std::clamp (model, 0, 3); }
} // namespace

float maxThresholdVolts (int model) { return maxVolts[modelIn (model)]; }
float minThresholdVolts (int model) { return minVolts[modelIn (model)]; }
int loadOhms (int loadIndex) { return ohms[std::clamp (loadIndex, 0, 3)]; }

float dbfsOfVolts (int model, float volts)
{
    // The floor also keeps the logarithm finite: 0 V on model 0 becomes 1.1 V, about -36.1 dBfs.
    const float v = std::max (volts, minThresholdVolts (model));
    return 20.0f * std::log10 (v / maxThresholdVolts (model));
}

float voltsOfDbfs (int model, float dbfs)
{
    return maxThresholdVolts (model) * std::pow (10.0f, dbfs * 0.05f);
}

int wattsAt (int model, int loadIndex, float volts)
{
    if (loadIndex < 1 || loadIndex > 3)
        return -1;
    const float v = std::min (clipVolts[loadIndex - 1][modelIn (model)], volts);
    // Peak volts give v * v / (2 * ohms), and the added 0.5 rounds: model 0 at 70 V into 8 ohms is
    // held to 69.3 V and gives 300.
    return (int) (v * v / (float) ohms[loadIndex] * 0.5f + 0.5f);
}
} // namespace limiter
