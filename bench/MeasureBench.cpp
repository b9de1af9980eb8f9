// Measurements: reading a long file, its minimum phase, and the prediction
// of both channels and their sum after a handle moved.
#include "measure/Alignment.h"
#include "measure/Measurement.h"
#include "measure/MinimumPhase.h"
#include "measure/PredictTable.h"
#include "model/Nodes.h"
#include "model/PresetText.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A woofer-like response at n points log-spaced from 10 Hz to 24 kHz.
juce::String longMeasurement (int n, bool withPhase)
{
    juce::String text = "* Measurement data measured by REW\n";
    for (int i = 0; i < n; ++i)
    {
        const double f = 10.0 * std::pow (2400.0, (double) i / (n - 1));
        const double x = f / 50.0;
        const double db = 20.0 * std::log10 (x * x / std::sqrt ((1 - x * x) * (1 - x * x) + x * x * 2.0)) + 85.0;
        text << juce::String (f, 6) << ";" << juce::String (db, 6).replaceCharacter ('.', ',');
        if (withPhase)
            text << ";" << juce::String (std::fmod (i * 0.7, 360.0) - 180.0, 6).replaceCharacter ('.', ',');
        text << "\n";
    }
    return text;
}
// The built-in settings with a Bi-Amp crossover: LR24 at 2 kHz between the channels.
void twoWayCrossover (Croot& tree)
{
    loadBuiltinSettings (tree);
    tree.channels[0]->xover->lp->type->setStep (8);
    tree.channels[0]->xover->lp->freq->setValue (2000.0f);
    tree.channels[1]->xover->hp->type->setStep (8);
    tree.channels[1]->xover->hp->freq->setValue (2000.0f);
}
} // namespace

// The target: a 20,000-line file read in at most 30 ms.
static void BM_ReadTwentyThousandLineMeasurement (benchmark::State& state)
{
    const auto text = longMeasurement (20000, true);
    for (auto _ : state)
    {
        Measurement m;
        benchmark::DoNotOptimize (readMeasurement (text, m));
    }
}
BENCHMARK (BM_ReadTwentyThousandLineMeasurement)->Unit (benchmark::kMillisecond);

// The target: the minimum phase of such a file in at most 20 ms.
static void BM_MinimumPhaseOfTwentyThousandPoints (benchmark::State& state)
{
    Measurement m;
    readMeasurement (longMeasurement (20000, true), m);
    for (auto _ : state)
        benchmark::DoNotOptimize (minimumPhaseDegrees (m.hz, m.db));
}
BENCHMARK (BM_MinimumPhaseOfTwentyThousandPoints)->Unit (benchmark::kMillisecond);

// The target: both channels and their sum at 1,000 points after a handle
// moved (the channel's filters made again) in at most 0.5 ms.
static void BM_PredictBothChannelsAndSumAtThousandPoints (benchmark::State& state)
{
    Croot tree;
    twoWayCrossover (tree);
    PredictCall call;
    for (auto& c : call.channel)
    {
        c.emplace();
        readMeasurement (longMeasurement (2000, true), c->data);
    }
    for (int i = 0; i < 1000; ++i)
        call.hz.push_back (20.0 * std::pow (1000.0, i / 999.0));
    // The measurements at the graph's frequencies stay while a handle moves.
    const std::vector<Complex> measured[2] = { measuredAt (call.channel[0]->data, call.hz),
                                               measuredAt (call.channel[1]->data, call.hz) };
    int step = 0;
    for (auto _ : state)
    {
        tree.channels[0]->xover->lp->freq->setStep (300 + (step++ % 100));
        const ChannelFilters now[2] = { channelFilters (tree, 0), channelFilters (tree, 1) };
        std::vector<Complex> h[2];
        for (int c = 0; c < 2; ++c)
            h[c] = predictedFrom (measured[c], *call.channel[c], now[c], call.hz);
        std::vector<Complex> sum (call.hz.size());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = h[0][i] + h[1][i];
        benchmark::DoNotOptimize (curvesOf (call.hz, sum));
    }
}
BENCHMARK (BM_PredictBothChannelsAndSumAtThousandPoints)->Unit (benchmark::kMicrosecond);

// The target: the alignment search (two channels, 501 delays, two
// polarities) in at most 50 ms, over two octaves of a 1/48-octave measurement.
static void BM_AlignmentSearch (benchmark::State& state)
{
    Croot tree;
    twoWayCrossover (tree);
    LoadedMeasurement a, b;
    juce::String flat, late;
    for (int i = 0; i <= 480; ++i)
    {
        const double f = 20.0 * std::pow (2.0, i / 48.0);
        flat << juce::String (f, 5) << " 0 0\n";
        late << juce::String (f, 5) << " 0 " << juce::String (std::remainder (-360.0 * f * 0.0004, 360.0), 5) << "\n";
    }
    readMeasurement (flat, a.data);
    readMeasurement (late, b.data);
    for (auto _ : state)
        benchmark::DoNotOptimize (proposeAlignment (tree, a, b));
}
BENCHMARK (BM_AlignmentSearch)->Unit (benchmark::kMillisecond);
