// The crossover's keyword tables and display maths, checked against filter
// theory: the analog prototypes evaluated at the bilinear transform's
// pre-warped frequency.
#include "ExactResponse.h"
#include "display/XoverMaths.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <complex>
#include <vector>

using namespace xover;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 96000.0;

// The analog frequency, relative to the cut-off, that the bilinear transform
// maps f to (a low-pass sees it as is, a high-pass inverted).
double warped (double f, double cutoff, bool lowPass)
{
    const double r = std::tan (pi * f / fs) / std::tan (pi * cutoff / fs);
    return lowPass ? r : 1.0 / r;
}

// |H|^2 of an order-n Butterworth at relative frequency w.
double butterworth (int order, double w) { return 1.0 / (1.0 + std::pow (w, 2.0 * order)); }

// Squared magnitude of a cascade of analog sections (w0, Q) at w.
double sections (std::initializer_list<std::pair<double, double>> list, double w)
{
    double p = 1.0;
    for (auto [w0, q] : list)
    {
        const double re = w0 * w0 - w * w, im = w * w0 / q;
        p *= std::pow (w0, 4.0) / (re * re + im * im);
    }
    return p;
}

// Doubled dB, as the graphs plot.
double doubled (double squaredMagnitude) { return 20.0 * std::log10 (squaredMagnitude); }

EqDisplayState withFilter (bool lowPass, int keyword, float cutoff, float gainDb = 0.0f)
{
    EqDisplayState s;
    computeXoverSections (s, 0, lowPass, keyword, cutoff);
    s.xoverGainDb[0] = gainDb;
    return s;
}

enum Keyword { OFF, BUT6, BUT12, BES12, LR12, BUT18, BUT24, BES24, LR24, BUT48, LR48 };
} // namespace

TEST (XoverTables, KeywordsFamiliesAndSlopes)
{
    // Every keyword maps back to itself through its family and slope.
    for (int k = 1; k <= 10; ++k)
        EXPECT_EQ (keywordFor (familyOf (k), slopeOf (k)), k) << k;
    EXPECT_EQ (keywordFor (2, 1), -1); // Bessel 6 dB is not offered
    EXPECT_EQ (keywordFor (3, 3), -1);
    EXPECT_EQ (keywordFor (0, 4), OFF);

    // The slope box of each family, and the way back from an item.
    const struct { int family; std::vector<int> slopes; } boxes[] = {
        { 1, { 1, 2, 3, 4, 5 } }, { 2, { 2, 4 } }, { 3, { 2, 4, 5 } }, { 0, {} } };
    for (const auto& b : boxes)
    {
        int offered[5];
        const int n = offeredSlopes (b.family, offered);
        EXPECT_EQ (std::vector<int> (offered, offered + n), b.slopes) << b.family;
        for (int item = 1; item <= n; ++item)
            EXPECT_EQ (slopeNumberFor (b.family + 1, item), b.slopes[(size_t) item - 1]);
    }
    EXPECT_EQ (slopeNumberFor (4, 0), 2); // an item below 1 counts as 1
    EXPECT_EQ (slopeNumberFor (1, 3), 0); // "OFF"
    // A keyword's item in its family's box.
    for (int k = 1; k <= 10; ++k)
    {
        int offered[5];
        const int n = offeredSlopes (familyOf (k), offered);
        ASSERT_GE (slopeItemOf (k), 1);
        ASSERT_LE (slopeItemOf (k), n);
        EXPECT_EQ (offered[slopeItemOf (k) - 1], slopeOf (k)) << k;
    }
    EXPECT_EQ (firstSlopeOf (1), 1);
    EXPECT_EQ (firstSlopeOf (2), 2);
    EXPECT_EQ (firstSlopeOf (3), 2);
    EXPECT_EQ (firstSlopeOf (0), 0);
}

TEST (XoverMaths, ButterworthAndLinkwitzRileyFollowTheirPrototypes)
{
    const struct { int keyword; int order; bool squared; } cases[] = {
        { BUT6, 1, false }, { BUT12, 2, false }, { BUT18, 3, false }, { BUT24, 4, false }, { BUT48, 8, false },
        { LR12, 1, true },  { LR24, 2, true },   { LR48, 4, true },
    };
    for (const auto& c : cases)
        for (bool lowPass : { false, true })
            for (float cutoff : { 20.0f, 80.0f, 1000.0f, 5000.0f, 20000.0f })
            {
                const auto s = withFilter (lowPass, c.keyword, cutoff);
                for (double f = 20.0; f <= 20000.0; f *= 1.1)
                {
                    double expected = butterworth (c.order, warped (f, cutoff, lowPass));
                    if (c.squared)
                        expected *= expected;
                    // Far down the slopes a hundredth of a percent.
                    const double tolerance = std::max (0.002, 1e-4 * std::abs (doubled (expected)));
                    EXPECT_NEAR (xoverResponse (s, 0, (float) f), doubled (expected), tolerance)
                        << c.keyword << (lowPass ? " LP " : " HP ") << cutoff << " at " << f;
                }
                // At the cut-off: -3.01 dB a Butterworth, -6.02 dB a Linkwitz-Riley (doubled scale).
                EXPECT_NEAR (xoverResponse (s, 0, cutoff), c.squared ? -12.0412 : -6.0206, 0.0002) << c.keyword;
            }
}

TEST (XoverMaths, BesselFilters)
{
    // The second-order Bessel, s^2 + 3s + 3 scaled to s^2 + sqrt(3)s + 1.
    for (bool lowPass : { false, true })
    {
        const auto s = withFilter (lowPass, BES12, 1000.0f);
        for (double f : { 50.0, 300.0, 1000.0, 3000.0, 15000.0 })
            EXPECT_NEAR (xoverResponse (s, 0, (float) f),
                         doubled (sections ({ { 1.0, 1.0 / std::sqrt (3.0) } }, warped (f, 1000.0, lowPass))), 0.02)
                << f;
        EXPECT_NEAR (xoverResponse (s, 0, 1000.0f), 2.0 * -4.7712, 0.01); // |H|^2 = 1/3 at the cut-off
    }
    // The fourth-order Bessel, s^4 + 10s^3 + 45s^2 + 105s + 105, normalised to
    // the geometric mean of its poles: -7.58 dB at the cut-off on both sides,
    // and 24 dB per octave far away.
    for (bool lowPass : { false, true })
    {
        const auto s = withFilter (lowPass, BES24, 1000.0f);
        const double w = std::pow (105.0, 0.25);
        const double poly = [&] {
            const std::complex<double> j (0.0, w);
            return std::norm (105.0 / (j * j * j * j + 10.0 * j * j * j + 45.0 * j * j + 105.0 * j + 105.0));
        }();
        EXPECT_NEAR (xoverResponse (s, 0, 1000.0f), doubled (poly), 0.05);
    }
    const auto hp = withFilter (false, BES24, 4000.0f);
    EXPECT_NEAR ((xoverResponse (hp, 0, 500.0f) - xoverResponse (hp, 0, 250.0f)) / 2.0, 24.0, 0.3);
}

TEST (XoverMaths, BesselSectionsAtTheEndsOfTheRange)
{
    // The two Bessel slopes at 20 Hz and 20 kHz against their sections'
    // closed forms (each section prewarped at its own frequency).
    for (int keyword : { BES12, BES24 })
        for (bool lowPass : { false, true })
            for (float cutoff : { 20.0f, 20000.0f })
            {
                const auto s = withFilter (lowPass, keyword, cutoff);
                for (int k = 0; k <= 120; ++k)
                {
                    const double f = 20.0 * std::pow (1000.0, k / 120.0);
                    const double expected = doubled ((double) exact::crossoverSquared (keyword, lowPass, cutoff, f));
                    EXPECT_NEAR (xoverResponse (s, 0, (float) f), expected, std::max (0.002, 1e-4 * std::abs (expected)))
                        << keyword << (lowPass ? " LP " : " HP ") << cutoff << " at " << f;
                }
            }
}

TEST (XoverMaths, SlopesFarFromTheCutoff)
{
    // High-passes at 4 kHz, the octave from 250 to 500 Hz: 6 dB per order.
    const struct { int keyword; double dbPerOctave; } cases[] = {
        { BUT6, 6 }, { BUT12, 12 }, { BUT18, 18 }, { BUT24, 24 }, { BUT48, 48 },
        { LR12, 12 }, { LR24, 24 }, { LR48, 48 }, { BES12, 12 }, { BES24, 24 },
    };
    for (const auto& c : cases)
    {
        const auto s = withFilter (false, c.keyword, 4000.0f);
        const double octave = (xoverResponse (s, 0, 500.0f) - xoverResponse (s, 0, 250.0f)) / 2.0;
        EXPECT_NEAR (octave, c.dbPerOctave, 0.3) << c.keyword;
    }
}

TEST (XoverMaths, GainOffAndTheZeroOfAFilter)
{
    // "OFF" leaves all four sections pass-through; the gain is added (doubled).
    auto s = withFilter (true, LR24, 1000.0f, 0.0f);
    computeXoverSections (s, 0, true, OFF, 1000.0f);
    for (int i = 0; i < 8; ++i)
    {
        const Biquad& b = s.xoverCoeffs[0][i];
        EXPECT_TRUE (b.b0 == 1.0f && b.b1 == 0.0f && b.b2 == 0.0f && b.a1 == 0.0f && b.a2 == 0.0f) << i;
    }
    s.xoverGainDb[0] = -4.5f;
    for (float f : { 20.0f, 1000.0f, 20000.0f })
        EXPECT_FLOAT_EQ (xoverResponse (s, 0, f), -9.0f);

    // A fourth-order filter after a first-order one leaves no stale sections.
    computeXoverSections (s, 0, false, BUT48, 100.0f);
    computeXoverSections (s, 0, false, BUT6, 100.0f);
    EXPECT_EQ (s.xoverCoeffs[0][1].b0, 1.0f);
    EXPECT_EQ (s.xoverCoeffs[0][3].a2, 0.0f);

    // Exactly at a zero the product is 0: -100, never the logarithm of 0.
    const auto hp = withFilter (false, BUT12, 1000.0f);
    EXPECT_EQ (xoverResponse (hp, 0, 0.0f), -100.0f);
    const auto lp = withFilter (true, BUT12, 1000.0f);
    EXPECT_EQ (xoverResponse (lp, 0, 48000.0f), -100.0f);
    EXPECT_EQ (xoverResponse (lp, 2, 1000.0f), -100.0f); // no such channel
}
