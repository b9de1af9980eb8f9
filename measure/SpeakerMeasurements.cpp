/*
 * Keeps up to one measurement per channel together with the values worked out from it: the
 * smoothed level, the bulk delay, the shared reference level and the response last shown. Loading,
 * holding, forgetting and a new smoothing all end in measurementsChanged, which rebuilds those
 * values; a change to the slots that skipped it would leave them stale. The recent files form a
 * separate list with its own callback.
 */
#include "measure/SpeakerMeasurements.h"
#include "model/PresetText.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The level of a measurement smoothed over 1/n octave on its own points.
Measurement smoothedLevel (const Measurement& m, int n)
{
    Measurement out = m;
    if (n > 0)
    {
        Curves curves;
        curves.db = m.db;
        smoothLevel (m.hz, curves, n);
        out.db = std::move (curves.db);
    }
    return out;
}

// A phase that falls by one full turn from 10 to 20 kHz gives 0.1 ms. A derived phase, or fewer
// than two points in that top octave, gives 0. The measurement must not be empty, as the search
// starts from its last point.
double bulkDelayOf (const Measurement& m)
{
    std::vector<Complex> points (m.hz.size());
    for (size_t i = 0; i < m.hz.size(); ++i)
        points[i] = std::polar (1.0, m.degrees[i] * pi / 180.0);
    const auto phase = unwrappedPhase (points);
    size_t hi = m.hz.size() - 1;
    while (hi > 0 && m.hz[hi] > 20000.0)
        --hi;
    size_t lo = hi;
    while (lo > 0 && m.hz[lo - 1] >= m.hz[hi] / 2.0)
        --lo;
    if (lo == hi || m.phaseDerived)
        return 0.0;
    return -(phase[hi] - phase[lo]) / (2.0 * pi * (m.hz[hi] - m.hz[lo])) * 1000.0;
}

double highestThirdOctave (const Measurement& m)
{
    Curves curves;
    curves.db = m.db;
    smoothLevel (m.hz, curves, 3);
    double top = -1.0e300;
    for (size_t i = 0; i < m.hz.size(); ++i)
        if (m.hz[i] >= 20.0 && m.hz[i] <= 20000.0)
            top = std::max (top, curves.db[i]);
    // With no point between 20 Hz and 20 kHz the start value is still there, so the highest level
    // of all points is used instead.
    return top > -1.0e299 ? top : *std::max_element (curves.db.begin(), curves.db.end());
}
} // namespace

juce::String SpeakerMeasurements::readFile (const juce::File& file, Measurement& out)
{
    juce::String text;
    if (const auto r = readTextFile (file, text); r.failed())
        return file.getFileName() + ": " + r.getErrorMessage();
    if (const auto error = readMeasurement (text, out); error.isNotEmpty())
        return file.getFileName() + ", " + error;
    return {};
}

juce::String SpeakerMeasurements::load (int channel, const juce::File& file, bool throughAmplifier, Croot& tree)
{
    // Read into a local first, so that an error leaves the channel's present measurement in place.
    LoadedMeasurement m;
    if (const auto error = readFile (file, m.data); error.isNotEmpty())
        return error;
    m.throughAmplifier = throughAmplifier;
    if (throughAmplifier)
        m.then = channelFilters (tree, channel);
    hold (channel, std::move (m), file);
    return {};
}

void SpeakerMeasurements::hold (int channel, LoadedMeasurement measurement, const juce::File& file)
{
    const int c = index (channel);
    slots[c] = std::move (measurement);
    files[c] = file;
    if (file != juce::File())
    {
        // Works on a copy, because setRecentFiles compares the new list with the old to decide
        // whether to run the callback. Removing the path before inserting it moves a known file to
        // the front.
        auto list = recent;
        list.removeString (file.getFullPathName());
        list.insert (0, file.getFullPathName());
        setRecentFiles (list);
    }
    measurementsChanged();
}

void SpeakerMeasurements::forget (int channel)
{
    slots[index (channel)].reset();
    files[index (channel)] = juce::File();
    measurementsChanged();
}

void SpeakerMeasurements::setSmoothing (int n)
{
    smoothingN = juce::jlimit (0, 96, n);
    measurementsChanged();
}

const std::vector<Complex>& SpeakerMeasurements::shownAt (int channel, const std::vector<double>& hz) const
{
    Shown& s = shown[index (channel)];
    // One set of frequencies is remembered per channel. A channel without a measurement gives
    // zeros of the same length, so callers can index the result either way.
    if (! s.valid || s.hz != hz)
    {
        s.values = holds (channel) ? measuredAt (smoothed[index (channel)], hz) : std::vector<Complex> (hz.size());
        s.hz = hz;
        s.valid = true;
    }
    return s.values;
}

void SpeakerMeasurements::setRecentFiles (const juce::StringArray& files)
{
    auto list = files;
    list.removeEmptyStrings();
    // The first of two equal paths stays, which is the more recent one; case counts in the
    // comparison.
    list.removeDuplicates (false);
    while (list.size() > mostRecentFiles)
        list.remove (list.size() - 1);
    if (list == recent)
        return;
    recent = list;
    if (recentChanged)
        recentChanged();
}

void SpeakerMeasurements::measurementsChanged()
{
    sendChangeMessage();
    for (auto& s : shown)
        s.valid = false;
    reference = 0.0;
    bool any = false;
    for (int c = 0; c < 2; ++c)
        if (slots[c].has_value())
        {
            smoothed[c] = smoothedLevel (slots[c]->data, smoothingN);
            bulkDelay[c] = bulkDelayOf (slots[c]->data);
            const double top = highestThirdOctave (slots[c]->data);
            // The first level found is taken as it is, since comparing it with the starting 0
            // would turn a lone -12 dB into 0. It comes from the loaded level, so display
            // smoothing does not shift the reference.
            reference = any ? std::max (reference, top) : top;
            any = true;
        }
        else
        {
            smoothed[c] = {};
            bulkDelay[c] = 0.0;
        }
}
