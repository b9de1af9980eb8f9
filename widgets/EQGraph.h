// The frequency-response display of the editor pages: a logarithmic grid from
// 20 Hz to 20 kHz, up to six response curves sampled once per pixel column,
// and up to eight draggable filter handles along the top edge. Over them, or
// in the phase and group-delay views instead of the level curves, the
// measured and predicted responses (traces) with their legend.
#pragma once

#include "measure/GraphTraces.h"
#include "widgets/FilterDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class filter_drag;

// What a curve's fill reaches down to.
enum class CurveFill : int
{
    none = 0,
    toMiddle = 1,
    toBottom = 2
};

class EQGraph : public juce::Component
{
public:
    explicit EQGraph (GraphKind type);
    ~EQGraph() override;

    void setNumCurves (unsigned int n) { numCurves = juce::jmin (n, 6u); }
    void setLineColour (int curve, juce::Colour c) { lineColour[curve] = c; }
    void setFillColour (int curve, juce::Colour c) { fillColour[curve] = c; }
    // The grid is not drawn in the background's colour.
    void setGridColour (juce::Colour c) { gridColour = c; }
    void setResponseFunction (std::function<float (int, float)> f) { responseFunction = std::move (f); }
    void setFillMode (CurveFill mode) { fillMode = mode; }
    void setHandleFrequency (int handle, float hz);
    void setNumHandles (unsigned int n);
    // A negative index makes the handle of band 1 in the first slot.
    void addHandle (int index, const juce::Image& image);
    void redraw() { repaint(); }

    // What the graph shows: levels (the curves above and the traces), or the
    // phase or group delay (the traces alone, the filters' own among them).
    void setView (ResponseView v);
    ResponseView view() const noexcept { return shownView; }
    // The traces for a view at the frequencies of the columns.
    using TraceSource = std::function<GraphTraces (ResponseView, const std::vector<double>& hz)>;
    void setTraceSource (TraceSource source) { traceSource = std::move (source); }
    // Runs when the group-delay view's range changed at a repaint: whoever
    // draws the axis outside the graph draws it again.
    std::function<void()> valueRangeChanged;
    // The traces drawn last, as drawn.
    const GraphTraces& shownTraces() const noexcept { return traces; }
    // The colours of channel A's and channel B's traces.
    void setTraceColours (juce::Colour a, juce::Colour b)
    {
        channelColours[0] = a;
        channelColours[1] = b;
    }
    // The colour a trace is drawn in.
    juce::Colour traceColour (const Trace& trace) const;
    // The values the vertical axis spans in the view now (the level view in dB).
    juce::Range<double> valueRange() const;
    // Labels of the vertical axis in the view now: value, text.
    std::vector<std::pair<double, juce::String>> axisLabels() const;
    // The level curves' units per dB: the crossover and parametric EQ
    // graphs draw doubled decibels, the dynamic EQ graph plain ones.
    double levelScale() const noexcept { return graphType == dynamicEqGraph ? 1.0 : 2.0; }
    // Vertical position of a value of the view now.
    float valueToY (double value, float height) const;
    // Whom the handles edit.
    void setHandleTargets (const HandleTargets& targets) { targetsOfHandles = targets; }
    const HandleTargets& handleTargets() const { return targetsOfHandles; }
    // The band whose handle is in front with a white marker (none when
    // outside the handles).
    void selectBand (int band) { selected = band; }
    int selectedBand() const { return selected; }
    // The channel whose curves and handles the graph shows.
    void setShownChannel (int channel) { shown = channel; }
    int shownChannel() const { return shown; }

    GraphKind graphKind() const { return graphType; }
    // The levels drawn: +-range dB around the zero line, which lies at this
    // fraction of the height from the bottom.
    int levelRange() const { return dbRange; }
    float zeroLine() const { return zeroLevel; }
    unsigned int curveCount() const { return numCurves; }
    unsigned int handleCount() const { return numHandles; }
    CurveFill curveFill() const { return fillMode; }
    juce::Colour lineColourOf (int curve) const { return lineColour[curve]; }
    juce::Colour background() const { return backgroundColour; }
    // The handle in a slot (null where none was added).
    filter_drag* handle (int slot) const { return slot >= 0 && slot < 8 ? handles[slot] : nullptr; }
    float handleFrequency (int slot) const { return slot >= 0 && slot < 8 ? handleFreq[slot] : 0.0f; }
    // A curve's level at a frequency as the graph draws it.
    float response (int curve, float hz) const { return responseFunction ? responseFunction (curve, hz) : -100.0f; }

    void paint (juce::Graphics& g) override;
    void resized() override { repaint(); }

    // Horizontal position of a frequency on a graph w pixels wide.
    static float frequencyToX (float hz, float width);
    // Vertical position of a level.
    float levelToY (float level, float height) const;

private:
    void paintGrid (juce::Graphics& g, int w, int h);
    void paintMarker (juce::Graphics& g, int x, int h, juce::Colour colour);
    void paintTraces (juce::Graphics& g, int w, int h);
    void paintLegend (juce::Graphics& g, int w);
    // The columns' frequencies, 20 Hz at the left edge.
    static std::vector<double> columnFrequencies (int width);

    std::function<float (int, float)> responseFunction;
    GraphKind graphType;
    int dbRange;
    float zeroLevel;
    unsigned int numCurves;
    unsigned int numHandles = 0;
    int handleHalfWidth = 0;
    float handleFreq[8] = { 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f };
    juce::Colour backgroundColour { 0xff000000 };
    juce::Colour gridColour { 0xff555555 };
    juce::Colour lineColour[6];
    juce::Colour fillColour[6];
    juce::Colour markerColour { 0x00000000 };
    filter_drag* handles[8] = {};
    CurveFill fillMode = CurveFill::toMiddle;
    float lineThickness = 1.5f;
    std::unique_ptr<filter_drag> ownedHandles[8];
    HandleTargets targetsOfHandles;
    int selected = 0;
    int shown = 0;
    ResponseView shownView = ResponseView::level;
    TraceSource traceSource;
    GraphTraces traces;
    juce::Range<double> delayRange { 0.0, 10.0 };
    juce::Colour channelColours[2] { juce::Colour (0xff3da5e0), juce::Colour (0xffffffff) };
};

// Gives the graph the numbered handles of `count` filters from `firstFilter`
// on (a dynamic-EQ graph has one, of band 1 or band 2), each drawn with the
// image `handleImage` gives for the filter's number (from 1).
void addFilterHandles (EQGraph& graph, int firstFilter, int count, const std::function<juce::Image (int number)>& handleImage);
