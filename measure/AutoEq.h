// Auto EQ: fitting a channel's free parametric-EQ bands so that what the
// speaker will do (its measurement times the channel's settings) follows a
// target curve, on the bands' own grids (frequency, 0.5 dB gain steps, Q),
// with limits on the boost; and the residual that says how well it does.
#pragma once

#include "measure/Prediction.h"

#include <juce_core/juce_core.h>

#include <vector>

class Cnode;

// What the response should follow, in dB: flat, a tilt in dB per octave
// through 0 dB at 1 kHz, or a house curve (its level between its points,
// linear in log frequency).
struct AutoEqTarget
{
    enum class Kind
    {
        flat,
        tilt,
        curve
    };
    Kind kind = Kind::flat;
    double dbPerOctave = 0.0;
    Measurement curve;

    double at (double hz) const;
    // Whether the target is known over a range (a house curve only between its ends).
    bool covers (double loHz, double hiHz) const;
};

struct AutoEqRequest
{
    int channel = 0;
    AutoEqTarget target;
    double loHz = 20.0, hiHz = 20000.0;
    int bands = 8;            // at most this many of the free bands
    double maxBoostDb = 6.0;  // no band, and no frequency in the range, more
};

// The residual of a channel's settings: the prediction (the measurement
// times the settings) with its power smoothed over 1/6 octave (the mean of
// |H|^2 over the measurement's points within 1/12 octave of each), minus the
// target, minus its own mean over the range; its RMS over the measurement's
// points in the range and its largest deviation.
struct Residual
{
    double rmsDb = 0.0, worstDb = 0.0, worstHz = 0.0;
    std::vector<double> hz, deviationDb; // the points in the range
};
Residual residualOf (const LoadedMeasurement& m, const ChannelFilters& settings, const AutoEqTarget& target, double loHz,
                     double hiHz);

struct FittedBand
{
    int band = 0; // 0..7
    int type = 1; // 1 PEQ, 2 LS6, 3 LS12, 4 HS6, 5 HS12
    int freqStep = 0, gainStep = 30, qStep = 50;
    double hz = 1000.0, gainDb = 0.0, q = 1.0; // as the band stores them
};

struct AutoEqResult
{
    juce::String error; // not empty: nothing was fitted
    std::vector<FittedBand> bands;
    Residual before, after;
    // Where the fitted response stays more than 3 dB off (Hz, from and to).
    std::vector<std::pair<double, double>> stillOff;

    // Each band set (type, Hz, dB, Q), "residual: BEFORE dB -> AFTER dB",
    // the largest deviation and the regions still off.
    juce::String report() const;
};

// Fits the channel's free bands (type OFF, or PEQ at 0.0 dB); the bands in
// use stay and count in the prediction. Writes nothing.
AutoEqResult fitAutoEq (Croot& tree, const LoadedMeasurement& m, const AutoEqRequest& request);

// Writes the fitted bands into the channel's band nodes and returns them; no node notifies.
std::vector<Cnode*> applyAutoEq (Croot& tree, int channel, const AutoEqResult& result);
