// The files around a measurement: a microphone's calibration, and the
// average of several listening positions.
#include "measure/MicCalibration.h"
#include "measure/PositionAverage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// n points from lo to hi, equally spaced in log frequency, with a level
// (and a phase) from the functions given.
template <typename Level>
juce::String curveText (double lo, double hi, int n, Level level, bool withPhase = false)
{
    juce::String text;
    for (int i = 0; i < n; ++i)
    {
        const double f = lo * std::pow (hi / lo, i / (n - 1.0));
        text << juce::String (f, 3) << " " << juce::String (level (f), 3);
        if (withPhase)
            text << " " << juce::String (-10.0 * std::log10 (f), 3);
        text << "\n";
    }
    return text;
}

Measurement flatWithBump (double offsetDb, double bumpDb)
{
    Measurement m;
    for (int i = 0; i < 100; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, i / 99.0);
        m.hz.push_back (f);
        m.db.push_back (offsetDb + (std::abs (std::log2 (f / 100.0)) < 0.25 ? bumpDb : 0.0));
        m.degrees.push_back (0.0);
    }
    return m;
}
} // namespace

TEST (MicCalibration, ReadsTheSensitivityTheCurveAndThePhaseInTheirCommonForms)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool sensitivity;
        double sensitivityDb;
        bool phase;
    };
    const auto curve = curveText (10, 20000, 30, [] (double f) { return f > 5000 ? 2.0 : 0.0; });
    const auto withPhase = curveText (10, 20000, 30, [] (double f) { return f > 5000 ? 2.0 : 0.0; }, true);
    const Case cases[] = {
        { "a miniDSP UMIK-1 file", "\"Sens Factor =-1.4dB, AGain =18dB, SERNO: 7000001\"\n" + curve, true, -1.4, false },
        { "a sensitivity at 1 kHz", "*1000Hz -38.6\n" + curve, true, -38.6, false },
        { "comments with ; and *, a phase column", "; calibrated 2026\n* by hand\n" + withPhase, false, 0, true },
        { "a title line, tabs", "Frequency\tdB\n" + curve.replace (" ", "\t"), false, 0, false },
    };
    for (const auto& c : cases)
    {
        MicCalibration cal;
        ASSERT_EQ (readMicCalibration (c.text, cal), "") << c.what;
        EXPECT_EQ (cal.hasSensitivity, c.sensitivity) << c.what;
        EXPECT_DOUBLE_EQ (cal.sensitivityDb, c.sensitivityDb) << c.what;
        EXPECT_EQ (cal.hasPhase, c.phase) << c.what;
        EXPECT_EQ (cal.curve.hz.size(), 30u) << c.what;
    }
}

TEST (MicCalibration, InterpolatesInLogFrequencyAndHoldsItsEnds)
{
    MicCalibration cal;
    ASSERT_EQ (readMicCalibration (curveText (10, 10240, 11, [] (double f) { return std::log2 (f / 10.0); }, true), cal), "");
    // Points an octave apart at 0, 1, 2, ... dB: the geometric middle of two lies half way.
    EXPECT_NEAR (cal.dbAt (10 * std::sqrt (2.0)), 0.5, 1e-3);
    EXPECT_NEAR (cal.dbAt (1000), std::log2 (100.0), 1e-2);
    EXPECT_NEAR (cal.dbAt (5), 0.0, 1e-9);
    EXPECT_NEAR (cal.dbAt (40000), 10.0, 1e-3);
    EXPECT_NEAR (cal.degreesAt (1000), -30.0, 0.1); // -10 log10 f, read between 640 and 1280 Hz
}

TEST (MicCalibration, ABrokenFileNamesItsLineAndChangesNothing)
{
    MicCalibration cal;
    cal.sensitivityDb = 7;
    const auto broken = "\"Sens Factor =-1.4dB\"\n" + curveText (10, 20000, 12, [] (double) { return 0.0; }) + "1000x 2\n";
    EXPECT_EQ (readMicCalibration (broken, cal), "line 14: '1000x' is not a finite number");
    EXPECT_EQ (readMicCalibration ("\"only a title\"\n20 0\n", cal), "line 2: 1 data lines; a measurement needs at least 10");
    EXPECT_EQ (cal.sensitivityDb, 7);
    EXPECT_TRUE (cal.curve.hz.empty());
}

TEST (PositionAverage, MatchesLevelsThenAveragesPowers)
{
    // Position 2 is 6 dB louder with a 6 dB bump at 100 Hz; matched over
    // 200 Hz-2 kHz it comes down 6 dB, and at the bump the power average
    // of 0 and 6 dB is 10 log10 ((1 + 3.98) / 2) = 3.97 dB.
    PositionAverage avg;
    ASSERT_EQ (averagePositions ({ flatWithBump (0, 0), flatWithBump (6, 6) }, avg), "");
    ASSERT_EQ (avg.offsetsDb.size(), 2u);
    EXPECT_NEAR (avg.offsetsDb[0], 0.0, 1e-9);
    EXPECT_NEAR (avg.offsetsDb[1], -6.0, 1e-9);
    const auto at = [&] (double f) {
        size_t i = 0;
        while (avg.average.hz[i] < f)
            ++i;
        return i;
    };
    const double expected = 10 * std::log10 ((1 + std::pow (10.0, 0.6)) / 2);
    EXPECT_NEAR (avg.average.db[at (100)], expected, 1e-6);
    EXPECT_NEAR (avg.spreadDb[at (100)], 3.0, 1e-6); // the standard deviation of 0 and 6
    EXPECT_NEAR (avg.average.db[at (1000)], 0.0, 1e-9);
    EXPECT_NEAR (avg.spreadDb[at (1000)], 0.0, 1e-9);
    EXPECT_TRUE (avg.average.phaseDerived);
}

TEST (PositionAverage, RefusesWhatCannotBeAveraged)
{
    PositionAverage avg;
    EXPECT_EQ (averagePositions ({ flatWithBump (0, 0) }, avg), "an average needs two measurements or more");
    auto low = flatWithBump (0, 0), high = flatWithBump (0, 0);
    for (auto& f : high.hz)
        f *= 1000; // 20 kHz up: nothing shared
    EXPECT_TRUE (averagePositions ({ low, high }, avg).startsWith ("the measurements share less than one octave"));
    EXPECT_TRUE (avg.average.hz.empty());
}
