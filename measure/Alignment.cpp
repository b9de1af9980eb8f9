/*
 * Searches for the delay and polarity that make two speaker channels add up best around their
 * crossover. The proposal step predicts both channels from their measurements and the current
 * settings, then tries the whole grid of delays and polarities on either channel and keeps the one
 * with the smallest coherence loss. It leaves the tree alone; a separate step writes the proposal,
 * and another puts it into words. Describe a proposal before applying it, since its starting
 * values are read from the tree at that moment.
 */
#include "measure/Alignment.h"
#include "model/Nodes.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int delaySteps = 500; // 0 to 5 ms in 0.01 ms steps

// Two responses in phase give a ratio of 1 and 0 dB; equal ones 90 degrees apart give 0.707 and
// about -3 dB. Where both are silent the ratio counts as 1, and the floor of 1e-15 keeps a full
// cancellation at -300 dB instead of minus infinity. b needs at least as many points as a.
double lossOf (const std::vector<Complex>& a, const std::vector<Complex>& b, double sign)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const double whole = std::abs (a[i]) + std::abs (b[i]);
        const double ratio = whole > 0.0 ? std::abs (a[i] + sign * b[i]) / whole : 1.0;
        const double db = 20.0 * std::log10 (std::max (ratio, 1e-15));
        sum += db * db;
    }
    return a.empty() ? 0.0 : std::sqrt (sum / (double) a.size());
}
} // namespace

double coherenceLoss (const std::vector<Complex>& a, const std::vector<Complex>& b)
{
    return lossOf (a, b, 1.0);
}

AlignmentProposal proposeAlignment (Croot& tree, const LoadedMeasurement& a, const LoadedMeasurement& b)
{
    AlignmentProposal p;
    const Cxover& lowPassA = *tree.channels[0]->xover->lp;
    const Cxover& highPassB = *tree.channels[1]->xover->hp;
    double fc = 0.0;
    if (lowPassA.type->getStep() != 0)
        fc = lowPassA.freq->getValue();
    else if (highPassB.type->getStep() != 0)
        fc = highPassB.freq->getValue();
    else
    {
        p.error = "no crossover frequency: channel A's low-pass and channel B's high-pass are off";
        return p;
    }
    // One octave either side: a crossover at 2000 Hz is judged from 1000 to 4000 Hz.
    p.loHz = fc / 2.0;
    p.hiHz = fc * 2.0;
    std::vector<double> hz;
    for (double f : a.data.hz)
        if (f >= p.loHz && f <= p.hiHz)
            hz.push_back (f);
    if (hz.size() < 2)
    {
        p.error = "channel A's measurement has fewer than 2 points from " + juce::String (p.loHz, 1) + " to "
                  + juce::String (p.hiHz, 1) + " Hz";
        return p;
    }

    const auto ha = predictedAt (a, channelFilters (tree, 0), hz);
    const auto hb = predictedAt (b, channelFilters (tree, 1), hz);
    // Starting from the present loss means a candidate has to beat leaving things as they are; if
    // none does, the proposal keeps a delay of 0 and no inversion.
    p.lossBefore = p.lossAfter = coherenceLoss (ha, hb);

    // Each delay step turns a channel's response by a fixed angle per
    // frequency: one rotation factor per point, applied step by step.
    std::vector<Complex> step (hz.size());
    // 0.00001 is the 0.01 ms step in seconds. At 1000 Hz that turns the phase by 3.6 degrees, at
    // 2000 Hz by 7.2.
    for (size_t i = 0; i < hz.size(); ++i)
        step[i] = std::polar (1.0, -2.0 * pi * hz[i] * 0.00001);
    for (int channel = 0; channel < 2; ++channel)
    {
        auto moved = channel == 0 ? ha : hb;
        const auto& fixed = channel == 0 ? hb : ha;
        for (int s = 0; s <= delaySteps; ++s)
        {
            // Step 0 is judged unrotated, so polarity alone is tried as well.
            if (s > 0)
                for (size_t i = 0; i < moved.size(); ++i)
                    moved[i] *= step[i];
            for (bool invert : { false, true })
            {
                // Channel A stays the first argument in both cases, so the sign falls on channel B
                // whichever channel is delayed.
                const double loss = channel == 0 ? lossOf (moved, fixed, invert ? -1.0 : 1.0)
                                                 : lossOf (fixed, moved, invert ? -1.0 : 1.0);
                // The margin stops rounding noise from replacing an equal result, so a tie goes to
                // the candidate tried first: channel A before B, the shorter delay, the polarity
                // kept.
                if (loss < p.lossAfter - 1e-9)
                {
                    p.lossAfter = loss;
                    p.delayedChannel = channel;
                    p.addedDelayMs = s * 0.01;
                    p.invertB = invert;
                }
            }
        }
    }
    return p;
}

std::vector<Cnode*> applyAlignment (Croot& tree, const AlignmentProposal& p)
{
    std::vector<Cnode*> changed;
    if (p.error.isNotEmpty())
        return changed;
    if (p.addedDelayMs > 0.0)
    {
        Cdelay& delay = *tree.channels[p.delayedChannel]->delay;
        // Adds to the delay already set, so applying the same proposal twice delays the channel
        // twice.
        delay.del->setValue (delay.del->getValue() + (float) p.addedDelayMs);
        changed.push_back (&delay);
    }
    if (p.invertB)
    {
        Cdelay& delay = *tree.channels[1]->delay;
        delay.pol->setStep (delay.pol->getStep() >= 90 ? 0 : 180);
        // When channel B was also the delayed one, its node is already in the list and must not
        // appear twice.
        if (changed.empty() || changed.back() != &delay)
            changed.push_back (&delay);
    }
    return changed;
}

juce::String describeAlignment (Croot& tree, const AlignmentProposal& p)
{
    if (p.error.isNotEmpty())
        return p.error + "\n";
    const char* const names[] = { "A", "B" };
    juce::String out;
    const Cdelay& delay = *tree.channels[p.delayedChannel]->delay;
    const double from = delay.del->getValue();
    out << "delay " << names[p.delayedChannel] << " +" << juce::String (p.addedDelayMs, 2) << " ms ("
        << juce::String (from, 2) << " -> " << juce::String (from + p.addedDelayMs, 2) << " ms)";
    // Uses the same threshold of 90 as applyAlignment, so the text names the polarity that
    // applying would really switch from.
    const int polarity = tree.channels[1]->delay->pol->getStep() >= 90 ? 180 : 0;
    out << ", polarity B " << (p.invertB ? juce::String (polarity) + " -> " + juce::String (180 - polarity) + " deg"
                                        : juce::String (polarity) + " deg (kept)")
        << "\n";
    out << "coherence loss: " << juce::String (p.lossBefore, 2) << " dB -> " << juce::String (p.lossAfter, 2) << " dB ("
        << juce::String (juce::roundToInt (p.loHz)) << "-" << juce::String (juce::roundToInt (p.hiHz)) << " Hz)\n";
    return out;
}
