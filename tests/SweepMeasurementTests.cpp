// Measuring with a sweep: the signal, the impulse response and what is read
// from it, against a fake speaker in a room whose response is known in
// closed form (tests/FakeRoom.h).
#include "measure/LogSweep.h"
#include "measure/MeasurementWriter.h"
#include "measure/SweepMeasurement.h"
#include "tests/FakeRoom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs whole measurements on simulated rooms and holds the results against theory. The usual route
// is makeSweep, FakeRoom::record for the microphone channel, then measureSweep, which fills a
// SweepMeasurement that deviationFrom reduces to its worst level and phase errors. measureSweep
// answers with a string that is empty on success, so that is asserted before results are read. The
// defaults returned here fix many expected numbers, such as the -12 dBFS peak and the 10 Hz and 22
// kHz ends. The tests share no state, as each builds its own room.
SweepSettings standardSweep()
{
    return {}; // 10 Hz-22 kHz, 5.5 s, -12 dBFS, 48 kHz, 1 s of silence
}

// Plays the sweep to the room and works the recording out (without a
// timing reference: the played sweep stands in, no latency).
juce::String measureRoom (const FakeRoom& room, SweepMeasurement& out, const MeasureOptions& options = {},
                          const SweepSettings& sweep = standardSweep())
{
    SweepRecording recording;
    recording.microphone = room.record (makeSweep (sweep));
    return measureSweep (sweep, recording, options, out);
}

// Brings an angle into -180 to 180, so that 179 against -179 degrees counts as 2 degrees apart
// (358 becomes -2) and not as nearly a full turn.
double wrapped (double degrees)
{
    return std::remainder (degrees, 360.0);
}

// The largest level and phase differences from the room's exact response
// between lo and hi.
struct Deviation
{
    double db = 0, degrees = 0;
};
// The two flags choose what the measurement is held against: by default the room with its
// reflection but without the microphone's own response. Points at lo and hi count; with no point
// in the range both maxima stay 0.
Deviation deviationFrom (const SweepMeasurement& m, const FakeRoom& room, double lo, double hi, bool withMicrophone = false,
                         bool withReflection = true)
{
    Deviation d;
    for (size_t i = 0; i < m.response.hz.size(); ++i)
    {
        const double f = m.response.hz[i];
        if (f < lo || f > hi)
            continue;
        const auto h = room.exact (f, withMicrophone, withReflection);
        d.db = std::max (d.db, std::abs (m.response.db[i] - 20 * std::log10 (std::abs (h))));
        d.degrees = std::max (d.degrees, std::abs (wrapped (m.response.degrees[i] - std::arg (h) * 180 / M_PI)));
    }
    return d;
}
} // namespace

TEST (LogSweep, IsAnExponentialSweepAtItsLevelFollowedBySilence)
{
    const auto sweep = standardSweep();
    const auto signal = makeSweep (sweep);
    // 5.5 s of sweep and 1 s of silence make 312000 samples; the silence starts at sample 264000
    // and must be exactly zero.
    ASSERT_EQ (signal.size(), (size_t) (6.5 * 48000));
    float peak = 0;
    for (float x : signal)
        peak = std::max (peak, std::abs (x));
    EXPECT_NEAR (20 * std::log10 (peak), -12.0, 0.01);
    for (size_t i = (size_t) (5.5 * 48000); i < signal.size(); ++i)
        ASSERT_EQ (signal[i], 0.0f);

    // The frequency at time t is lo * e^(t / L), L = 5.5 s / ln (2200):
    // counted from the zero crossings over 20 ms around 2 s and 4 s.
    const double rate = 5.5 / std::log (22000.0 / 10.0);
    // rate is a time in seconds, about 0.715, so the sweep should be near 164 Hz at 2 s and 2697
    // Hz at 4 s.
    for (double t : { 2.0, 4.0 })
    {
        int crossings = 0;
        const auto from = (size_t) ((t - 0.01) * 48000), to = (size_t) ((t + 0.01) * 48000);
        for (size_t i = from; i < to; ++i)
            crossings += (signal[i] < 0) != (signal[i + 1] < 0) ? 1 : 0;
        const double expected = 10.0 * std::exp (t / rate);
        // A cycle has two crossings, hence the division by 2. One crossing more or less moves the
        // result by 25 Hz, far over 2% of 164 Hz, so the fixed 50 Hz covers the counting error at
        // the low end.
        EXPECT_NEAR (crossings / 2.0 / 0.02, expected, expected * 0.02 + 50) << t;
    }
}

TEST (LogSweep, RefusesSettingsItCannotPlay)
{
    struct Case
    {
        const char* what;
        SweepSettings sweep;
        // What sweepRangeIsWrong should say: true only where the frequency limits are at fault,
        // not the rate, level or length.
        bool range;
    };
    // Each case starts from the defaults, so just one thing is wrong in it. The 32 kHz case also
    // lowers highHz to 15000, because the default 22000 lies over half that rate and would make
    // the range wrong as well.
    const auto with = [] (auto change) {
        SweepSettings s;
        change (s);
        return s;
    };
    const Case cases[] = {
        { "rate 32 kHz", with ([] (auto& s) { s.sampleRate = 32000, s.highHz = 15000; }), false },
        { "rate 192 kHz", with ([] (auto& s) { s.sampleRate = 192000; }), false },
        { "low end under 10 Hz", with ([] (auto& s) { s.lowHz = 5; }), true },
        { "high end over half the rate", with ([] (auto& s) { s.highHz = 24001; }), true },
        { "low not below high", with ([] (auto& s) { s.lowHz = 2000, s.highHz = 2000; }), true },
        { "a level above 0 dBFS", with ([] (auto& s) { s.levelDbfs = 1; }), false },
        { "half a second", with ([] (auto& s) { s.seconds = 0.5; }), false },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (checkSweep (c.sweep).isNotEmpty()) << c.what;
        EXPECT_EQ (sweepRangeIsWrong (c.sweep), c.range) << c.what;
    }
    EXPECT_TRUE (checkSweep (standardSweep()).isEmpty());
    EXPECT_EQ (defaultHighHz (48000), 22000.0);
    EXPECT_EQ (defaultHighHz (44100), 21050.0);
}

TEST (SweepMeasurement, LevelAndPhaseMatchTheRoomsExactResponse)
{
    auto room = FakeRoom::typical();
    room.reflectionGain = 0.3;
    room.noiseRms = 1e-5; // -100 dBFS
    SweepMeasurement m;
    ASSERT_EQ (measureRoom (room, m), "");
    // The reflection is part of the exact response here, as no gate is set. The compared range
    // stays clear of both ends of the sweep.
    const auto d = deviationFrom (m, room, 40, 18000);
    EXPECT_LT (d.db, 0.1);
    EXPECT_LT (d.degrees, 1.0);
    EXPECT_FALSE (m.facts.inverted);
    EXPECT_GT (m.facts.impulseToNoiseDb, 60.0);

    // 1/48 octave or closer, from the sweep's low end to its high end.
    ASSERT_GT (m.response.hz.size(), 500u);
    EXPECT_DOUBLE_EQ (m.response.hz.front(), 10.0);
    EXPECT_DOUBLE_EQ (m.response.hz.back(), 22000.0);
    // The largest step allowed is a ratio of about 1.0145. From 10 Hz to 22 kHz is 11.1 octaves,
    // which takes at least 533 such steps, so more than 500 points are expected above.
    for (size_t i = 1; i < m.response.hz.size(); ++i)
        ASSERT_LE (m.response.hz[i] / m.response.hz[i - 1], std::pow (2.0, 1.0 / 48) + 1e-9);
}

TEST (SweepMeasurement, TheDelayIsRightToASampleEveryTime)
{
    for (int run = 0; run < 10; ++run)
    {
        auto room = FakeRoom::typical();
        // Delays run from 40 to 373 samples, each with its own noise seed, and every odd run is
        // inverted, so neither noise nor polarity may move the arrival.
        room.delaySamples = 40 + 37 * run;
        room.noiseRms = 3e-5;
        room.seed = (unsigned) run + 10;
        room.inverted = run % 2 == 1;
        SweepMeasurement m;
        ASSERT_EQ (measureRoom (room, m), "");
        EXPECT_LE (std::abs (m.facts.arrival - room.delaySamples), 1) << run;
        // 48 samples are 1 ms, so 40 samples give 0.833 ms; the tolerance is one sample, as for
        // the arrival.
        EXPECT_NEAR (m.facts.delayMs, room.delaySamples / 48.0, 1 / 48.0 + 1e-9) << run;
        EXPECT_EQ (m.facts.inverted, room.inverted) << run;
    }
}

TEST (SweepMeasurement, AReflectionAfterTheGateIsTakenOut)
{
    auto room = FakeRoom::typical();
    room.reflectionGain = 0.5;
    room.reflectionMs = 6;
    SweepMeasurement whole, gated;
    ASSERT_EQ (measureRoom (room, whole), "");
    MeasureOptions gate;
    // The gate closes 1 ms before the reflection at 6 ms.
    gate.gateMs = 5;
    ASSERT_EQ (measureRoom (room, gated, gate), "");

    // Without the gate the reflection's comb is there (up to 20 log 1.5 =
    // 3.5 dB); with it the response is the speaker's alone.
    EXPECT_GT (deviationFrom (whole, room, 400, 18000, false, false).db, 3.0);
    // Both measurements are held against the response without the reflection (the last false). The
    // comparison starts at 400 Hz, an octave above the lowest frequency the gate leaves.
    EXPECT_LT (deviationFrom (gated, room, 400, 18000, false, false).db, 0.5);
    // A 5 ms window holds one full period of 1 / 0.005 s = 200 Hz, so the response starts there
    // and not at the sweep's 10 Hz.
    EXPECT_DOUBLE_EQ (gated.lowestHz, 200.0);
    EXPECT_DOUBLE_EQ (gated.response.hz.front(), 200.0);
    EXPECT_TRUE (gated.header.contains ("Gate: 5.00 ms (frequencies from 200.0 Hz up)"));
}

TEST (SweepMeasurement, TheMicrophonesCalibrationIsTakenOut)
{
    auto room = FakeRoom::typical();
    room.microphone = { FakeBiquad::peaking (8000, 1.5, 3, room.rate), FakeBiquad::highPass (15, 0.6, room.rate) };
    // The calibration file: the microphone's level at 200 points.
    juce::String text = "\"Sens Factor =-1.4dB, AGain =18dB, SERNO: 7000001\"\n";
    for (int i = 0; i < 200; ++i)
    {
        // Evenly spaced on a log scale from 5 Hz (i = 0) to 24 kHz (i = 199), so the table reaches
        // past both ends of the sweep.
        const double f = 5.0 * std::pow (24000.0 / 5.0, i / 199.0);
        std::complex<double> h = 1;
        // The filters act one after the other, so their complex responses multiply. Only the level
        // goes into the text, which is why just the level is compared below.
        for (const auto& b : room.microphone)
            h *= b.at (f, room.rate);
        text << juce::String (f, 4) << "\t" << juce::String (20 * std::log10 (std::abs (h)), 4) << "\n";
    }
    MicCalibration calibration;
    ASSERT_EQ (readMicCalibration (text, calibration), "");
    MeasureOptions options;
    // The options keep a pointer, so calibration must outlive the measuring calls.
    options.calibration = &calibration;
    options.calibrationName = "mic.txt";

    SweepMeasurement raw, calibrated;
    ASSERT_EQ (measureRoom (room, raw), "");
    ASSERT_EQ (measureRoom (room, calibrated, options), "");
    // The raw result still carries the microphone's response, which shows that the small deviation
    // of the calibrated one comes from the correction.
    EXPECT_GT (deviationFrom (raw, room, 40, 18000).db, 2.5);
    EXPECT_LT (deviationFrom (calibrated, room, 40, 18000).db, 0.1);
    EXPECT_TRUE (calibrated.header.contains ("Microphone calibration: mic.txt, sensitivity -1.40 dB (not added to the levels)"));
}

TEST (SweepMeasurement, HarmonicsOfTheNonlinearityMatchTheory)
{
    // y = x + a2 x^2 + a3 x^3 with x = A sin: the second harmonic is
    // a2 A / 2 and the third a3 A^2 / 4 of the fundamental A (1 + 3 a3 A^2 / 4),
    // each then through the speaker's response at its own frequency.
    auto room = FakeRoom::typical();
    room.a2 = 0.1;
    room.a3 = 0.05;
    room.noiseRms = 1e-6;
    SweepMeasurement m;
    ASSERT_EQ (measureRoom (room, m), "");
    // The sweep's peak amplitude, about 0.251. Before the speaker's response this puts the second
    // harmonic near -38.0 dB and the third near -62.1 dB.
    const double a = std::pow (10.0, -12.0 / 20);
    // A is already divided out here. That is why the harmonics below have one power of a less than
    // their terms: x^2 makes a2 A^2 / 2, which over A leaves a2 A / 2.
    const double fundamental = (1 + 3 * room.a3 * a * a / 4) * std::abs (room.exact (1000));
    const double h2 = 20 * std::log10 (room.a2 * a / 2 * std::abs (room.exact (2000)) / fundamental);
    const double h3 = 20 * std::log10 (room.a3 * a * a / 4 * std::abs (room.exact (3000)) / fundamental);
    // at takes the order of the harmonic and the frequency of the fundamental, so the second
    // harmonic at 1000 is the one heard at 2000 Hz.
    EXPECT_NEAR (m.distortion.at (2, 1000), h2, 1.0);
    EXPECT_NEAR (m.distortion.at (3, 1000), h3, 1.0);
    EXPECT_LT (m.distortion.at (4, 1000), h3 - 20); // none made
    const auto report = measurementReport (m);
    EXPECT_TRUE (report[4].startsWith ("distortion at 1 kHz: H2 " + juce::String (m.distortion.at (2, 1000), 1) + " dB, H3 "))
        << report[4];
}

TEST (SweepMeasurement, ADigitalLoopBackHasImpulseToNoiseAbove100Db)
{
    FakeRoom loop;
    loop.delaySamples = 0;
    SweepMeasurement m;
    ASSERT_EQ (measureRoom (loop, m), "");
    EXPECT_GE (m.facts.impulseToNoiseDb, 100.0);
    EXPECT_EQ (m.facts.arrival, 0);
    // The loop changes nothing, so the recorded peak is the sweep's own level.
    EXPECT_NEAR (m.peakDbfs, -12.0, 0.01);
}

TEST (SweepMeasurement, WithATimingReferenceTheInterfacesLatencyDropsOut)
{
    const auto sweep = standardSweep();
    const auto played = makeSweep (sweep);
    auto room = FakeRoom::typical();
    room.delaySamples = 100;
    // Both inputs 300 samples late (the interface), the reference a plain loopback.
    SweepRecording recording;
    auto heard = room.record (played);
    recording.microphone.assign (300, 0.0f);
    // Dropping the last 300 samples keeps each channel at its former length; in the reference they
    // lie within the closing second of silence, so no sweep is lost.
    recording.microphone.insert (recording.microphone.end(), heard.begin(), heard.end() - 300);
    recording.reference.assign (300, 0.0f);
    recording.reference.insert (recording.reference.end(), played.begin(), played.end() - 300);
    SweepMeasurement m;
    ASSERT_EQ (measureSweep (sweep, recording, {}, m), "");
    // The arrival counts from the reference, giving 100 and not 400.
    EXPECT_LE (std::abs (m.facts.arrival - 100), 1);
    // One sample of leftover latency would turn the phase by 135 degrees at 18 kHz (18000 / 48000
    // of a turn), so this limit shows that the 300 samples cancel.
    EXPECT_LT (deviationFrom (m, room, 40, 18000).degrees, 1.0);
    EXPECT_TRUE (m.referenced);
}

TEST (SweepMeasurement, RecordingsThatCannotBeTrustedAreRefusedWithTheReason)
{
    struct Case
    {
        const char* what;
        double gain, noise;
        // Only the start of the message is compared, since a measured number follows it.
        const char* says;
    };
    // With a sweep peak of 0.251, a gain of 4.5 gives about 1.13 before the speaker's response,
    // over full scale, and 0.003 gives about 0.00075, far under the noise of 0.1.
    const Case cases[] = {
        { "silent", 0.0, 1e-5, "no signal at the microphone: the input's peak is -" },
        { "clipped", 4.5, 0.0, "the input clipped (its peak reached " },
        { "noisy", 0.003, 0.1, "the impulse-to-noise ratio is " },
    };
    for (const auto& c : cases)
    {
        auto room = FakeRoom::typical();
        room.gain = c.gain;
        room.noiseRms = c.noise;
        SweepMeasurement m;
        // A marker value no measurement would give: if it survives, the refusal left the output
        // alone.
        m.peakDbfs = 123;
        const auto error = measureRoom (room, m);
        EXPECT_TRUE (error.startsWith (c.says)) << c.what << ": " << error;
        EXPECT_EQ (m.peakDbfs, 123) << c.what; // untouched
    }
    SweepMeasurement m;
    auto wrongRange = standardSweep();
    // Over half the 48 kHz rate. measureRoom still calls makeSweep with this range before
    // measureSweep gets to refuse it.
    wrongRange.highHz = 30000;
    EXPECT_TRUE (measureRoom (FakeRoom::typical(), m, {}, wrongRange).contains ("must rise within 10 Hz-24000 Hz"));
}

TEST (SweepMeasurement, TheFileReadsBackAsWrittenWithItsHeader)
{
    auto room = FakeRoom::typical();
    // Near 22 kHz a step of 1/48 octave is about 315 Hz, over three turns of phase at 10 ms. The
    // limit at the end of the test allows 25 Hz, a quarter turn, so the phase can be followed from
    // point to point.
    room.delaySamples = 480; // 10 ms: the points close up where the phase turns fast
    room.noiseRms = 1e-5;
    SweepMeasurement m;
    ASSERT_EQ (measureRoom (room, m), "");
    const auto text = sweepMeasurementText (m);
    EXPECT_TRUE (text.startsWith ("* Measurement data measured by TZV Controller\n"));
    EXPECT_TRUE (text.contains ("\n* Arrival delay: " + juce::String (m.facts.delayMs, 3) + " ms\n"));
    EXPECT_TRUE (text.contains ("\n* Polarity: normal\n"));
    EXPECT_TRUE (text.contains ("\n* Freq(Hz) SPL(dB) Phase(degrees)\n"));
    Measurement back;
    ASSERT_EQ (readMeasurement (text, back), "");
    // Asserted before the loop, which uses one index for both sets of points.
    ASSERT_EQ (back.hz.size(), m.response.hz.size());
    // The phase has to come from the file's third column, not be worked out from the level.
    EXPECT_FALSE (back.phaseDerived);
    for (size_t i = 0; i < back.hz.size(); ++i)
    {
        ASSERT_NEAR (back.hz[i], m.response.hz[i], 1e-6);
        ASSERT_NEAR (back.db[i], m.response.db[i], 1e-4);
        ASSERT_NEAR (back.degrees[i], m.response.degrees[i], 1e-4);
    }
    // Successive points never differ by a half turn of the delay's phase.
    for (size_t i = 1; i < back.hz.size(); ++i)
        ASSERT_LE ((back.hz[i] - back.hz[i - 1]) * 0.010, 0.25 + 1e-9);
}
