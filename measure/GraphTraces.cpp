/*
 * Turns the channels' settings and speaker measurements into the labelled curves and remarks of
 * one graph. graphTraces picks the channels to draw, then appends filter curves (outside the level
 * view), each held channel's measured and predicted curves, the sum, and last an Auto EQ proposal
 * with its target. Responses stay complex until curvesOf and valuesOf reduce them to the requested
 * view, so the sum can be formed from the predictions themselves. Values with no measurement
 * behind them become NaN, one value per requested frequency being kept.
 */
#include "measure/GraphTraces.h"

#include <cmath>
#include <limits>

namespace
{
const char* channelName (int channel) { return channel == 0 ? "A" : "B"; }

// Past a measurement's ends nothing was measured: no curve is drawn there.
void onlyWithin (std::vector<double>& values, const std::vector<double>& hz, double lo, double hi)
{
    for (size_t i = 0; i < hz.size() && i < values.size(); ++i)
        if (hz[i] < lo || hz[i] > hi)
            values[i] = std::numeric_limits<double>::quiet_NaN();
}

// Only the level view uses levelOffset; phase and group delay come back unchanged. With an offset
// of 85, a level of 88 dB becomes 3 dB.
std::vector<double> valuesOf (const Curves& curves, ResponseView view, double levelOffset)
{
    switch (view)
    {
        case ResponseView::phase: return curves.degrees;
        case ResponseView::groupDelay: return curves.groupDelayMs;
        case ResponseView::level: break;
    }
    auto db = curves.db;
    for (auto& v : db)
        v -= levelOffset;
    return db;
}
} // namespace

// Works on a copy, so the caller's settings stay whole for the predictions. Sections 0 to 7 hold
// the crossover and 8 to 15 the parametric bands; a group the page leaves out is replaced by
// default sections. Delay and polarity are dropped on both pages.
ChannelFilters pageFilters (const ChannelFilters& filters, const GraphRequest& request)
{
    ChannelFilters part = filters;
    part.delayMs = 0.0;
    part.inverted = false;
    const bool crossover = request.page == GraphRequest::Page::crossover || request.withCrossover;
    if (! crossover)
        for (int s = 0; s < 8; ++s)
            part.sections[s] = dsp::Biquad();
    if (request.page == GraphRequest::Page::crossover)
        for (int s = 8; s < 16; ++s)
            part.sections[s] = dsp::Biquad();
    // The gain goes even when withCrossover has kept the crossover's sections.
    if (request.page != GraphRequest::Page::crossover)
        part.gainDb = 0.0;
    return part;
}

GraphTraces graphTraces (Croot& tree, const SpeakerMeasurements& measurements, const GraphRequest& request,
                         const std::vector<double>& hz)
{
    GraphTraces out;
    std::vector<int> channels;
    if (request.page == GraphRequest::Page::crossover)
    {
        channels.push_back (0);
        if (request.channelBShown)
            channels.push_back (1);
    }
    else
        channels.push_back (request.shownChannel != 0 ? 1 : 0);

    // Both channels are read even if one is drawn, because the sum needs the hidden one's settings
    // too.
    ChannelFilters now[2] = { channelFilters (tree, 0), channelFilters (tree, 1) };
    if (request.view != ResponseView::level)
        for (int c : channels)
        {
            const auto shown = pageFilters (now[c], request);
            std::vector<Complex> h (hz.size());
            for (size_t i = 0; i < hz.size(); ++i)
                h[i] = responseOf (shown, hz[i]);
            out.traces.push_back ({ TraceRole::filters, c, juce::String ("Filters ") + channelName (c),
                                    valuesOf (curvesOf (hz, h), request.view, 0.0) });
        }

    const double reference = measurements.referenceDb();
    // An entry left empty marks a channel not predicted in the loop below; the sum fills it in
    // later.
    std::vector<Complex> predicted[2];
    double delay[2] = {};
    for (int c : channels)
    {
        if (! measurements.holds (c))
            continue;
        const auto& m = measurements.measurement (c);
        const double bulk = measurements.bulkDelayMs (c);
        const auto& measured = measurements.shownAt (c, hz);
        out.traces.push_back ({ TraceRole::measured, c,
                                juce::String (channelName (c)) + (m.throughAmplifier ? " measured through" : " measured"),
                                valuesOf (curvesOf (hz, measured, bulk), request.view, reference) });
        // Has to follow its push_back directly, as back() means the trace just added.
        onlyWithin (out.traces.back().values, hz, m.data.hz.front(), m.data.hz.back());
        // The settings' own delay comes on top of the measurement's bulk delay, so the predicted
        // curve is given a different delay from the measured one.
        delay[c] = bulk + addedDelayMs (m, now[c]);
        predicted[c] = predictedFrom (measured, m, now[c], hz);
        out.traces.push_back ({ TraceRole::predicted, c, juce::String (channelName (c)) + " predicted",
                                valuesOf (curvesOf (hz, predicted[c], delay[c]), request.view, reference) });
        onlyWithin (out.traces.back().values, hz, m.data.hz.front(), m.data.hz.back());
        if (m.data.phaseDerived)
            out.remarks.add (juce::String (channelName (c)) + ": phase derived from the level (minimum phase)");
        if (request.dynamicEqActive[c])
            out.remarks.add (juce::String (channelName (c)) + ": dynamic EQ on, left out of the prediction");
    }
    if (measurements.holds (0) && measurements.holds (1))
    {
        // The sum also on a page that shows one channel: both ways of the speaker play.
        for (int c = 0; c < 2; ++c)
            if (predicted[c].empty())
            {
                const auto& m = measurements.measurement (c);
                delay[c] = measurements.bulkDelayMs (c) + addedDelayMs (m, now[c]);
                predicted[c] = predictedFrom (measurements.shownAt (c, hz), m, now[c], hz);
            }
        // Added as complex values, so phase counts: two equal responses in phase give 6 dB more,
        // in opposite phase they cancel.
        std::vector<Complex> sum (hz.size());
        for (size_t i = 0; i < hz.size(); ++i)
            sum[i] = predicted[0][i] + predicted[1][i];
        // One delay serves the whole sum, the earlier channel's: with 3.0 and 3.4 ms it is 3.0,
        // and the 0.4 ms between the channels still shapes the curve.
        out.traces.push_back ({ TraceRole::sum, -1, "A+B predicted",
                                valuesOf (curvesOf (hz, sum, std::min (delay[0], delay[1])), request.view, reference) });
        // The sum needs both measurements, so only their overlap is kept: 20 to 2000 Hz and 500 to
        // 20000 Hz leave 500 to 2000 Hz.
        const auto& a = measurements.measurement (0).data.hz;
        const auto& b = measurements.measurement (1).data.hz;
        onlyWithin (out.traces.back().values, hz, std::max (a.front(), b.front()), std::min (a.back(), b.back()));
    }
    const int shown = request.shownChannel != 0 ? 1 : 0;
    if (request.proposal != nullptr && measurements.holds (shown))
    {
        const auto& m = measurements.measurement (shown);
        const auto h = predictedFrom (measurements.shownAt (shown, hz), m, *request.proposal, hz);
        // Computed from the proposal, whose settings may add another delay than the present ones.
        const double delay = measurements.bulkDelayMs (shown) + addedDelayMs (m, *request.proposal);
        auto values = valuesOf (curvesOf (hz, h, delay), request.view, reference);
        onlyWithin (values, hz, m.data.hz.front(), m.data.hz.back());
        if (request.target != nullptr && request.view == ResponseView::level)
        {
            // The mean distance from target to proposal, over the requested points in the range,
            // lifts the target to the proposal's level: values 3 and 5 dB above it move it up by 4
            // dB. The finite check skips points blanked just before, since one NaN would spoil the
            // whole mean.
            double mean = 0.0;
            int count = 0;
            for (size_t i = 0; i < hz.size(); ++i)
                if (hz[i] >= request.targetLoHz && hz[i] <= request.targetHiHz && std::isfinite (values[i]))
                {
                    mean += values[i] - request.target->at (hz[i]);
                    ++count;
                }
            // With no usable point the target is drawn at its own level.
            mean = count > 0 ? mean / count : 0.0;
            std::vector<double> target (hz.size(), std::numeric_limits<double>::quiet_NaN());
            for (size_t i = 0; i < hz.size(); ++i)
                if (hz[i] >= request.targetLoHz && hz[i] <= request.targetHiHz)
                    target[i] = request.target->at (hz[i]) + mean;
            out.traces.push_back ({ TraceRole::target, -1, "target", std::move (target) });
        }
        // The values are moved away here, so the target's mean has to be taken before this.
        out.traces.push_back ({ TraceRole::proposed, shown, juce::String (channelName (shown)) + " with Auto EQ", std::move (values) });
    }
    if ((measurements.holds (0) || measurements.holds (1)) && request.view == ResponseView::level)
        out.remarks.add ("0 dB = " + juce::String (reference, 1) + " dB measured");
    return out;
}
