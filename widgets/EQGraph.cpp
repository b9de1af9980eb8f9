#include "widgets/EQGraph.h"
#include "widgets/FilterDrag.h"

#include <cmath>

EQGraph::EQGraph (GraphKind type) : graphType (type)
{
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
    const int slot = index < 0 ? 0 : index;
    if (slot >= 8)
        return;
    ownedHandles[slot] = std::make_unique<filter_drag> (graphType, index < 0 ? 1 : index, image);
    handles[slot] = ownedHandles[slot].get();
    addAndMakeVisible (handles[slot]); // in front of the handles added before
    handleHalfWidth = image.getWidth() / 2;
}

float EQGraph::frequencyToX (float hz, float width)
{
    return width * std::log (juce::jmax (hz, 0.00001f) / 20.0f) / std::log (1000.0f);
}

float EQGraph::levelToY (float level, float height) const
{
    return height - (level / (float) dbRange + 1.0f) * height * zeroLevel;
}

void EQGraph::paintGrid (juce::Graphics& g, int w, int h)
{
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

    const float zeroY = (1.0f - zeroLevel) * (float) h;
    g.fillRect (juce::Rectangle<float> (2.0f, zeroY - 1.0f, (float) (w - 4), 2.0f));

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
    paintGrid (g, w, h);

    if (responseFunction)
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

    for (unsigned int i = 0; i < numHandles; ++i)
    {
        const float x = frequencyToX (handleFreq[i], (float) w);
        if (handles[i] != nullptr)
            handles[i]->setTopLeftPosition ((int) (x - (float) handleHalfWidth), 3);
        paintMarker (g, (int) x, h, markerColour);
    }
    const auto front = (unsigned int) selected;
    if (front < numHandles)
    {
        if (handles[front] != nullptr)
            handles[front]->toFront (false);
        paintMarker (g, (int) frequencyToX (handleFreq[front], (float) w), h, juce::Colour (0xffffffff));
    }
}
