/*
 * Computes the frequency responses of both channels from a tree of settings and writes them as CSV
 * text. displayStateFromTree has to fill an EqDisplayState first; responseCsv then evaluates that
 * state at each frequency of a list, which logSpacedFrequencies or parseFrequencyList can supply.
 * One column list gives both the header names and the functions behind the values, so a column
 * added there appears in both.
 */
#include "pages/ResponseTable.h"
#include "model/Nodes.h"
#include "pages/PeqMaths.h"
#include "pages/XoverMaths.h"

#include <cmath>
#include <functional>

namespace
{
struct Column
{
    const char* name;
    // Returns twice the level in dB. responseCsv halves it, so a result of 12 is written as
    // 6.0000.
    std::function<float (const EqDisplayState&, float)> doubledDb;
};

const std::vector<Column>& columns()
{
    static const std::vector<Column> list {
        { "xover_a_db", [] (const EqDisplayState& s, float f) { return xoverResponse (s, 0, f); } },
        { "xover_b_db", [] (const EqDisplayState& s, float f) { return xoverResponse (s, 1, f); } },
        { "peq_a_db", [] (const EqDisplayState& s, float f) { return peqResponse (s, 0, f, false); } },
        { "peq_b_db", [] (const EqDisplayState& s, float f) { return peqResponse (s, 1, f, false); } },
        { "total_a_db", [] (const EqDisplayState& s, float f) { return peqResponse (s, 0, f, true); } },
        { "total_b_db", [] (const EqDisplayState& s, float f) { return peqResponse (s, 1, f, true); } },
    };
    return list;
}
} // namespace

void displayStateFromTree (Croot& tree, EqDisplayState& state)
{
    for (int c = 0; c < 2; ++c)
    {
        Cxoversection& x = *tree.channels[c]->xover;
        for (Cxover* filter : { x.hp, x.lp })
            xover::computeXoverSections (state, c, filter == x.lp, filter->type->getStep(), filter->freq->getValue());
        state.xoverGainDb[c] = x.gain->gain->getValue();
        for (int b = 0; b < 8; ++b)
        {
            Cpeq& band = *tree.channels[c]->peq->bands[b];
            computePeqSection (state, c, b, band.type->getStep(), band.freq->getValue(), band.gain->getValue(),
                               band.qual->getValue());
        }
    }
}

// Steps are equal ratios from 20 Hz to 20 kHz: n = 4 gives 20, 200, 2000 and 20000. A single point
// is handled apart, as n - 1 would divide by zero; n of 0 or less gives an empty list.
std::vector<double> logSpacedFrequencies (int n)
{
    std::vector<double> hz;
    for (int i = 0; i < n; ++i)
        hz.push_back (n == 1 ? 20.0 : 20.0 * std::pow (1000.0, (double) i / (n - 1)));
    return hz;
}

// Stops at the first bad item, so after a false result hz may still hold the items before it:
// "100,1k,200" leaves 100 in the list. An empty item, as in "100,,200", is refused too.
bool parseFrequencyList (const juce::String& text, std::vector<double>& hz, juce::String& error)
{
    hz.clear();
    for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto t = item.trim();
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
    for (double f : hz)
    {
        csv << juce::String (f, 3);
        for (const auto& c : columns())
            csv << "," << juce::String (c.doubledDb (state, (float) f) / 2.0f, 4);
        csv << "\n";
    }
    return csv;
}
