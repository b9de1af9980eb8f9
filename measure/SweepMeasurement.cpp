/*
 * Turns the recording of a played sweep into a frequency response, harmonic distortion and a text
 * header. measureSweep checks the settings and input levels, deconvolves the microphone against a
 * reference into an impulse response, then windows that and reads the response from it. The
 * reference is the loopback recording, or the played sweep shifted by the device's latency when
 * there is none. The functions after it only format a finished measurement as a short report or as
 * file text.
 */
#include "measure/SweepMeasurement.h"
#include "measure/MeasurementWriter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double silentBelowDbfs = -65.0;
// About 0.989 of full scale, so a peak slightly short of 1.0 already counts as clipped.
constexpr double clippedFromDbfs = -0.1;
constexpr double lowestImpulseToNoiseDb = 30.0;
constexpr double windowBeforeMs = 1.0;

// A peak of 0.5 gives about -6 dBFS. An empty or all-zero signal gives -300, which lies below the
// silence limit and so ends as a missing signal.
double peakDbfsOf (const std::vector<float>& signal)
{
    float peak = 0.0f;
    for (float x : signal)
        peak = std::max (peak, std::abs (x));
    return peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -300.0;
}

juce::String dB (double value, int decimals = 1)
{
    return juce::String (value, decimals);
}

// The fundamental's frequencies the distortion is read at: 1/12 octave
// apart from the sweep's low end up to half its high end (H2 lies above).
std::vector<double> distortionFrequencies (const SweepSettings& sweep)
{
    std::vector<double> hz;
    // The step is a ratio, so the low end must be above zero or the loop would never finish. From
    // 20 Hz it goes 20, 21.2, 22.4 and on; a sweep up to 20 kHz is read no higher than 10 kHz.
    for (double f = sweep.lowHz; f <= sweep.highHz / 2.0; f *= std::pow (2.0, 1.0 / 12.0))
        hz.push_back (f);
    return hz;
}

// Reads the peak, the facts and the lowest frequency from the measurement, so these must be filled
// in before it is called.
juce::StringArray headerOf (const SweepSettings& sweep, const MeasureOptions& options, const SweepMeasurement& m,
                            long latencySamples)
{
    juce::StringArray h;
    h.add ("Measurement data measured by TZV Controller");
    h.add ("Sweep: " + juce::String (sweep.lowHz, 1) + "-" + juce::String (sweep.highHz, 1) + " Hz, "
           + juce::String (sweep.seconds, 2) + " s, " + dB (sweep.levelDbfs) + " dBFS peak, "
           + juce::String (sweep.sampleRate, 0) + " Hz");
    h.add (m.referenced ? juce::String ("Timing reference: the loopback input (phase relative to it)")
                        : "Timing: not referenced (relative to the played sweep, the device's latency of "
                              + juce::String (latencySamples) + " samples taken out)");
    h.add ("Arrival delay: " + juce::String (m.facts.delayMs, 3) + " ms");
    h.add (juce::String ("Polarity: ") + (m.facts.inverted ? "inverted" : "normal"));
    h.add ("Input peak: " + dB (m.peakDbfs) + " dBFS");
    h.add ("Impulse to noise: " + dB (m.facts.impulseToNoiseDb) + " dB");
    h.add (options.gateMs > 0.0 ? "Gate: " + juce::String (options.gateMs, 2) + " ms (frequencies from "
                                      + juce::String (m.lowestHz, 1) + " Hz up)"
                                : juce::String ("Gate: none"));
    if (options.calibration != nullptr)
        h.add ("Microphone calibration: " + options.calibrationName
               + (options.calibration->hasSensitivity ? ", sensitivity " + dB (options.calibration->sensitivityDb, 2)
                                                            + " dB (not added to the levels)"
                                                      : juce::String()));
    h.add ("Levels: 20 log10 of microphone over reference, dB");
    return h;
}
} // namespace

juce::String measureSweep (const SweepSettings& sweep, const SweepRecording& recording, const MeasureOptions& options,
                           SweepMeasurement& out)
{
    // Comes first because the signal length and all later steps are worked out from these
    // settings.
    if (const auto error = checkSweep (sweep); error.isNotEmpty())
        return error;
    const auto length = (size_t) signalSamples (sweep);
    if (recording.microphone.size() < length || (! recording.reference.empty() && recording.reference.size() < length))
        return "the recording is shorter than the sweep and its silence";

    // Everything is gathered here and moved to the caller's object at the very end, so an error on
    // the way leaves that object as it was.
    SweepMeasurement m;
    m.referenced = ! recording.reference.empty();
    m.peakDbfs = peakDbfsOf (recording.microphone);
    // The levels are checked before the deconvolution, so that a dead or overloaded input is
    // reported as such and not as a poor impulse-to-noise ratio.
    if (m.peakDbfs < silentBelowDbfs)
        return "no signal at the microphone: the input's peak is " + dB (m.peakDbfs)
               + " dBFS (is the microphone connected, its input chosen and the amplifier on?)";
    if (m.peakDbfs >= clippedFromDbfs)
        return "the input clipped (its peak reached " + dB (m.peakDbfs, 2)
               + " dBFS): lower the sweep's level or the input's gain";

    std::vector<float> reference;
    if (m.referenced)
    {
        const double referencePeak = peakDbfsOf (recording.reference);
        if (referencePeak < silentBelowDbfs)
            return "no signal at the timing reference: its peak is " + dB (referencePeak)
                   + " dBFS (is the output looped back to the reference input?)";
        reference.assign (recording.reference.begin(), recording.reference.end());
    }
    else
    {
        // The played signal where the recording has it: later by the latency.
        const auto played = makeSweep (sweep);
        // With a latency of 480 samples the sweep's first sample goes to index 480, so the
        // device's own delay does not show up in the arrival delay. Samples that would fall
        // outside the recording are dropped.
        reference.assign (recording.microphone.size(), 0.0f);
        for (size_t i = 0; i < played.size(); ++i)
            if (const auto at = (long) i + recording.latencySamples; at >= 0 && at < (long) reference.size())
                reference[(size_t) at] = played[i];
    }
    std::vector<float> microphone (recording.microphone.begin(), recording.microphone.end());
    // Brings both signals to the longer one's length with zeros at the end: 100000 microphone
    // samples against 96000 of reference add 4000 zeros to the reference.
    microphone.resize (std::max (microphone.size(), reference.size()));
    reference.resize (microphone.size());

    m.impulse = deconvolve (microphone, reference, sweep);
    m.facts = analyseImpulse (m.impulse, sweep);
    if (m.facts.impulseToNoiseDb < lowestImpulseToNoiseDb)
        return "the impulse-to-noise ratio is " + dB (m.facts.impulseToNoiseDb) + " dB, under "
               + dB (lowestImpulseToNoiseDb, 0) + " dB: raise the sweep's level or lower the noise";

    // Without a gate the window runs for half the sweep's silence after the arrival: 1 s of
    // silence gives 500 ms.
    const double afterMs = options.gateMs > 0.0 ? options.gateMs : sweep.silenceSeconds / 2.0 * 1000.0;
    m.window = windowAround (m.facts, sweep.sampleRate, windowBeforeMs, afterMs);
    // A gate must hold at least one full period of the lowest frequency: 5 ms allows 200 Hz and
    // up. A 100 ms gate would allow 10 Hz, but a sweep from 20 Hz still starts the response at 20.
    m.lowestHz = options.gateMs > 0.0 ? std::max (sweep.lowHz, 1000.0 / options.gateMs) : sweep.lowHz;
    m.response.hz = measurementFrequencies (m.lowestHz, sweep.highHz, m.facts.delayMs);
    const auto h = windowedResponse (m.impulse, m.window, m.response.hz);
    for (size_t i = 0; i < h.size(); ++i)
    {
        // The floor keeps a zero response at -300 dB instead of minus infinity.
        double db = 20.0 * std::log10 (std::max (std::abs (h[i]), 1.0e-15));
        double degrees = std::arg (h[i]) * 180.0 / pi;
        if (options.calibration != nullptr)
        {
            // Subtracting in dB and degrees divides the microphone's own response out: where it
            // reads 2 dB too high, 2 dB come off.
            db -= options.calibration->dbAt (m.response.hz[i]);
            degrees -= options.calibration->degreesAt (m.response.hz[i]);
        }
        // Must follow the calibration, which can push the phase out of range: -170 less 20 is
        // -190, brought back to 170.
        degrees = std::remainder (degrees, 360.0);
        m.response.db.push_back (db);
        m.response.degrees.push_back (degrees);
    }
    // Works on the whole impulse, not on the window used for the response, and is not given the
    // microphone calibration.
    m.distortion = harmonicDistortion (m.impulse, m.facts, sweep, distortionFrequencies (sweep));
    m.header = headerOf (sweep, options, m, recording.latencySamples);
    out = std::move (m);
    return {};
}

juce::StringArray measurementReport (const SweepMeasurement& m)
{
    juce::StringArray lines;
    lines.add ("delay: " + juce::String (m.facts.delayMs, 3) + " ms");
    lines.add (juce::String ("polarity: ") + (m.facts.inverted ? "inverted" : "normal"));
    lines.add ("peak: " + dB (m.peakDbfs) + " dBFS");
    lines.add ("impulse to noise: " + dB (m.facts.impulseToNoiseDb) + " dB");
    juce::StringArray harmonics;
    // A harmonic without a finite level at 1 kHz is left out, and with neither H2 nor H3 the whole
    // line is dropped.
    for (int k = 2; k <= 3; ++k)
        if (const double level = m.distortion.at (k, 1000.0); std::isfinite (level))
            harmonics.add ("H" + juce::String (k) + " " + dB (level) + " dB");
    if (! harmonics.isEmpty())
        lines.add ("distortion at 1 kHz: " + harmonics.joinIntoString (", "));
    return lines;
}

juce::String sweepMeasurementText (const SweepMeasurement& m)
{
    // Uses the same header lines as the distortion text, so both files describe the measurement
    // alike.
    return measurementText (m.header, m.response, true);
}

juce::String distortionText (const SweepMeasurement& m)
{
    juce::String text;
    for (const auto& line : m.header)
        text << "* " << line << "\n";
    text << "* Harmonic distortion relative to the fundamental, dB (\"-\": the harmonic lies above the sweep)\n";
    text << "* Freq(Hz) H2(dB) H3(dB) H4(dB) H5(dB)\n";
    const auto& d = m.distortion;
    for (size_t i = 0; i < d.hz.size(); ++i)
    {
        text << juce::String (d.hz[i], 3);
        // One column per harmonic, so the order of the level lists must match the H2 to H5
        // heading, and each list must be as long as the frequencies. With a sweep up to 20 kHz, a
        // 6 kHz fundamental has its H4 at 24 kHz, which is shown as a dash.
        for (const auto& levels : d.db)
            text << " " << (std::isfinite (levels[i]) ? juce::String (levels[i], 2) : juce::String ("-"));
        text << "\n";
    }
    return text;
}
