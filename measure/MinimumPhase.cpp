#include "measure/MinimumPhase.h"

#include <algorithm>
#include <cmath>

// Bode's relation for a minimum-phase system, with u = ln f and the level
// A(u) in nepers:
//     phase (u0) = 1/pi * integral of A'(u) * K (u - u0) du,  K (u) = ln coth (|u| / 2).
// K falls off as 2 e^-|u| and its integral over all u is pi^2 / 2: a constant
// slope of s nepers per neper gives a phase of s * pi / 2 (-6 dB per octave,
// -90 degrees). The slope is taken cell by cell on a grid of 1/96 octave
// between the first and the last frequency; past the ends it stays at the
// end's slope and its part of the integral is worked out in closed form.
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double cellOctaves = 1.0 / 96.0;

// T (v) = integral of K from v to infinity (v >= 0): ln coth (u / 2) is
// 2 * sum over odd n of e^(-n u) / n, so T (v) = 2 * sum of e^(-n v) / n^2.
double tailIntegral (double v)
{
    if (v <= 0.2)
    {
        // Near 0: ln coth (u / 2) = -ln (u / 2) + u^2 / 12 - 7 u^4 / 1440 + ...,
        // and the whole half-line holds pi^2 / 4.
        const double head = v - v * std::log (v / 2.0) + v * v * v / 36.0 - 7.0 * std::pow (v, 5) / 7200.0;
        return pi * pi / 4.0 - (v > 0.0 ? head : 0.0);
    }
    double sum = 0.0;
    for (int n = 1;; n += 2)
    {
        const double term = std::exp (-n * v) / ((double) n * n);
        sum += term;
        if (term < 1e-17)
            break;
    }
    return 2.0 * sum;
}

// The integral of K from 0 to v, negative for v < 0.
double signedHeadIntegral (double v)
{
    const double head = pi * pi / 4.0 - tailIntegral (std::abs (v));
    return v < 0.0 ? -head : head;
}

// The level in dB at u = ln f, linear in ln f between the given points.
double levelAt (const std::vector<double>& logHz, const std::vector<double>& db, double u)
{
    const auto it = std::lower_bound (logHz.begin(), logHz.end(), u);
    if (it == logHz.begin())
        return db.front();
    if (it == logHz.end())
        return db.back();
    const auto i = (size_t) (it - logHz.begin());
    const double t = (u - logHz[i - 1]) / (logHz[i] - logHz[i - 1]);
    return db[i - 1] + t * (db[i] - db[i - 1]);
}
} // namespace

std::vector<double> minimumPhaseDegrees (const std::vector<double>& hz, const std::vector<double>& db)
{
    const size_t n = std::min (hz.size(), db.size());
    if (n < 2)
        return std::vector<double> (n, 0.0);
    std::vector<double> logHz (n);
    for (size_t i = 0; i < n; ++i)
        logHz[i] = std::log (hz[i]);

    const double nepersPerDb = std::log (10.0) / 20.0;
    const double step = cellOctaves * std::log (2.0);
    const double lo = logHz.front(), hi = logHz.back();
    const int cells = std::max (1, (int) std::ceil ((hi - lo) / step));
    const double du = (hi - lo) / cells;

    // The level on the grid and each cell's slope (nepers per neper).
    std::vector<double> grid ((size_t) cells + 1), slope ((size_t) cells);
    for (int k = 0; k <= cells; ++k)
        grid[(size_t) k] = levelAt (logHz, db, lo + k * du) * nepersPerDb;
    for (int k = 0; k < cells; ++k)
        slope[(size_t) k] = (grid[(size_t) k + 1] - grid[(size_t) k]) / du;

    // Past each end: the slope of its last half octave.
    const double halfOctave = 0.5 * std::log (2.0);
    const double span = std::min (halfOctave, hi - lo);
    const double lowSlope = (levelAt (logHz, db, lo + span) - db.front()) * nepersPerDb / span;
    const double highSlope = (db.back() - levelAt (logHz, db, hi - span)) * nepersPerDb / span;

    // The integral of K over the grid's cells relative to a grid point.
    std::vector<double> head ((size_t) (2 * cells + 1));
    for (int m = -cells; m <= cells; ++m)
        head[(size_t) (m + cells)] = signedHeadIntegral (m * du);

    std::vector<double> phaseOnGrid ((size_t) cells + 1);
    for (int j = 0; j <= cells; ++j)
    {
        double sum = lowSlope * tailIntegral (j * du) + highSlope * tailIntegral ((cells - j) * du);
        for (int k = 0; k < cells; ++k)
            sum += slope[(size_t) k] * (head[(size_t) (k - j + 1 + cells)] - head[(size_t) (k - j + cells)]);
        phaseOnGrid[(size_t) j] = sum / pi * 180.0 / pi;
    }

    std::vector<double> degrees (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double x = (logHz[i] - lo) / du;
        const int k = std::clamp ((int) std::floor (x), 0, cells - 1);
        const double t = x - k;
        degrees[i] = phaseOnGrid[(size_t) k] + t * (phaseOnGrid[(size_t) k + 1] - phaseOnGrid[(size_t) k]);
    }
    return degrees;
}
