/*
 * Turns a prediction request into CSV text. Each channel with a measurement is predicted and
 * converted to level, phase and group delay, while its complex values are kept so that the two
 * channels can be summed before any smoothing. The table's frequencies come from the call, or else
 * from the first measurement present.
 */
#include "measure/PredictTable.h"

namespace
{
std::vector<double> defaultFrequencies (const PredictCall& call)
{
    // B's points set the grid only when A has no measurement; with neither loaded the grid is
    // empty and the table is just its header line.
    for (const auto& m : call.channel)
        if (m.has_value())
        {
            std::vector<double> hz;
            for (double f : m->data.hz)
                if (f >= 20.0 && f <= 20000.0)
                    hz.push_back (f);
            return hz;
        }
    return {};
}

juce::String number (double v, int decimals)
{
    return juce::String (v, decimals);
}
} // namespace

juce::String predictionCsv (const PredictCall& call, const ChannelFilters (&now)[2])
{
    const auto hz = call.hz.empty() ? defaultFrequencies (call) : call.hz;
    std::vector<Complex> h[2];
    Curves curves[3];
    bool shown[3] = {};
    double delay[2] = {};
    for (int c = 0; c < 2; ++c)
        if (call.channel[c].has_value())
        {
            h[c] = predictedAt (*call.channel[c], now[c], hz);
            delay[c] = addedDelayMs (*call.channel[c], now[c]);
            curves[c] = curvesOf (hz, h[c], delay[c]);
            shown[c] = true;
        }
    if (shown[0] && shown[1])
    {
        std::vector<Complex> sum (hz.size());
        for (size_t i = 0; i < hz.size(); ++i)
            sum[i] = h[0][i] + h[1][i];
        // The smaller delay is common to both channels: with 2 ms and 5 ms, 2 ms is taken out
        // before unwrapping and added back to the group delay.
        curves[2] = curvesOf (hz, sum, juce::jmin (delay[0], delay[1]));
        shown[2] = true;
    }
    for (int k = 0; k < 3; ++k)
        if (shown[k])
            smoothLevel (hz, curves[k], call.smoothing);

    const char* const names[] = { "a", "b", "sum" };
    juce::String out = "hz";
    for (int k = 0; k < 3; ++k)
        if (shown[k])
            out << "," << names[k] << "_db," << names[k] << "_deg," << names[k] << "_gd_ms";
    out << "\n";
    for (size_t i = 0; i < hz.size(); ++i)
    {
        out << number (hz[i], 3);
        for (int k = 0; k < 3; ++k)
            if (shown[k])
                out << "," << number (curves[k].db[i], 3) << "," << number (curves[k].degrees[i], 2) << ","
                    << number (curves[k].groupDelayMs[i], 4);
        out << "\n";
    }
    return out;
}
