/*
 * Builds a CSV table of filter responses from a parameter tree. displayStateFromTree first turns
 * the tree's values into display sections; responseCsv then evaluates each column's function on
 * that state at each frequency. The frequencies come from a caller's list, which
 * logSpacedFrequencies or parseFrequencyList can produce. Header names and row values both come
 * from columns(), which keeps them in the same order.
 */
#include "display/ResponseTable.h"
#include "model/Nodes.h"
#include "display/DeqMaths.h"
#include "display/PeqMaths.h"
#include "display/XoverMaths.h"

#include <cmath>
#include <functional>

namespace
{
struct Column
{
    juce::String name;
    // Takes the state and a frequency in Hz and returns the value to print.
    std::function<double (const EqDisplayState&, double)> db;
};

std::vector<Column> makeColumns()
{
    // The crossover and parametric EQ graphs plot doubled decibels; the table halves them.
    std::vector<Column> list {
        { "xover_a_db", [] (const EqDisplayState& s, double f) { return xoverResponse (s, 0, f) / 2.0; } },
        { "xover_b_db", [] (const EqDisplayState& s, double f) { return xoverResponse (s, 1, f) / 2.0; } },
        { "peq_a_db", [] (const EqDisplayState& s, double f) { return peqResponse (s, 0, f, false) / 2.0; } },
        { "peq_b_db", [] (const EqDisplayState& s, double f) { return peqResponse (s, 1, f, false) / 2.0; } },
        { "total_a_db", [] (const EqDisplayState& s, double f) { return peqResponse (s, 0, f, true) / 2.0; } },
        { "total_b_db", [] (const EqDisplayState& s, double f) { return peqResponse (s, 1, f, true) / 2.0; } },
    };
    // The dynamic-EQ curves as the band graphs draw them, by channel, band and input level.
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < deqCurveCount; ++k)
            {
                // The level becomes part of the name, with "m" for minus: channel 0, band 0 gives
                // "deq_a1_m50" for curve 0 and "deq_a1_0" for curve 5.
                const int level = (int) deqCurveLevel (k);
                const juce::String name = juce::String ("deq_") + (c == 0 ? "a" : "b") + juce::String (b + 1) + "_"
                                          + (level < 0 ? "m" + juce::String (-level) : juce::String (level));
                // The indices are captured by value because the function is called after these
                // loops have ended.
                list.push_back ({ name, [c, b, k] (const EqDisplayState& s, double f) {
                                     return deqResponse (s, c, b, k, f);
                                 } });
            }
    return list;
}

std::vector<Column> columns()
{
    return makeColumns();
}
} // namespace

// Follows the tree's pointers without checking them, so both channels and their sections must
// exist. Of the active flags only deqActive is set; the others keep what the caller's state held.
void displayStateFromTree (Croot& tree, EqDisplayState& state)
{
    for (int c = 0; c < 2; ++c)
    {
        Cxoversection& x = *tree.channels[c]->xover;
        for (Cxover* filter : { x.hp, x.lp })
        {
            xover::computeXoverSections (state, c, filter == x.lp, filter->type->getStep(), filter->freq->getValue());
            // Frequencies lie as channel 0 high-pass, channel 0 low-pass, then the same for
            // channel 1, so channel 1's low-pass is entry 3.
            state.xoverFreq[2 * c + (filter == x.lp ? 1 : 0)] = filter->freq->getValue();
        }
        state.xoverGainDb[c] = x.gain->gain->getValue();
        for (int b = 0; b < 8; ++b)
        {
            Cpeq& band = *tree.channels[c]->peq->bands[b];
            computePeqSection (state, c, b, band.type->getStep(), band.freq->getValue(), band.gain->getValue(),
                               band.qual->getValue());
            // Written again because computePeqSection leaves the frequency alone when it refuses
            // the type.
            state.peqFreq[c][b] = band.freq->getValue();
        }

        Cdeqsection& deq = *tree.channels[c]->deq;
        for (int b = 0; b < 2; ++b)
        {
            computeDeqDisplay (state, c, b, *deq.bands[b]);
            state.deqFreq[c][b] = deq.bands[b]->filt->freq->getValue();
        }
        state.deqActive[c] = deqBandActive (*deq.bands[0]) || deqBandActive (*deq.bands[1]);
    }
}

std::vector<double> logSpacedFrequencies (int n)
{
    std::vector<double> hz;
    // n = 4 gives 20, 200, 2000 and 20000. A single point is handled apart, since i / (n - 1)
    // would be 0 / 0; n of 0 or less gives an empty list.
    for (int i = 0; i < n; ++i)
        hz.push_back (n == 1 ? 20.0 : 20.0 * std::pow (1000.0, (double) i / (n - 1)));
    return hz;
}

// The list is cleared first, and on a bad item it still holds the values before it, so use it only
// when the result is true.
bool parseFrequencyList (const juce::String& text, std::vector<double>& hz, juce::String& error)
{
    hz.clear();
    for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto t = item.trim();
        // The character test comes before the conversion's result is used, so "100Hz" is refused
        // while "1e3" passes as 1000. An empty item, as in "20,,50", is refused too.
        const bool number = t.isNotEmpty() && t.containsOnly ("0123456789.eE+-")
                            && t.containsAnyOf ("0123456789");
        const double f = t.getDoubleValue();
        if (! number || ! std::isfinite (f) || f <= 0.0 || f > 48000.0)
        {
            error = "'" + t + "' is not a frequency in Hz above 0 and up to 48000";
            return false;
        }
        hz.push_back (f);
    }
    if (hz.empty())
        error = "no frequencies given";
    return ! hz.empty();
}

juce::StringArray responseColumnNames()
{
    juce::StringArray names;
    for (const auto& c : columns())
        names.add (c.name);
    return names;
}

juce::String responseCsv (const EqDisplayState& state, const std::vector<double>& hz)
{
    juce::String csv = "hz," + responseColumnNames().joinIntoString (",") + "\n";
    // Built once before the loop, so the rows share one set of functions.
    const auto table = columns();
    for (double f : hz)
    {
        csv << juce::String (f, 3);
        for (const auto& c : table)
            csv << "," << juce::String (c.db (state, f), 4);
        csv << "\n";
    }
    return csv;
}
