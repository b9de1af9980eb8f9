#include "measure/Distortion.h"
#include "measure/LogInterpolation.h"

#include <cmath>
#include <limits>

namespace
{
// The window of harmonic k (1: the linear response): from half the gap to
// the next harmonic (k + 1, ahead of it) before its arrival to half the gap
// to the one after it (k - 1) after; the fundamental, read beside a
// harmonic, gets that harmonic's window so that both are read alike.
ResponseWindow harmonicWindow (const ImpulseFacts& facts, const SweepSettings& sweep, int k, long centre)
{
    const double rate = sweepRateSeconds (sweep) * sweep.sampleRate;
    ResponseWindow w;
    w.fadeIn = (long) (0.5 * rate * std::log ((k + 1.0) / k));
    const long after = (long) (0.5 * rate * std::log (k / (k - 1.0)));
    w.first = centre - w.fadeIn;
    w.last = centre + after;
    w.fadeOut = after / 4;
    return w;
}
} // namespace

double HarmonicDistortion::at (int harmonic, double f) const
{
    if (hz.empty() || f < hz.front() || f > hz.back())
        return std::numeric_limits<double>::quiet_NaN();
    return atLogFrequency (hz, db[(size_t) (harmonic - lowest)], f);
}

HarmonicDistortion harmonicDistortion (const ImpulseResponse& response, const ImpulseFacts& facts, const SweepSettings& sweep,
                                       const std::vector<double>& hz)
{
    HarmonicDistortion out;
    out.hz = hz;
    const double rate = sweepRateSeconds (sweep) * sweep.sampleRate;
    for (int k = HarmonicDistortion::lowest; k <= HarmonicDistortion::highest; ++k)
    {
        const long centre = facts.arrival - (long) std::lround (rate * std::log ((double) k));
        std::vector<double> harmonicHz;
        for (double f : hz)
            harmonicHz.push_back (k * f);
        const auto harmonic = windowedResponse (response, harmonicWindow (facts, sweep, k, centre), harmonicHz);
        const auto fundamental = windowedResponse (response, harmonicWindow (facts, sweep, k, facts.arrival), hz);
        auto& levels = out.db[(size_t) (k - HarmonicDistortion::lowest)];
        for (size_t i = 0; i < hz.size(); ++i)
        {
            const double a = std::abs (harmonic[i]), b = std::abs (fundamental[i]);
            levels.push_back (harmonicHz[i] <= sweep.highHz && a > 0.0 && b > 0.0 ? 20.0 * std::log10 (a / b)
                                                                                  : std::numeric_limits<double>::quiet_NaN());
        }
    }
    return out;
}
