/*
 * Fits parametric EQ bands that bring a measured channel close to a target curve, up to a constant
 * level. The fit smooths the predicted response, adds bands one by one while each earns its place,
 * refits them together in continuous units, and then rounds them to the steps the band parameters
 * can hold. Its cost is the squared deviation from the target plus a heavy penalty for boost past
 * the limit. Fitting leaves the tree unchanged and returns a result with residuals before and
 * after; a second call writes that result into the free bands. Measurement frequencies must be in
 * ascending order.
 */
#include "measure/AutoEq.h"
#include "measure/LogInterpolation.h"
#include "dsp/Sections.h"
#include "model/Nodes.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Points further than this from the target, either way, are reported as still off.
constexpr double offLimitDb = 3.0;
// The fit works on a grid of 48 points an octave across the range.
constexpr double fitPointsPerOctave = 48.0;
// How much a dB of boost past the limit costs against a dB of deviation.
constexpr double boostPenalty = 30.0;
constexpr int typePeq = 1;
// The shelves: first and second order, low and high.
constexpr int lowShelves[] = { 2, 3 }, highShelves[] = { 4, 5 };

// The values a band's parameters can hold, by step, read from a band node.
struct BandGrids
{
    // The index into each list is the parameter's step, so a position found here can be given
    // straight to setStep().
    std::vector<double> hz, gainDb, q;

    BandGrids()
    {
        const auto band = std::make_unique<Cpeq> (0, 1);
        const auto steps = [] (Cparam& p, std::vector<double>& values) {
            for (int s = 0;; ++s)
            {
                // A step that does not read back as it was set lies past the parameter's end,
                // which closes the list without knowing its length beforehand.
                p.setStep (s);
                if (p.getStep() != s)
                    break;
                values.push_back ((double) p.getValue());
            }
        };
        steps (*band->freq, hz);
        steps (*band->gain, gainDb);
        steps (*band->qual, q);
    }

    // Ties go to the lower step. Distance by ratio suits frequency and Q: between 100 and 200, the
    // value 145 is nearer 100 by difference but nearer 200 by ratio. Values must be positive for
    // the logarithmic case.
    static int nearest (const std::vector<double>& values, double v, bool logarithmic)
    {
        int best = 0;
        double bestDistance = 1e300;
        for (int i = 0; i < (int) values.size(); ++i)
        {
            const double d = logarithmic ? std::abs (std::log (values[(size_t) i] / v)) : std::abs (values[(size_t) i] - v);
            if (d < bestDistance)
            {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    }
};

// The level in dB, smoothed over 1/6 octave as the residual defines it.
std::vector<double> sixthOctaveDb (const std::vector<double>& hz, const std::vector<Complex>& h)
{
    // One twelfth of an octave to each side makes the sixth. The small addition keeps points that
    // lie exactly on the edge from falling in or out by rounding.
    constexpr double half = 1.0 / 12.0 + 1e-6;
    std::vector<double> out (hz.size());
    // The window slides: hi takes points in and lo drops them, so each point is added and removed
    // at most once. This relies on ascending frequencies.
    size_t lo = 0, hi = 0;
    double sum = 0.0;
    for (size_t i = 0; i < hz.size(); ++i)
    {
        while (hi < hz.size() && std::log2 (hz[hi] / hz[i]) <= half)
            sum += std::norm (h[hi++]);
        while (std::log2 (hz[i] / hz[lo]) > half)
            sum -= std::norm (h[lo++]);
        // Averages power, not dB. The window holds at least point i itself, so the divisor is not
        // 0, and the floor keeps silence, or a sum worn down by the subtractions, at -300 dB.
        out[i] = 10.0 * std::log10 (std::max (sum / (double) (hi - lo), 1e-30));
    }
    return out;
}

// A band that is off or a peak at 0 dB does not shape the response, so the fit may take it over
// without undoing a setting that can be heard.
bool isFree (const Cpeq& band)
{
    return band.type->getStep() == 0 || (band.type->getStep() == typePeq && band.gain->getValue() == 0.0f);
}

// A band while it is fitted: its type and its parameters in the units the
// fit moves them in (log frequency, dB, log Q).
struct Band
{
    int type = typePeq;
    double logHz = std::log (1000.0), gainDb = 0.0, logQ = 0.0;
    // Frequency and gain come first and Q last, so a shelf, which is fitted without Q, simply
    // stops after two.
    int parameters() const { return type == typePeq ? 3 : 2; }
    double& parameter (int k) { return k == 0 ? logHz : (k == 1 ? gainDb : logQ); }
};

// The fit's working problem: the response without the fitted bands and
// the target on the fit's grid; the cost of a set of bands.
struct Problem
{
    // The fit's grid: hz, z and offset run in parallel, one entry per point, with z the same
    // frequency in the form the filter evaluation takes.
    std::vector<double> hz;
    std::vector<dsp::UnitCircle> z;
    std::vector<double> offset; // level without the fitted bands, minus the target
    double maxBoostDb = 6.0, loHz = 20.0, hiHz = 20000.0;
    // Where the stored bands' boost is checked: 768 points an octave (between
    // them the sum of bands of Q 10 or less rises by well under 0.001 dB).
    std::vector<dsp::UnitCircle> checkZ;

    // Bands in series multiply, so their dB levels add. Callers keep one level list per band and
    // recompute just the one that changed.
    std::vector<double> levelOf (int type, double hzOfBand, double gainDb, double q, bool atChecks = false) const
    {
        dsp::Biquad s;
        dsp::peqBand (type, hzOfBand, gainDb, q, s);
        const auto& points = atChecks ? checkZ : z;
        std::vector<double> db (points.size());
        for (size_t i = 0; i < points.size(); ++i)
            db[i] = 10.0 * std::log10 (std::max (s.magnitudeSquared (points[i]), 1e-30));
        return db;
    }
    std::vector<double> levelOf (const Band& b) const
    {
        return levelOf (b.type, std::exp (b.logHz), b.gainDb, std::exp (b.logQ));
    }

    // The deviations (minus their mean) and, past the limit, the boost.
    void residuals (const std::vector<double>& bandsDb, std::vector<double>& r) const
    {
        // The first n entries are deviations, the next n the penalty. Taking out the mean makes a
        // constant level difference free, so bands are not spent on overall volume. At a boost 0.1
        // dB past the limit the penalty entry is 30 * 0.1 = 3, as costly as a deviation of 3 dB at
        // one point.
        const size_t n = hz.size();
        r.resize (2 * n);
        double mean = 0.0;
        for (size_t i = 0; i < n; ++i)
            mean += offset[i] + bandsDb[i];
        mean /= (double) n;
        for (size_t i = 0; i < n; ++i)
        {
            r[i] = offset[i] + bandsDb[i] - mean;
            r[n + i] = boostPenalty * std::max (0.0, bandsDb[i] - maxBoostDb);
        }
    }
    double cost (const std::vector<double>& bandsDb) const
    {
        std::vector<double> r;
        residuals (bandsDb, r);
        double sum = 0.0;
        for (double v : r)
            sum += v * v;
        return sum;
    }
    // The tolerance lets a sum that lands exactly on the limit pass despite rounding.
    bool withinBoost (const std::vector<double>& bandsDb) const
    {
        return std::all_of (bandsDb.begin(), bandsDb.end(), [this] (double v) { return v <= maxBoostDb + 1e-9; });
    }

    // Holds a band to 20 Hz to 20 kHz, -15 dB to the allowed boost, and Q 0.1 to 10. The boost
    // limit here is for a single band; the sum of several is held by the penalty and by
    // quantise().
    void clamp (Band& b) const
    {
        b.logHz = juce::jlimit (std::log (20.0), std::log (20000.0), b.logHz);
        b.gainDb = juce::jlimit (-15.0, maxBoostDb, b.gainDb);
        b.logQ = juce::jlimit (std::log (0.1), std::log (10.0), b.logQ);
    }
};

// The length is passed in because an empty set of bands must still give n zeros.
std::vector<double> sumOf (const std::vector<std::vector<double>>& levels, size_t n)
{
    std::vector<double> sum (n, 0.0);
    for (const auto& l : levels)
        for (size_t i = 0; i < n; ++i)
            sum[i] += l[i];
    return sum;
}

// Solves a x = b (n x n, row-major) by Gaussian elimination with pivoting.
bool solve (std::vector<double> a, std::vector<double> b, int n, std::vector<double>& x)
{
    for (int c = 0; c < n; ++c)
    {
        // Taking the largest entry of the column as pivot keeps the factors at 1 or below, which
        // limits the growth of rounding errors.
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs (a[(size_t) (r * n + c)]) > std::abs (a[(size_t) (p * n + c)]))
                p = r;
        // No usable pivot means the system has no unique solution; the caller then raises its
        // damping and tries again.
        if (std::abs (a[(size_t) (p * n + c)]) < 1e-300)
            return false;
        for (int k = 0; k < n; ++k)
            std::swap (a[(size_t) (c * n + k)], a[(size_t) (p * n + k)]);
        std::swap (b[(size_t) c], b[(size_t) p]);
        for (int r = c + 1; r < n; ++r)
        {
            const double f = a[(size_t) (r * n + c)] / a[(size_t) (c * n + c)];
            for (int k = c; k < n; ++k)
                a[(size_t) (r * n + k)] -= f * a[(size_t) (c * n + k)];
            b[(size_t) r] -= f * b[(size_t) c];
        }
    }
    // Elimination left an upper triangle, so the unknowns follow from the last row upwards.
    x.assign ((size_t) n, 0.0);
    for (int r = n - 1; r >= 0; --r)
    {
        double s = b[(size_t) r];
        for (int k = r + 1; k < n; ++k)
            s -= a[(size_t) (r * n + k)] * x[(size_t) k];
        x[(size_t) r] = s / a[(size_t) (r * n + r)];
    }
    return true;
}

// Levenberg-Marquardt over the parameters of the bands `moving` (the others
// stay), kept within the bands' ranges.
void optimise (const Problem& problem, std::vector<Band>& bands, const std::vector<size_t>& moving, int iterations)
{
    // Levels are cached per band, and bands outside `moving` keep theirs throughout. Their effect
    // stays in the sum, so the moving bands are fitted around them.
    const size_t m = problem.hz.size();
    std::vector<std::vector<double>> levels;
    for (const auto& b : bands)
        levels.push_back (problem.levelOf (b));
    // Flattens the moving bands into one list of unknowns: a peak and a shelf give five entries,
    // three and then two.
    std::vector<std::pair<size_t, int>> params;
    for (size_t b : moving)
        for (int k = 0; k < bands[b].parameters(); ++k)
            params.push_back ({ b, k });
    const int n = (int) params.size();
    std::vector<double> r, rStep;
    problem.residuals (sumOf (levels, m), r);
    double cost = 0.0;
    for (double v : r)
        cost += v * v;
    double lambda = 1e-2;
    std::vector<double> jac ((size_t) n * r.size());
    for (int it = 0; it < iterations; ++it)
    {
        // The Jacobian by forward differences, a band at a time.
        for (int p = 0; p < n; ++p)
        {
            auto [b, k] = params[(size_t) p];
            Band moved = bands[b];
            // The gain is in dB and the other two are logarithms, hence a different step for each
            // unit. The step is not clamped, so the slope is also defined at the edge of a range.
            const double h = k == 1 ? 1e-3 : 1e-4;
            moved.parameter (k) += h;
            auto trial = levels;
            trial[b] = problem.levelOf (moved);
            problem.residuals (sumOf (trial, m), rStep);
            for (size_t i = 0; i < r.size(); ++i)
                jac[(size_t) p * r.size() + i] = (rStep[i] - r[i]) / h;
        }
        std::vector<double> jtj ((size_t) (n * n), 0.0), jtr ((size_t) n, 0.0);
        for (int p = 0; p < n; ++p)
        {
            for (int q = p; q < n; ++q)
            {
                double s = 0.0;
                for (size_t i = 0; i < r.size(); ++i)
                    s += jac[(size_t) p * r.size() + i] * jac[(size_t) q * r.size() + i];
                // The matrix is symmetric, so one half is computed and mirrored.
                jtj[(size_t) (p * n + q)] = jtj[(size_t) (q * n + p)] = s;
            }
            double s = 0.0;
            for (size_t i = 0; i < r.size(); ++i)
                s += jac[(size_t) p * r.size() + i] * r[i];
            // The minus sign makes the solution a step downhill, ready to be added to the
            // parameters.
            jtr[(size_t) p] = -s;
        }
        bool improved = false;
        // Up to eight tries with growing damping: a large lambda shortens the step towards plain
        // descent, a small one trusts the quadratic model.
        for (int attempt = 0; attempt < 8 && ! improved; ++attempt)
        {
            auto a = jtj;
            // Damping follows each parameter's own scale. The 1e-9 matters when a parameter has no
            // effect, such as the frequency of a peak at 0 dB, whose row would otherwise be all
            // zeros and leave the matrix singular.
            for (int p = 0; p < n; ++p)
                a[(size_t) (p * n + p)] += lambda * (jtj[(size_t) (p * n + p)] + 1e-9);
            std::vector<double> step;
            if (! solve (a, jtr, n, step))
            {
                lambda *= 10.0;
                continue;
            }
            auto trialBands = bands;
            auto trialLevels = levels;
            for (int p = 0; p < n; ++p)
                trialBands[params[(size_t) p].first].parameter (params[(size_t) p].second) += step[(size_t) p];
            for (size_t b : moving)
            {
                // Clamped before its level is computed, so the cost compared below belongs to a
                // band that is really allowed.
                problem.clamp (trialBands[b]);
                trialLevels[b] = problem.levelOf (trialBands[b]);
            }
            problem.residuals (sumOf (trialLevels, m), rStep);
            double trialCost = 0.0;
            for (double v : rStep)
                trialCost += v * v;
            if (trialCost < cost)
            {
                // Any lower cost is kept, but a gain below one part in 1e9 counts as converged and
                // ends the search after the new values are stored.
                improved = cost - trialCost > 1e-9 * cost;
                bands = std::move (trialBands);
                levels = std::move (trialLevels);
                r = rStep;
                cost = trialCost;
                lambda = std::max (1e-7, lambda / 3.0);
                if (! improved)
                    return;
            }
            else
                lambda *= 4.0;
        }
        // Eight dampings without a lower cost: the bands are at a minimum as far as this method
        // can tell.
        if (! improved)
            return;
    }
}

// A new band where the deviation is largest, or a shelf at either end: the
// candidate that, optimised alone, lowers the cost most.
Band bestNewBand (const Problem& problem, std::vector<Band>& bands)
{
    const size_t m = problem.hz.size();
    std::vector<std::vector<double>> levels;
    for (const auto& b : bands)
        levels.push_back (problem.levelOf (b));
    const auto sum = sumOf (levels, m);
    std::vector<double> r;
    problem.residuals (sum, r);
    // Looks at the first m entries alone, which are the deviations; the penalty entries behind
    // them would mislead the search.
    size_t worst = 0;
    for (size_t i = 0; i < m; ++i)
        if (std::abs (r[i]) > std::abs (r[worst]))
            worst = i;
    const auto meanOver = [&] (double from, double to) {
        double s = 0.0;
        int count = 0;
        for (size_t i = 0; i < m; ++i)
            if (problem.hz[i] >= from && problem.hz[i] <= to)
            {
                s += r[i];
                ++count;
            }
        return count > 0 ? s / count : 0.0;
    };
    std::vector<Band> candidates;
    Band peak;
    // A hump of +6 dB starts as a peak of -6 dB at the same frequency, with Q 2, and is refined
    // from there.
    peak.logHz = std::log (problem.hz[worst]);
    peak.gainDb = -r[worst];
    peak.logQ = std::log (2.0);
    candidates.push_back (peak);
    for (int type : lowShelves)
    {
        Band low;
        low.type = type;
        // Each shelf starts one octave inside the range, with the gain that would cancel the mean
        // deviation over that outer octave. First and second order are both tried because either
        // may fit better.
        low.logHz = std::log (problem.loHz * 2.0);
        low.gainDb = -meanOver (problem.loHz, problem.loHz * 2.0);
        candidates.push_back (low);
    }
    for (int type : highShelves)
    {
        Band high;
        high.type = type;
        high.logHz = std::log (problem.hiHz / 2.0);
        high.gainDb = -meanOver (problem.hiHz / 2.0, problem.hiHz);
        candidates.push_back (high);
    }

    Band best = peak;
    double bestCost = 1e300;
    for (auto c : candidates)
    {
        // A starting gain taken from the deviation may exceed the boost limit or -15 dB, so it is
        // brought into range first.
        problem.clamp (c);
        auto trial = bands;
        trial.push_back (c);
        // Only the new band moves here, which keeps the cached levels of the others valid for the
        // cost below. The caller refits the whole set afterwards.
        optimise (problem, trial, { trial.size() - 1 }, 30);
        auto trialLevels = levels;
        trialLevels.push_back (problem.levelOf (trial.back()));
        const double cost = problem.cost (sumOf (trialLevels, m));
        if (cost < bestCost)
        {
            bestCost = cost;
            best = trial.back();
        }
    }
    return best;
}

// The bands on the grids: each rounded, the boost brought within the
// limit, then every step that lowers the cost taken, one parameter at a time.
std::vector<FittedBand> quantise (const Problem& problem, const BandGrids& grids, const std::vector<Band>& bands)
{
    const size_t m = problem.hz.size(), checks = problem.checkZ.size();
    // The fitted gain respects the limit, but rounding can lift it over: with half-dB steps and a
    // limit of 5.8 dB, 5.8 rounds to 6.0 and the loop below takes it back to 5.5.
    const auto gainAllowed = [&] (int step) { return grids.gainDb[(size_t) step] <= problem.maxBoostDb + 1e-9; };
    std::vector<FittedBand> out;
    for (const auto& b : bands)
    {
        FittedBand f;
        f.type = b.type;
        f.freqStep = BandGrids::nearest (grids.hz, std::exp (b.logHz), true);
        f.gainStep = BandGrids::nearest (grids.gainDb, b.gainDb, false);
        while (f.gainStep > 0 && ! gainAllowed (f.gainStep))
            --f.gainStep;
        f.qStep = BandGrids::nearest (grids.q, std::exp (b.logQ), true);
        out.push_back (f);
    }
    const auto levelOf = [&] (const FittedBand& f, bool atChecks) {
        return problem.levelOf (f.type, grids.hz[(size_t) f.freqStep], grids.gainDb[(size_t) f.gainStep],
                                grids.q[(size_t) f.qStep], atChecks);
    };
    // Two sets of levels are kept in step: one on the fit's grid for the cost, one on the finer
    // check points for the boost limit. A change to a band must update both.
    std::vector<std::vector<double>> levels, checked;
    for (const auto& f : out)
    {
        levels.push_back (levelOf (f, false));
        checked.push_back (levelOf (f, true));
    }
    // Within the limit everywhere: the band that boosts most at the worst
    // point gives up half a dB at a time.
    for (int guard = 0; guard < 1000 && ! problem.withinBoost (sumOf (checked, checks)); ++guard)
    {
        // The bands are judged by their sum, since two that each respect the limit can exceed it
        // where they overlap.
        const auto sum = sumOf (checked, checks);
        const auto worst = (size_t) (std::max_element (sum.begin(), sum.end()) - sum.begin());
        size_t b = 0;
        for (size_t k = 1; k < out.size(); ++k)
            if (checked[k][worst] > checked[b][worst])
                b = k;
        // The band is at its lowest gain and has nothing left to give, so the loop ends here.
        if (out[b].gainStep == 0)
            break;
        --out[b].gainStep;
        levels[b] = levelOf (out[b], false);
        checked[b] = levelOf (out[b], true);
    }
    double cost = problem.cost (sumOf (levels, m));
    // Moves of three steps can cross a small rise in the cost where a single step would get stuck.
    const int moves[] = { -1, 1, -3, 3 };
    for (bool improved = true; improved;)
    {
        improved = false;
        for (size_t b = 0; b < out.size(); ++b)
            for (int k = 0; k < 3; ++k)
            {
                // A shelf's Q is no part of its fit, so it keeps the step it was rounded to.
                if (k == 2 && out[b].type != typePeq)
                    continue;
                for (int d : moves)
                {
                    FittedBand trial = out[b];
                    int& step = k == 0 ? trial.freqStep : (k == 1 ? trial.gainStep : trial.qStep);
                    const auto& grid = k == 0 ? grids.hz : (k == 1 ? grids.gainDb : grids.q);
                    step += d;
                    // The range test has to come first: when the gain is the parameter being
                    // moved, gainAllowed() would index the grid with the same step.
                    if (step < 0 || step >= (int) grid.size() || ! gainAllowed (trial.gainStep))
                        continue;
                    auto trialLevels = levels;
                    trialLevels[b] = levelOf (trial, false);
                    const double c = problem.cost (sumOf (trialLevels, m));
                    // Each accepted move must lower the cost by more than rounding noise. With a
                    // finite number of steps, this is what makes the outer loop end.
                    if (c >= cost - 1e-12)
                        continue;
                    // The boost check comes after the cost test because it is the dearer one, with
                    // 16 points for each one of the fit's grid per octave.
                    auto trialChecked = checked;
                    trialChecked[b] = levelOf (trial, true);
                    if (! problem.withinBoost (sumOf (trialChecked, checks)))
                        continue;
                    out[b] = trial;
                    levels = std::move (trialLevels);
                    checked = std::move (trialChecked);
                    cost = c;
                    improved = true;
                }
            }
    }
    // The physical values are filled in from the final steps, so they agree with what the steps
    // will set in the tree.
    for (auto& f : out)
    {
        f.hz = grids.hz[(size_t) f.freqStep];
        f.gainDb = grids.gainDb[(size_t) f.gainStep];
        f.q = grids.q[(size_t) f.qStep];
    }
    return out;
}

// The limit keeps an unexpected type inside the table of six keywords.
const char* typeName (int type)
{
    return peqTypeKeywords[juce::jlimit (0, 5, type)];
}

juce::String hzText (double hz)
{
    return hz >= 1000.0 ? juce::String (hz / 1000.0, 2) + " kHz" : juce::String (hz, 1) + " Hz";
}
} // namespace

double AutoEqTarget::at (double hz) const
{
    switch (kind)
    {
        // The tilt pivots at 1 kHz: with -1 dB per octave the target is 0 at 1000 Hz and -2 at
        // 4000 Hz. The pivot does not affect the fit, which ignores a constant offset.
        case Kind::tilt: return dbPerOctave * std::log2 (hz / 1000.0);
        case Kind::curve: return curve.hz.empty() ? 0.0 : atLogFrequency (curve.hz, curve.db, hz);
        case Kind::flat: break;
    }
    return 0.0;
}

bool AutoEqTarget::covers (double loHz, double hiHz) const
{
    // Flat and tilt are defined everywhere. For a curve the tiny factors forgive rounding at its
    // ends, and the test for an empty one must precede front() and back().
    return kind != Kind::curve || (! curve.hz.empty() && curve.hz.front() <= loHz * 1.0000001 && curve.hz.back() >= hiHz / 1.0000001);
}

Residual residualOf (const LoadedMeasurement& m, const ChannelFilters& settings, const AutoEqTarget& target, double loHz,
                     double hiHz)
{
    Residual out;
    const auto& hz = m.data.hz;
    // Smoothed over the whole measurement before the range is cut out, so points at the range's
    // ends still average with neighbours beyond it.
    const auto level = sixthOctaveDb (hz, predictedAt (m, settings, hz));
    double mean = 0.0;
    for (size_t i = 0; i < hz.size(); ++i)
        if (hz[i] >= loHz && hz[i] <= hiHz)
        {
            out.hz.push_back (hz[i]);
            out.deviationDb.push_back (level[i] - target.at (hz[i]));
            mean += out.deviationDb.back();
        }
    // With no points in the range the result stays at its defaults, which also avoids dividing by
    // 0.
    if (out.hz.empty())
        return out;
    mean /= (double) out.hz.size();
    double sum = 0.0;
    for (size_t i = 0; i < out.hz.size(); ++i)
    {
        auto& d = out.deviationDb[i];
        d -= mean;
        sum += d * d;
        // Compared by size but stored with its sign, so a report can tell a peak from a dip.
        if (std::abs (d) > std::abs (out.worstDb))
        {
            out.worstDb = d;
            out.worstHz = out.hz[i];
        }
    }
    out.rmsDb = std::sqrt (sum / (double) out.hz.size());
    return out;
}

// Checks the request, measures the present residual, fits and rounds the bands, then measures
// again. On a refusal the result carries just the error text, and in no case is the tree changed.
AutoEqResult fitAutoEq (Croot& tree, const LoadedMeasurement& m, const AutoEqRequest& request)
{
    AutoEqResult result;
    const auto refuse = [&result] (const juce::String& why) {
        result.error = why;
        return result;
    };
    const int channel = request.channel != 0 ? 1 : 0;
    const double lo = request.loHz, hi = request.hiHz;
    const auto& curve = request.target.curve.hz;
    // Written as a negated condition so that NaN is refused too, since every comparison with it is
    // false.
    if (! (lo >= 20.0 && hi <= 20000.0 && lo < hi))
        return refuse ("the range must lie from 20 Hz to 20 kHz, its low end below its high end");
    if (! (request.maxBoostDb >= 0.0 && request.maxBoostDb <= 15.0))
        return refuse ("the maximum boost must be from 0 to 15 dB");
    if (! request.target.covers (lo, hi))
        return refuse ("the target curve covers " + hzText (curve.empty() ? 0.0 : curve.front()) + " to "
                       + hzText (curve.empty() ? 0.0 : curve.back()) + ", not the range " + hzText (lo) + " to " + hzText (hi));
    if (std::count_if (m.data.hz.begin(), m.data.hz.end(), [&] (double f) { return f >= lo && f <= hi; }) < 2)
        return refuse ("the measurement has no points from " + hzText (lo) + " to " + hzText (hi));
    if (request.bands < 1)
        return refuse ("at least one band must be asked for");
    // Takes the lowest free bands, at most as many as asked for; fewer may be available, and the
    // fit then makes do with those.
    std::vector<int> free;
    for (int b = 0; b < 8 && (int) free.size() < request.bands; ++b)
        if (isFree (*tree.channels[channel]->peq->bands[b]))
            free.push_back (b);
    if (free.empty())
        return refuse ("the channel has no free band (type OFF, or PEQ at 0.0 dB)");

    // Bands in use stay part of the present response, so the fit works on top of them. The free
    // ones add nothing to it.
    const auto now = channelFilters (tree, channel);
    result.before = residualOf (m, now, request.target, lo, hi);

    // The fit works where the range and the measurement meet (past its ends
    // nothing was measured); the residual counts the measurement's points.
    const double fitLo = std::max (lo, m.data.hz.front()), fitHi = std::min (hi, m.data.hz.back());
    Problem problem;
    problem.maxBoostDb = request.maxBoostDb;
    problem.loHz = fitLo;
    problem.hiHz = fitHi;
    const auto level = sixthOctaveDb (m.data.hz, predictedAt (m, now, m.data.hz));
    // Both ends count, hence the 1: two octaves give 1 + 96 = 97 points, and 20 Hz to 20 kHz gives
    // 479.
    const int count = 1 + (int) std::floor (std::log2 (fitHi / fitLo) * fitPointsPerOctave);
    for (int k = 0; k < count; ++k)
    {
        const double f = std::min (fitHi, fitLo * std::pow (2.0, k / fitPointsPerOctave));
        problem.hz.push_back (f);
        problem.z.emplace_back (f);
        // What the bands have to cancel: a point 3 dB above the target has the offset +3.
        problem.offset.push_back (atLogFrequency (m.data.hz, level, f) - request.target.at (f));
    }
    // Covers the requested range, not the measured part of it, so the boost limit also holds where
    // the fit has no data.
    for (double f = lo; f <= hi * 1.0000001; f *= std::pow (2.0, 1.0 / 768.0))
        problem.checkZ.emplace_back (std::min (f, hi));

    // Bands are added while each lowers the RMS deviation by more than a
    // fiftieth of a dB: a band that does less is not worth its place.
    std::vector<Band> bands;
    // Includes the boost penalty, so a set of bands that breaks the limit does not pass as an
    // improvement.
    const auto rmsOf = [&problem] (const std::vector<Band>& set) {
        std::vector<std::vector<double>> levels;
        for (const auto& b : set)
            levels.push_back (problem.levelOf (b));
        return std::sqrt (problem.cost (sumOf (levels, problem.hz.size())) / (double) problem.hz.size());
    };
    double rms = rmsOf (bands);
    for (size_t k = 0; k < free.size(); ++k)
    {
        auto more = bands;
        more.push_back (bestNewBand (problem, more));
        std::vector<size_t> all (more.size());
        for (size_t b = 0; b < all.size(); ++b)
            all[b] = b;
        // All the bands move together, since the best place for an earlier one shifts once the new
        // one shares the work.
        optimise (problem, more, all, 40);
        const double after = rmsOf (more);
        // A drop from 1.50 to 1.49 dB ends the search, and the set without the new band is the one
        // kept.
        if (after > rms - 0.02)
            break;
        bands = std::move (more);
        rms = after;
    }
    const BandGrids grids;
    // Bands that ended at 0 dB do nothing: they stay free.
    std::vector<FittedBand> kept;
    // The exact comparison works because these gains come straight from the grid, not from
    // arithmetic.
    for (const auto& f : quantise (problem, grids, bands))
        if (f.gainDb != 0.0)
            kept.push_back (f);
    std::sort (kept.begin(), kept.end(), [] (const FittedBand& a, const FittedBand& b) { return a.hz < b.hz; });
    // Lowest frequency in the lowest free band.
    for (size_t k = 0; k < kept.size(); ++k)
        kept[k].band = free[k];
    auto settings = now;
    // Puts the rounded bands into a copy of the settings, where the section for a band sits at 8
    // plus its number, so the second residual reflects what would really be set.
    for (const auto& f : kept)
        dsp::peqBand (f.type, f.hz, f.gainDb, f.q, settings.sections[8 + f.band]);
    result.bands = kept;
    result.after = residualOf (m, settings, request.target, lo, hi);
    // Joins neighbouring points beyond the limit into runs: deviations of 2, 4, -5 and 1 dB give
    // one run, from the second point to the third. The sign does not split a run, and a lone point
    // starts and ends at the same frequency.
    for (size_t i = 0; i < result.after.hz.size(); ++i)
    {
        const bool off = std::abs (result.after.deviationDb[i]) > offLimitDb;
        const bool wasOff = i > 0 && std::abs (result.after.deviationDb[i - 1]) > offLimitDb;
        if (off && ! wasOff)
            result.stillOff.push_back ({ result.after.hz[i], result.after.hz[i] });
        else if (off)
            result.stillOff.back().second = result.after.hz[i];
    }
    return result;
}

// Sets steps, not values, so the tree receives exactly the settings the result was computed with.
// Pass the channel the fit was made for, because the band numbers refer to that channel's free
// bands. A refused result changes nothing.
std::vector<Cnode*> applyAutoEq (Croot& tree, int channel, const AutoEqResult& result)
{
    std::vector<Cnode*> changed;
    if (result.error.isNotEmpty())
        return changed;
    for (const auto& f : result.bands)
    {
        Cpeq& band = *tree.channels[channel != 0 ? 1 : 0]->peq->bands[f.band];
        band.type->setStep (f.type);
        band.freq->setStep (f.freqStep);
        band.gain->setStep (f.gainStep);
        band.qual->setStep (f.qStep);
        changed.push_back (&band);
    }
    return changed;
}

juce::String AutoEqResult::report() const
{
    if (error.isNotEmpty())
        return error + "\n";
    juce::String out;
    for (const auto& f : bands)
    {
        out << "band " << (f.band + 1) << ": " << typeName (f.type) << " " << juce::String (f.hz, 1) << " Hz "
            << (f.gainDb > 0 ? "+" : "") << juce::String (f.gainDb, 1) << " dB";
        // Q is printed for peaks alone, as it was not fitted for shelves.
        if (f.type == typePeq)
            out << " Q " << juce::String (f.q, 2);
        out << "\n";
    }
    if (bands.empty())
        out << "no band improves the response\n";
    out << "residual: " << juce::String (before.rmsDb, 2) << " dB -> " << juce::String (after.rmsDb, 2) << " dB\n";
    out << "largest deviation: " << (after.worstDb > 0 ? "+" : "") << juce::String (after.worstDb, 2) << " dB at "
        << juce::String (after.worstHz, 1) << " Hz\n";
    for (const auto& [from, to] : stillOff)
        out << "stays more than 3 dB off: " << juce::String (from, 1) << "-" << juce::String (to, 1) << " Hz\n";
    return out;
}
