// A graphics context that writes what is painted into it as an SVG document,
// so that a component's paint code (the response graph's) can be saved as a
// vector image that looks as it does on screen.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Records painting as SVG: shapes and strokes become filled paths, text
    becomes the glyphs' outlines (no fonts needed to view it), images are
    embedded as PNG, clips become clip paths and transparency layers groups
    with an opacity. Coordinates are the canvas's pixels.
*/
class SvgGraphicsContext : public juce::LowLevelGraphicsContext
{
public:
    /** A context for a canvas of width x height pixels (negative sizes count as 0). */
    SvgGraphicsContext (int width, int height);
    ~SvgGraphicsContext() override;

    /** The SVG document of everything painted so far. */
    juce::String getDocument() const;

    bool isVectorDevice() const override { return true; }
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override;

    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    /** Clips to the pixels of the image that are at least half opaque. */
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;

    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;

    void saveState() override;
    void restoreState() override;

    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;

    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override;

    void fillAll() override;
    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;

    void setFont (const juce::Font&) override;
    const juce::Font& getFont() override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

private:
    struct Group; // a clip or a transparency layer: one <g> element

    struct State
    {
        juce::AffineTransform transform;                // user space to the canvas
        juce::RectangleList<int> clipArea;              // canvas pixels that contain the clip
        std::vector<std::shared_ptr<Group>> groups;     // clips and layers in force, outermost first
        juce::FillType fill;
        juce::Font font;
        juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
    };

    State& state() noexcept { return stack.back(); }
    const State& state() const noexcept { return stack.back(); }

    void clipToCanvasRectangles (juce::RectangleList<int> area);
    void clipToCanvasPath (juce::Path area);
    bool prepareToDraw();
    void openGroupsInForce();
    void openGroup (const Group&);
    void fillCanvasRectangle (juce::Rectangle<float> area);
    juce::String fillAttributes();
    juce::String paintServerId (const juce::FillType& fill, const juce::AffineTransform& toCanvas);
    juce::String newId (const char* prefix);

    int width = 0, height = 0;
    std::vector<State> stack;
    std::vector<std::shared_ptr<Group>> openGroups;
    juce::MemoryOutputStream definitions, body;
    int nextId = 1;

    // The last gradient or pattern written, which the next fill may reuse.
    juce::FillType lastPaint;
    juce::AffineTransform lastPaintTransform;
    juce::String lastPaintId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgGraphicsContext)
};

/** Draws with `draw` onto a width x height canvas and returns the SVG document. */
juce::String drawAsSvg (int width, int height, const std::function<void (juce::Graphics&)>& draw);
