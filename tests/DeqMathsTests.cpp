// The dynamic EQ's display maths against closed forms: the compressor's
// static curve with its knee, and the band filters' magnitudes at points the
// bilinear transform fixes exactly.
#include "ExactResponse.h"
#include "display/DeqMaths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int LP6 = 2, LP12 = 3, HP6 = 4, HP12 = 5, BP = 1, OFF = 0;

double dbToFactor (double db) { return std::pow (10.0, db / 20.0); }

// The output level of curve k through a band whose filter has |H|^2 = h2 there
// and whose compressor leaves the distance v (dB) from the full band gain.
double expectedLevel (int curve, double mgain, double v, double h2)
{
    const double g = 1.0 - (1.0 - dbToFactor (mgain)) * dbToFactor (-v);
    return -50.0 + 10.0 * curve + 20.0 * std::log10 (1.0 - h2 * (1.0 - g));
}

// Frequency whose pre-warped value is omega times the pre-warped centre f0.
double warped (double f0, double omega)
{
    return 96000.0 / pi * std::atan (omega * std::tan (pi * f0 / 96000.0));
}

struct DeqMaths : ::testing::Test
{
    EqDisplayState state;
    double at (int channel, int band, int curve, double hz) { return deqResponse (state, channel, band, curve, hz); }
};
} // namespace

TEST_F (DeqMaths, WorkedExampleBandPassAtOneKilohertz)
{
    // BP 1 kHz, threshold -30 dB, ratio 2: r = 0.5.
    computeDeqDisplay (state, 0, 0, BP, 1000.0f, 1.0f, -6.0f, -30.0f, 2.0f);
    EXPECT_NEAR (at (0, 0, 5, 1000.0), -6.0, 0.01);              // full cut
    EXPECT_NEAR (at (0, 0, 0, 1000.0), -53.3, 0.05);             // t = -18, V = 0.125 * 32 = 4 dB
    EXPECT_NEAR (at (0, 0, 0, 1000.0), expectedLevel (0, -6.0, 4.0, 1.0), 0.01);
    EXPECT_FLOAT_EQ (state.deqFreq[1][0], 20.0f); // only its own band is written
    EXPECT_FLOAT_EQ (state.deqFreq[0][0], 1000.0f);

    computeDeqDisplay (state, 1, 1, BP, 1000.0f, 1.0f, 6.0f, -30.0f, 2.0f);
    EXPECT_FLOAT_EQ (state.deqFreq[0][1], 20.0f);
    EXPECT_NEAR (at (1, 1, 0, 1000.0), -44.0, 0.01);             // full boost
    EXPECT_NEAR (at (1, 1, 5, 1000.0), 0.7, 0.05);               // t = -42, V = 0.5 * 42 = 21 dB
    EXPECT_NEAR (at (1, 1, 5, 1000.0), expectedLevel (5, 6.0, 21.0, 1.0), 0.01);
    // Far from the band every curve stays at its input level.
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (at (1, 1, k, 20.0), -50.0 + 10.0 * k, 0.1) << k;
}

TEST_F (DeqMaths, StaticCurveWithItsKnee)
{
    struct Case { float mgain, thres, ratio, level; double distance; };
    const Case cases[] = {
        { -6.0f, -30.0f, 2.0f, -50.0f, 4.0 },                   // cut, below the knee: r/4 * (t - L)
        { -6.0f, -30.0f, 2.0f, 0.0f, 0.0 },                     // cut, above: the whole cut
        { -6.0f, -30.0f, 2.0f, -20.0f, 0.125 * 49.0 / 20.0 },   // cut, in the knee around t = -18
        { 6.0f, -30.0f, 2.0f, -50.0f, 0.0 },                    // boost, below: the whole boost
        { 6.0f, -30.0f, 2.0f, 0.0f, 21.0 },                     // boost, above t = -42: (r + 0.5)/2 * (L - t)
        { 6.0f, -30.0f, 2.0f, -40.0f, 0.5 * 49.0 / 20.0 },      // boost, in the knee
        { -12.0f, -20.0f, 10.0f, -50.0f, 0.225 * (-20.0 + 12.0 / 0.9 + 50.0) },
        { 0.0f, -30.0f, 5.0f, -50.0f, 0.2 * 20.0 },             // no gain counts as a cut at t = thres
    };
    for (const auto& c : cases)
        EXPECT_NEAR (deqLevelDistance (c.mgain, c.thres, c.ratio, c.level), c.distance, 1e-4)
            << c.mgain << " " << c.thres << " " << c.ratio << " " << c.level;

    // The curve is continuous at both ends of the knee, for boost and cut.
    for (float mgain : { -9.0f, -1.5f, 3.0f, 12.0f })
        for (float ratio : { 2.0f, 3.0f, 10.0f, 100.0f })
        {
            const float t = -25.0f - mgain / (1.0f - 1.0f / ratio);
            for (float edge : { t - 5.0f, t + 5.0f })
                EXPECT_NEAR (deqLevelDistance (mgain, -25.0f, ratio, edge - 1e-3f),
                             deqLevelDistance (mgain, -25.0f, ratio, edge + 1e-3f), 1e-2)
                    << mgain << " " << ratio << " " << edge;
        }

    // The factors at the six levels: the full gain J where V = 0, towards 1 beyond.
    float g[6];
    deqLevelGain (-6.0f, -30.0f, 2.0f, g);
    EXPECT_NEAR (g[5], dbToFactor (-6.0), 1e-5);
    EXPECT_NEAR (g[0], 1.0 - (1.0 - dbToFactor (-6.0)) * dbToFactor (-4.0), 1e-5);
}

TEST_F (DeqMaths, NoGainOrNoFilterLeavesEveryCurveFlat)
{
    for (int type : { OFF, BP, LP6, LP12, HP6, HP12 })
    {
        computeDeqDisplay (state, 0, 1, type, 700.0f, 0.3f, 0.0f, -12.0f, 3.0f);
        computeDeqDisplay (state, 1, 0, OFF, 700.0f, 0.3f, -15.0f, -60.0f, 100.0f);
        for (double hz : { 20.0, 300.0, 700.0, 5000.0, 20000.0 })
            for (int k = 0; k < 6; ++k)
            {
                EXPECT_NEAR (at (0, 1, k, hz), -50.0 + 10.0 * k, 1e-4) << type << " " << hz << " " << k;
                EXPECT_NEAR (at (1, 0, k, hz), -50.0 + 10.0 * k, 1e-4) << hz << " " << k;
            }
    }
}

TEST_F (DeqMaths, FilterShapesAtTheirCornerFrequencies)
{
    // Threshold -20 dB, ratio 100: a cut of 6 dB acts fully on curve 5 (0 dB),
    // a boost on curve 0 (-50 dB), so they read L + 20 log10 (1 - |H|^2 (1 - J)).
    struct Case { int type; float f0, q, mgain; double hz, h2; int curve; };
    const double a = dbToFactor (6.0);
    const double bandEdgeCut = 0.5 + std::sqrt (0.25 + 1.0);                 // Q 1: omega - 1/omega = 1
    const double x = 1.0 / (0.5 * std::sqrt (a));                             // Q 0.5, boost: 1/(Q sqrt A)
    const double bandEdgeBoost = x / 2.0 + std::sqrt (x * x / 4.0 + 1.0);
    const Case cases[] = {
        { BP, 1000.0f, 1.0f, -6.0f, 1000.0, 1.0, 5 },
        { BP, 1000.0f, 1.0f, -6.0f, warped (1000.0, bandEdgeCut), 0.5, 5 },
        { BP, 1000.0f, 1.0f, -6.0f, warped (1000.0, 1.0 / bandEdgeCut), 0.5, 5 },
        { BP, 1000.0f, 0.5f, 6.0f, warped (1000.0, bandEdgeBoost), 0.5, 0 },
        { LP6, 2000.0f, 1.0f, -6.0f, 2000.0, 0.5, 5 },
        { LP6, 2000.0f, 1.0f, -6.0f, 20.0, 1.0, 5 },
        { LP12, 2000.0f, 1.0f, -6.0f, 2000.0, 0.5, 5 },
        { LP12, 200.0f, 1.0f, -6.0f, 20000.0, 0.0, 5 },
        { HP6, 300.0f, 1.0f, 6.0f, 300.0, 0.5, 0 },
        { HP12, 300.0f, 1.0f, -6.0f, 300.0, 0.5, 5 },
        { HP12, 300.0f, 1.0f, -6.0f, 20000.0, 1.0, 5 },
    };
    for (const auto& c : cases)
    {
        computeDeqDisplay (state, 0, 0, c.type, c.f0, c.q, c.mgain, -20.0f, 100.0f);
        const double j = dbToFactor (c.mgain);
        const double expected = -50.0 + 10.0 * c.curve + 20.0 * std::log10 (1.0 - c.h2 * (1.0 - j));
        EXPECT_NEAR (at (0, 0, c.curve, c.hz), expected, 0.02) << c.type << " " << c.hz;
    }
}

TEST_F (DeqMaths, BandsAtTheEndsOfTheRangeMatchTheirClosedForms)
{
    // A band-pass at 50 Hz and 20 Hz (narrow and wide), the low- and
    // high-passes at 20 Hz and 20 kHz, boost and cut: all six curves.
    struct Case { int type; float f0, q; };
    const Case cases[] = { { BP, 50.0f, 4.0f }, { BP, 20.0f, 10.0f }, { BP, 20.0f, 0.1f }, { BP, 20000.0f, 10.0f },
                           { LP6, 20.0f, 1.0f }, { LP12, 20.0f, 1.0f }, { HP6, 20.0f, 1.0f }, { HP12, 20.0f, 1.0f },
                           { LP12, 20000.0f, 1.0f }, { HP12, 20000.0f, 1.0f } };
    for (const auto& c : cases)
        for (float mgain : { -15.0f, 15.0f, -0.5f })
        {
            computeDeqDisplay (state, 0, 0, c.type, c.f0, c.q, mgain, -30.0f, 3.0f);
            for (int k = 0; k < 6; ++k)
                for (double f : { 20.0, 25.0, 31.5, 40.0, 50.0, 63.0, 200.0, 2000.0, 16000.0, 20000.0 })
                    EXPECT_NEAR (at (0, 0, k, f), (double) exact::dynamicCurveDb (c.type, c.f0, c.q, mgain, -30.0f, 3.0f, k, f),
                                 0.001)
                        << c.type << " " << c.f0 << " Q " << c.q << " " << mgain << " curve " << k << " at " << f;
        }
}
