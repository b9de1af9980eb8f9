// The frequency-response display of the editor pages: a logarithmic grid from
// 20 Hz to 20 kHz, up to six response curves sampled once per pixel column,
// and up to eight draggable filter handles along the top edge.
#pragma once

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
};
