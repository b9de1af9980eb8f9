// A measurement from a recorded sweep: the impulse response, the response
// in level and phase on the file's frequencies, the arrival, the polarity,
// the input's peak, the impulse-to-noise ratio and the harmonic distortion,
// with the checks that refuse a recording that can't be trusted.
#pragma once

#include "measure/Distortion.h"
#include "measure/ImpulseResponse.h"
#include "measure/LogSweep.h"
#include "measure/Measurement.h"
#include "measure/MicCalibration.h"

#include <juce_core/juce_core.h>

struct SweepRecording
{
    std::vector<float> microphone;
    std::vector<float> reference; // the loopback of the output; empty: the played signal stands in
    long latencySamples = 0;      // without a reference: the device's latency as far as it is known
};

struct MeasureOptions
{
    double gateMs = 0.0; // 0: no gate, the whole linear response (half the silence)
    const MicCalibration* calibration = nullptr;
    juce::String calibrationName;
};

struct SweepMeasurement
{
    /** Levels are 20 log10 of microphone over reference with the calibration's
        curve taken out; the phase is relative to the reference's time zero. */
    Measurement response;
    ImpulseResponse impulse;
    ImpulseFacts facts;
    ResponseWindow window;
    double peakDbfs = -300.0;
    double lowestHz = 0.0; // the lowest frequency written: what the gate resolves
    bool referenced = true;
    HarmonicDistortion distortion;
    juce::StringArray header; // the file's header lines
};

/** Works out a recorded sweep into `out`. Refused, with the reason and `out`
    untouched: settings checkSweep refuses, a recording shorter than the
    signal, an input without signal (peak under -65 dBFS) or clipped (at
    -0.1 dBFS or above), a silent reference, an impulse-to-noise ratio
    under 30 dB. */
juce::String measureSweep (const SweepSettings& sweep, const SweepRecording& recording, const MeasureOptions& options,
                           SweepMeasurement& out);

/** The report: "delay: D ms", "polarity: normal|inverted", "peak: P dBFS",
    "impulse to noise: N dB", "distortion at 1 kHz: H2 ... dB, H3 ... dB". */
juce::StringArray measurementReport (const SweepMeasurement& m);

/** The measurement file's text (Room EQ Wizard's form, with the header). */
juce::String sweepMeasurementText (const SweepMeasurement& m);

/** The distortion file's text: a header, then per line the fundamental's
    frequency and H2 to H5 in dB relative to it ("-" above the sweep). */
juce::String distortionText (const SweepMeasurement& m);
