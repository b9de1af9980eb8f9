/*
 * Turns a list of text filters and a preamp into values for eight quantised EQ bands.
 * fitFilterText hands filters to bands, starts each near its target (active shelves through
 * shelfStart), then lets Search change one band at a time, always judging the sum of all curves,
 * until nothing improves. Candidates are parameter indexes, not free numbers. fileResponseDb and
 * storedResponseDb are the two sides compared for the final deviation. bandsFromTree reads a
 * channel in the form the fit takes, and applyFitToTree writes a finished fit back.
 */
#include "presets/EqFit.h"
#include "dsp/Sections.h"
#include "model/Nodes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double sampleRate = dsp::sampleRate;
constexpr int fitPoints = 241;     // log grid the search works on
constexpr int reportPoints = 4001; // log grid of the reported deviation

// Spaces the points evenly by ratio: k = 0 gives 20 Hz and the last point 20 kHz. With 241 points
// there are 80 steps per decade, so k = 80 is 200 Hz. At least two points are needed, as one would
// divide by zero.
double gridHz (int k, int points)
{
    return 20.0 * std::pow (1000.0, (double) k / (points - 1));
}

double decibelsAt (const dsp::Biquad& section, double hz)
{
    return dsp::decibels (section.magnitudeSquared (hz));
}

// How far a band's shelf centre lies from its corner, as a factor on the
// bilinear frequency scale tan(pi f / fs): a quarter (second order) or a half
// (first order) of the gain in dB, over 20.
double cornerFactor (int order, double gainDb)
{
    // The sign of the gain is dropped; the callers multiply or divide depending on the side of the
    // shelf. For 12 dB the factor is 10^0.3 = 2.0 at first order and 10^0.15 = 1.41 at second
    // order.
    return std::pow (10.0, std::abs (gainDb) / (order == 1 ? 40.0 : 80.0));
}

//==============================================================================
// The file's filters, as the format defines them: audio-EQ-cookbook biquads
// at the sample rate.
dsp::Biquad fileSection (const TextFilter& f)
{
    if (! f.on)
        return {};
    // The text reader only demands a frequency above zero, so a file can ask for one beyond half
    // the sample rate, where the biquad formulas no longer apply. The limit holds it just below.
    if (f.shape == TextFilter::peak)
        return dsp::peaking (std::min (f.hz, 0.499 * sampleRate), f.gainDb, f.q);
    // The limit is put on the centre, not on the line's own frequency, because centreHz() can move
    // a low shelf's centre well above the corner that was written.
    return dsp::cookbookShelf (f.shape == TextFilter::lowShelf, std::min (f.centreHz(), 0.499 * sampleRate), f.gainDb,
                               f.cookbookQ());
}

//==============================================================================
// The bands, as grid points of the band parameters.
struct Point
{
    // A band's type is the same number here as in StoredBand: 0 off, 1 peak, 2 and 3 low shelf of
    // first and second order, 4 and 5 high shelf of first and second order.
    int type = 0, freq = 0, gain = 0, qual = 0; // parameter indexes
};

// The band parameters' own quantisation: a value is what survives the
// parameter's text form, so that a preset file holds what the fit chose.
struct Grid
{
    // Scratch parameters: the helpers below overwrite their indexes, so a result has to be taken
    // from the return value and not read from here later.
    Cpeq band { 1, 1 };

    // Limits the index to the parameter's range, writes the value as text and reads it back; the
    // index that comes out may differ from the one asked for. Leading blanks of the text are
    // skipped before reading.
    static int snap (Cparam& p, int index)
    {
        p.index = juce::jlimit (p.minIndex, p.maxIndex, index);
        char text[32] = {};
        p.writeText (text);
        const char* t = text;
        while (*t == ' ')
            ++t;
        p.readText (t);
        return p.index;
    }
    // Lets the parameter choose the index for a value, then sends that index through the same text
    // round trip.
    static int fromValue (Cparam& p, double v)
    {
        p.setValue ((float) v);
        return snap (p, p.index);
    }
    static float value (Cparam& p, int index)
    {
        p.index = index;
        return p.getValue();
    }
    static juce::String text (Cparam& p, int index)
    {
        p.index = index;
        char buffer[32] = {};
        p.writeText (buffer);
        return juce::String (buffer).trim();
    }
    StoredBand stored (const Point& p)
    {
        return { p.type, value (*band.freq, p.freq), value (*band.gain, p.gain), value (*band.qual, p.qual) };
    }
    Point point (const StoredBand& s)
    {
        return { s.type, fromValue (*band.freq, s.hz), fromValue (*band.gain, s.gainDb), fromValue (*band.qual, s.q) };
    }
};

// Prepared once per frequency grid, because the search evaluates a changed band at the same
// frequencies over and over.
std::vector<dsp::UnitCircle> circlesAt (const std::vector<double>& hz)
{
    std::vector<dsp::UnitCircle> z;
    z.reserve (hz.size());
    for (double f : hz)
        z.emplace_back (f);
    return z;
}

// One band's contribution in dB on a frequency grid.
void bandDecibels (const StoredBand& s, const std::vector<dsp::UnitCircle>& z, std::vector<double>& out)
{
    // The output gets its full length first, so a band that is off, has an unknown type or yields
    // no section counts as a flat 0 dB curve and not as an empty one.
    out.assign (z.size(), 0.0);
    dsp::Biquad section;
    if (s.type < 1 || s.type > 5 || ! dsp::peqBand (s.type, s.hz, s.gainDb, s.q, section))
        return;
    for (size_t k = 0; k < z.size(); ++k)
        out[k] = dsp::decibels (section.magnitudeSquared (z[k]));
}

// Orders fits by their largest error, and by the sum of squares only when the largest errors agree
// within 1e-9: 0.50 dB beats 0.51 dB whatever the squares are. The small margins keep rounding
// noise from passing as progress and the descent from circling.
struct Score
{
    double worst = 0.0, squares = 0.0;
    bool operator< (const Score& o) const
    {
        return worst < o.worst - 1e-9 || (worst <= o.worst + 1e-9 && squares < o.squares - 1e-12);
    }
};

// Holds the bands being fitted and a cached curve for each. Whoever sets points[b] from outside
// must call refresh (b) before score(), since the score reads only the curves.
class Search
{
public:
    Search (const std::vector<double>& targetDb, const std::vector<double>& frequencies)
        : target (targetDb), hz (frequencies), circles (circlesAt (frequencies))
    {
    }

    std::vector<double> target, hz;
    std::vector<dsp::UnitCircle> circles;
    Point points[8];
    bool active[8] = {};
    std::vector<double> curves[8];
    double offsetDb = 0.0; // the stored channel gain
    Grid grid;

    void refresh (int b)
    {
        bandDecibels (grid.stored (points[b]), circles, curves[b]);
    }

    // Adds the channel gain and the band curves at each frequency and subtracts the target.
    // Decibels add because the filters run in series. Curves still empty are passed over, which
    // lets shelfStart use band 0 alone.
    Score score() const
    {
        Score s;
        for (size_t k = 0; k < hz.size(); ++k)
        {
            double d = offsetDb - target[k];
            for (int b = 0; b < 8; ++b)
                if (! curves[b].empty())
                    d += curves[b][k];
            s.worst = std::max (s.worst, std::abs (d));
            s.squares += d * d;
        }
        return s;
    }

    // Tries a changed band; keeps it when the score improves.
    bool attempt (int b, const Point& candidate, Score& best)
    {
        // An unchanged candidate, for example one limited back to the end of the range, is turned
        // down before the costly scoring. It must not count as a move, or descend() would keep
        // going.
        const Point was = points[b];
        if (candidate.type == was.type && candidate.freq == was.freq && candidate.gain == was.gain
            && candidate.qual == was.qual)
            return false;
        const auto wasCurve = curves[b];
        points[b] = candidate;
        refresh (b);
        const Score s = score();
        if (s < best)
        {
            best = s;
            return true;
        }
        // The old curve is put back from the copy instead of being computed again, so point and
        // curve stay in step after a refused trial.
        points[b] = was;
        curves[b] = wasCurve;
        return false;
    }

    // Other shelf order of the same side, moved so that its centre stays.
    Point otherOrder (const Point& p)
    {
        // Expects a shelf, type 2 to 5; anything else would fall through to type 4. descend()
        // checks this before calling.
        Point q = p;
        q.type = p.type == 2 ? 3 : p.type == 3 ? 2 : p.type == 4 ? 5 : 4;
        const auto s = grid.stored (p);
        const double ratio = cornerFactor (p.type == 2 || p.type == 4 ? 1 : 2, s.gainDb)
                             / cornerFactor (q.type == 2 || q.type == 4 ? 1 : 2, s.gainDb);
        // A low shelf's centre is its corner times the factor, a high shelf's its corner divided
        // by it, so the ratio is inverted for high shelves. Going from first to second order at 12
        // dB, a low shelf's corner rises by 2.0 / 1.41 = 1.41 on the prewarped scale.
        const double k = dsp::prewarp (s.hz) * (p.type <= 3 ? ratio : 1.0 / ratio);
        q.freq = Grid::fromValue (*grid.band.freq, dsp::unwarp (k));
        return q;
    }

    // Coordinate descent over neighbouring grid points of every active band.
    void descend (bool changeOrder)
    {
        // Index steps from coarse to fine: the large ones carry a band across a wide stretch, the
        // small ones settle it.
        static const int logSteps[] = { 3000, 1000, 300, 100, 30, 10 };
        Score best = score();
        // Ends after the first pass in which no band moved, or after 400 passes. The result is a
        // local optimum, so it depends on the starting points.
        for (int pass = 0; pass < 400; ++pass)
        {
            bool moved = false;
            for (int b = 0; b < 8; ++b)
            {
                if (! active[b])
                    continue;
                for (int d : { -1, 1, -2, 2 })
                {
                    // Each trial starts from the band as it is now, so an accepted step is built
                    // on at once by the next one.
                    Point c = points[b];
                    c.gain = juce::jlimit (grid.band.gain->minIndex, grid.band.gain->maxIndex, c.gain + d);
                    moved |= attempt (b, c, best);
                }
                for (int step : logSteps)
                    for (int sign : { -1, 1 })
                    {
                        Point c = points[b];
                        c.freq = Grid::snap (*grid.band.freq, c.freq + sign * step);
                        moved |= attempt (b, c, best);
                        if (points[b].type == 1)
                        {
                            // Taken afresh because the frequency trial just above may have been
                            // accepted. Q is tried for peaks only.
                            c = points[b];
                            c.qual = Grid::snap (*grid.band.qual, c.qual + sign * step);
                            moved |= attempt (b, c, best);
                        }
                    }
                if (changeOrder && points[b].type >= 2)
                    moved |= attempt (b, otherOrder (points[b]), best);
            }
            if (! moved)
                break;
        }
    }
};

std::vector<double> logGrid (int points)
{
    std::vector<double> hz ((size_t) points);
    for (int k = 0; k < points; ++k)
        hz[(size_t) k] = gridHz (k, points);
    return hz;
}

std::vector<double> targetOn (const FilterText& file, const std::vector<double>& hz)
{
    std::vector<double> t (hz.size());
    for (size_t k = 0; k < hz.size(); ++k)
        t[k] = fileResponseDb (file, hz[k]);
    return t;
}

// Only writes the note; the value itself is limited where it is put on the grid. A gain of 18 dB
// against a limit of 15 is noted with 15.
void noteClamp (juce::StringArray& notes, const char* what, double asked, double low, double high)
{
    if (asked < low || asked > high)
        notes.add (juce::String (what) + " clamped to " + juce::String (asked < low ? low : high));
}

// A first choice for a shelf: each band form (first and second order) with
// its centre at the file shelf's centre, tried alone against the filter; the
// closer one is kept.
Point shelfStart (const TextFilter& f, const Point& current, Grid& grid)
{
    const bool low = f.shape == TextFilter::lowShelf;
    FilterText alone;
    alone.filters.push_back (f);
    const auto hz = logGrid (fitPoints);
    const auto target = targetOn (alone, hz);
    Point best;
    Score bestScore { 1e9, 1e18 };
    for (int order : { 1, 2 })
    {
        // Each order gets its own search with the order held fixed, so that the two results can be
        // compared fairly.
        Search s (target, hz);
        Point p = current;
        p.type = low ? (order == 1 ? 2 : 3) : (order == 1 ? 4 : 5);
        p.gain = Grid::fromValue (*grid.band.gain, f.gainDb);
        // Works back from the wanted centre to the corner, using the gain after quantisation. A 12
        // dB low shelf centred at 200 Hz starts near 100 Hz at first order and near 142 Hz at
        // second order.
        const double k = dsp::prewarp (std::min (f.centreHz(), 0.499 * sampleRate));
        const double c = cornerFactor (order, Grid::value (*grid.band.gain, p.gain));
        p.freq = Grid::fromValue (*grid.band.freq, dsp::unwarp (low ? k / c : k * c));
        s.points[0] = p;
        s.active[0] = true;
        s.refresh (0);
        s.descend (false);
        const Score score = s.score();
        if (score < bestScore)
        {
            bestScore = score;
            best = s.points[0];
        }
    }
    return best;
}
} // namespace

//==============================================================================
double fileResponseDb (const FilterText& file, double hz)
{
    double db = file.hasPreamp ? file.preampDb : 0.0;
    for (const auto& f : file.filters)
        if (f.on)
            db += decibelsAt (fileSection (f), hz);
    return db;
}

double storedResponseDb (const StoredBand (&bands)[8], double preampDb, double hz)
{
    // A grid of a single frequency, so the result comes from the same band maths as the search.
    const std::vector<dsp::UnitCircle> one { dsp::UnitCircle (hz) };
    std::vector<double> curve;
    double db = preampDb;
    for (const auto& b : bands)
    {
        bandDecibels (b, one, curve);
        db += curve[0];
    }
    return db;
}

EqFit fitFilterText (const FilterText& file, const StoredBand (&current)[8])
{
    EqFit fit;
    Grid grid;
    const auto hz = logGrid (fitPoints);
    Search search (targetOn (file, hz), hz);

    // Which filters take a band: all in file order when they fit, else the active ones.
    std::vector<int> chosen;
    // With up to eight filters the disabled ones keep a band too, with their settings. With ten
    // filters of which three are off, only the seven active ones get bands and the eighth band is
    // switched off.
    for (int i = 0; i < (int) file.filters.size(); ++i)
        if (file.filters.size() <= 8 || file.filters[(size_t) i].on)
            chosen.push_back (i);

    for (int b = 0; b < 8; ++b)
    {
        Point p = grid.point (current[b]);
        if (b < (int) chosen.size())
        {
            const auto& f = file.filters[(size_t) chosen[(size_t) b]];
            fit.source[b] = chosen[(size_t) b];
            noteClamp (fit.notes[b], "gain", f.gainDb, -15.0, 15.0);
            // A disabled shelf is handled here as well: it adds nothing to the response, so there
            // is no curve to fit and its frequency and gain are just copied.
            if (f.shape == TextFilter::peak || ! f.on)
            {
                noteClamp (fit.notes[b], "frequency", f.hz, 20.0, 20000.0);
                p.type = 1;
                p.freq = Grid::fromValue (*grid.band.freq, f.hz);
                p.gain = Grid::fromValue (*grid.band.gain, f.gainDb);
                if (f.shape == TextFilter::peak)
                {
                    noteClamp (fit.notes[b], "Q", f.q, 0.1, 10.0);
                    p.qual = Grid::fromValue (*grid.band.qual, f.q);
                }
            }
            else
            {
                p = shelfStart (f, p, grid);
                const double corner = grid.stored (p).hz;
                // A shelf's corner is computed, not asked for, so the note goes by where it ended
                // up, with a little room for rounding.
                if (corner <= 20.01 || corner >= 19999.0)
                    fit.notes[b].add ("frequency at the end of its range");
            }
            // Switched off last, after the values have been stored, so that they are there when
            // the band is turned on again.
            if (! f.on)
                p.type = 0;
        }
        else
            p.type = 0;
        search.points[b] = p;
        search.active[b] = p.type > 0;
        search.refresh (b);
    }

    fit.hasPreamp = file.hasPreamp;
    if (file.hasPreamp)
    {
        // The gain is quantised by a scratch parameter and passed on before the descent, so the
        // bands can make up for what rounding or limiting took away.
        Cxovergain gain (1);
        gain.gain->setValue ((float) file.preampDb);
        fit.preampDb = gain.gain->getValue();
        search.offsetDb = fit.preampDb;
    }

    // All starting points and curves must be set by now; from here the bands are fitted against
    // the whole file, and shelves may also change their order.
    search.descend (true);

    // Bands without a filter take their values from the channel, not from the search, and only
    // their type is cleared.
    for (int b = 0; b < 8; ++b)
        fit.bands[b] = b < (int) chosen.size() ? grid.stored (search.points[b]) : current[b];
    for (int b = (int) chosen.size(); b < 8; ++b)
        fit.bands[b].type = 0;

    // The deviation on a fine grid.
    for (int k = 0; k < reportPoints; ++k)
    {
        // Measured with the final stored values on a finer grid than the search used, so errors
        // between the search points show up too.
        const double f = gridHz (k, reportPoints);
        const double d = storedResponseDb (fit.bands, fit.preampDb, f) - fileResponseDb (file, f);
        if (std::abs (d) > fit.maxDeviationDb)
        {
            fit.maxDeviationDb = std::abs (d);
            fit.atHz = f;
        }
    }
    return fit;
}

juce::String EqFit::report (const FilterText& file) const
{
    Grid grid;
    juce::String text;
    for (int b = 0; b < 8; ++b)
    {
        // The values go back to indexes so that they print in the parameters' own text form.
        const Point p = grid.point (bands[b]);
        juce::String stored = juce::String (peqTypeKeywords[juce::jlimit (0, 5, bands[b].type)]);
        if (bands[b].type > 0)
        {
            stored << " " << Grid::text (*grid.band.freq, p.freq) << " Hz " << Grid::text (*grid.band.gain, p.gain)
                   << " dB";
            if (bands[b].type == 1)
                stored << " Q " << Grid::text (*grid.band.qual, p.qual);
        }
        text << "Band " << (b + 1) << ": ";
        // source indexes the filter list the fit was made from, so the same FilterText has to be
        // passed in here.
        if (source[b] >= 0)
            text << file.filters[(size_t) source[b]].describe() << "  ->  " << stored;
        else
            text << "not in the file  ->  OFF";
        if (! notes[b].isEmpty())
            text << "  (" << notes[b].joinIntoString ("; ") << ")";
        text << "\n";
    }
    if (hasPreamp)
    {
        text << "Preamp: " << juce::String (file.preampDb, 2) << " dB  ->  crossover gain "
             << juce::String (preampDb, 1) << " dB";
        if (std::abs (file.preampDb) > 12.0)
            text << "  (clamped to " << juce::String (file.preampDb < 0 ? -12 : 12) << " dB)";
        text << "\n";
    }
    text << "Largest deviation from the file, 20 Hz to 20 kHz: " << juce::String (maxDeviationDb, 2) << " dB at "
         << (atHz < 100.0 ? juce::String (atHz, 1) : juce::String (juce::roundToInt (atHz))) << " Hz\n";
    return text;
}

//==============================================================================
void bandsFromTree (Croot& tree, int channel, StoredBand (&bands)[8], float& preampDb)
{
    auto* ch = tree.channels[channel];
    for (int b = 0; b < 8; ++b)
    {
        auto* n = ch->peq->bands[b];
        bands[b] = { n->type->getStep(), n->freq->getValue(), n->gain->getValue(), n->qual->getValue() };
    }
    preampDb = ch->xover->gain->gain->getValue();
}

void applyFitToTree (const EqFit& fit, Croot& tree, int channel)
{
    auto* ch = tree.channels[channel];
    for (int b = 0; b < 8; ++b)
    {
        auto* n = ch->peq->bands[b];
        n->type->setStep (fit.bands[b].type);
        // A band without a filter is only switched off; its frequency, gain and Q stay as they are
        // in the tree.
        if (fit.source[b] < 0)
            continue;
        n->freq->setValue (fit.bands[b].hz);
        n->gain->setValue (fit.bands[b].gainDb);
        n->qual->setValue (fit.bands[b].q);
    }
    // Without a preamp in the file the channel keeps its present crossover gain.
    if (fit.hasPreamp)
        ch->xover->gain->gain->setValue (fit.preampDb);
}
