#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's icon, drawn from one vector description (the "icon" object
// of resources/artwork.json): a scalable SVG and one PNG per listed size,
// written as NAME.svg and NAME-SIZE.png into folder. Returns an error text,
// empty on success.
juce::String writeIcon (const juce::var& icon, const juce::var& palette, const juce::File& folder);

// Writes image as a PNG file; an error text, empty on success.
juce::String writePngFile (const juce::Image& image, const juce::File& out);
