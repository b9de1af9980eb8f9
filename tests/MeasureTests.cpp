// Measurement files, the minimum phase of a level response and the
// prediction of what a speaker does with a channel's settings. The expected
// values come from analog models and filter formulas written out here.
#include "measure/Alignment.h"
#include "measure/Measurement.h"
#include "measure/MinimumPhase.h"
#include "measure/Prediction.h"
#include "model/Nodes.h"
#include "model/PresetText.h"

#include "tests/MeasuredResponses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

using namespace measuretest;

namespace
{
// A driver: a second-order high-pass (resonance f0, Q) and a time offset.
C driver (double hz, double f0, double q, double offsetMs)
{
    // s is the frequency relative to the resonance on the imaginary axis. At hz = f0, s * s is -1
    // and the quotient becomes j * q: the level there is q itself (0.7 gives -3.1 dB) and the
    // phase leads by 90 degrees.
    const C s (0.0, hz / f0);
    // A positive offset is a later arrival: the level stays and the phase falls in proportion to
    // frequency, by 108 degrees at 1 kHz for 0.3 ms.
    return s * s / (s * s + s / q + 1.0) * std::polar (1.0, -2.0 * pi * hz * offsetMs / 1000.0);
}

// The audio-EQ-cookbook peaking filter at 96 kHz, written out apart from the program's.
C peaking (double hz, double f0, double gainDb, double q)
{
    // The division by 40, not 20, makes a the square root of the linear gain. It raises the
    // numerator and lowers the denominator, so the gain at f0 is a * a: for -6 dB, a is 0.708 and
    // the result 0.501.
    const double a = std::pow (10.0, gainDb / 40.0), w0 = 2.0 * pi * f0 / 96000.0, alpha = std::sin (w0) / (2.0 * q);
    const double b0 = 1 + alpha * a, b1 = -2 * std::cos (w0), b2 = 1 - alpha * a;
    const double a0 = 1 + alpha / a, a1 = -2 * std::cos (w0), a2 = 1 - alpha / a;
    const C z1 = std::polar (1.0, -2.0 * pi * hz / 96000.0);
    // At 0 Hz z1 is 1 and both sums equal 2 - 2 cos (w0), so the band leaves the level far below
    // f0 alone. The coefficients need no scaling by a0, because a common factor cancels in the
    // quotient.
    return (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
}

// Dividing first and taking the angle of the quotient keeps the result within 0 to 180 degrees
// across the wrap: 179 and -179 degrees are 2 apart, not 358. The levels of a and b drop out, but
// neither may be zero.
double degreesBetween (C a, C b)
{
    return std::abs (std::arg (a / b)) * 180.0 / pi;
}

// An empty error string means success. A function that returns a value can't use ASSERT, so after
// a failure the test goes on with whatever m holds.
Measurement read (const juce::String& text)
{
    Measurement m;
    const auto error = readMeasurement (text, m);
    EXPECT_EQ (error, "");
    return m;
}

juce::String tenLines (const juce::String& last)
{
    juce::String text;
    for (int i = 0; i < 9; ++i)
        text << juce::String (100 * (i + 1)) << " 80 10\n";
    return text + last;
}
} // namespace

TEST (MeasurementFile, ReadsTheFormsPeopleHandAround)
{
    const struct { const char* form; const char* line; double hz, db, deg; } forms[] = {
        { "REW with decimal commas", "10,000000;8,572289;179,778349", 10.0, 8.572289, 179.778349 },
        { "tab and decimal comma", "10,5\t-3,25\t-12,5", 10.5, -3.25, -12.5 },
        { "blanks", "  10.5   -3.25  -12.5", 10.5, -3.25, -12.5 },
        { "commas", "10.5,-3.25,-12.5", 10.5, -3.25, -12.5 },
        { "semicolon with points", "10.5; -3.25; -12.5", 10.5, -3.25, -12.5 },
        { "exponent", "1.05e1 -3.25 -1.25E1", 10.5, -3.25, -12.5 },
    };
    for (const auto& f : forms)
    {
        SCOPED_TRACE (f.form);
        // Three comment styles, a column title and an empty line come first. Counting one of them
        // as data would break the size check below.
        juce::String text = "* Measurement data measured by REW\n# comment\n; comment\nFreq(Hz) SPL Phase\n\n";
        text << f.line << "\n";
        // Nine more lines, each a fifth of an octave up, bring the file to the ten-line minimum
        // and a span of 1.8 octaves. They are separated by blanks whatever the form of the first
        // line, so one file may mix forms.
        for (int i = 1; i < 10; ++i)
            text << juce::String (f.hz * std::pow (2.0, i * 0.2)) << " 80 0\n";
        const auto m = read (text);
        // The checks below index the first point, so a wrong size has to end the test here.
        ASSERT_EQ (m.hz.size(), 10u);
        EXPECT_DOUBLE_EQ (m.hz[0], f.hz);
        EXPECT_DOUBLE_EQ (m.db[0], f.db);
        EXPECT_DOUBLE_EQ (m.degrees[0], f.deg);
        EXPECT_FALSE (m.phaseDerived);
    }
}

TEST (MeasurementFile, RefusesWithTheLineNamedAndChangesNothing)
{
    juce::String descending;
    // The seventh line is 700 Hz and the eighth drops to 50 Hz. Twelve lines keep the count from
    // being the reason for the refusal.
    for (int i = 0; i < 12; ++i)
        descending << juce::String (i == 7 ? 50 : 100 * (i + 1)) << " 80\n";
    const struct { const char* what; juce::String text; const char* error; } cases[] = {
        { "descending", descending, "line 8: the frequencies must rise (50 Hz after 700 Hz)" },
        { "too few", "100 80\n200 80\n400 80\n", "line 3: 3 data lines; a measurement needs at least 10" },
        { "a stray word", tenLines ("1000 80 dB"), "line 10: 'dB' is not a finite number" },
        { "NaN", tenLines ("1000 nan 10"), "line 10: 'nan' is not a finite number" },
        { "infinity", tenLines ("1000 inf 10"), "line 10: 'inf' is not a finite number" },
        { "decimal comma between commas", tenLines ("1000,5,80,25,10"),
          "line 10: 5 values where at most 3 (frequency, level, phase) can stand (a decimal comma between commas can't be told apart)" },
        { "decimal comma with blanks", tenLines ("1000,5 80"), "line 10: '5 80' is not a finite number" },
        { "one value", tenLines ("1000"), "line 10: a frequency and a level are needed, found 1 value" },
        { "phase missing", tenLines ("1000 80"), "line 10: no phase where the lines before have one" },
        { "zero hertz", "0 80 0\n" + tenLines ("1000 80 0"), "line 1: the frequency must be above 0 Hz" },
        { "far below hearing", "0.01 80 0\n" + tenLines ("1000 80 0"), "line 1: 0.01 Hz lies outside 0.1 Hz to 1 MHz" },
        { "a level past any measurement", tenLines ("1000 1e300 0"), "line 10: 1e+300 dB lies outside -500 to +500 dB" },
        { "less than an octave", "1000 80\n1010 80\n1020 80\n1030 80\n1040 80\n1050 80\n1060 80\n1070 80\n1080 80\n1090 80\n",
          "line 1: the frequencies span less than one octave (1000 to 1090 Hz)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Measurement m;
        // A marker value: if the refused text had reached m, even in part, the comparison at the
        // end of the loop would no longer find this single 1.0.
        m.hz = { 1.0 };
        const auto error = readMeasurement (c.text, m);
        EXPECT_TRUE (error.startsWith (c.error)) << error;
        EXPECT_EQ (m.hz, std::vector<double> { 1.0 });
    }
}

// A minimum-phase system's phase, derived from its level alone, one octave
// inside the file's ends.
TEST (MinimumPhase, OfKnownMinimumPhaseSystems)
{
    // None of these has a delay. A delay changes the phase but not the level, so a phase derived
    // from the level could not contain it.
    const struct { const char* what; std::function<C (double)> h; } systems[] = {
        { "second-order high-pass at 50 Hz, Q 0.7", [] (double f) { return driver (f, 50.0, 0.7, 0.0); } },
        { "resonance: high-pass at 80 Hz, Q 2", [] (double f) { return driver (f, 80.0, 2.0, 0.0); } },
        { "first-order low-pass at 3 kHz", [] (double f) { return 1.0 / (1.0 + C (0.0, f / 3000.0)); } },
        { "peaking +9 dB at 1 kHz, Q 1.4 (digital)", [] (double f) { return peaking (f, 1000.0, 9.0, 1.4); } },
    };
    // Minimum phase at one frequency depends on the level at all frequencies, most on those
    // nearby. The file therefore runs an octave past the 20 Hz to 20 kHz checked below at either
    // end, where the unknown level beyond it counts most.
    const auto hz = logFrequencies (10.0, 40000.0, 48);
    for (const auto& s : systems)
    {
        SCOPED_TRACE (s.what);
        const auto m = read (measurementText (hz, s.h, false));
        ASSERT_TRUE (m.phaseDerived);
        double worst = 0.0, worstAt = 0.0;
        for (size_t i = 0; i < hz.size(); ++i)
            if (hz[i] >= 20.0 && hz[i] <= 20000.0)
            {
                // Turning the degrees into a unit vector compares directions, so whole turns
                // between the derived and the true phase don't count as error.
                const double error = degreesBetween (std::polar (1.0, m.degrees[i] * pi / 180.0), s.h (hz[i]));
                if (error > worst)
                {
                    worst = error;
                    worstAt = hz[i];
                }
            }
        EXPECT_LT (worst, 3.0) << "at " << worstAt << " Hz";
    }
}

namespace
{
// The constructor sets channel A and settingsA states the same settings as a formula, so a change
// to one needs the same change in the other. settingsA has no further factors: it relies on the
// built-in settings leaving the rest of channel A neutral.
struct PredictionFixture : ::testing::Test
{
    PredictionFixture()
    {
        loadBuiltinSettings (tree);
        // Channel A: one peaking band, +3 dB gain, 1.5 ms delay, inverted.
        auto& band = *tree.channels[0]->peq->bands[3];
        band.type->setStep (1);
        band.freq->setValue (1000.0f);
        band.gain->setValue (-6.0f);
        band.qual->setValue (2.0f);
        tree.channels[0]->xover->gain->gain->setValue (3.0f);
        tree.channels[0]->delay->del->setValue (1.5f);
        tree.channels[0]->delay->pol->setStep (180);
    }

    // What channel A's settings do, written out.
    static C settingsA (double f)
    {
        // The leading minus is the inverted polarity. At 1 kHz the band's -6 dB and the gain's +3
        // dB give -3 dB, and the 1.5 ms delay is one and a half turns, whose odd half turn cancels
        // the inversion: the phase is 0.
        return -peaking (f, 1000.0, -6.0, 2.0) * std::pow (10.0, 3.0 / 20.0) * std::polar (1.0, -2.0 * pi * f * 0.0015);
    }

    Croot tree;
};
} // namespace

TEST_F (PredictionFixture, MeasurementTimesTheChannelAgreesWithTheModel)
{
    const auto woofer = [] (double f) { return driver (f, 45.0, 0.8, 0.3); };
    const auto expected = [&] (double f) { return woofer (f) * settingsA (f); };
    const auto hz = logFrequencies (15.0, 20000.0, 48);
    LoadedMeasurement m;
    m.data = read (measurementText (hz, woofer, true));

    const auto now = channelFilters (tree, 0);
    // Near 20 kHz neighbouring points lie about 290 Hz apart. The driver's 0.3 ms and the
    // channel's 1.5 ms together turn the phase by about 0.52 turn between them, more than the half
    // turn up to which a wrapped phase difference is unambiguous. The channel's delay is therefore
    // also handed over as a number.
    const auto curves = curvesOf (hz, predictedAt (m, now, hz), addedDelayMs (m, now));
    double peak = -1e9;
    for (double f : hz)
        peak = std::max (peak, 20.0 * std::log10 (std::abs (expected (f))));
    for (size_t i = 0; i < hz.size(); ++i)
    {
        const C want = expected (hz[i]);
        const double wantDb = 20.0 * std::log10 (std::abs (want));
        SCOPED_TRACE (juce::String (hz[i]).toStdString() + " Hz");
        EXPECT_NEAR (curves.db[i], wantDb, 0.05);
        EXPECT_LT (degreesBetween (std::polar (1.0, curves.degrees[i] * pi / 180.0), want), 0.5);
        // Group delay is the slope of the phase, and the first and last points have a neighbour on
        // one side only. The 15 Hz end lies about 19 dB under the peak, so the level condition
        // keeps all the inner points here.
        if (wantDb > peak - 40.0 && i > 0 && i + 1 < hz.size())
        {
            const double gd = groupDelayMs (expected, hz[i]);
            EXPECT_NEAR (curves.groupDelayMs[i], gd, std::max (0.01, 0.01 * std::abs (gd)));
        }
    }
}

// A raw measurement, and the same speaker measured through other settings,
// predict the same response with the channel's settings; a file without
// phase too, up to what its derived minimum phase can know.
TEST_F (PredictionFixture, RawAndMeasuredThroughOtherSettingsPredictTheSame)
{
    // The settings then, on channel B: a +6 dB band at 300 Hz, Q 1.5, 0.75 ms, inverted.
    Croot other;
    loadBuiltinSettings (other);
    auto& band = *other.channels[1]->peq->bands[0];
    band.type->setStep (1);
    band.freq->setValue (300.0f);
    band.gain->setValue (6.0f);
    band.qual->setValue (1.5f);
    other.channels[1]->delay->del->setValue (0.75f);
    other.channels[1]->delay->pol->setStep (180);
    // Must state the same band, delay and polarity as channel B of `other` above, since it shapes
    // the file while channelFilters supplies what the prediction takes out again.
    const auto thenResponse = [] (double f) { return -peaking (f, 300.0, 6.0, 1.5) * std::polar (1.0, -2.0 * pi * f * 0.00075); };

    const auto hz = logFrequencies (20.0, 20000.0, 24);
    const auto now = channelFilters (tree, 0);
    for (bool withPhase : { true, false })
    {
        SCOPED_TRACE (withPhase ? "files with phase" : "files without phase");
        // Without phase the driver must be minimum phase for the files to agree.
        const auto woofer = [withPhase] (double f) { return driver (f, 60.0, 1.1, withPhase ? 0.1 : 0.0); };
        LoadedMeasurement raw, through;
        raw.data = read (measurementText (hz, woofer, withPhase));
        through.data = read (measurementText (hz, [&] (double f) { return woofer (f) * thenResponse (f); }, withPhase));
        through.throughAmplifier = true;
        // The file measured through the amplifier is 6 dB higher at 300 Hz than the raw one, so
        // the predictions agree only if `then` is taken out. Without phase the file holds no trace
        // of the 0.75 ms or the inversion: removing the delay from a derived phase would turn it
        // by 270 degrees at 1 kHz.
        through.then = channelFilters (other, 1);

        const auto a = curvesOf (hz, predictedAt (raw, now, hz), addedDelayMs (raw, now));
        const auto b = curvesOf (hz, predictedAt (through, now, hz), addedDelayMs (through, now));
        for (size_t i = 0; i < hz.size(); ++i)
        {
            EXPECT_NEAR (a.db[i], b.db[i], 0.01) << hz[i];
            // A derived phase is compared only an octave inside the file's ends, 40 Hz to 10 kHz,
            // and with wider tolerances. The level doesn't depend on the phase and is compared
            // everywhere.
            if (withPhase || (hz[i] >= 40.0 && hz[i] <= 10000.0))
            {
                EXPECT_LT (degreesBetween (std::polar (1.0, a.degrees[i] * pi / 180.0), std::polar (1.0, b.degrees[i] * pi / 180.0)),
                           withPhase ? 0.1 : 3.0)
                    << hz[i];
                EXPECT_NEAR (a.groupDelayMs[i], b.groupDelayMs[i], withPhase ? 0.001 : 0.05) << hz[i];
            }
        }
    }
}

TEST (Prediction, SmoothingAveragesThePowerWithinTheBand)
{
    // Alternating 0 and 10 dB at 1/24 octave: 1/3-octave smoothing gives the
    // mean power of the points within 1/6 octave, counted here.
    const auto hz = logFrequencies (100.0, 1600.0, 24);
    Curves c;
    for (size_t i = 0; i < hz.size(); ++i)
        c.db.push_back (i % 2 == 0 ? 0.0 : 10.0);
    // smoothLevel overwrites the curve it is given, and the loop below still needs the unsmoothed
    // values in c.
    auto smoothed = c;
    smoothLevel (hz, smoothed, 3);
    for (size_t i = 0; i < hz.size(); ++i)
    {
        double sum = 0.0;
        int count = 0;
        // A sixth of an octave is four steps, so an inner point averages nine points and the ends
        // only five. Around an inner 0 dB point, five at power 1 and four at power 10 have the
        // mean 5, or 6.99 dB; averaging decibels would give 4.44. The 1e-9 keeps points exactly on
        // the edge from being lost to rounding.
        for (size_t j = 0; j < hz.size(); ++j)
            if (std::abs (std::log2 (hz[j] / hz[i])) <= 1.0 / 6.0 + 1e-9)
            {
                sum += std::pow (10.0, c.db[j] / 10.0);
                ++count;
            }
        EXPECT_NEAR (smoothed.db[i], 10.0 * std::log10 (sum / count), 1e-9) << hz[i];
    }
}

namespace
{
// A two-way speaker on a Bi-Amp crossover (LR24 at 2 kHz): flat drivers,
// the tweeter's sound arriving 0.4 ms late, and possibly wired inverted.
struct TwoWay
{
    // tweeterSign is 1 or -1 and goes into the tweeter's file as phase, not into the settings: the
    // polarity setting stays as loaded, and the alignment has to find the inversion in the
    // measurement.
    explicit TwoWay (double tweeterSign)
    {
        loadBuiltinSettings (tree);
        tree.ampmode->mode->setStep (2);
        tree.channels[0]->xover->lp->type->setStep (8);
        tree.channels[0]->xover->lp->freq->setValue (2000.0f);
        tree.channels[1]->xover->hp->type->setStep (8);
        tree.channels[1]->xover->hp->freq->setValue (2000.0f);
        const auto hz = logFrequencies (20.0, 20000.0, 48);
        woofer.data = read (measurementText (hz, [] (double) { return C (1.0, 0.0); }, true));
        tweeter.data = read (measurementText (hz, [&] (double f) { return tweeterSign * std::polar (1.0, -2.0 * pi * f * 0.0004); }, true));
    }
    Croot tree;
    LoadedMeasurement woofer, tweeter;
};
} // namespace

TEST (Alignment, DelaysTheEarlierWayAndTurnsAnInvertedOneOver)
{
    for (double sign : { 1.0, -1.0 })
    {
        SCOPED_TRACE (sign > 0 ? "tweeter wired in phase" : "tweeter wired inverted");
        TwoWay speaker (sign);
        const auto p = proposeAlignment (speaker.tree, speaker.woofer, speaker.tweeter);
        ASSERT_EQ (p.error, "");
        EXPECT_EQ (p.delayedChannel, 0);
        EXPECT_NEAR (p.addedDelayMs, 0.40, 1e-9);
        EXPECT_EQ (p.invertB, sign < 0);
        EXPECT_NEAR (p.loHz, 1000.0, 0.01); // half and twice the stored 2 kHz
        EXPECT_NEAR (p.hiHz, 4000.0, 0.01);
        // At 2 kHz both ways are equally loud and 0.4 ms is 0.8 turn, so the sum there falls 1.8
        // dB short of the full one, or 4.6 dB with the tweeter inverted.
        EXPECT_GT (p.lossBefore, 1.0);
        EXPECT_LT (p.lossAfter, 0.05);

        // The loss after, worked out here over the woofer's points from 1 to 4 kHz:
        // LR24 halves in phase, so the aligned sum loses nothing.
        const auto changed = applyAlignment (speaker.tree, p);
        EXPECT_EQ (changed.size(), sign < 0 ? 2u : 1u); // A's delay, and B's polarity when turned
        EXPECT_FLOAT_EQ (speaker.tree.channels[0]->delay->del->getValue(), 0.40f);
        EXPECT_EQ (speaker.tree.channels[1]->delay->pol->getStep(), sign < 0 ? 180 : 0);
        std::vector<double> band;
        for (double f : speaker.woofer.data.hz)
            if (f >= 1000.0 && f <= 4000.0)
                band.push_back (f);
        double sum = 0.0;
        for (double f : band)
        {
            // LR24 low- and high-pass: squared second-order Butterworths, in phase.
            const C s (0.0, f / 2000.0);
            const C bw = 1.0 / (s * s + std::sqrt (2.0) * s + 1.0);
            // hp is lp times s to the fourth, which is real and positive, so the two share one
            // phase at every frequency. At 2 kHz both are -0.5 and their sum is -1.
            const C lp = bw * bw, hp = s * s * s * s * bw * bw;
            // The level of the complex sum against the sum of the levels: 1 when both arrive in
            // phase, less the more they cancel.
            const double ratio = std::abs (lp + hp) / (std::abs (lp) + std::abs (hp));
            sum += std::pow (20.0 * std::log10 (ratio), 2.0);
        }
        EXPECT_NEAR (p.lossAfter, std::sqrt (sum / band.size()), 0.02);
    }
}

TEST (Alignment, NeedsACrossoverFrequency)
{
    TwoWay speaker (1.0);
    // Both filters go off and all else stays as in the case that aligns, so the missing crossover
    // frequency is the only reason to refuse.
    speaker.tree.channels[0]->xover->lp->type->setStep (0);
    speaker.tree.channels[1]->xover->hp->type->setStep (0);
    const auto p = proposeAlignment (speaker.tree, speaker.woofer, speaker.tweeter);
    EXPECT_EQ (p.error, "no crossover frequency: channel A's low-pass and channel B's high-pass are off");
    // A proposal that carries an error can still be passed on: nothing is reported as changed.
    EXPECT_TRUE (applyAlignment (speaker.tree, p).empty());
}
