// The shelf forms of REW and Equalizer APO texts as the format defines them,
// how close an import of each lands, and the honesty of the import report:
// every expected figure is worked out here from the format's own rules and
// the filters' analog prototypes.
#include "ExactResponse.h"
#include "presets/EqFit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using exact::real;

// One shelf line and what the format says it is.
struct Shelf
{
    const char* line;
    bool low;
    double fc, gainDb;
    double q;     // the line's Q, 0 for none
    double slope; // the line's slope S ("N dB" is N / 12), 0 for none
    bool corner;  // Fc is the corner (LS, HS with a Q or a slope), else the centre

    // S: the given one, from the Q (with A = 10^(gain/40)), or 0.9 for a bare LS/HS.
    real slopeS() const
    {
        if (slope > 0.0)
            return slope;
        if (q > 0.0)
        {
            const real a = std::pow (10.0L, gainDb / 40.0L);
            return 1.0L / ((1.0L / (q * q) - 2.0L) / (a + 1.0L / a) + 1.0L);
        }
        return corner ? 0.0L : 0.9L;
    }
    real centre() const
    {
        if (! corner)
            return fc;
        const real factor = std::pow (10.0L, std::abs (gainDb) / 80.0L / slopeS());
        return low ? fc * factor : fc / factor;
    }
    real cookbookQ() const
    {
        return q > 0.0 ? (real) q : exact::qForSlope (gainDb, slopeS());
    }
    real db (real hz) const { return exact::cookbookShelfDb (low, centre(), gainDb, cookbookQ(), hz); }
};

const Shelf shelves[] = {
    // Centre frequencies: LSC and HSC with a Q or a slope, and bare LS and HS.
    { "LSC Fc 96 Hz Gain 5.5 dB Q 0.71", true, 96.0, 5.5, 0.71, 0.0, false },
    { "HSC Fc 5000 Hz Gain -7 dB Q 1.2", false, 5000.0, -7.0, 1.2, 0.0, false },
    { "LSC 9dB Fc 90 Hz Gain 4 dB", true, 90.0, 4.0, 0.0, 0.75, false },
    { "HSC 6 dB Fc 3000 Hz Gain 6 dB", false, 3000.0, 6.0, 0.0, 0.5, false },
    { "LSC 12dB Fc 40 Hz Gain -15 dB", true, 40.0, -15.0, 0.0, 1.0, false },
    { "LS Fc 80 Hz Gain 4 dB", true, 80.0, 4.0, 0.0, 0.0, false },
    { "HS Fc 6000 Hz Gain -5 dB", false, 6000.0, -5.0, 0.0, 0.0, false },
    // Corners: LS and HS with a Q, a slope in dB or a slope S.
    { "LS Fc 70 Hz Gain 4.0 dB Q 0.71", true, 70.0, 4.0, 0.71, 0.0, true },
    { "HS Fc 8000 Hz Gain -6 dB Q 0.9", false, 8000.0, -6.0, 0.9, 0.0, true },
    { "LS 6dB Fc 200 Hz Gain 3 dB", true, 200.0, 3.0, 0.0, 0.5, true },
    { "HS 12dB Fc 8000 Hz Gain -2 dB", false, 8000.0, -2.0, 0.0, 1.0, true },
    { "HS 6dB Fc 15000 Hz Gain 15 dB", false, 15000.0, 15.0, 0.0, 0.5, true },
    { "LS 12dB Fc 20 Hz Gain -15 dB", true, 20.0, -15.0, 0.0, 1.0, true },
    { "LS Fc 100 Hz Gain 5 dB S 0.6", true, 100.0, 5.0, 0.0, 0.6, true },
};

FilterText read (const juce::String& text)
{
    FilterText f;
    EXPECT_EQ (readFilterText (text, f), "") << text;
    return f;
}

real logHz (int k, int points) { return 20.0L * std::pow (1000.0L, (real) k / (points - 1)); }

// The stored bands' response, from the bands' prototypes.
real storedDb (const EqFit& fit, real hz)
{
    real p = 1.0L;
    for (const auto& b : fit.bands)
        p *= exact::bandSquared (b.type, b.hz, b.gainDb, b.q, hz);
    return exact::db (p) + fit.preampDb;
}

// The largest |stored - file| on a fine log grid from 20 Hz to 20 kHz.
template <typename FileDb>
real deviation (const EqFit& fit, FileDb fileDb)
{
    real worst = 0.0L;
    for (int k = 0; k < 20001; ++k)
    {
        const real hz = logHz (k, 20001);
        worst = std::max (worst, std::abs (storedDb (fit, hz) - fileDb (hz)));
    }
    return worst;
}

const StoredBand flat[8] = {};
} // namespace

TEST (ShelfRules, EachFormIsTheCookbookShelfAtItsCentreWithItsSlope)
{
    for (const auto& shelf : shelves)
    {
        SCOPED_TRACE (shelf.line);
        const auto file = read (juce::String ("Filter 1: ON ") + shelf.line + "\n");
        ASSERT_EQ (file.filters.size(), 1u);
        EXPECT_EQ (file.filters[0].corner, shelf.corner);
        // At the centre a shelf has half its gain in dB, whatever its slope.
        EXPECT_NEAR (fileResponseDb (file, (double) shelf.centre()), shelf.gainDb / 2.0, 1e-6);
        for (int k = 0; k < 61; ++k)
        {
            const real hz = logHz (k, 61);
            EXPECT_NEAR (fileResponseDb (file, (double) hz), (double) shelf.db (hz), 1e-6) << (double) hz;
        }
    }
    // S 0.5 is a first-order shelf, (s + G) / (s + 1) with G the linear gain,
    // its corner where the pole is: the centre's prewarped value over sqrt(G).
    const auto file = read ("Filter 1: ON LS 6dB Fc 200 Hz Gain 3 dB\n");
    const real g = exact::linear (3.0L), corner = exact::warp (200.0L * std::pow (10.0L, 3.0L / 40.0L)) / std::sqrt (g);
    for (real hz : { 20.0L, 150.0L, 1000.0L, 15000.0L })
    {
        const real w = exact::warp (hz) / corner;
        EXPECT_NEAR (fileResponseDb (file, (double) hz), (double) exact::db ((g * g + w * w) / (1.0L + w * w)), 1e-6);
    }
}

TEST (ShelfRules, ImportsLandCloseAndTheReportedDeviationIsTheRealOne)
{
    // The bands hold slopes 0.5 and 1 (Q 0.7071) on their 0.5 dB gain grid,
    // with the corner from 20 Hz to 20 kHz: those land on the band of that
    // order whose centre is the file's (on the prewarped scale). Other slopes
    // land near; steeper ones than 1 have a bump the bands have not.
    const struct { int shelf; double within; int type; } cases[] = {
        { 0, 0.05, 3 },  // LSC Fc 96 Hz Gain 5.5 dB Q 0.71
        { 1, 2.5, 0 },   // HSC Q 1.2 at -7 dB: S 2.5
        { 2, 0.3, 0 },   // LSC S 0.75
        { 3, 0.05, 4 },  // HSC S 0.5
        { 4, 0.05, 3 },  // LSC S 1
        { 5, 0.25, 0 },  // bare LS, S 0.9
        { 6, 0.25, 0 },  // bare HS
        { 7, 0.05, 3 },  // LS Fc 70 Hz Q 0.71
        { 8, 1.0, 0 },   // HS Q 0.9 at -6 dB: S 1.6
        { 9, 0.05, 2 },  // LS 6dB
        { 10, 0.05, 5 }, // HS 12dB
        { 11, 0.05, 4 }, // HS 6dB at 15 kHz
        { 12, 0.05, 3 }, // LS 12dB at 20 Hz
        { 13, 0.25, 0 }, // LS S 0.6
    };
    for (const auto& c : cases)
    {
        const Shelf& shelf = shelves[c.shelf];
        SCOPED_TRACE (shelf.line);
        const auto file = read (juce::String ("Filter 1: ON ") + shelf.line + "\n");
        const auto fit = fitFilterText (file, flat);
        const real measured = deviation (fit, [&] (real hz) { return shelf.db (hz); });
        EXPECT_NEAR (fit.maxDeviationDb, (double) measured, 0.05);
        EXPECT_LE ((double) measured, c.within);
        if (c.type != 0)
        {
            EXPECT_EQ (fit.bands[0].type, c.type);
            const real factor = std::pow (10.0L, std::abs (shelf.gainDb) / (c.type == 2 || c.type == 4 ? 40.0L : 80.0L));
            const real k = exact::warp (shelf.centre()) * (shelf.low ? 1.0L / factor : factor);
            const real corner = std::atan (k) * exact::fs / exact::pi;
            EXPECT_NEAR (fit.bands[0].hz, (double) corner, (double) corner * 0.006);
        }
        EXPECT_TRUE (fit.report (file).contains (juce::String (fit.maxDeviationDb, 2) + " dB at"));
    }
}

TEST (ShelfRules, AFileMixingTheFormsImportsWithAnHonestReport)
{
    const auto file = read ("Preamp: -3.5 dB\n"
                            "Filter 1: ON PK Fc 40 Hz Gain -6 dB Q 4\n"
                            "Filter 2: ON LSC Fc 96 Hz Gain 5.5 dB Q 0.71\n"
                            "Filter 3: ON LS Fc 300 Hz Gain -2 dB Q 0.71\n"
                            "Filter 4: ON LS 6dB Fc 1000 Hz Gain 1.5 dB\n"
                            "Filter 5: OFF HS Fc 4000 Hz Gain 9 dB\n"
                            "Filter 6: ON HSC 12dB Fc 6000 Hz Gain -3 dB\n"
                            "Filter 7: ON HS 12dB Fc 12000 Hz Gain 2.5 dB\n"
                            "Filter 8: ON PK Fc 2500 Hz Gain 2 dB Q 1.5\n");
    const Shelf mixed[] = {
        { "", true, 96.0, 5.5, 0.71, 0.0, false },   { "", true, 300.0, -2.0, 0.71, 0.0, true },
        { "", true, 1000.0, 1.5, 0.0, 0.5, true },   { "", false, 6000.0, -3.0, 0.0, 1.0, false },
        { "", false, 12000.0, 2.5, 0.0, 1.0, true },
    };
    const auto fileDb = [&] (real hz) {
        real db = -3.5L + exact::cookbookPeakDb (40.0L, -6.0L, 4.0L, hz) + exact::cookbookPeakDb (2500.0L, 2.0L, 1.5L, hz);
        for (const auto& s : mixed)
            db += s.db (hz);
        return db;
    };
    const auto fit = fitFilterText (file, flat);
    const real measured = deviation (fit, fileDb);
    EXPECT_NEAR (fit.maxDeviationDb, (double) measured, 0.05);
    EXPECT_LE ((double) measured, 0.25);
    EXPECT_EQ (fit.bands[4].type, 0); // the OFF filter
    const int types[] = { 1, 3, 3, 2, 0, 5, 5, 1 };
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ (fit.bands[b].type, types[b]) << b;
}

TEST (ShelfRules, ExportedShelvesAreTheBandsOwnFiltersAndReadBackToThem)
{
    // Shelves at both ends of the range, where the bilinear transform bends
    // the frequency scale most.
    const StoredBand bands[8] = {
        { 2, 20000.0f, 15.0f, 1.0f }, { 4, 15000.0f, 15.0f, 1.0f }, { 3, 20.0f, -15.0f, 1.0f },
        { 5, 20000.0f, -15.0f, 1.0f }, { 5, 1000.0f, 7.5f, 1.0f }, { 2, 40.0f, -3.0f, 1.0f },
        { 3, 12000.0f, 4.5f, 1.0f }, { 4, 250.0f, -0.5f, 1.0f },
    };
    const auto text = filterTextFromBands (bands, -1.5f, "round trip");
    const auto file = read (text);
    ASSERT_EQ (file.filters.size(), 8u);
    for (int b = 0; b < 8; ++b)
    {
        SCOPED_TRACE (b);
        // The line as the format reads it: LS/HS 6dB and 12dB are corner shelves of slope 0.5 and 1.
        const auto& f = file.filters[(size_t) b];
        const bool low = bands[b].type <= 3;
        const Shelf line { "", low, f.hz, f.gainDb, 0.0, bands[b].type == 2 || bands[b].type == 4 ? 0.5 : 1.0, true };
        EXPECT_EQ (f.typeText, juce::String (low ? "LS " : "HS ") + (line.slope == 0.5 ? "6dB" : "12dB"));
        for (int k = 0; k < 41; ++k)
        {
            const real hz = logHz (k, 41);
            EXPECT_NEAR ((double) line.db (hz),
                         (double) exact::db (exact::bandSquared (bands[b].type, bands[b].hz, bands[b].gainDb, 1.0L, hz)),
                         1e-4)
                << (double) hz;
        }
    }
    const auto fit = fitFilterText (file, bands);
    EXPECT_LT (fit.maxDeviationDb, 0.001);
    EXPECT_EQ (fit.preampDb, -1.5f);
    for (int b = 0; b < 8; ++b)
    {
        EXPECT_EQ (fit.bands[b].type, bands[b].type) << b;
        EXPECT_NEAR (fit.bands[b].hz, bands[b].hz, bands[b].hz * 1e-5) << b; // the same grid point
        EXPECT_EQ (fit.bands[b].gainDb, bands[b].gainDb) << b;
    }
}

TEST (ShelfRules, ContradictoryOrImpossibleShelvesAreRefused)
{
    const struct { const char* text; const char* part; } cases[] = {
        { "Filter 1: ON LS 12dB Fc 100 Hz Gain 3 dB Q 0.7\n", "line 1: a shelf takes a Q or a slope, not both" },
        { "Filter 1: ON LSC Fc 100 Hz Gain 3 dB S 0.8 Q 0.7\n", "a Q or a slope, not both" },
        { "Filter 1: ON HSC 6dB Fc 100 Hz Gain 3 dB S 0.8\n", "slope is given twice" },
        { "\nFilter 1: ON LS Fc 100 Hz Gain 12 dB S 6\n", "line 2: the slope S 6.00 is too steep for a shelf of 12.00 dB" },
        { "Filter 1: ON LS 18dB Fc 100 Hz Gain 3 dB\n", "outside 0 to 12 dB per octave" },
    };
    for (const auto& c : cases)
    {
        FilterText f;
        const auto error = readFilterText (c.text, f);
        EXPECT_TRUE (error.contains (c.part)) << c.text << " gave: " << error;
        EXPECT_TRUE (f.filters.empty());
    }
}
