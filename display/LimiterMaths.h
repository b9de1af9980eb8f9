// The peak limiter's threshold in dBfs, volts and watts for each amplifier
// model (0 TZV1000, 1 TZV2000, 2 TZV3000, 3 none) and speaker load (load
// index 1 = 2 ohms, 2 = 4 ohms, 3 = 8 ohms, 0 none).
#pragma once

namespace limiter
{
// The threshold at 0 dBfs and the lowest threshold, in volts peak.
float maxThresholdVolts (int model);
float minThresholdVolts (int model);
int loadOhms (int loadIndex);
// dBfs of a threshold in volts (raised to the model's lowest first).
float dbfsOfVolts (int model, float volts);
float voltsOfDbfs (int model, float dbfs);
// The average sine power at the threshold into the load, limited by the
// amplifier's clipping voltage there; -1 with no load.
int wattsAt (int model, int loadIndex, float volts);
} // namespace limiter
