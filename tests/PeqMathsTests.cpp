// The parametric EQ's display biquads against their analog prototypes and
// the textbook properties of peaking and shelving filters.
#include "ExactResponse.h"
#include "display/PeqMaths.h"
#include "display/XoverMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

namespace
{
constexpr double pi = 3.14159265358979323846;
using cd = std::complex<double>;
enum Type { OFF, PEQ, LS6, LS12, HS6, HS12 };

// One band alone, on the graphs' doubled scale.
float bandResponse (int type, float f0, float gainDb, float q, float f)
{
    EqDisplayState s;
    EXPECT_TRUE (computePeqSection (s, 0, 3, type, f0, gainDb, q));
    return peqResponse (s, 0, f, false);
}

// The frequency the bilinear transform maps the analog frequency w (relative to f0) to.
double unwarp (double w, double f0) { return 96000.0 / pi * std::atan (w * std::tan (pi * f0 / 96000.0)); }
double warp (double f, double f0) { return std::tan (pi * f / 96000.0) / std::tan (pi * f0 / 96000.0); }
double doubledDb (cd h) { return 20.0 * std::log10 (std::norm (h)); }

// Boosting shelves as analog prototypes (s normalised to the shelf frequency).
cd prototype (int type, double a, cd s)
{
    const double r = std::sqrt (2.0), ra = std::sqrt (2.0 * a);
    switch (type)
    {
        case LS6: return (s + a) / (s + 1.0);
        case HS6: return (a * s + 1.0) / (s + 1.0);
        case LS12: return (s * s + ra * s + a) / (s * s + r * s + 1.0);
        case HS12: return (a * s * s + ra * s + 1.0) / (s * s + r * s + 1.0);
        default: return 1.0;
    }
}
} // namespace

TEST (PeqMaths, PeakingGainAtCentreAndBandwidthFromQ)
{
    for (float gain : { 6.0f, 12.0f, -6.0f, -15.0f })
        for (float q : { 0.5f, 1.0f, 4.0f })
            for (float f0 : { 100.0f, 1000.0f, 8000.0f })
            {
                EXPECT_NEAR (bandResponse (PEQ, f0, gain, q, f0), 2.0 * gain, 0.02) << gain << " " << q << " " << f0;
                // Where the gain is half its setting in dB the analog frequencies
                // are w and 1/w with w - 1/w = 1/Q.
                const double w = (1.0 / q + std::sqrt (1.0 / (q * q) + 4.0)) / 2.0;
                for (double edge : { w, 1.0 / w })
                    EXPECT_NEAR (bandResponse (PEQ, f0, gain, q, (float) unwarp (edge, f0)), gain, 0.005)
                        << gain << " " << q << " " << f0 << " " << edge;
            }
}

TEST (PeqMaths, ShelvesFollowTheirPrototypesAndCutsMirrorBoosts)
{
    for (int type : { LS6, LS12, HS6, HS12 })
        for (float gain : { 3.0f, 15.0f })
            for (double f = 20.0; f <= 20000.0; f *= 1.25)
            {
                const double a = std::pow (10.0, gain / 20.0);
                const double expected = doubledDb (prototype (type, a, cd (0.0, warp (f, 1000.0))));
                const float boost = bandResponse (type, 1000.0f, gain, 1.0f, (float) f);
                const float cut = bandResponse (type, 1000.0f, -gain, 1.0f, (float) f);
                EXPECT_NEAR (boost, expected, 0.02) << type << " " << gain << " " << f;
                EXPECT_NEAR (cut, -expected, 0.02) << type << " " << gain << " " << f;
            }
}

TEST (PeqMaths, ShelvesReachTheirGainInsideAndNothingOutside)
{
    for (float gain : { 10.0f, -10.0f })
    {
        for (int type : { LS6, LS12 })
        {
            EXPECT_NEAR (bandResponse (type, 2000.0f, gain, 1.0f, 20.0f), 2 * gain, 0.05) << type;
            EXPECT_NEAR (bandResponse (type, 50.0f, gain, 1.0f, 20000.0f), 0.0, 0.05) << type;
        }
        for (int type : { HS6, HS12 })
        {
            EXPECT_NEAR (bandResponse (type, 500.0f, gain, 1.0f, 20000.0f), 2 * gain, 0.1) << type;
            EXPECT_NEAR (bandResponse (type, 10000.0f, gain, 1.0f, 20.0f), 0.0, 0.05) << type;
        }
    }
    // The steepest part of a first-order shelf has half the slope of a second-order one.
    const auto steepest = [] (int type) {
        double m = 0.0;
        for (double f = 50.0; f < 20000.0; f *= std::pow (2.0, 1.0 / 48.0))
            m = std::max (m, std::abs ((double) bandResponse (type, 1000.0f, 15.0f, 1.0f, (float) (f * std::pow (2.0, 1.0 / 48.0)))
                                       - bandResponse (type, 1000.0f, 15.0f, 1.0f, (float) f)) * 48.0 / 2.0);
        return m;
    };
    EXPECT_NEAR (steepest (LS12) / steepest (LS6), 2.0, 0.04);
    EXPECT_NEAR (steepest (HS12) / steepest (HS6), 2.0, 0.04);
}

TEST (PeqMaths, ChannelResponseWithAndWithoutTheCrossover)
{
    EqDisplayState s;
    for (float f : { 20.0f, 1000.0f, 20000.0f })
        EXPECT_NEAR (peqResponse (s, 1, f, false), 0.0, 1e-4); // a flat channel

    ASSERT_TRUE (computePeqSection (s, 1, 2, PEQ, 1000.0f, 6.0f, 1.0f));
    EXPECT_NEAR (peqResponse (s, 1, 1000.0f, false), 12.0, 0.01); // doubled scale
    EXPECT_FLOAT_EQ (s.peqFreq[0][2], 20.0f); // only its own band is written
    EXPECT_FLOAT_EQ (s.peqFreq[1][2], 1000.0f);
    EXPECT_NEAR (peqResponse (s, 0, 1000.0f, false), 0.0, 1e-4); // the other channel

    // With the crossover: its sections multiply in and its gain adds (doubled).
    xover::computeXoverSections (s, 1, true, 2, 1000.0f); // BUT12 low-pass at 1 kHz: -3.01 dB
    s.xoverGainDb[1] = 1.5f;
    EXPECT_NEAR (peqResponse (s, 1, 1000.0f, true), 12.0 - 6.02 + 3.0, 0.02);
    EXPECT_NEAR (peqResponse (s, 1, 1000.0f, false), 12.0, 0.01);

    // OFF is flat; an unknown type changes nothing.
    ASSERT_TRUE (computePeqSection (s, 1, 2, OFF, 1000.0f, 6.0f, 1.0f));
    EXPECT_NEAR (peqResponse (s, 1, 1000.0f, false), 0.0, 1e-4);
    ASSERT_TRUE (computePeqSection (s, 1, 2, PEQ, 500.0f, 3.0f, 1.0f));
    EXPECT_FALSE (computePeqSection (s, 1, 2, 6, 2000.0f, 9.0f, 1.0f));
    EXPECT_FLOAT_EQ (s.peqFreq[1][2], 500.0f);
    EXPECT_NEAR (peqResponse (s, 1, 500.0f, false), 6.0, 0.01);
}

TEST (PeqMaths, TheEndsOfTheRangesMatchTheClosedForms)
{
    // Q 10 at 20 Hz with the largest boost and cut, Q 0.1 there too, and every
    // shelf at 20 Hz and 20 kHz: where the coefficients crowd next to 1 and
    // -2, from 20 Hz to 20 kHz.
    struct Band { int type; float f0, q; };
    const Band bands[] = { { PEQ, 20.0f, 10.0f }, { PEQ, 20.0f, 0.1f }, { PEQ, 20000.0f, 10.0f }, { PEQ, 40.0f, 4.0f },
                           { LS6, 20.0f, 1.0f },  { LS12, 20.0f, 1.0f }, { HS6, 20.0f, 1.0f },  { HS12, 20.0f, 1.0f },
                           { LS6, 20000.0f, 1.0f }, { LS12, 20000.0f, 1.0f }, { HS6, 20000.0f, 1.0f },
                           { HS12, 20000.0f, 1.0f } };
    for (const auto& b : bands)
        for (float gain : { 15.0f, -15.0f, 0.5f, -0.5f })
            for (int k = 0; k <= 240; ++k)
            {
                const double f = 20.0 * std::pow (1000.0, k / 240.0);
                const double expected = 2.0 * (double) exact::db (exact::bandSquared (b.type, b.f0, gain, b.q, f));
                EXPECT_NEAR (bandResponse (b.type, b.f0, gain, b.q, (float) f), expected, 0.001)
                    << b.type << " " << b.f0 << " Q " << b.q << " " << gain << " dB at " << f;
            }
}

TEST (PeqMaths, ABoostAndTheSameCutCancel)
{
    // Every type, at both ends and in the middle, with the narrowest and the
    // widest Q: the cut is the boost upside down, so the two read 0.00.
    for (int type : { PEQ, LS6, LS12, HS6, HS12 })
        for (float f0 : { 20.0f, 1000.0f, 20000.0f })
            for (float q : { 0.1f, 10.0f })
                for (float gain : { 15.0f, 7.5f, 0.5f })
                {
                    EqDisplayState s;
                    ASSERT_TRUE (computePeqSection (s, 0, 0, type, f0, gain, q));
                    ASSERT_TRUE (computePeqSection (s, 0, 7, type, f0, -gain, q));
                    for (double f = 20.0; f <= 20001.0; f *= 1.05)
                        EXPECT_NEAR (peqResponse (s, 0, f, false), 0.0, 0.0005)
                            << type << " " << f0 << " Q " << q << " " << gain << " at " << f;
                }
    // A +15 dB, Q 10 band at 20 Hz and a -15 dB low shelf: at 20 Hz the
    // shelf's cut, less than 15 dB there, and the band's boost.
    EqDisplayState s;
    ASSERT_TRUE (computePeqSection (s, 0, 0, PEQ, 20.0f, 15.0f, 10.0f));
    ASSERT_TRUE (computePeqSection (s, 0, 1, LS12, 300.0f, -15.0f, 1.0f));
    for (double f : { 20.0, 21.0, 25.0, 31.5, 50.0 })
        EXPECT_NEAR (peqResponse (s, 0, f, false) / 2.0,
                     (double) exact::db (exact::bandSquared (PEQ, 20.0f, 15.0f, 10.0f, f)
                                         * exact::bandSquared (LS12, 300.0f, -15.0f, 1.0f, f)),
                     0.0005)
            << f;
}
