// The responses `tzvctl response` prints, which are the curves the pages
// draw, against an exact evaluation of the same filters, for random settings
// across the whole ranges of the parameters.
#include "ExactResponse.h"
#include "model/Nodes.h"
#include "display/ResponseTable.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using exact::real;

void randomise (Cparam& p, std::mt19937& random)
{
    p.index = std::uniform_int_distribution<int> (p.minIndex, p.maxIndex) (random);
}

// Every frequency from 20 Hz to 20 kHz has the same chance on a log scale;
// now and then a grid end.
void randomiseFrequency (Cparam& p, std::mt19937& random)
{
    const int pick = std::uniform_int_distribution<int> (0, 9) (random);
    if (pick == 0)
        p.index = p.minIndex;
    else if (pick == 1)
        p.index = p.maxIndex;
    else
        randomise (p, random);
}

void randomPreset (Croot& tree, std::mt19937& random)
{
    for (Cchannel* channel : tree.channels)
    {
        for (Cxover* filter : { channel->xover->hp, channel->xover->lp })
        {
            randomise (*filter->type, random);
            randomiseFrequency (*filter->freq, random);
        }
        randomise (*channel->xover->gain->gain, random);
        for (Cpeq* band : channel->peq->bands)
        {
            randomise (*band->type, random);
            randomiseFrequency (*band->freq, random);
            randomise (*band->gain, random);
            randomise (*band->qual, random);
        }
        for (Cdeq* band : channel->deq->bands)
        {
            randomise (*band->filt->type, random);
            randomiseFrequency (*band->filt->freq, random);
            randomise (*band->filt->qual, random);
            randomise (*band->comp->mgain, random);
            randomise (*band->comp->thres, random);
            randomise (*band->comp->ratio, random);
        }
    }
}

// The exact value of each column, in the order of responseColumnNames().
std::vector<real> exactRow (Croot& tree, real hz)
{
    real xover[2], peq[2];
    for (int c = 0; c < 2; ++c)
    {
        Cchannel& ch = *tree.channels[c];
        real p = 1.0L;
        for (Cxover* filter : { ch.xover->hp, ch.xover->lp })
            p *= exact::crossoverSquared (filter->type->getStep(), filter == ch.xover->lp, filter->freq->getValue(), hz);
        xover[c] = exact::db (p) + ch.xover->gain->gain->getValue();
        real b = 1.0L;
        for (Cpeq* band : ch.peq->bands)
            b *= exact::bandSquared (band->type->getStep(), band->freq->getValue(), band->gain->getValue(),
                                     band->qual->getValue(), hz);
        peq[c] = exact::db (b);
    }
    std::vector<real> row { xover[0], xover[1], peq[0], peq[1], peq[0] + xover[0], peq[1] + xover[1] };
    for (int c = 0; c < 2; ++c)
        for (Cdeq* band : tree.channels[c]->deq->bands)
            for (int k = 0; k < 6; ++k)
                row.push_back (exact::dynamicCurveDb (band->filt->type->getStep(), band->filt->freq->getValue(),
                                                      band->filt->qual->getValue(), band->comp->mgain->getValue(),
                                                      band->comp->thres->getValue(), band->comp->ratio->getValue(),
                                                      k, hz));
    return row;
}

struct Worst
{
    real excess = -1.0L; // |error| - tolerance
    juce::String where;
};

// Compares the table with the exact values; returns the largest excess over the tolerance.
void compare (Croot& tree, const std::vector<double>& hz, Worst& worst, int& checked)
{
    EqDisplayState state;
    displayStateFromTree (tree, state);
    const auto lines = juce::StringArray::fromLines (responseCsv (state, hz).trim());
    const auto names = responseColumnNames();
    ASSERT_EQ (lines.size(), (int) hz.size() + 1);
    for (size_t i = 0; i < hz.size(); ++i)
    {
        const auto cells = juce::StringArray::fromTokens (lines[(int) i + 1], ",", {});
        ASSERT_EQ (cells.size(), names.size() + 1);
        const auto expected = exactRow (tree, hz[i]);
        for (int c = 0; c < names.size(); ++c)
        {
            const real shown = cells[c + 1].getDoubleValue();
            const real excess = std::abs (shown - expected[(size_t) c]) - exact::displayTolerance (expected[(size_t) c]);
            ++checked;
            if (excess > worst.excess)
            {
                worst.excess = excess;
                worst.where = names[c] + " at " + juce::String (hz[i], 3) + " Hz: shown " + cells[c + 1]
                              + ", exact " + juce::String ((double) expected[(size_t) c], 4);
            }
        }
    }
}
} // namespace

TEST (ResponseTable, EveryColumnIsExactForRandomPresetsFrom20HzTo20kHz)
{
    std::mt19937 random (20251215);
    // The table's own log-spaced frequencies and, for every preset, the
    // frequencies of its filters and random ones in between.
    const auto grid = logSpacedFrequencies (61);
    Worst worst;
    int checked = 0;
    for (int preset = 0; preset < 100; ++preset)
    {
        Croot tree;
        randomPreset (tree, random);
        std::vector<double> hz = grid;
        for (Cchannel* ch : tree.channels)
        {
            for (Cpeq* band : ch->peq->bands)
                hz.push_back (band->freq->getValue());
            for (Cdeq* band : ch->deq->bands)
                hz.push_back (band->filt->freq->getValue());
            hz.push_back (ch->xover->hp->freq->getValue());
            hz.push_back (ch->xover->lp->freq->getValue());
        }
        for (int i = 0; i < 20; ++i)
            hz.push_back (20.0 * std::pow (1000.0, std::uniform_real_distribution<double> (0.0, 1.0) (random)));
        compare (tree, hz, worst, checked);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT (checked, 100 * 100 * 30);
    EXPECT_LE (worst.excess, 0.0L) << worst.where;
}

TEST (ResponseTable, TheMeasuredBassCasesAreExact)
{
    // A +15 dB, Q 10 band at 20 Hz with a -15 dB low shelf; a +6 dB low
    // shelf; a dynamic-EQ band at 50 Hz; a Butterworth 12 dB high-pass at
    // 20 Hz. Each against its closed form, much closer than the display needs.
    Croot tree;
    Cchannel& a = *tree.channels[0];
    a.peq->bands[0]->type->readText ("PEQ");
    a.peq->bands[0]->freq->setValue (20.0f);
    a.peq->bands[0]->gain->setValue (15.0f);
    a.peq->bands[0]->qual->setValue (10.0f);
    a.peq->bands[1]->type->readText ("LS12");
    a.peq->bands[1]->freq->setValue (200.0f);
    a.peq->bands[1]->gain->setValue (-15.0f);
    Cchannel& b = *tree.channels[1];
    b.peq->bands[0]->type->readText ("LS12");
    b.peq->bands[0]->freq->setValue (60.0f);
    b.peq->bands[0]->gain->setValue (6.0f);
    b.xover->hp->type->readText ("BUT12");
    b.xover->hp->freq->setValue (20.0f);
    b.xover->gain->gain->setValue (0.0f);
    Cdeq& d = *a.deq->bands[0];
    d.filt->type->readText ("BP");
    d.filt->freq->setValue (50.0f);
    d.filt->qual->setValue (4.0f);
    d.comp->mgain->setValue (-12.0f);
    d.comp->thres->setValue (-40.0f);

    EqDisplayState state;
    displayStateFromTree (tree, state);
    const std::vector<double> hz { 20.0, 25.0, 31.5, 40.0, 50.0, 63.0, 100.0 };
    const auto lines = juce::StringArray::fromLines (responseCsv (state, hz).trim());
    const auto names = responseColumnNames();
    for (size_t i = 0; i < hz.size(); ++i)
    {
        const auto cells = juce::StringArray::fromTokens (lines[(int) i + 1], ",", {});
        const auto expected = exactRow (tree, hz[i]);
        for (int c = 0; c < names.size(); ++c)
            EXPECT_NEAR (cells[c + 1].getDoubleValue(), (double) expected[(size_t) c], 0.0002)
                << names[c] << " at " << hz[i] << " Hz";
    }
    // Channel B's high-pass reads -3.01 dB at its cut-off.
    EXPECT_EQ (lines[1].upToFirstOccurrenceOf (",", false, false), "20.000");
    EXPECT_NEAR (juce::StringArray::fromTokens (lines[1], ",", {})[2].getDoubleValue(), -3.0103, 0.0002);
}
