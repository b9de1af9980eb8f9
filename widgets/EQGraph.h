// The frequency-response display of the editor pages: a logarithmic grid from
// 20 Hz to 20 kHz, up to six response curves sampled once per pixel column,
// and up to eight draggable filter handles along the top edge.
#pragma once

#include "widgets/FilterDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class filter_drag;

class EQGraph : public juce::Component
{
public:
    explicit EQGraph (GraphKind type);
    ~EQGraph() override;

    void setNumCurves (unsigned int n) { numCurves = juce::jmin (n, 6u); }
    void setLineColour (int curve, juce::Colour c) { lineColour[curve] = c; }
    void setFillColour (int curve, juce::Colour c) { fillColour[curve] = c; }
    void setResponseFunction (std::function<float (int, float)> f) { responseFunction = std::move (f); }
    void setFillMode (int mode) { fillMode = mode; }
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

    void paint (juce::Graphics& g) override;
    void resized() override { repaint(); }

    // Horizontal position of a frequency on a graph w pixels wide.
    static float frequencyToX (float hz, float width);
    // Vertical position of a level.
    float levelToY (float level, float height) const;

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
    int fillMode = 1;
    float lineThickness = 1.5f;

private:
    void paintGrid (juce::Graphics& g, int w, int h);
    void paintMarker (juce::Graphics& g, int x, int h, juce::Colour colour);
    std::unique_ptr<filter_drag> ownedHandles[8];
    HandleTargets targetsOfHandles;
    int selected = 0;
    int shown = 0;
};
