/*
 * Combines measurements from several positions into one curve over the range they share. The first
 * measurement supplies the frequency grid and the reference level; each position is shifted by a
 * constant offset to match it, then the shifted levels are averaged as power and their spread is
 * taken in dB. The measured phases are not used: the result gets the minimum phase of its averaged
 * level.
 */
#include "measure/PositionAverage.h"
#include "measure/LogInterpolation.h"
#include "measure/MinimumPhase.h"

#include <algorithm>
#include <cmath>

namespace
{
double levelAt (const Measurement& m, double f)
{
    return atLogFrequency (m.hz, m.db, f);
}
} // namespace

juce::String averagePositions (const std::vector<Measurement>& positions, PositionAverage& out)
{
    if (positions.size() < 2)
        return "an average needs two measurements or more";
    double low = 0.0, high = 1.0e300;
    for (const auto& m : positions)
    {
        if (m.hz.size() < 2)
            return "a measurement holds no points";
        low = std::max (low, m.hz.front());
        high = std::min (high, m.hz.back());
    }
    // This also catches ranges that do not overlap, where high ends up below low.
    if (high < 2.0 * low)
        return "the measurements share less than one octave (" + juce::String (low, 1) + " to " + juce::String (high, 1) + " Hz)";

    const auto& first = positions.front();
    std::vector<double> hz;
    for (double f : first.hz)
        if (f >= low && f <= high)
            hz.push_back (f);

    // Matched over 200 Hz-2 kHz where they share it, else over all they share.
    double from = std::max (low, 200.0), to = std::min (high, 2000.0);
    // A shared range of 20-150 Hz gives from = 200 and to = 150, so all of it is used.
    if (to <= from)
        from = low, to = high;
    PositionAverage result;
    for (const auto& m : positions)
    {
        double sum = 0.0;
        int count = 0;
        for (double f : hz)
            if (f >= from && f <= to)
                sum += levelAt (m, f) - levelAt (first, f), ++count;
        // The offset is the negated mean difference: a position 3 dB louder than the first on
        // average gets -3 dB, and the first itself gets zero.
        result.offsetsDb.push_back (count > 0 ? -sum / count : 0.0);
    }

    for (double f : hz)
    {
        double power = 0.0, mean = 0.0;
        std::vector<double> levels;
        for (size_t p = 0; p < positions.size(); ++p)
        {
            levels.push_back (levelAt (positions[p], f) + result.offsetsDb[p]);
            power += std::pow (10.0, levels.back() / 10.0);
            mean += levels.back();
        }
        mean /= (double) levels.size();
        double variance = 0.0;
        for (double l : levels)
            variance += (l - mean) * (l - mean);
        result.average.hz.push_back (f);
        // Levels of 0 and -6 dB average to about -2.0 dB as power, not -3 dB; their spread below
        // is 3 dB.
        result.average.db.push_back (10.0 * std::log10 (power / (double) levels.size()));
        result.spreadDb.push_back (std::sqrt (variance / (double) levels.size()));
    }
    result.average.degrees = minimumPhaseDegrees (result.average.hz, result.average.db);
    result.average.phaseDerived = true;
    out = std::move (result);
    return {};
}
