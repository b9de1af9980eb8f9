/*
 * Computes the curves of a dynamic EQ band for display. computeDeqDisplay turns the band's
 * settings into a filter section and one linear gain per level curve and stores them in an
 * EqDisplayState; deqResponse later combines the two into dB at a frequency. A band therefore has
 * to be computed before its response is read. deqResponseBand1 and deqResponseBand2 work on the
 * shared eqDisplay and on the channel in currentDeqTab, which computeDeqDisplay sets to the
 * channel it computes.
 */
#include "pages/DeqMaths.h"
#include "model/Nodes.h"

#include <cmath>

// Gives how far, in dB, the band has faded from its full gain at an input level; 0 is the full
// effect. The bend lies at t, and a quadratic knee 5 dB to either side joins the flat and the
// sloped part without a step. With 6 dB, ratio 2 and threshold -30, r is 0.5, t is -42 and s is
// 0.5, so level -37 gives 2.5 by both formulas. A ratio of 0 or 1 would divide by zero.
float deqLevelDistance (float mgainDb, float thresholdDb, float ratio, float levelDb) noexcept
{
    const float r = 1.0f - 1.0f / ratio;
    const float t = thresholdDb - mgainDb / r;
    const float L = levelDb;
    if (mgainDb > 0.0f)
    {
        // A boost acts at low levels and fades above the threshold.
        const float s = (r + 0.5f) / 2.0f;
        if (L <= t - 5.0f)
            return 0.0f;
        if (L < t + 5.0f)
            return s * (L - t + 5.0f) * (L - t + 5.0f) / 20.0f;
        return s * (L - t);
    }
    // A cut acts at high levels and fades below the threshold.
    const float s = r / 4.0f;
    if (L <= t - 5.0f)
        return s * (t - L);
    if (L < t + 5.0f)
        return s * (L - t - 5.0f) * (L - t - 5.0f) / 20.0f;
    return 0.0f;
}

void deqLevelGain (float mgainDb, float thresholdDb, float ratio, float gains[deqCurveCount]) noexcept
{
    const float j = std::pow (10.0f, mgainDb / 20.0f);
    for (int k = 0; k < deqCurveCount; ++k)
    {
        const float v = deqLevelDistance (mgainDb, thresholdDb, ratio, deqCurveLevel (k));
        // Distance 0 gives the full gain j and a large distance tends to 1, no change. For 6 dB, j
        // is about 2, so a distance of 20 gives about 1.1.
        gains[k] = 1.0f - (1.0f - j) * std::pow (10.0f, -v / 20.0f);
    }
}

namespace
{
// The band's filter section at unity gain in its pass band.
Biquad bandFilter (int type, float frequencyHz, float q, float mgainDb)
{
    // Prewarped for the bilinear transform, so the corner lands on frequencyHz. The frequency must
    // lie above 0 and below half of displaySampleRate, where the tangent is positive.
    const double k = std::tan (3.14159265358979323846 * (double) frequencyHz / (double) displaySampleRate);
    const double kk = k * k;
    const double root2 = 1.4142135623730951;
    const auto section = [] (double b0, double b1, double b2, double a1, double a2) {
        return Biquad { (float) b0, (float) b1, (float) b2, (float) a1, (float) a2 };
    };
    switch (type)
    {
        case deqBP:
        {
            const double a = std::pow (10.0, (double) mgainDb / 20.0);
            // A boost narrows the band-pass: at 12 dB a is about 4, so the section behaves as if q
            // were doubled.
            const double r = a > 1.0 ? k / (std::sqrt (a) * q) : k / q;
            const double d = 1.0 + r + kk;
            return section (r / d, 0.0, -r / d, 2.0 * (kk - 1.0) / d, (1.0 - r + kk) / d);
        }
        case deqLP6: return section (k / (k + 1.0), k / (k + 1.0), 0.0, (k - 1.0) / (k + 1.0), 0.0);
        case deqLP12:
        {
            const double d = 1.0 + root2 * k + kk;
            return section (kk / d, 2.0 * kk / d, kk / d, 2.0 * (kk - 1.0) / d, (1.0 - root2 * k + kk) / d);
        }
        case deqHP6: return section (1.0 / (k + 1.0), -1.0 / (k + 1.0), 0.0, (k - 1.0) / (k + 1.0), 0.0);
        case deqHP12:
        {
            const double d = 1.0 + root2 * k + kk;
            return section (1.0 / d, -2.0 / d, 1.0 / d, 2.0 * (kk - 1.0) / d, (1.0 - root2 * k + kk) / d);
        }
        // Another type gets a section that passes nothing, which leaves deqResponse with the plain
        // curve level.
        default: return section (0.0, 0.0, 0.0, 0.0, 0.0);
    }
}
} // namespace

void computeDeqDisplay (EqDisplayState& state, int channel, int band, int type, float frequencyHz, float q,
                        float mgainDb, float thresholdDb, float ratio)
{
    if (channel < 0 || channel > 1 || band < 0 || band > 1)
        return;
    state.currentDeqTab = channel;
    DeqBandDisplay& d = state.deq[channel][band];
    d.filter = bandFilter (type, frequencyHz, q, mgainDb);
    deqLevelGain (mgainDb, thresholdDb, ratio, d.levelGain);
    state.deqFreq[channel][band] = frequencyHz;
}

void computeDeqDisplay (int channel, int band, int type, float frequencyHz, float q, float mgainDb,
                        float thresholdDb, float ratio)
{
    computeDeqDisplay (eqDisplay, channel, band, type, frequencyHz, q, mgainDb, thresholdDb, ratio);
}

void computeDeqDisplay (EqDisplayState& state, int channel, int band, const Cdeq& node)
{
    computeDeqDisplay (state, channel, band, node.filt->type->getStep(), node.filt->freq->getValue(),
                       node.filt->qual->getValue(), node.comp->mgain->getValue(), node.comp->thres->getValue(),
                       node.comp->ratio->getValue());
}

bool deqBandActive (const Cdeq& node)
{
    return node.filt->type->getStep() > 0 && node.comp->mgain->getValue() != 0.0f;
}

float deqResponse (const EqDisplayState& state, int channel, int band, int curve, float frequencyHz)
{
    if (channel < 0 || channel > 1 || band < 0 || band > 1 || curve < 0 || curve >= deqCurveCount)
        return -100.0f;
    const DeqBandDisplay& d = state.deq[channel][band];
    const float w = 6.2831855f * frequencyHz / displaySampleRate;
    const float h2 = d.filter.magnitudeSquared (w);
    // h2 blends between no change (0) and the full level gain (1). With h2 0.5, level gain 2 and a
    // -20 dB curve, the factor is 1.5 * 0.1 = 0.15, about -16.5 dB.
    const float factor = (1.0f - h2 * (1.0f - d.levelGain[curve])) * std::pow (10.0f, deqCurveLevel (curve) / 20.0f);
    // Written as a negation so that NaN is caught as well and does not reach the logarithm.
    if (! (factor > 0.0f))
        return -100.0f;
    return 20.0f * std::log10 (factor);
}

float deqResponseBand1 (int curve, float frequencyHz)
{
    return deqResponse (eqDisplay, eqDisplay.currentDeqTab != 0 ? 1 : 0, 0, curve, frequencyHz);
}

float deqResponseBand2 (int curve, float frequencyHz)
{
    return deqResponse (eqDisplay, eqDisplay.currentDeqTab != 0 ? 1 : 0, 1, curve, frequencyHz);
}
