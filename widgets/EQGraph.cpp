/*
 * Draws a graph over a logarithmic axis from 20 Hz to 20 kHz: grid, response curves, traces,
 * filter handles and a legend. Painting drives everything: paint asks traceSource for one value
 * per pixel column and keeps the answer in `traces`, which the trace and legend painting then
 * read. In the group delay view it also fits delayRange to those values before the grid is drawn,
 * since the grid, the axis labels and the traces all scale by it. Handles are placed during
 * painting as well, so a changed frequency shows with the next repaint.
 */
#include "widgets/EQGraph.h"
#include "widgets/FilterDrag.h"

#include <cmath>

namespace
{
// The phase view spans a little more than a turn, so that +-180 stay inside.
constexpr double phaseSpan = 400.0;

// 1, 2 or 5 times a power of ten, at least v.
double niceCeiling (double v)
{
    // `v` must be above zero for the logarithm. For 34 the power is 10, and 10 and 20 are too
    // small, so the result is 50. The small tolerance stops a rounding error from pushing an exact
    // 20 up to 50.
    const double power = std::pow (10.0, std::floor (std::log10 (v)));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * power >= v - 1e-9)
            return m * power;
    return 10.0 * power;
}

juce::Range<double> delayRangeOf (const GraphTraces& traces)
{
    // Both ends start at zero, so the zero line is part of the range even when all delays lie on
    // one side of it. Values that are not finite are left out.
    double lo = 0.0, hi = 0.0;
    for (const auto& t : traces.traces)
        for (double v : t.values)
            if (std::isfinite (v))
            {
                lo = std::min (lo, v);
                hi = std::max (hi, v);
            }
    // The limits come first: no traces, or delays of zero, give a range up to 1 instead of the
    // logarithm of zero, and one extreme value cannot stretch the scale beyond 100.
    hi = niceCeiling (juce::jlimit (1.0, 100.0, hi));
    const double step = hi / 5.0;
    // The lower end falls on a whole step, no further down than the upper end reaches up. Delays
    // from -13 to 34 give hi = 50, a step of 10 and lo = -20.
    lo = std::max (-hi, std::floor (lo / step) * step);
    return { lo, hi };
}
} // namespace

EQGraph::EQGraph (GraphKind type) : graphType (type)
{
    // `zeroLevel` is the zero line's height as a fraction from the bottom, and `dbRange` the span
    // below that line. The dynamic graph's 0.857143 is 6/7: 60 below and 10 above, matching the
    // seven rows in paintGrid.
    switch (type)
    {
        case parametricEqGraph: numCurves = 1; dbRange = 40; zeroLevel = 0.5f; break;
        case crossoverGraph: numCurves = 2; dbRange = 30; zeroLevel = 0.5f; break;
        case dynamicEqGraph: numCurves = 6; dbRange = 60; zeroLevel = 0.857143f; break;
        default: numCurves = 1; dbRange = 30; zeroLevel = 0.5f; break;
    }
}

EQGraph::~EQGraph() = default;

void EQGraph::setHandleFrequency (int handle, float hz)
{
    if (handle >= 0 && handle < 8)
        handleFreq[handle] = hz;
}

void EQGraph::setNumHandles (unsigned int n)
{
    // At most eight handles, the size of the arrays. While the count is still zero no visibility
    // changes, as addHandle shows handles itself. Later calls touch just the difference: going
    // from 6 to 4 hides handles 5 and 4.
    n = juce::jmin (n, 8u);
    if (numHandles != 0)
    {
        for (unsigned int i = numHandles; i-- > n;)
            if (handles[i] != nullptr)
                handles[i]->setVisible (false);
        for (unsigned int i = numHandles; i < n; ++i)
            if (handles[i] != nullptr)
                handles[i]->setVisible (true);
    }
    numHandles = n;
    markerColour = juce::Colour (0xff808080);
}

void EQGraph::addHandle (int index, const juce::Image& image)
{
    // A negative index uses the first slot but creates the handle with number 1, which
    // addFilterHandles relies on.
    const int slot = index < 0 ? 0 : index;
    if (slot >= 8)
        return;
    // ownedHandles keeps the handle alive and `handles` holds a plain pointer to it. Filling a
    // slot again destroys its earlier handle, so both must change together.
    ownedHandles[slot] = std::make_unique<filter_drag> (graphType, index < 0 ? 1 : index, image);
    handles[slot] = ownedHandles[slot].get();
    addAndMakeVisible (handles[slot]); // in front of the handles added before
    // One half-width serves all handles: the last image added decides, so the images should be
    // equally wide.
    handleHalfWidth = image.getWidth() / 2;
}

void EQGraph::setView (ResponseView v)
{
    shownView = v;
    repaint();
}

std::vector<double> EQGraph::columnFrequencies (int width)
{
    std::vector<double> hz;
    // The inverse of frequencyToX: in a width of 600, column 200 is 200 Hz and column 400 is 2
    // kHz. 20 kHz itself would be column `width`, just past the last one.
    for (int x = 0; x < width; ++x)
        hz.push_back (20.0 * std::pow (1000.0, (double) x / (double) width));
    return hz;
}

juce::Range<double> EQGraph::valueRange() const
{
    switch (shownView)
    {
        case ResponseView::phase: return { -phaseSpan / 2.0, phaseSpan / 2.0 };
        case ResponseView::groupDelay: return delayRange;
        case ResponseView::level: break;
    }
    // From the bottom to the top (the zero line at zeroLevel of the height),
    // in the curves' units over their scale.
    const double scale = levelScale();
    // With a scale of 1, a parametric graph covers -40 to 40 and a dynamic one -60 to 10.
    return { -dbRange / scale, dbRange * (1.0 - zeroLevel) / zeroLevel / scale };
}

std::vector<std::pair<double, juce::String>> EQGraph::axisLabels() const
{
    std::vector<std::pair<double, juce::String>> labels;
    switch (shownView)
    {
        case ResponseView::phase:
            for (int d = -180; d <= 180; d += 90)
                labels.push_back ({ (double) d, juce::String (d) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")) });
            break;
        case ResponseView::groupDelay:
        {
            // The step matches the one in delayRangeOf, so zero gets a label: a range of -20 to 50
            // has labels every 10. The half step added to the loop's limit keeps rounding from
            // dropping the last one, and values near zero are set to 0 so that no "-0" appears.
            const double step = delayRange.getEnd() / 5.0;
            for (double v = delayRange.getStart(); v <= delayRange.getEnd() + step / 2.0; v += step)
                labels.push_back ({ v, juce::String (std::abs (v) < step / 2.0 ? 0.0 : v, step < 1.0 ? 1 : 0) + " ms" });
            break;
        }
        case ResponseView::level:
        {
            // Five-dB steps inside the span (ten over a wide one).
            const auto span = valueRange();
            const int step = span.getLength() > 45.0 ? 10 : 5;
            // The labels start a step inside the bottom and stop below the top, so none sits on
            // the edge: -30 to 30 is labelled from -20 to 20.
            for (int d = (int) std::ceil (span.getStart() / step) * step + step; d < span.getEnd(); d += step)
                labels.push_back ({ (double) d, (d > 0 ? "+" : "") + juce::String (d) });
            break;
        }
    }
    return labels;
}

float EQGraph::valueToY (double value, float height) const
{
    switch (shownView)
    {
        // Zero lies in the middle; in a height of 400, +180 degrees lands at 20.
        case ResponseView::phase: return height * (float) (0.5 - value / phaseSpan);
        case ResponseView::groupDelay:
        {
            // A margin of 5 % stays free at top and bottom: in a height of 200, the range -20 to
            // 50 puts 50 at 10 and -20 at 190.
            const double t = (value - delayRange.getStart()) / delayRange.getLength();
            return height * (float) (0.95 - 0.9 * t);
        }
        case ResponseView::level: break;
    }
    return levelToY ((float) (levelScale() * value), height);
}

juce::Colour EQGraph::traceColour (const Trace& trace) const
{
    // Sum, proposed and target have fixed colours whatever their channel; the other roles take the
    // channel's colour, where any channel but 1 counts as the first.
    if (trace.role == TraceRole::sum)
        return juce::Colour (0xffffb300);
    if (trace.role == TraceRole::proposed)
        return juce::Colour (0xff5ee06a);
    if (trace.role == TraceRole::target)
        return juce::Colour (0xffe070d0);
    const juce::Colour base = channelColours[trace.channel == 1 ? 1 : 0];
    switch (trace.role)
    {
        case TraceRole::measured: return base.withMultipliedAlpha (0.45f);
        // Filter traces are dimmed only when more than two traces share the graph.
        case TraceRole::filters: return traces.traces.size() > 2 ? base.withMultipliedAlpha (0.6f) : base;
        default: return base;
    }
}

void addFilterHandles (EQGraph& graph, int firstFilter, int count, const std::function<juce::Image (int number)>& handleImage)
{
    graph.setNumHandles ((unsigned int) count);
    for (int i = 0; i < count; ++i)
    {
        // When firstFilter is 0 the handles fill the slots in order. Otherwise each goes to the
        // first slot and replaces the one before, so that case fits a count of 1: firstFilter = 1
        // gives index -1 with image number 2.
        const int filter = firstFilter + i;
        // The graph puts the handle of band 2 in its first slot for a negative index.
        graph.addHandle (filter == i ? i : -1, handleImage (filter + 1));
    }
}

float EQGraph::frequencyToX (float hz, float width)
{
    // 20 Hz gives 0 and 20 kHz the full width; lower frequencies come out negative. The lower
    // limit keeps the logarithm finite for zero or negative input.
    return width * std::log (juce::jmax (hz, 0.00001f) / 20.0f) / std::log (1000.0f);
}

float EQGraph::levelToY (float level, float height) const
{
    // Level 0 falls on the zero line and -dbRange on the bottom edge. With a range of 40, the zero
    // line in the middle and a height of 200, +20 gives 200 - 1.5 * 100 = 50.
    return height - (level / (float) dbRange + 1.0f) * height * zeroLevel;
}

void EQGraph::paintGrid (juce::Graphics& g, int w, int h)
{
    // Equal colours switch the whole grid off, the zero line included.
    if (gridColour == backgroundColour)
        return;
    g.setColour (gridColour);
    for (float decade : { 10.0f, 100.0f, 1000.0f })
        for (int m = 1; m <= 9; ++m) // 10 Hz falls outside and is skipped
        {
            const float hz = decade * (float) m;
            const int x = (int) frequencyToX (hz, (float) w);
            if (x >= 0 && x <= w)
                g.fillRect (x, 0, 1, h);
        }
    for (float hz : { 10000.0f, 20000.0f })
        g.fillRect ((int) frequencyToX (hz, (float) w), 0, 1, h);

    if (shownView != ResponseView::level)
    {
        // Lines are taken from the axis labels, so the two cannot drift apart; the one at zero is
        // thicker.
        for (const auto& label : axisLabels())
        {
            const float y = valueToY (label.first, (float) h);
            const float thick = std::abs (label.first) < 1e-9 ? 2.0f : 1.0f;
            g.fillRect (juce::Rectangle<float> (2.0f, y - thick / 2.0f, (float) (w - 4), thick));
        }
        return;
    }
    const float zeroY = (1.0f - zeroLevel) * (float) h;
    g.fillRect (juce::Rectangle<float> (2.0f, zeroY - 1.0f, (float) (w - 4), 2.0f));

    // For the ranges set in the constructor a row is 10 units high: 8 rows over -40 to 40, 6 over
    // -30 to 30. The rows are left out when they would be under 3 pixels each.
    const int n = graphType == dynamicEqGraph ? 7 : (dbRange < 100 ? dbRange / 5 : dbRange / 10);
    if (n <= 0 || h < 3 * n)
        return;
    for (int k = 1; k < n; ++k)
        g.fillRect (2, k * h / n, w - 4, 1);
}

void EQGraph::paintMarker (juce::Graphics& g, int x, int h, juce::Colour colour)
{
    g.setColour (colour);
    for (int y = 17; y < h - 2; y += 2)
        g.fillRect (x, y, 1, 1);
}

void EQGraph::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (backgroundColour);
    // Fetched anew at each paint, so the source should be quick; without a source the traces are
    // empty.
    traces = traceSource ? traceSource (shownView, columnFrequencies (w)) : GraphTraces();
    if (shownView == ResponseView::groupDelay)
        if (const auto range = delayRangeOf (traces); range != delayRange)
        {
            delayRange = range;
            // Called from inside paint, and only on a change, so a listener that repaints in
            // response does not start an endless cycle.
            if (valueRangeChanged)
                valueRangeChanged();
        }
    paintGrid (g, w, h);

    if (responseFunction && shownView == ResponseView::level)
    {
        const float fw = (float) w, fh = (float) h;
        for (unsigned int c = 0; c < numCurves; ++c)
        {
            juce::Path curve;
            curve.startNewSubPath (0.0f, levelToY (responseFunction ((int) c, 20.0f), fh));
            for (int x = 2; x < w; ++x)
            {
                const float f = 20.0f * std::pow (1000.0f, juce::jmin (1.0f, (float) x / fw));
                if (f > 48000.0f)
                    break;
                curve.lineTo ((float) x, levelToY (responseFunction ((int) c, f), fh));
            }
            if (fillMode != CurveFill::none)
            {
                const float base = fillMode == CurveFill::toMiddle ? fh / 2.0f : fh;
                // The fill closes a copy along its base line; the curve itself stays open, and its
                // stroke is drawn afterwards, on top.
                juce::Path area (curve);
                area.lineTo (fw, base);
                area.lineTo (0.0f, base);
                area.closeSubPath();
                g.setColour (fillColour[c]);
                g.fillPath (area);
            }
            g.setColour (lineColour[c]);
            g.strokePath (curve, juce::PathStrokeType (lineThickness));
        }
    }
    paintTraces (g, w, h);

    for (unsigned int i = 0; i < numHandles; ++i)
    {
        const float x = frequencyToX (handleFreq[i], (float) w);
        if (handles[i] != nullptr)
            handles[i]->setTopLeftPosition ((int) (x - (float) handleHalfWidth), 3);
        paintMarker (g, (int) x, h, markerColour);
    }
    // A negative selection becomes a huge unsigned number and fails the test below, so it means
    // that no handle is selected.
    const auto front = (unsigned int) selected;
    if (front < numHandles)
    {
        // Raised without taking the keyboard focus. The white marker then covers the grey one
        // drawn in the loop.
        if (handles[front] != nullptr)
            handles[front]->toFront (false);
        paintMarker (g, (int) frequencyToX (handleFreq[front], (float) w), h, juce::Colour (0xffffffff));
    }
    paintLegend (g, w);
}

namespace
{
// The points of a run of columns that a line through them needs: a point
// is left out while the line from the last one kept to the next passes
// within a fifth of a pixel of every point in between (runs of at most 48
// columns, so that the search stays short). Stroking fewer points keeps a
// repaint with several curves fast.
void addSimplifiedRun (juce::Path& path, const std::vector<juce::Point<float>>& run)
{
    // Points must come in order of rising x. `kept` is the last point added; when the line from it
    // to j no longer fits, j - 1 is added, the last end that did. Ten points on a level line
    // become two, the first and the last.
    if (run.empty())
        return;
    constexpr float tolerance = 0.2f;
    constexpr size_t longest = 48;
    path.startNewSubPath (run[0]);
    size_t kept = 0;
    for (size_t j = 2; j < run.size(); ++j)
    {
        bool fits = j - kept <= longest;
        const auto a = run[kept], b = run[j];
        for (size_t i = kept + 1; fits && i < j; ++i)
        {
            // The line's height at the point's column.
            const float t = (run[i].x - a.x) / (b.x - a.x);
            fits = std::abs (a.y + t * (b.y - a.y) - run[i].y) <= tolerance;
        }
        if (! fits)
        {
            kept = j - 1;
            path.lineTo (run[kept]);
        }
    }
    if (run.size() > 1)
        path.lineTo (run.back());
}
} // namespace

void EQGraph::paintTraces (juce::Graphics& g, int w, int h)
{
    const float fh = (float) h;
    std::vector<juce::Point<float>> run;
    for (const auto& trace : traces.traces)
    {
        juce::Path path;
        run.clear();
        double previous = 0.0;
        for (int x = 0; x < w && x < (int) trace.values.size(); ++x)
        {
            const double v = trace.values[(size_t) x];
            // A wrapped phase jumps a turn: the line breaks there.
            const bool wraps = shownView == ResponseView::phase && ! run.empty() && std::abs (v - previous) > 180.0;
            // A value that is not finite leaves a gap, while a wrapped one begins the next run:
            // from 175 to -178 degrees is a jump of 353, so no vertical stroke crosses the graph.
            if (! std::isfinite (v) || wraps)
            {
                addSimplifiedRun (path, run);
                run.clear();
                if (! std::isfinite (v))
                    continue;
            }
            // Clamped two pixels beyond the edges, so that a line leaving the graph runs out of
            // sight and extreme values do not reach the path.
            run.push_back ({ (float) x, juce::jlimit (-2.0f, fh + 2.0f, valueToY (v, fh)) });
            previous = v;
        }
        addSimplifiedRun (path, run);
        g.setColour (traceColour (trace));
        const float thickness = trace.role == TraceRole::measured ? 1.0f : (trace.role == TraceRole::filters ? 1.5f : 2.0f);
        if (trace.role == TraceRole::target)
        {
            // The target dashed, so that it reads as a goal, not a response.
            const float dashes[] = { 6.0f, 4.0f };
            juce::Path dashed;
            // The result is the outline of the dashes, not a line, and so it is filled instead of
            // stroked.
            juce::PathStrokeType (thickness).createDashedStroke (dashed, path, dashes, 2);
            g.fillPath (dashed);
        }
        else
            g.strokePath (path, juce::PathStrokeType (thickness));
    }
}

void EQGraph::paintLegend (juce::Graphics& g, int w)
{
    // One row along the top under the handles (where the curves seldom
    // go), wrapped when it is full; the remarks on a row of their own.
    if (traces.traces.empty() && traces.remarks.isEmpty())
        return;
    const juce::Font font (11.0f);
    constexpr int rowHeight = 13, swatch = 14, gap = 12, left = 24, top = 20;
    int x = left, y = top;
    g.setFont (font);
    for (const auto& t : traces.traces)
    {
        const int width = swatch + 4 + font.getStringWidth (t.label);
        // The test against `left` keeps an entry too wide for a row where it is, instead of
        // leaving an empty row above it.
        if (x > left && x + width > w - 6)
        {
            x = left;
            y += rowHeight;
        }
        // A mostly opaque patch of background keeps the text readable over curves and grid.
        g.setColour (backgroundColour.withAlpha (0.7f));
        g.fillRect (x - 2, y, width + 4, rowHeight);
        g.setColour (traceColour (t));
        g.fillRect (x, y + rowHeight / 2 - 1, swatch, 2);
        g.setColour (juce::Colour (0xffd0d0d0));
        g.drawText (t.label, x + swatch + 4, y, width - swatch - 4, rowHeight, juce::Justification::centredLeft);
        x += width + gap;
    }
    // Moves past the last row of entries; without traces the remarks take the first row.
    if (! traces.traces.empty())
        y += rowHeight;
    for (const auto& r : traces.remarks)
    {
        const int width = font.getStringWidth (r);
        g.setColour (backgroundColour.withAlpha (0.7f));
        g.fillRect (left - 2, y, width + 4, rowHeight);
        g.setColour (juce::Colour (0xffa8a8a8));
        g.drawText (r, left, y, width + 2, rowHeight, juce::Justification::centredLeft);
        y += rowHeight;
    }
}
