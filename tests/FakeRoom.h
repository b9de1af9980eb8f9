// A speaker in a room, as the measuring tests hear it: the played signal
// through a mild nonlinearity (y = x + a2 x^2 + a3 x^3), then the speaker's
// filters, a polarity, a delay, one reflection, the microphone's colour and
// noise. Its exact linear response comes from the filters' closed forms,
// not from anything the program computes.
#pragma once

#include <cmath>
#include <complex>
#include <random>
#include <vector>

struct FakeBiquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    // Robert Bristow-Johnson's cookbook forms.
    static FakeBiquad highPass (double hz, double q, double rate)
    {
        const double w = 2 * M_PI * hz / rate, alpha = std::sin (w) / (2 * q), c = std::cos (w), a0 = 1 + alpha;
        return { (1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    }
    static FakeBiquad lowPass (double hz, double q, double rate)
    {
        const double w = 2 * M_PI * hz / rate, alpha = std::sin (w) / (2 * q), c = std::cos (w), a0 = 1 + alpha;
        return { (1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    }
    static FakeBiquad peaking (double hz, double q, double db, double rate)
    {
        const double a = std::pow (10.0, db / 40), w = 2 * M_PI * hz / rate, alpha = std::sin (w) / (2 * q), c = std::cos (w);
        const double a0 = 1 + alpha / a;
        return { (1 + alpha * a) / a0, -2 * c / a0, (1 - alpha * a) / a0, -2 * c / a0, (1 - alpha / a) / a0 };
    }

    std::complex<double> at (double hz, double rate) const
    {
        const auto z1 = std::polar (1.0, -2 * M_PI * hz / rate), z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }

    std::vector<double> run (const std::vector<double>& x) const
    {
        std::vector<double> y (x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            y[i] = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x[i], y2 = y1, y1 = y[i];
        }
        return y;
    }
};

struct FakeRoom
{
    double rate = 48000;
    std::vector<FakeBiquad> speaker;
    std::vector<FakeBiquad> microphone;
    long delaySamples = 150;
    bool inverted = false;
    double reflectionGain = 0, reflectionMs = 6;
    double a2 = 0, a3 = 0;
    double noiseRms = 0;
    unsigned seed = 1;
    double gain = 1;

    // A woofer-and-tweeter-like speaker: high-pass at 55 Hz, a 4 dB bump at
    // 1.2 kHz, low-pass at 17 kHz.
    static FakeRoom typical (double rate = 48000)
    {
        FakeRoom room;
        room.rate = rate;
        room.speaker = { FakeBiquad::highPass (55, 0.8, rate), FakeBiquad::peaking (1200, 2, 4, rate),
                         FakeBiquad::lowPass (17000, 0.7, rate) };
        return room;
    }

    // What the microphone records while `played` plays.
    std::vector<float> record (const std::vector<float>& played) const
    {
        std::vector<double> x (played.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double s = played[i];
            x[i] = gain * (s + a2 * s * s + a3 * s * s * s);
        }
        for (const auto& f : speaker)
            x = f.run (x);
        const auto reflection = (long) std::lround (reflectionMs * rate / 1000);
        std::vector<double> y (x.size(), 0.0);
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (const auto at = (long) i + delaySamples; at < (long) y.size())
                y[(size_t) at] += inverted ? -x[i] : x[i];
            if (const auto at = (long) i + delaySamples + reflection; reflectionGain != 0 && at < (long) y.size())
                y[(size_t) at] += (inverted ? -x[i] : x[i]) * reflectionGain;
        }
        for (const auto& f : microphone)
            y = f.run (y);
        std::mt19937 random (seed);
        std::normal_distribution<double> noise (0.0, noiseRms);
        std::vector<float> out (y.size());
        for (size_t i = 0; i < y.size(); ++i)
            out[i] = (float) (y[i] + (noiseRms > 0 ? noise (random) : 0.0));
        return out;
    }

    // The linear response at a frequency: without the microphone's colour
    // (a calibration takes it out) unless asked for, without the reflection
    // when asked.
    std::complex<double> exact (double hz, bool withMicrophone = false, bool withReflection = true) const
    {
        std::complex<double> h = gain;
        for (const auto& f : speaker)
            h *= f.at (hz, rate);
        if (withMicrophone)
            for (const auto& f : microphone)
                h *= f.at (hz, rate);
        const auto reflection = (double) std::lround (reflectionMs * rate / 1000);
        if (withReflection)
            h *= 1.0 + reflectionGain * std::polar (1.0, -2 * M_PI * hz * reflection / rate);
        h *= std::polar (inverted ? -1.0 : 1.0, -2 * M_PI * hz * (double) delaySamples / rate);
        return h;
    }
};
