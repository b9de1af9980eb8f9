/*
 * Works out the curves drawn for a dynamic EQ band, one for each of a fixed set of signal levels.
 * Settings enter through computeDeqDisplay, which stores the band's filter and one gain per level
 * in the display state. deqResponse reads only that stored state, so changed settings show after
 * computeDeqDisplay has run again.
 */
#include "display/DeqMaths.h"
#include "dsp/Sections.h"
#include "model/Nodes.h"

#include <cmath>

float deqLevelDistance (float mgainDb, float thresholdDb, float ratio, float levelDb) noexcept
{
    const float r = 1.0f - 1.0f / ratio;
    // Ratio 2 gives r = 0.5, so a 6 dB boost with threshold -20 centres the knee at -32, and a 6
    // dB cut at -8.
    const float t = thresholdDb - mgainDb / r;
    const float L = levelDb;
    if (mgainDb > 0.0f)
    {
        // A boost acts at low levels and fades above the threshold.
        const float s = (r + 0.5f) / 2.0f;
        if (L <= t - 5.0f)
            return 0.0f;
        // A 10 dB wide quadratic knee; at t + 5 it reaches 5 * s, where the straight line takes
        // over without a step.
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
        // Distance 0 gives the full gain j; a growing distance brings the result towards 1, no
        // effect.
        gains[k] = 1.0f - (1.0f - j) * std::pow (10.0f, -v / 20.0f);
    }
}

void computeDeqDisplay (EqDisplayState& state, int channel, int band, int type, float frequencyHz, float q,
                        float mgainDb, float thresholdDb, float ratio)
{
    if (channel < 0 || channel > 1 || band < 0 || band > 1)
        return;
    DeqBandDisplay& d = state.deq[channel][band];
    d.filter = dsp::dynamicBandFilter (type, frequencyHz, q, mgainDb);
    deqLevelGain (mgainDb, thresholdDb, ratio, d.levelGain);
    state.deqFreq[channel][band] = frequencyHz;
}

void computeDeqDisplay (EqDisplayState& state, int channel, int band, const Cdeq& node)
{
    computeDeqDisplay (state, channel, band, node.filt->type->getStep(), node.filt->freq->getValue(),
                       node.filt->qual->getValue(), node.comp->mgain->getValue(), node.comp->thres->getValue(),
                       node.comp->ratio->getValue());
}

bool deqBandActive (const Cdeq& node)
{
    // At 0 dB every level gain is 1, so the band would change nothing.
    return node.filt->type->getStep() > 0 && node.comp->mgain->getValue() != 0.0f;
}

double deqResponse (const EqDisplayState& state, int channel, int band, int curve, double frequencyHz)
{
    if (channel < 0 || channel > 1 || band < 0 || band > 1 || curve < 0 || curve >= deqCurveCount)
        return -100.0;
    const DeqBandDisplay& d = state.deq[channel][band];
    const double h2 = d.filter.magnitudeSquared (frequencyHz);
    const double factor = (1.0 - h2 * (1.0 - (double) d.levelGain[curve]))
                          * std::pow (10.0, (double) deqCurveLevel (curve) / 20.0);
    // Written as a negation so that NaN is caught along with zero and negative values before the
    // logarithm.
    if (! (factor > 0.0))
        return -100.0;
    return 20.0 * std::log10 (factor);
}


