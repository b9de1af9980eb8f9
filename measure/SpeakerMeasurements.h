// The measurements the program holds for one amplifier: one per channel, as
// loaded by the user, and the measurement files used recently. Preset files
// never hold them.
#pragma once

#include "measure/Prediction.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

// Tells its listeners (asynchronously) when a measurement is loaded or
// forgotten or the smoothing changes.
class SpeakerMeasurements : public juce::ChangeBroadcaster
{
public:
    static constexpr int mostRecentFiles = 8;

    // Reads a measurement file into a channel (0 A, 1 B). Measured through
    // the amplifier: the channel's settings in `tree` now are those it was
    // measured with. Returns an error naming the file and the line, and then
    // nothing changed.
    juce::String load (int channel, const juce::File& file, bool throughAmplifier, Croot& tree);
    // Reads a measurement file; an error names the file and the line, and
    // then `out` is untouched.
    static juce::String readFile (const juce::File& file, Measurement& out);
    // Takes a measurement read elsewhere.
    void hold (int channel, LoadedMeasurement measurement, const juce::File& file);
    void forget (int channel);

    bool holds (int channel) const { return slotOf (channel).has_value(); }
    // The channel's measurement (holds() first).
    const LoadedMeasurement& measurement (int channel) const { return *slotOf (channel); }
    juce::File fileOf (int channel) const { return files[index (channel)]; }

    // Display smoothing of the measured level: 1/N octave, 0 none.
    int smoothing() const noexcept { return smoothingN; }
    void setSmoothing (int n);
    // The measurement at the frequencies with its level smoothed for display
    // (kept for the frequencies asked last: a graph asks for the same
    // columns at every repaint).
    const std::vector<Complex>& shownAt (int channel, const std::vector<double>& hz) const;
    // A delay near the measurement's own (from the slope of its phase over
    // its top octave up to 20 kHz), taken out before its phase is unwrapped
    // between display columns.
    double bulkDelayMs (int channel) const { return bulkDelay[index (channel)]; }

    // The level the graphs draw at 0 dB: the highest 1/3-octave level of the
    // measurements held, from 20 Hz to 20 kHz (0 when none is held).
    double referenceDb() const noexcept { return reference; }

    // Most recent first; the program keeps them with its settings.
    const juce::StringArray& recentFiles() const noexcept { return recent; }
    void setRecentFiles (const juce::StringArray& files);
    // Runs after the recent files changed.
    std::function<void()> recentChanged;

private:
    static int index (int channel) noexcept { return channel != 0 ? 1 : 0; }
    const std::optional<LoadedMeasurement>& slotOf (int channel) const { return slots[index (channel)]; }
    void measurementsChanged();

    std::optional<LoadedMeasurement> slots[2];
    juce::File files[2];
    Measurement smoothed[2];
    double bulkDelay[2] = {};
    struct Shown
    {
        std::vector<double> hz;
        std::vector<Complex> values;
        bool valid = false;
    };
    mutable Shown shown[2];
    int smoothingN = 0;
    double reference = 0.0;
    juce::StringArray recent;
};
