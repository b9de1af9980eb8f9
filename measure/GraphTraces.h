// What a response graph shows of the measurements: per channel the
// measurement and the prediction with the settings now, and the two
// channels' acoustic sum, as level, phase or group delay. In the phase and
// group-delay views the filters' own curves come from here too (the level
// view draws those as it always has).
#pragma once

#include "measure/AutoEq.h"
#include "measure/SpeakerMeasurements.h"

#include <juce_core/juce_core.h>

#include <vector>

enum class ResponseView
{
    level,
    phase,
    groupDelay
};

enum class TraceRole
{
    filters,
    measured,
    predicted,
    sum,
    proposed, // the prediction with settings not yet applied (an Auto EQ fit)
    target    // the curve such settings follow
};

struct Trace
{
    TraceRole role = TraceRole::filters;
    int channel = 0; // the sum: -1
    juce::String label;
    // dB (the measurements' relative to the reference level), degrees from
    // -180 to 180, or ms, one per frequency asked for.
    std::vector<double> values;
};

struct GraphTraces
{
    std::vector<Trace> traces;
    // Said beside the curves: what they leave out, what was derived, the
    // reference level.
    juce::StringArray remarks;
};

struct GraphRequest
{
    enum class Page
    {
        crossover,
        parametricEq
    };
    Page page = Page::crossover;
    ResponseView view = ResponseView::level;
    // The parametric EQ page shows one channel, with the crossover's filters
    // when asked; the crossover page both channels, or channel A alone while
    // channel B mirrors it.
    int shownChannel = 0;
    bool withCrossover = false;
    bool channelBShown = true;
    // Channels with a dynamic-EQ band switched on: a prediction leaves it out.
    bool dynamicEqActive[2] = { false, false };
    // Settings proposed for the shown channel, drawn over its prediction,
    // with the target they follow over the range (level view), at the level
    // of the proposal's mean there.
    const ChannelFilters* proposal = nullptr;
    const AutoEqTarget* target = nullptr;
    double targetLoHz = 20.0, targetHiHz = 20000.0;
};

GraphTraces graphTraces (Croot& tree, const SpeakerMeasurements& measurements, const GraphRequest& request,
                         const std::vector<double>& hz);

// The filters a page's curves show: the crossover page the high- and
// low-pass filters with the crossover gain; the parametric EQ page the
// eight bands (and the crossover with them when asked).
ChannelFilters pageFilters (const ChannelFilters& filters, const GraphRequest& request);
