// The dynamic EQ's display maths: each band's filter and its level-dependent
// gain, and the six level curves the band graphs draw.
#pragma once

#include "display/DisplayState.h"

class Cdeq;

// Filter types of a dynamic-EQ band (the keyword codes of its "type").
enum DeqFilterType { deqOff = 0, deqBP, deqLP6, deqLP12, deqHP6, deqHP12 };

// The input levels of the six curves, in dB: -50, -40, ... 0.
constexpr int deqCurveCount = 6;
inline float deqCurveLevel (int curve) noexcept { return -50.0f + 10.0f * (float) curve; }

// How far, in dB, the level L lies from where the band acts fully: 0 where the
// whole mgain applies (below the threshold for a boost, above it for a cut),
// growing with the distance on the other side, with a 10 dB knee.
float deqLevelDistance (float mgainDb, float thresholdDb, float ratio, float levelDb) noexcept;

// The band factor at the six curve levels: 1 - (1 - 10^(mgain/20)) * 10^(-V/20).
void deqLevelGain (float mgainDb, float thresholdDb, float ratio, float gains[deqCurveCount]) noexcept;

// Stores the display of (channel, band): its filter section, its level
// factors and its frequency.
void computeDeqDisplay (EqDisplayState& state, int channel, int band, int type, float frequencyHz, float q,
                        float mgainDb, float thresholdDb, float ratio);
// The same from the band's nodes.
void computeDeqDisplay (EqDisplayState& state, int channel, int band, const Cdeq& node);

// A band counts as active when it is on and has a gain.
bool deqBandActive (const Cdeq& node);

// The output level in dB for curve k (input level -50 + 10k dB) at a frequency,
// of one band of one channel.
double deqResponse (const EqDisplayState& state, int channel, int band, int curve, double frequencyHz);
