#include "measure/ImpulseResponse.h"
#include "measure/RealFft.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// How much of the division counts at a frequency: 1 within the sweep's
// range, a half-Hann fade to 0 over half an octave below it and 1/24 octave
// above it (up to half the sample rate), where the sweep has little left.
double bandWeight (double hz, const SweepSettings& sweep)
{
    const double bottom = sweep.lowHz / std::sqrt (2.0);
    const double top = std::min (sweep.highHz * std::pow (2.0, 1.0 / 24.0), sweep.sampleRate / 2.0);
    if (hz <= bottom)
        return 0.0;
    if (hz < sweep.lowHz)
        return 0.5 - 0.5 * std::cos (pi * std::log (hz / bottom) / std::log (sweep.lowHz / bottom));
    if (hz <= sweep.highHz)
        return 1.0;
    if (hz >= top)
        return 0.0;
    return 0.5 + 0.5 * std::cos (pi * (hz - sweep.highHz) / (top - sweep.highHz));
}

double halfHann (long i, long length)
{
    return length <= 0 ? 1.0 : 0.5 - 0.5 * std::cos (pi * (double) i / (double) length);
}
} // namespace

double ImpulseResponse::at (long i) const noexcept
{
    const auto n = (long) samples.size();
    return n == 0 ? 0.0 : samples[(size_t) (((i % n) + n) % n)];
}

ImpulseResponse deconvolve (const std::vector<float>& recorded, const std::vector<float>& reference, const SweepSettings& sweep)
{
    const int n = (int) std::max (recorded.size(), reference.size());
    RealFft fft (n);
    const auto y = fft.forward (std::vector<double> (recorded.begin(), recorded.end()));
    const auto x = fft.forward (std::vector<double> (reference.begin(), reference.end()));
    // A floor a thousand times below the reference's weakest part within
    // the sweep (its fades left out): it changes nothing there (0.01 dB at
    // most), and where the reference has next to nothing (outside the sweep)
    // it keeps the division from raising the noise.
    const double from = sweep.lowHz * std::pow (2.0, 1.0 / 3.0), to = sweep.highHz * std::pow (2.0, -1.0 / 24.0);
    double weakest = 0.0;
    for (size_t k = 0; k < x.size(); ++k)
        if (const double hz = (double) k * sweep.sampleRate / n; hz >= from && hz <= to)
            weakest = weakest == 0.0 ? std::norm (x[k]) : std::min (weakest, std::norm (x[k]));
    const double floor = std::max (weakest * 1.0e-3, 1.0e-300);
    std::vector<std::complex<double>> h (y.size());
    for (size_t k = 0; k < h.size(); ++k)
    {
        const double weight = bandWeight ((double) k * sweep.sampleRate / n, sweep);
        if (weight > 0.0)
            h[k] = weight * y[k] * std::conj (x[k]) / (std::norm (x[k]) + floor);
    }
    return { fft.inverse (h), sweep.sampleRate };
}

ImpulseFacts analyseImpulse (const ImpulseResponse& r, const SweepSettings& sweep)
{
    ImpulseFacts facts;
    const auto n = (long) r.samples.size();
    const long searched = std::min (n, (long) std::lround (sweep.silenceSeconds / 2.0 * r.sampleRate));
    for (long i = 1; i < searched; ++i)
        if (std::abs (r.samples[(size_t) i]) > std::abs (r.samples[(size_t) facts.arrival]))
            facts.arrival = i;
    const double peak = n > 0 ? r.samples[(size_t) facts.arrival] : 0.0;
    facts.inverted = peak < 0.0;
    facts.delayMs = (double) facts.arrival * 1000.0 / r.sampleRate;

    // The noise: from half the silence after the peak to where the
    // harmonics' responses begin (the fifth's, with room for its start).
    const long from = facts.arrival + (long) std::lround (sweep.silenceSeconds / 2.0 * r.sampleRate);
    const long to = n - (long) std::lround ((sweepRateSeconds (sweep) * std::log (6.0) + 0.01) * r.sampleRate);
    double sum = 0.0;
    long count = 0;
    for (long i = from; i < to; ++i, ++count)
        sum += r.samples[(size_t) i] * r.samples[(size_t) i];
    const double noise = count > 0 ? std::sqrt (sum / (double) count) : 0.0;
    facts.impulseToNoiseDb = noise > 0.0 ? 20.0 * std::log10 (std::abs (peak) / noise) : 300.0;
    return facts;
}

ResponseWindow windowAround (const ImpulseFacts& facts, double sampleRate, double beforeMs, double afterMs)
{
    ResponseWindow w;
    w.fadeIn = (long) std::lround (beforeMs * sampleRate / 1000.0);
    const long after = (long) std::lround (afterMs * sampleRate / 1000.0);
    w.first = facts.arrival - 2 * w.fadeIn;
    w.last = facts.arrival + after;
    w.fadeOut = after / 4;
    return w;
}

std::vector<std::complex<double>> windowedResponse (const ImpulseResponse& r, const ResponseWindow& w,
                                                    const std::vector<double>& hz)
{
    const long length = w.last - w.first + 1;
    std::vector<double> part ((size_t) std::max (0L, length));
    for (long i = 0; i < length; ++i)
    {
        double gain = 1.0;
        if (i < w.fadeIn)
            gain *= halfHann (i, w.fadeIn);
        if (length - 1 - i < w.fadeOut)
            gain *= halfHann (length - 1 - i, w.fadeOut);
        part[(size_t) i] = gain * r.at (w.first + i);
    }
    // Zero-padded to at least 8 times its length, the part's spectrum is fine
    // enough to read between bins by straight lines.
    int size = 4096;
    while (size < 8 * length)
        size *= 2;
    RealFft fft (size);
    const auto spectrum = fft.forward (part);
    std::vector<std::complex<double>> out;
    out.reserve (hz.size());
    for (double f : hz)
    {
        const double bin = f * size / r.sampleRate;
        const auto k = (size_t) std::floor (bin);
        std::complex<double> value;
        if (k + 1 < spectrum.size())
            value = spectrum[k] + (bin - (double) k) * (spectrum[k + 1] - spectrum[k]);
        else if (k < spectrum.size())
            value = spectrum[k];
        // The part starts at sample `first`: its time moves the phase.
        out.push_back (value * std::polar (1.0, -2.0 * pi * f * (double) w.first / r.sampleRate));
    }
    return out;
}
