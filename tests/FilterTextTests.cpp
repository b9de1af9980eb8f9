// Reading room-correction filter texts as REW and Equalizer APO write them.
#include "presets/FilterText.h"

#include <gtest/gtest.h>

namespace
{
// Feeds filter texts to readFilterText and checks the FilterText it fills and the message it
// returns, where an empty message means success. One table holds accepted texts with the values
// expected from them, another holds refused texts with a fragment of the expected message. Small
// separate tests cover shelf slope and the limit of eight active filters. The last test runs the
// other way: it writes stored bands out with filterTextFromBands and reads them back, so writer
// and reader must agree on types, corners and slopes.
const char* const rewExport = "Filter Settings file\n"
                              "\n"
                              "Room EQ V5.20.13\n"
                              "Dated: 12-Mar-2024 21:03:11\n"
                              "\n"
                              "Notes:\n"
                              "\n"
                              "Equaliser: Generic\n"
                              "Average 1\n"
                              "Filter  1: ON  PK       Fc   28.55 Hz  Gain  -4.30 dB  Q  4.914\n"
                              "Filter  2: ON  PK       Fc   63.10 Hz  Gain  -7.00 dB  Q  2.500\n"
                              "Filter  3: ON  None\n"
                              "Filter  4: ON  None\n"
                              "Filter 20: ON  None\n";

// One accepted text and what reading it must give. Only the first and last filters are described,
// so a text with one filter states the same filter twice.
struct Good
{
    const char* name;
    const char* text;
    // Filters switched OFF are kept in the list, so the first count includes them and the second
    // does not.
    int filters, active;
    bool preamp;
    // The sum of all preamp lines, 0 when the text has none; the flag before it tells a missing
    // preamp from one of 0 dB.
    double preampDb;
    // The first filter, then the last.
    TextFilter::Shape shape;
    double hz, gainDb, q;
    TextFilter::Shape lastShape;
    // True when Fc names the shelf's corner, false when it names the centre; peaks expect false.
    bool lastCorner;
    // The slope is the text's dB figure over 12, so 9 dB gives 0.75, or the S value itself. It
    // stays 0 when the text gives none, and a shelf without a Q expects 1/sqrt(2).
    double lastQ, lastSlope;
};

// The REW export expects two filters because its "ON None" slots are skipped, and the number 20 on
// its last slot does not matter. Preamps of -1 and -2 dB add up to -3 dB. A bandwidth of one
// octave becomes Q = sqrt(2^1) / (2^1 - 1) = 1.4142.
const Good goodCases[] = {
    { "rew generic export", rewExport, 2, 2, false, 0.0, TextFilter::peak, 28.55, -4.30, 4.914, TextFilter::peak,
      false, 2.5, 0.0 },
    { "apo numbered with preamp and LSC at its centre",
      "Preamp: -6.7 dB\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q 1.41\nFilter 2: ON LSC Fc 105 Hz Gain -6.6 dB Q 0.7\n",
      2, 2, true, -6.7, TextFilter::peak, 100.0, 3.0, 1.41, TextFilter::lowShelf, false, 0.7, 0.0 },
    { "apo without numbers, HSC", "Filter: ON PK Fc 50 Hz Gain -2 dB Q 3\nFilter: ON HSC Fc 10000 Hz Gain 4.5 dB Q 0.7\n",
      2, 2, false, 0.0, TextFilter::peak, 50.0, -2.0, 3.0, TextFilter::highShelf, false, 0.7, 0.0 },
    { "LS 6dB and HS 12dB: corners with slopes 0.5 and 1",
      "Filter 1: ON LS 6dB Fc 200 Hz Gain 3 dB\nFilter 2: ON HS 12dB Fc 8000 Hz Gain -2 dB\n", 2, 2, false, 0.0,
      TextFilter::lowShelf, 200.0, 3.0, 0.7071067811865476, TextFilter::highShelf, true, 0.7071067811865476, 1.0 },
    { "plain LS is a centre, LSC with slope too",
      "Filter: ON LS Fc 80 Hz Gain 4 dB\nFilter: ON LSC 9 dB Fc 90 Hz Gain 4 dB\n", 2, 2, false, 0.0,
      TextFilter::lowShelf, 80.0, 4.0, 0.7071067811865476, TextFilter::lowShelf, false, 0.7071067811865476, 0.75 },
    { "tabs, extra spaces and CR LF", "Preamp:\t-3 dB\r\n  Filter\t1:\tON\tPK\tFc\t1000\tHz\tGain\t-2\tdB\tQ\t2\r\n", 1,
      1, true, -3.0, TextFilter::peak, 1000.0, -2.0, 2.0, TextFilter::peak, false, 2.0, 0.0 },
    { "comments, blanks, OFF filter, two preamps, HS with a slope S is a corner",
      "# AutoEq\n\n; old\nPreamp: -1 dB\nPreamp: -2 dB\nFilter 1: OFF PK Fc 50 Hz Gain -3 dB Q 2\n"
      "Filter 2: ON HS Fc 5000 Hz Gain 2 dB S 0.5\n",
      2, 1, true, -3.0, TextFilter::peak, 50.0, -3.0, 2.0, TextFilter::highShelf, true, 0.7071067811865476, 0.5 },
    { "bandwidth in octaves", "Filter: ON PK Fc 1000 Hz Gain 6 dB BW Oct 1\n", 1, 1, false, 0.0, TextFilter::peak,
      1000.0, 6.0, 1.4142135623730951, TextFilter::peak, false, 1.4142135623730951, 0.0 },
};

TEST (FilterText, ReadsTheShapesMeasuringProgramsWrite)
{
    for (const auto& c : goodCases)
    {
        SCOPED_TRACE (c.name);
        FilterText f;
        ASSERT_EQ (readFilterText (c.text, f), "");
        // Stops the test on a wrong count, since front() and back() below need a list that is not
        // empty.
        ASSERT_EQ ((int) f.filters.size(), c.filters);
        EXPECT_EQ (f.activeCount(), c.active);
        EXPECT_EQ (f.hasPreamp, c.preamp);
        EXPECT_NEAR (f.preampDb, c.preampDb, 1e-9);
        const auto& first = f.filters.front();
        EXPECT_EQ (first.shape, c.shape);
        EXPECT_NEAR (first.hz, c.hz, 1e-9);
        EXPECT_NEAR (first.gainDb, c.gainDb, 1e-9);
        EXPECT_NEAR (first.q, c.q, 1e-9);
        const auto& last = f.filters.back();
        EXPECT_EQ (last.shape, c.lastShape);
        EXPECT_EQ (last.corner, c.lastCorner);
        EXPECT_NEAR (last.q, c.lastQ, 1e-9);
        EXPECT_NEAR (last.slope, c.lastSlope, 1e-9);
    }
}

// 6 / 12 is exactly 0.5 in binary, so the slope is compared without a tolerance.
TEST (FilterText, LSixDbIsACornerShelfOfSlopeOneHalf)
{
    FilterText f;
    ASSERT_EQ (readFilterText ("Filter: ON LS 6dB Fc 200 Hz Gain 3 dB\n", f), "");
    EXPECT_EQ (f.filters[0].slope, 0.5);
    EXPECT_TRUE (f.filters[0].corner);
}

juce::String nineFilters()
{
    juce::String t;
    for (int i = 1; i <= 9; ++i)
        t << "Filter " << i << ": ON PK Fc " << 100 * i << " Hz Gain -1 dB Q 1\n";
    return t;
}

struct Bad
{
    const char* name;
    juce::String text;
    // A fragment is enough to match, which leaves the rest of the wording free to change.
    const char* messagePart;
};

TEST (FilterText, RefusesWhatTheBandsCannotHoldNamingTheLine)
{
    const Bad cases[] = {
        { "decimal comma", "Filter 1: ON PK Fc 28,55 Hz Gain -4,30 dB Q 4,914\n", "line 1: \"28,55\" has a decimal comma" },
        { "nine active filters", nineFilters(), "line 9: more than eight active filters" },
        { "low-pass", "Preamp: -1 dB\nFilter 1: ON LP Fc 80 Hz\n", "line 2: the amplifier has no LP filter" },
        { "high-pass with Q", "Filter: ON HPQ Fc 30 Hz Q 0.7\n", "line 1: the amplifier has no HPQ filter" },
        { "band-pass", "Filter: ON BP Fc 300 Hz Q 2\n", "no BP filter" },
        { "notch", "Filter: ON NO Fc 300 Hz\n", "no NO filter" },
        { "all-pass", "Filter: ON AP Fc 300 Hz Q 1\n", "no AP filter" },
        { "modal", "\nFilter: ON Modal Fc 40 Hz Gain -5 dB Q 8\n", "line 2: the amplifier has no MODAL filter" },
        { "unknown type", "Filter: ON XYZ Fc 40 Hz Gain -5 dB\n", "unknown filter type" },
        { "graphic EQ", "Preamp: -2 dB\nGraphicEQ: 25 -3; 40 -2\n", "line 2: \"GraphicEQ:\"" },
        { "no numbers", "Filter: ON PK Fc abc Hz Gain 1 dB Q 1\n", "\"abc\" is not a number" },
        { "missing gain", "Filter: ON PK Fc 100 Hz Q 1\n", "needs a frequency (Fc) and a gain" },
        { "garbage text", "hello world\nthis is a shopping list\n", "not a filter text" },
        { "empty", "", "not a filter text" },
        { "binary", juce::String::fromUTF8 ("\x89PNG\r\n\x1a\n"), "not a filter text" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FilterText f;
        // A value no text here sets, so the check for 0 below proves that a failed read resets the
        // preamp.
        f.preampDb = 99.0;
        const auto error = readFilterText (c.text, f);
        EXPECT_TRUE (error.contains (c.messagePart)) << error;
        // Nothing read before the bad line may remain: the nine-filter text fails only after eight
        // good filters.
        EXPECT_TRUE (f.filters.empty());
        EXPECT_EQ (f.preampDb, 0.0);
    }
}

// The limit applies to active filters, so nine lines with one OFF pass: 9 - 1 = 8.
TEST (FilterText, NineFiltersOfWhichOneIsOffAreEightActive)
{
    FilterText f;
    ASSERT_EQ (readFilterText (nineFilters().replace ("Filter 5: ON", "Filter 5: OFF"), f), "");
    EXPECT_EQ (f.activeCount(), 8);
}

TEST (FilterText, WrittenBandsReadBackAsTheSameFilters)
{
    // Type 1 is a peak, 3 a 12 dB low shelf, 4 a 6 dB high shelf and 0 an unused band.
    StoredBand bands[8] = { { 1, 28.6f, -4.5f, 4.92f }, { 3, 87.3f, -6.5f, 1.0f }, { 4, 8000.0f, 2.0f, 1.0f },
                            { 0, 400.0f, 0.0f, 1.0f } };
    // Peaks of 0 dB change nothing in the sound but must still be written, or the bands after them
    // would move to other slots on reading.
    for (int b = 4; b < 8; ++b)
        bands[b] = { 1, 1000.0f, 0.0f, 1.0f };
    const auto text = filterTextFromBands (bands, -3.5f, "test");
    FilterText f;
    ASSERT_EQ (readFilterText (text, f), "") << text;
    // All eight bands come back, the OFF one included, so filter i is band i in the checks below.
    ASSERT_EQ (f.filters.size(), 8u);
    EXPECT_NEAR (f.preampDb, -3.5, 1e-6);
    EXPECT_EQ (f.filters[1].shape, TextFilter::lowShelf);
    EXPECT_EQ (f.filters[1].slope, 1.0);
    EXPECT_EQ (f.filters[2].slope, 0.5);
    EXPECT_TRUE (f.filters[1].corner && f.filters[2].corner);
    EXPECT_FALSE (f.filters[3].on);
    // The bands hold floats and the filters doubles: 28.6f is about 28.6000004, hence a tolerance.
    EXPECT_NEAR (f.filters[0].hz, 28.6, 1e-4);
    EXPECT_NEAR (f.filters[0].q, 4.92, 1e-5);
}
} // namespace
