// The pieces of SVG markup the SVG graphics context writes (numbers,
// colours, path data, embedded images, gradients) and the geometry checks it
// draws with.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace svg
{
// Pixel rectangles are kept within these.
constexpr float pixelLimit = 1.0e9f;

// Up to `places` decimals, without trailing zeros: "12.5", "-3", "0.001".
juce::String number (double value, int places = 3);
// ` name="value"`, or nothing when fully opaque.
juce::String opacityAttribute (const char* name, float opacity);
// ` fill="#rrggbb"` and its opacity.
juce::String colourAttributes (juce::Colour colour);
// SVG's matrix(a b c d e f) maps (x, y) to (a x + c y + e, b x + d y + f).
juce::String matrix (const juce::AffineTransform& t);
// A path's data (M, L, Q, C, Z) on the canvas.
void writePathData (juce::OutputStream& out, const juce::Path& path, const juce::AffineTransform& t);
void writeRectanglesData (juce::OutputStream& out, const juce::RectangleList<int>& rectangles);

bool isFinite (const juce::AffineTransform& t);
bool isFinite (const juce::Rectangle<float>& r);
bool isAxisAligned (const juce::AffineTransform& t);
bool isWholePixelTranslation (const juce::AffineTransform& t);
// The whole pixels that cover an area.
juce::Rectangle<int> pixelsContaining (juce::Rectangle<float> area);
juce::Rectangle<float> canvasBounds (const juce::RectangleList<int>& clipArea);

// An <image> of the image, embedded as PNG, placed on the canvas.
juce::String imageElement (const juce::Image& image, const juce::AffineTransform& toCanvas,
                           juce::Graphics::ResamplingQuality quality, float opacity);
// Images at (nearly) whole-pixel offsets land on whole pixels, as they do on screen.
juce::AffineTransform placeImage (const juce::AffineTransform& t, juce::Graphics::ResamplingQuality quality);
// The gradient's definition on the canvas, or nothing for one of no length.
juce::String gradientDefinition (const juce::String& id, const juce::ColourGradient& gradient, const juce::AffineTransform& toCanvas);
} // namespace svg
