// Auto EQ: the time of a fit, and its residual against the way the
// well-known open-source headphone auto-EQ tools fit (peaking bands placed
// greedily at the largest deviation, then all bands' frequency, gain and Q
// moved together by gradient descent, the gains then rounded to 0.5 dB), on
// the same measurements, target, range and limits. The comparison's fit is
// written here, apart from the program's.
#include "dsp/Sections.h"
#include "measure/AutoEq.h"
#include "model/Nodes.h"
#include "model/PresetText.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <functional>

namespace
{
constexpr double pi = 3.14159265358979323846;
using C = std::complex<double>;

LoadedMeasurement measurementOf (int points, const std::function<C (double)>& h)
{
    LoadedMeasurement m;
    for (int i = 0; i < points; ++i)
    {
        const double f = 10.0 * std::pow (2400.0, (double) i / (points - 1));
        const C v = h (f);
        m.data.hz.push_back (f);
        m.data.db.push_back (85.0 + 20.0 * std::log10 (std::abs (v)));
        m.data.degrees.push_back (std::arg (v) * 180.0 / pi);
    }
    return m;
}

// An analog peaking resonance.
C resonance (double f, double f0, double gainDb, double q)
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const C s (0.0, f / f0);
    return (s * s + s * a / q + 1.0) / (s * s + s / (a * q) + 1.0);
}

C highPass2 (double f, double f0, double q)
{
    const C s (0.0, f / f0);
    return s * s / (s * s + s / q + 1.0);
}

// A rectangular room by the image-source method: the pressure at the
// listener from a source, each image's sound reflected with the walls'
// reflection factor, falling off with distance and arriving later.
C room (double f, double lx, double ly, double lz, double beta)
{
    constexpr double c = 343.0;
    const double s[3] = { 1.1, 1.3, 0.9 }, r[3] = { 3.1, 2.2, 1.2 }, l[3] = { lx, ly, lz };
    constexpr int n = 5;
    C sum (0.0, 0.0);
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j)
            for (int k = -n; k <= n; ++k)
                for (int p = 0; p < 8; ++p)
                {
                    const int m[3] = { i, j, k };
                    double d2 = 0.0;
                    int reflections = 0;
                    for (int a = 0; a < 3; ++a)
                    {
                        const int q = (p >> a) & 1;
                        const double x = (1 - 2 * q) * s[a] + 2 * m[a] * l[a] - r[a];
                        d2 += x * x;
                        reflections += std::abs (2 * m[a] - q);
                    }
                    const double d = std::sqrt (d2);
                    sum += std::pow (beta, reflections) / d * std::polar (1.0, -2.0 * pi * f * d / c);
                }
    return sum;
}

struct Case
{
    const char* name;
    std::function<C (double)> response;
    double lo, hi;
    AutoEqTarget target;
};

std::vector<Case> cases()
{
    AutoEqTarget flat, tilt;
    tilt.kind = AutoEqTarget::Kind::tilt;
    tilt.dbPerOctave = -0.5;
    return {
        { "small room, 20-300 Hz", [] (double f) { return room (f, 4.2, 3.4, 2.5, 0.85); }, 20.0, 300.0, flat },
        { "larger room, 20-300 Hz", [] (double f) { return room (f, 6.3, 4.9, 2.8, 0.8); }, 20.0, 300.0, flat },
        { "rising treble, full range", [] (double f) { return highPass2 (f, 55.0, 0.8) * resonance (f, 4000.0, 5.0, 0.6); }, 20.0, 20000.0, flat },
        { "baffle step and a peak, tilt -0.5", [] (double f) { return resonance (f, 400.0, -5.0, 0.5) * resonance (f, 2500.0, 4.0, 3.0); }, 20.0, 20000.0, tilt },
        { "peaks and dips, full range", [] (double f) {
              return resonance (f, 80.0, 6.0, 3.0) * resonance (f, 700.0, -4.0, 2.0) * resonance (f, 3000.0, 5.0, 4.0)
                   * resonance (f, 9000.0, -6.0, 2.0); }, 20.0, 20000.0, flat },
        { "a deep null and a mode, 20-300 Hz", [] (double f) { return resonance (f, 120.0, -18.0, 6.0) * resonance (f, 50.0, 9.0, 4.0); }, 20.0, 300.0, flat },
    };
}

// The comparison's fit: peaking bands only, greedy then gradient descent,
// gains rounded to 0.5 dB and clamped to the boost (frequency and Q to the
// bands' own steps, which is all a band can store).
std::vector<FittedBand> greedyThenGradient (const LoadedMeasurement& m, const Case& c, int bands, double maxBoost)
{
    std::vector<double> hz;
    for (double f = c.lo; f <= c.hi; f *= std::pow (2.0, 1.0 / 48.0))
        hz.push_back (f);
    // The measured level smoothed over 1/6 octave at the grid, minus the target.
    std::vector<double> offset;
    for (double f : hz)
    {
        double sum = 0.0;
        int count = 0;
        for (size_t j = 0; j < m.data.hz.size(); ++j)
            if (std::abs (std::log2 (m.data.hz[j] / f)) <= 1.0 / 12.0)
            {
                sum += std::pow (10.0, m.data.db[j] / 10.0);
                ++count;
            }
        offset.push_back (10.0 * std::log10 (sum / std::max (count, 1)) - c.target.at (f));
    }
    struct P { double lf, g, lq; };
    const auto level = [&] (const P& p, double f) {
        dsp::Biquad s = dsp::peaking (std::exp (p.lf), p.g, std::exp (p.lq));
        return 10.0 * std::log10 (s.magnitudeSquared (dsp::UnitCircle (f)));
    };
    // The mean square deviation, and the same limit on the bands' boost
    // together as the program's fit holds (a squared penalty past it).
    const auto loss = [&] (const std::vector<P>& ps) {
        std::vector<double> e (hz.size());
        double mean = 0.0, penalty = 0.0;
        for (size_t i = 0; i < hz.size(); ++i)
        {
            double boost = 0.0;
            for (const auto& p : ps)
                boost += level (p, hz[i]);
            e[i] = offset[i] + boost;
            mean += e[i] / (double) hz.size();
            penalty += 900.0 * std::pow (std::max (0.0, boost - maxBoost), 2.0);
        }
        double sum = 0.0;
        for (double v : e)
            sum += (v - mean) * (v - mean);
        return (sum + penalty) / (double) hz.size();
    };
    std::vector<P> ps;
    for (int b = 0; b < bands; ++b)
    {
        std::vector<double> e (hz.size());
        double mean = 0.0;
        for (size_t i = 0; i < hz.size(); ++i)
        {
            e[i] = offset[i];
            for (const auto& p : ps)
                e[i] += level (p, hz[i]);
            mean += e[i] / (double) hz.size();
        }
        size_t worst = 0;
        for (size_t i = 0; i < hz.size(); ++i)
            if (std::abs (e[i] - mean) > std::abs (e[worst] - mean))
                worst = i;
        ps.push_back ({ std::log (hz[worst]), std::min (maxBoost, mean - e[worst]), std::log (1.41) });
    }
    // Adam over all parameters (steps of at most 0.005 in log frequency,
    // 0.05 dB and 0.01 in log Q), numeric gradients; the best set seen is kept.
    const double rates[3] = { 0.005, 0.05, 0.01 };
    std::vector<double> m1 (3 * ps.size(), 0.0), m2 (3 * ps.size(), 0.0);
    auto best = ps;
    double bestLoss = loss (ps);
    for (int it = 1; it <= 600; ++it)
    {
        std::vector<double> grad (3 * ps.size());
        for (size_t k = 0; k < 3 * ps.size(); ++k)
        {
            auto up = ps, down = ps;
            const auto at = [k] (std::vector<P>& v) { return k % 3 == 0 ? &v[k / 3].lf : (k % 3 == 1 ? &v[k / 3].g : &v[k / 3].lq); };
            *at (up) += 1e-4;
            *at (down) -= 1e-4;
            grad[k] = (loss (up) - loss (down)) / 2e-4;
        }
        for (size_t k = 0; k < 3 * ps.size(); ++k)
        {
            const double g = grad[k];
            m1[k] = 0.9 * m1[k] + 0.1 * g;
            m2[k] = 0.999 * m2[k] + 0.001 * g * g;
            const double step = rates[k % 3] * (m1[k] / (1 - std::pow (0.9, it))) / (std::sqrt (m2[k] / (1 - std::pow (0.999, it))) + 1e-8);
            double* target = k % 3 == 0 ? &ps[k / 3].lf : (k % 3 == 1 ? &ps[k / 3].g : &ps[k / 3].lq);
            *target -= step;
        }
        for (auto& p : ps)
        {
            p.lf = std::clamp (p.lf, std::log (20.0), std::log (20000.0));
            p.g = std::clamp (p.g, -15.0, maxBoost);
            p.lq = std::clamp (p.lq, std::log (0.1), std::log (10.0));
        }
        if (const double l = loss (ps); l < bestLoss)
        {
            bestLoss = l;
            best = ps;
        }
    }
    ps = best;
    std::vector<FittedBand> out;
    Cpeq band (0, 1);
    for (size_t b = 0; b < ps.size(); ++b)
    {
        band.freq->setValue ((float) std::exp (ps[b].lf));
        band.gain->setValue ((float) (std::round (ps[b].g * 2.0) / 2.0));
        band.qual->setValue ((float) std::exp (ps[b].lq));
        FittedBand f;
        f.band = (int) b;
        f.hz = band.freq->getValue();
        f.gainDb = band.gain->getValue();
        f.q = band.qual->getValue();
        out.push_back (f);
    }
    return out;
}

// The most the bands raise the response anywhere in the case's range.
double mostBoost (const Case& c, const std::vector<FittedBand>& bands)
{
    double most = -1e9;
    for (double f = c.lo; f <= c.hi; f *= std::pow (2.0, 1.0 / 192.0))
    {
        double db = 0.0;
        for (const auto& b : bands)
        {
            dsp::Biquad s;
            dsp::peqBand (b.type, b.hz, b.gainDb, b.q, s);
            db += 10.0 * std::log10 (s.magnitudeSquared (dsp::UnitCircle (f)));
        }
        most = std::max (most, db);
    }
    return most;
}

double residualWith (Croot& tree, const LoadedMeasurement& m, const Case& c, const std::vector<FittedBand>& bands)
{
    auto settings = channelFilters (tree, 0);
    for (const auto& f : bands)
        dsp::peqBand (f.type, f.hz, f.gainDb, f.q, settings.sections[8 + f.band]);
    return residualOf (m, settings, c.target, c.lo, c.hi).rmsDb;
}
} // namespace

// The targets: eight bands over 20 Hz to 20 kHz from 1,000 points in at
// most 2 s; over 20 to 300 Hz in at most 0.5 s.
static void BM_AutoEqFitEightBands (benchmark::State& state)
{
    Croot tree;
    loadBuiltinSettings (tree);
    const auto c = cases()[state.range (0) == 0 ? 4 : 0];
    const auto m = measurementOf (1000, c.response);
    AutoEqRequest request;
    request.target = c.target;
    request.loHz = c.lo;
    request.hiHz = c.hi;
    AutoEqResult result;
    for (auto _ : state)
        result = fitAutoEq (tree, m, request);
    state.SetLabel (c.name);
    state.counters["residual_db"] = result.after.rmsDb;
}
BENCHMARK (BM_AutoEqFitEightBands)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The comparison, one case each: the residual (dB RMS, as the report
// defines it) before, of the program's fit and of the comparison's.
static void BM_AutoEqAgainstGreedyThenGradient (benchmark::State& state)
{
    Croot tree;
    loadBuiltinSettings (tree);
    const auto c = cases()[(size_t) state.range (0)];
    const auto m = measurementOf (1000, c.response);
    AutoEqRequest request;
    request.target = c.target;
    request.loHz = c.lo;
    request.hiHz = c.hi;
    AutoEqResult ours;
    std::vector<FittedBand> theirs;
    for (auto _ : state)
    {
        ours = fitAutoEq (tree, m, request);
        theirs = greedyThenGradient (m, c, 8, request.maxBoostDb);
    }
    state.SetLabel (c.name);
    state.counters["before_db"] = ours.before.rmsDb;
    state.counters["program_db"] = ours.after.rmsDb;
    state.counters["greedy_gradient_db"] = residualWith (tree, m, c, theirs);
    state.counters["program_boost_db"] = mostBoost (c, ours.bands);
    state.counters["greedy_gradient_boost_db"] = mostBoost (c, theirs);
}
BENCHMARK (BM_AutoEqAgainstGreedyThenGradient)->DenseRange (0, 5)->Iterations (1)->Unit (benchmark::kMillisecond);
