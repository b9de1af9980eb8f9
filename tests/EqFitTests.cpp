// Fitting filter texts onto the bands: the deviation, the joint choice, the
// shelf forms, clamping and the export-import round trip.
#include "model/Nodes.h"
#include "presets/EqFit.h"
#include "model/PresetText.h"
#include "tests/BuiltinTree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The analog prototypes at the bilinear-warped frequency (theory, not the
// biquad code): Omega = tan(pi f / fs) / tan(pi f0 / fs).
double omega (double hz, double f0)
{
    return std::tan (pi * hz / 96000.0) / std::tan (pi * f0 / 96000.0);
}

// Peaking filter (s^2 + s sqrt(G)/Q + 1) / (s^2 + s / (sqrt(G) Q) + 1), G the linear gain.
double peakDb (double hz, double f0, double gainDb, double q)
{
    const double w = omega (hz, f0), g = std::sqrt (std::pow (10.0, gainDb / 20.0)), r = (1 - w * w) * (1 - w * w);
    return 10.0 * std::log10 ((r + std::pow (g * w / q, 2)) / (r + std::pow (w / (g * q), 2)));
}

// Second-order low shelf with its corner at f0 (Butterworth poles), boost.
double lowShelf12BoostDb (double hz, double f0, double gainDb)
{
    const double w = omega (hz, f0), g = std::pow (10.0, gainDb / 20.0);
    return 10.0 * std::log10 ((std::pow (g - w * w, 2) + 2 * g * w * w) / (std::pow (1 - w * w, 2) + 2 * w * w));
}

// First-order low shelf (s + G) / (s + 1), boost.
double lowShelf6BoostDb (double hz, double f0, double gainDb)
{
    const double w = omega (hz, f0), g = std::pow (10.0, gainDb / 20.0);
    return 10.0 * std::log10 ((g * g + w * w) / (1 + w * w));
}

struct Pk
{
    double hz, gainDb, q;
};

// The largest |stored - file| of PEQ bands against PK filters on a fine grid.
double independentPeakDeviation (const EqFit& fit, const std::vector<Pk>& file)
{
    double worst = 0.0;
    for (int k = 0; k <= 20000; ++k)
    {
        const double hz = 20.0 * std::pow (1000.0, k / 20000.0);
        double d = 0.0;
        for (const auto& b : fit.bands)
            if (b.type == 1)
                d += peakDb (hz, b.hz, b.gainDb, b.q);
        for (const auto& f : file)
            d -= peakDb (hz, f.hz, f.gainDb, f.q);
        worst = std::max (worst, std::abs (d));
    }
    return worst;
}

FilterText read (const juce::String& text)
{
    FilterText f;
    EXPECT_EQ (readFilterText (text, f), "");
    return f;
}

FilterText peaks (const std::vector<Pk>& pks)
{
    juce::String text;
    for (const auto& p : pks)
        text << "Filter: ON PK Fc " << p.hz << " Hz Gain " << p.gainDb << " dB Q " << p.q << "\n";
    return read (text);
}

const StoredBand flat[8] = {};

TEST (EqFit, PeakFiltersDeviateLittleAndTheReportedDeviationIsTheMeasuredOne)
{
    const std::vector<std::vector<Pk>> files = {
        { { 28.55, -4.30, 4.914 }, { 63.1, -7.0, 2.5 }, { 104.0, -6.1, 3.678 }, { 180.0, 2.7, 1.2 },
          { 410.0, -3.15, 5.0 }, { 2500.0, 1.8, 0.9 } },
        { { 45.0, -9.85, 6.2 }, { 52.0, 3.3, 8.0 }, { 120.0, -2.2, 0.6 }, { 800.0, 0.7, 2.0 }, { 3300.0, -4.4, 3.3 },
          { 7000.0, 2.2, 1.0 }, { 12000.0, -1.1, 2.0 }, { 16000.0, 3.4, 0.8 } },
    };
    for (const auto& pks : files)
    {
        const auto fit = fitFilterText (peaks (pks), flat);
        for (int b = 0; b < 8; ++b)
        {
            EXPECT_EQ (fit.bands[b].type, b < (int) pks.size() ? 1 : 0);
            EXPECT_EQ (std::fmod (std::abs (fit.bands[b].gainDb) * 2.0, 1.0), 0.0); // on the 0.5 dB grid
        }
        const double measured = independentPeakDeviation (fit, pks);
        EXPECT_LE (fit.maxDeviationDb, 0.3);
        EXPECT_NEAR (fit.maxDeviationDb, measured, 0.01);
    }
}

TEST (EqFit, ChoosingGainsJointlyBeatsRoundingEachBand)
{
    // Two filters of +1.25 dB at 1 kHz: each rounded alone gives 1.0 or 1.5
    // dB, so the pair is 0.5 dB off at the centre; 1.5 + 1.0 is exact.
    const std::vector<Pk> pks = { { 1000.0, 1.25, 2.0 }, { 1000.0, 1.25, 2.0 } };
    const double rounded = std::abs (2 * std::round (1.25 * 2) / 2 - 2.5);
    EXPECT_NEAR (rounded, 0.5, 1e-12);
    const auto fit = fitFilterText (peaks (pks), flat);
    const double measured = independentPeakDeviation (fit, pks);
    EXPECT_NEAR (fit.maxDeviationDb, measured, 0.01);
    EXPECT_LT (measured, 0.1);
    EXPECT_NEAR (fit.bands[0].gainDb + fit.bands[1].gainDb, 2.5, 1e-6);
}

TEST (EqFit, ShelvesTakeTheClosestForm)
{
    const auto file = read ("Filter 1: ON LS 12dB Fc 100 Hz Gain 6 dB\n"
                            "Filter 2: ON LS 6dB Fc 1000 Hz Gain 4 dB\n"
                            "Filter 3: ON LSC Fc 105 Hz Gain -6.6 dB Q 0.7\n"
                            "Filter 4: ON HSC Fc 10000 Hz Gain 4.5 dB Q 0.7\n");
    // The file's response is the theory's: "LS 12dB" and "LS 6dB" are the
    // second- and first-order shelves whose centre lies 10^(gain/80/S) above
    // Fc, S = 1 and 0.5 (on the bilinear scale prewarped at that centre).
    for (double hz : { 30.0, 100.0, 400.0, 5000.0 })
    {
        const auto corner = [] (double fc, double gainDb, double slope) {
            const double centre = fc * std::pow (10.0, gainDb / 80.0 / slope);
            return std::atan (std::tan (pi * centre / 96000.0) / std::pow (10.0, gainDb / 80.0 / slope)) * 96000.0 / pi;
        };
        FilterText one;
        one.filters = { file.filters[0] };
        EXPECT_NEAR (fileResponseDb (one, hz), lowShelf12BoostDb (hz, corner (100.0, 6.0, 1.0), 6.0), 1e-6);
        one.filters = { file.filters[1] };
        EXPECT_NEAR (fileResponseDb (one, hz), lowShelf6BoostDb (hz, corner (1000.0, 4.0, 0.5), 4.0), 1e-6);
    }
    // Each alone: the exact page forms land on their corners, the others on the closest form.
    const int types[] = { 3, 2, 3, 5 };
    const double corners[] = { 100.0, 1000.0, 0.0, 0.0 };
    for (int i = 0; i < 4; ++i)
    {
        FilterText one;
        one.filters = { file.filters[(size_t) i] };
        const auto fit = fitFilterText (one, flat);
        EXPECT_EQ (fit.bands[0].type, types[i]) << i;
        if (corners[i] > 0.0)
        {
            EXPECT_NEAR (fit.bands[0].hz, corners[i], corners[i] * 0.005) << i;
            EXPECT_LT (fit.maxDeviationDb, 0.05) << i;
        }
        else
            EXPECT_LT (fit.maxDeviationDb, 0.35) << i;
    }
    // The stored LS12 band is the theory's shelf at its own corner.
    const StoredBand ls12[8] = { { 3, 120.0f, 6.0f, 1.0f } };
    EXPECT_NEAR (storedResponseDb (ls12, 0.0, 60.0), lowShelf12BoostDb (60.0, 120.0, 6.0), 1e-4);
}

TEST (EqFit, ValuesOutsideTheRangesAreClampedAndReported)
{
    const auto file = read ("Preamp: -14 dB\nFilter: ON PK Fc 1000 Hz Gain 20 dB Q 12\n");
    const auto fit = fitFilterText (file, flat);
    EXPECT_EQ (fit.bands[0].gainDb, 15.0f);
    EXPECT_EQ (fit.preampDb, -12.0f);
    EXPECT_TRUE (fit.notes[0].joinIntoString (";").contains ("gain clamped to 15"));
    EXPECT_TRUE (fit.notes[0].joinIntoString (";").contains ("Q clamped to 10"));
    const auto report = fit.report (file);
    EXPECT_TRUE (report.contains ("(clamped to -12 dB)")) << report;
    // At 1 kHz the file asks 20 - 14 = 6 dB, the bands give 15 - 12 = 3 dB.
    EXPECT_GE (fit.maxDeviationDb, 3.0 - 0.01);
}

TEST (EqFit, ExportThenImportGivesTheSamePresetBytes)
{
    BuiltinTree tree;
    const auto rew = read ("Preamp: -4.2 dB\n"
                           "Filter  1: ON  PK       Fc   28.55 Hz  Gain  -4.30 dB  Q  4.914\n"
                           "Filter  2: ON  LSC      Fc   105.0 Hz  Gain  -6.60 dB  Q  0.700\n"
                           "Filter  3: ON  HS 6dB   Fc   6000 Hz   Gain   2.00 dB\n"
                           "Filter  4: ON  PK       Fc   2150 Hz   Gain   1.25 dB  Q  1.300\n");
    for (bool importFirst : { false, true })
    {
        SCOPED_TRACE (importFirst ? "after an import" : "the built-in bands");
        StoredBand bands[8];
        float preamp = 0.0f;
        if (importFirst)
        {
            bandsFromTree (tree, 0, bands, preamp);
            applyFitToTree (fitFilterText (rew, bands), tree, 0);
        }
        const auto before = presetFileText ("t", tree);
        bandsFromTree (tree, 0, bands, preamp);
        FilterText exported;
        ASSERT_EQ (readFilterText (filterTextFromBands (bands, preamp, "x"), exported), "");
        const auto fit = fitFilterText (exported, bands);
        EXPECT_LT (fit.maxDeviationDb, 0.01);
        applyFitToTree (fit, tree, 0);
        EXPECT_EQ (presetFileText ("t", tree), before);
    }
}
} // namespace
