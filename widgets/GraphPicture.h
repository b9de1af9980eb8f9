// A response graph as a picture for a report: the graph with its axes
// (values at the left, frequencies below) and its legend, drawn at any size,
// written as PNG or SVG. The window's "Export graph..." and `tzvctl plot`
// draw through here.
#pragma once

#include "widgets/EQGraph.h"

// The labels of the view's values, right-aligned to the left of the graph's
// bounds (the level view's in dB, the phase's in degrees, the group delay's in ms).
void paintValueAxis (juce::Graphics& g, const EQGraph& graph, juce::Rectangle<int> graphBounds);

// Draws the picture, width x height, of one graph or of several side by
// side, each sized to fit it for the time of drawing.
void drawGraphPicture (juce::Graphics& g, const std::vector<EQGraph*>& graphs, int width, int height);

// Writes the picture into a file: SVG for a name ending ".svg", else PNG.
juce::Result writeGraphPicture (const std::vector<EQGraph*>& graphs, const juce::File& file, int width, int height);
