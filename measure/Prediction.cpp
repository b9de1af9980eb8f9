/*
 * Predicts a speaker's response by multiplying its measurement by the complex response of a
 * channel's settings. channelFilters takes a snapshot of the settings from the model, measuredAt
 * interpolates the measurement, and predictedFrom joins the two, dividing out the earlier settings
 * when the measurement was made through the amplifier. curvesOf turns the complex result into
 * curves, whose level smoothLevel can then smooth. Interpolation and smoothing both rely on
 * frequencies in ascending order.
 */
#include "measure/Prediction.h"
#include "dsp/Sections.h"
#include "model/Nodes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// What was measured through: a phase derived from the level holds only the
// minimum-phase part of the settings then, without their delay and polarity.
ChannelFilters thenOf (const LoadedMeasurement& m)
{
    ChannelFilters then = m.then;
    if (m.data.phaseDerived)
    {
        then.delayMs = 0.0;
        then.inverted = false;
    }
    return then;
}

// now / then, at most 40 dB up: where the settings then took the level far
// down, the measurement holds little but noise.
Complex throughFactor (Complex now, const ChannelFilters& then, double hz)
{
    // The limit applies to the whole ratio, not to the division alone. With 60 dB of cut then and
    // none now the ratio of 1000 is held at 100; with 30 dB of cut now it is about 31.6 and
    // passes. Scaling by a real number leaves the phase as it was.
    constexpr double most = 100.0;
    const Complex t = responseOf (then, hz);
    if (std::abs (t) == 0.0)
        return std::polar (most, std::arg (now));
    const Complex ratio = now / t;
    return std::abs (ratio) > most ? ratio * (most / std::abs (ratio)) : ratio;
}

// Brings an angle into -180 up to but not including 180: 190 becomes -170. fmod keeps the sign of
// its argument, so -190 first gives -10 and needs the extra turn to end at 170.
double wrapDegrees (double degrees)
{
    double d = std::fmod (degrees + 180.0, 360.0);
    if (d < 0.0)
        d += 360.0;
    return d - 180.0;
}
} // namespace

ChannelFilters channelFilters (Croot& tree, int channel)
{
    ChannelFilters f;
    Cchannel& ch = *tree.channels[channel != 0 ? 1 : 0];
    dsp::Biquad made[4];
    // Slots are fixed by position: 0-3 high-pass, 4-7 low-pass, 8 onwards the bands. Unused
    // crossover slots get a default section, and a band that yields no section still uses up its
    // slot, so the bands after it keep their places. More than eight bands would run past the
    // array.
    int next = 0;
    for (Cxover* filter : { ch.xover->hp, ch.xover->lp })
    {
        const int count = dsp::crossoverSections (filter->type->getStep(), filter == ch.xover->lp, filter->freq->getValue(), made);
        for (int i = 0; i < 4; ++i)
            f.sections[next++] = i < count ? made[i] : dsp::Biquad();
    }
    for (auto* band : ch.peq->bands)
    {
        dsp::Biquad s;
        if (dsp::peqBand (band->type->getStep(), band->freq->getValue(), band->gain->getValue(), band->qual->getValue(), s))
            f.sections[next] = s;
        ++next;
    }
    f.gainDb = ch.xover->gain->gain->getValue();
    f.delayMs = ch.delay->del->getValue();
    f.inverted = ch.delay->pol->getStep() >= 90;
    return f;
}

Complex responseOf (const ChannelFilters& f, double hz)
{
    const dsp::UnitCircle z (hz);
    Complex h (1.0, 0.0);
    for (const auto& s : f.sections)
        if (s.b1 != 0.0 || s.b2 != 0.0 || s.a1 != 0.0 || s.a2 != 0.0 || s.b0 != 1.0) // not a pass-through
            h *= s.response (z);
    if (f.gainDb != 0.0)
        h *= std::pow (10.0, f.gainDb / 20.0);
    // A delay turns the phase in proportion to frequency and leaves the level alone: 1 ms at 250
    // Hz is a quarter turn, -90 degrees.
    if (f.delayMs != 0.0)
        h *= std::polar (1.0, -2.0 * pi * hz * f.delayMs / 1000.0);
    return f.inverted ? -h : h;
}

// Keeps each step between neighbours within half a turn by carrying whole turns in the offset.
// From 3.0 to -3.0 radians the raw step is -6.0, so a turn is added and the phase goes on to about
// 3.28. A true step of more than half a turn cannot be told from a shorter one the other way.
std::vector<double> unwrappedPhase (const std::vector<Complex>& h)
{
    std::vector<double> phase (h.size());
    double previous = 0.0, offset = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        const double p = std::arg (h[i]);
        if (i > 0)
        {
            double step = p + offset - previous;
            while (step > pi)
            {
                offset -= 2.0 * pi;
                step -= 2.0 * pi;
            }
            while (step < -pi)
            {
                offset += 2.0 * pi;
                step += 2.0 * pi;
            }
        }
        phase[i] = p + offset;
        previous = phase[i];
    }
    return phase;
}

std::vector<Complex> measuredAt (const Measurement& m, const std::vector<double>& hz)
{
    // Unwrapped phase of the measurement, in radians.
    std::vector<Complex> points (m.hz.size());
    for (size_t i = 0; i < m.hz.size(); ++i)
        points[i] = std::polar (1.0, m.degrees[i] * pi / 180.0);
    const auto phase = unwrappedPhase (points);

    std::vector<Complex> out;
    out.reserve (hz.size());
    for (double f : hz)
    {
        // The first point at or above f. The two end cases must come first, as the interpolation
        // reads the point before it; the measurement must have at least one point.
        const auto it = std::lower_bound (m.hz.begin(), m.hz.end(), f);
        double db, radians;
        if (it == m.hz.begin())
        {
            db = m.db.front();
            radians = phase.front();
        }
        else if (it == m.hz.end())
        {
            db = m.db.back();
            radians = phase.back();
        }
        else
        {
            const auto i = (size_t) (it - m.hz.begin());
            // The position between the two points on a log scale: 200 Hz between 100 and 400 Hz
            // gives 0.5, so levels of -6 and 0 dB give -3 dB.
            const double t = std::log (f / m.hz[i - 1]) / std::log (m.hz[i] / m.hz[i - 1]);
            db = m.db[i - 1] + t * (m.db[i] - m.db[i - 1]);
            radians = phase[i - 1] + t * (phase[i] - phase[i - 1]);
        }
        out.push_back (std::polar (std::pow (10.0, db / 20.0), radians));
    }
    return out;
}

std::vector<Complex> predictedAt (const LoadedMeasurement& m, const ChannelFilters& now, const std::vector<double>& hz)
{
    return predictedFrom (measuredAt (m.data, hz), m, now, hz);
}

std::vector<Complex> predictedFrom (std::vector<Complex> h, const LoadedMeasurement& m, const ChannelFilters& now,
                                    const std::vector<double>& hz)
{
    const ChannelFilters then = thenOf (m);
    for (size_t i = 0; i < hz.size(); ++i)
    {
        Complex factor = responseOf (now, hz[i]);
        if (m.throughAmplifier)
            factor = throughFactor (factor, then, hz[i]);
        h[i] *= factor;
    }
    return h;
}

double addedDelayMs (const LoadedMeasurement& m, const ChannelFilters& now)
{
    // Only what the prediction changes counts: 2 ms now against 0.5 ms then adds 1.5 ms. For a raw
    // measurement or a derived phase nothing was divided out, so the full delay counts.
    return now.delayMs - (m.throughAmplifier && ! m.data.phaseDerived ? m.then.delayMs : 0.0);
}

Curves curvesOf (const std::vector<double>& hz, const std::vector<Complex>& h, double pureDelayMs)
{
    Curves c;
    const size_t n = std::min (hz.size(), h.size());
    std::vector<Complex> withoutDelay (n);
    for (size_t i = 0; i < n; ++i)
        withoutDelay[i] = h[i] * std::polar (1.0, 2.0 * pi * hz[i] * pureDelayMs / 1000.0);
    const auto phase = unwrappedPhase (withoutDelay);
    for (size_t i = 0; i < n; ++i)
    {
        const double magnitude = std::abs (h[i]);
        c.db.push_back (magnitude > 0.0 ? 20.0 * std::log10 (magnitude) : -300.0);
        c.degrees.push_back (wrapDegrees (std::arg (h[i]) * 180.0 / pi));
        // Takes the slope across both neighbours, or across one at either end. A single point has
        // no slope and gets the pure delay alone.
        const size_t a = i > 0 ? i - 1 : i, b = i + 1 < n ? i + 1 : i;
        const double dw = 2.0 * pi * (hz[b] - hz[a]);
        c.groupDelayMs.push_back ((b > a && dw > 0.0 ? -(phase[b] - phase[a]) / dw * 1000.0 : 0.0) + pureDelayMs);
    }
    return c;
}

void smoothLevel (const std::vector<double>& hz, Curves& curves, int n)
{
    if (n <= 0 || hz.size() < 2)
        return;
    // Half the window's width in octaves: n = 3 gives 1/6, so the window at 1000 Hz runs from
    // about 891 to 1122 Hz. The small tolerance below keeps points on the edge inside despite
    // rounding.
    const double half = 1.0 / (2.0 * n);
    std::vector<double> smoothed (curves.db.size());
    size_t lo = 0, hi = 0;
    double sum = 0.0;
    for (size_t i = 0; i < curves.db.size(); ++i)
    {
        // The window of points within half the width of this one, in octaves.
        while (hi < curves.db.size() && std::log2 (hz[hi] / hz[i]) <= half + 1e-9)
            sum += std::pow (10.0, curves.db[hi++] / 10.0);
        while (std::log2 (hz[i] / hz[lo]) > half + 1e-9)
            sum -= std::pow (10.0, curves.db[lo++] / 10.0);
        // The window holds at least the point itself, so the divisor is never zero. Subtracting
        // powers from a running sum can leave zero or slightly less, which the floor keeps out of
        // the logarithm.
        smoothed[i] = 10.0 * std::log10 (std::max (sum / (double) (hi - lo), 1e-30));
    }
    curves.db = std::move (smoothed);
}
