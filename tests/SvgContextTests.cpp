// The SVG graphics context: the document it writes for shapes, clips, fills,
// text, images, states and layers, read back with JUCE's XML and SVG readers.
#include "widgets/SvgContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using Draw = std::function<void (juce::Graphics&)>;

std::unique_ptr<juce::XmlElement> parse (const juce::String& svg)
{
    juce::XmlDocument document (svg);
    auto root = document.getDocumentElement();
    EXPECT_NE (root, nullptr) << document.getLastParseError() << "\n" << svg;
    return root;
}

juce::String urlId (const juce::String& reference)
{
    return reference.fromFirstOccurrenceOf ("url(#", false, false).upToFirstOccurrenceOf (")", false, false);
}

// An element of the drawing with the clips and opacities of the groups around it.
struct Placed
{
    const juce::XmlElement* element = nullptr;
    juce::StringArray clips;
    juce::Array<double> opacities;
};

// The elements of a tag in drawing order, looking into groups only (not into definitions).
void collect (const juce::XmlElement& parent, const juce::String& tag, const Placed& around, std::vector<Placed>& found)
{
    for (auto* child : parent.getChildIterator())
    {
        if (child->hasTagName (tag))
            found.push_back ({ child, around.clips, around.opacities });
        if (child->hasTagName ("g"))
        {
            auto inner = around;
            if (child->hasAttribute ("clip-path"))
                inner.clips.add (urlId (child->getStringAttribute ("clip-path")));
            if (child->hasAttribute ("opacity"))
                inner.opacities.add (child->getDoubleAttribute ("opacity"));
            collect (*child, tag, inner, found);
        }
    }
}

std::vector<Placed> drawn (const juce::XmlElement& root, const juce::String& tag)
{
    std::vector<Placed> found;
    collect (root, tag, {}, found);
    return found;
}

const juce::XmlElement* findId (const juce::XmlElement& parent, const juce::String& id)
{
    if (parent.getStringAttribute ("id") == id)
        return &parent;
    for (auto* child : parent.getChildIterator())
        if (auto* found = findId (*child, id))
            return found;
    return nullptr;
}

void allElements (const juce::XmlElement& parent, std::vector<const juce::XmlElement*>& found)
{
    for (auto* child : parent.getChildIterator())
    {
        found.push_back (child);
        allElements (*child, found);
    }
}

juce::Path pathOf (const juce::XmlElement& element)
{
    return juce::Drawable::parseSVGPath (element.getStringAttribute ("d"));
}

juce::Rectangle<double> rectOf (const juce::XmlElement& rect)
{
    return { rect.getDoubleAttribute ("x"), rect.getDoubleAttribute ("y"), rect.getDoubleAttribute ("width"),
             rect.getDoubleAttribute ("height") };
}

void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance, const juce::String& what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << what;
    EXPECT_NEAR (actual.getRight(), expected.getRight(), tolerance) << what;
    EXPECT_NEAR (actual.getBottom(), expected.getBottom(), tolerance) << what;
}

// The numbers of a matrix(a b c d e f) attribute.
juce::Array<double> matrixOf (const juce::String& attribute)
{
    juce::StringArray parts;
    parts.addTokens (attribute.fromFirstOccurrenceOf ("matrix(", false, false).upToFirstOccurrenceOf (")", false, false), " ,", "");
    parts.removeEmptyStrings();
    juce::Array<double> numbers;
    for (const auto& p : parts)
        numbers.add (p.getDoubleValue());
    return numbers;
}

juce::Image decodePng (const juce::String& uri)
{
    const juce::String prefix ("data:image/png;base64,");
    EXPECT_TRUE (uri.startsWith (prefix)) << uri.substring (0, 40);
    juce::MemoryOutputStream png;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (png, uri.substring (prefix.length())));
    juce::MemoryInputStream in (png.getData(), png.getDataSize(), false);
    return juce::PNGImageFormat().decodeImage (in);
}

bool coloursClose (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace

TEST (SvgContext, RootCarriesNamespaceSizeAndViewBox)
{
    const struct { int width, height; const char* expectedWidth; const char* expectedHeight; } cases[] = {
        { 320, 150, "320", "150" }, { 1, 1, "1", "1" }, { 0, 0, "0", "0" }, { -5, 10, "0", "10" } };
    for (const auto& c : cases)
    {
        const auto svg = drawAsSvg (c.width, c.height, [] (juce::Graphics& g) { g.fillAll (juce::Colours::white); });
        auto root = parse (svg);
        ASSERT_NE (root, nullptr);
        EXPECT_TRUE (root->hasTagName ("svg"));
        EXPECT_EQ (root->getStringAttribute ("xmlns"), "http://www.w3.org/2000/svg");
        EXPECT_EQ (root->getStringAttribute ("width"), c.expectedWidth);
        EXPECT_EQ (root->getStringAttribute ("height"), c.expectedHeight);
        EXPECT_EQ (root->getStringAttribute ("viewBox"),
                   juce::String ("0 0 ") + c.expectedWidth + " " + c.expectedHeight);
    }
}

TEST (SvgContext, IsAVectorDevice)
{
    SvgGraphicsContext context (10, 10);
    EXPECT_TRUE (context.isVectorDevice());
}

TEST (SvgContext, FilledRectangleKeepsItsPlaceColourAndOpacity)
{
    const struct
    {
        juce::Colour colour;
        float opacity; // set after the colour, when below 1
        const char* fill;
        double fillOpacity;
    } cases[] = {
        { juce::Colours::red, 1.0f, "#ff0000", 1.0 },
        { juce::Colour (0x8000ff00), 1.0f, "#00ff00", 128.0 / 255.0 },
        { juce::Colour (0xff123456), 0.25f, "#123456", 64.0 / 255.0 }, // alpha is kept in eight bits
    };
    for (const auto& c : cases)
    {
        auto root = parse (drawAsSvg (100, 100, [&] (juce::Graphics& g) {
            g.setColour (c.colour);
            if (c.opacity < 1.0f)
                g.setOpacity (c.opacity);
            g.fillRect (10, 20, 30, 40);
            g.fillRect (juce::Rectangle<float> (50.5f, 60.25f, 7.125f, 3.0f));
        }));
        ASSERT_NE (root, nullptr);
        const auto rects = drawn (*root, "rect");
        ASSERT_EQ (rects.size(), 2u) << c.fill;
        EXPECT_EQ (rectOf (*rects[0].element), juce::Rectangle<double> (10, 20, 30, 40));
        EXPECT_EQ (rectOf (*rects[1].element), juce::Rectangle<double> (50.5, 60.25, 7.125, 3.0));
        for (const auto& r : rects)
        {
            EXPECT_EQ (r.element->getStringAttribute ("fill"), c.fill);
            EXPECT_NEAR (r.element->getDoubleAttribute ("fill-opacity", 1.0), c.fillOpacity, 0.0005) << c.fill;
            EXPECT_TRUE (r.clips.isEmpty()); // no clip but the canvas
        }
    }
}

TEST (SvgContext, OriginsTransformsAndSavedStatesPlaceShapes)
{
    const struct
    {
        const char* what;
        Draw draw;
        juce::Rectangle<double> expected;
    } cases[] = {
        { "origin", [] (juce::Graphics& g) { g.setOrigin (15, 25); g.fillRect (1, 2, 3, 4); }, { 16, 27, 3, 4 } },
        { "origins add up", [] (juce::Graphics& g) { g.setOrigin (10, 10); g.setOrigin (-4, 5); g.fillRect (1, 2, 3, 4); },
          { 7, 17, 3, 4 } },
        { "restored origin",
          [] (juce::Graphics& g) {
              g.saveState();
              g.setOrigin (50, 50);
              g.restoreState();
              g.fillRect (1, 2, 3, 4);
          },
          { 1, 2, 3, 4 } },
        { "restored inner transform",
          [] (juce::Graphics& g) {
              g.setOrigin (10, 0);
              g.saveState();
              g.addTransform (juce::AffineTransform::scale (2.0f));
              g.setOrigin (7, 7);
              g.restoreState();
              g.fillRect (1, 1, 1, 1);
          },
          { 11, 1, 1, 1 } },
        { "scale", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f, 3.0f)); g.fillRect (1, 2, 3, 4); },
          { 2, 6, 6, 12 } },
        { "origin in scaled space",
          [] (juce::Graphics& g) {
              g.addTransform (juce::AffineTransform::scale (2.0f));
              g.setOrigin (5, 6);
              g.fillRect (1, 1, 2, 2);
          },
          { 12, 14, 4, 4 } },
        { "mirror",
          [] (juce::Graphics& g) {
              g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (50.0f, 0.0f));
              g.fillRect (10, 0, 5, 5);
          },
          { 35, 0, 5, 5 } },
    };
    for (const auto& c : cases)
    {
        auto root = parse (drawAsSvg (100, 100, c.draw));
        ASSERT_NE (root, nullptr);
        const auto rects = drawn (*root, "rect");
        ASSERT_EQ (rects.size(), 1u) << c.what;
        EXPECT_EQ (rectOf (*rects[0].element), c.expected) << c.what;
    }
}

TEST (SvgContext, RotatedRectangleBecomesAPathOfItsCorners)
{
    auto root = parse (drawAsSvg (100, 100, [] (juce::Graphics& g) {
        g.setOrigin (50, 50);
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi));
        g.fillRect (0, 0, 10, 20);
    }));
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (drawn (*root, "rect").empty());
    const auto paths = drawn (*root, "path");
    ASSERT_EQ (paths.size(), 1u);
    // A quarter turn takes (x, y) to (-y, x): the rectangle spans x 30..50, y 50..60.
    expectNear (pathOf (*paths[0].element).getBounds(), { 30.0f, 50.0f, 20.0f, 10.0f }, 0.002f, "rotated");
}

TEST (SvgContext, PathDataFollowsThePathAndItsWinding)
{
    juce::Path path;
    path.startNewSubPath (1.0f, 2.0f);
    path.lineTo (40.0f, 2.5f);
    path.quadraticTo (50.0f, 10.0f, 40.0f, 20.0f);
    path.cubicTo (30.0f, 30.0f, 10.0f, 1.0f / 3.0f, 2.0f, 20.0f);
    path.closeSubPath();
    path.addRectangle (10.0f, 5.0f, 10.0f, 10.0f);

    for (const bool nonZero : { true, false })
    {
        path.setUsingNonZeroWinding (nonZero);
        auto root = parse (drawAsSvg (100, 100, [&] (juce::Graphics& g) {
            g.setOrigin (3, 4);
            g.fillPath (path);
        }));
        ASSERT_NE (root, nullptr);
        const auto paths = drawn (*root, "path");
        ASSERT_EQ (paths.size(), 1u);
        const auto& element = *paths[0].element;
        EXPECT_EQ (element.getStringAttribute ("fill-rule", "nonzero"), nonZero ? "nonzero" : "evenodd");

        // Every number has at most three decimals and no trailing zeros.
        juce::StringArray numbers;
        numbers.addTokens (element.getStringAttribute ("d"), "MLQCZ ", "");
        numbers.removeEmptyStrings();
        for (const auto& n : numbers)
        {
            const auto decimals = n.fromFirstOccurrenceOf (".", false, false);
            EXPECT_LE (decimals.length(), 3) << n;
            EXPECT_FALSE (decimals.endsWithChar ('0')) << n;
        }

        // The same elements, moved by the origin.
        auto expected = path;
        expected.applyTransform (juce::AffineTransform::translation (3.0f, 4.0f));
        const auto written = pathOf (element);
        juce::Path::Iterator want (expected), got (written);
        int count = 0;
        while (want.next())
        {
            ASSERT_TRUE (got.next()) << count;
            EXPECT_EQ (got.elementType, want.elementType) << count;
            if (want.elementType != juce::Path::Iterator::closePath)
            {
                for (auto [a, b] : { std::pair (got.x1, want.x1), std::pair (got.y1, want.y1), std::pair (got.x2, want.x2),
                                     std::pair (got.y2, want.y2), std::pair (got.x3, want.x3), std::pair (got.y3, want.y3) })
                    EXPECT_NEAR (a, b, 0.0006f) << count;
            }
            ++count;
        }
        EXPECT_FALSE (got.next());
        EXPECT_EQ (count, 5 + 5); // four elements and a close, then a rectangle's four and its close
    }
}

TEST (SvgContext, ClipsHoldUntilTheStateIsRestored)
{
    const struct
    {
        const char* what;
        Draw clip;
        juce::Rectangle<float> clipBounds; // of the clip path, on the canvas
        const char* clipRule;
    } cases[] = {
        { "rectangle", [] (juce::Graphics& g) { g.reduceClipRegion (5, 5, 20, 20); }, { 5, 5, 20, 20 }, "nonzero" },
        { "rectangle after origin",
          [] (juce::Graphics& g) {
              g.setOrigin (10, 10);
              g.reduceClipRegion (5, 5, 20, 20);
              g.setOrigin (-10, -10);
          },
          { 15, 15, 20, 20 }, "nonzero" },
        { "path",
          [] (juce::Graphics& g) {
              juce::Path triangle;
              triangle.addTriangle (10, 10, 40, 10, 10, 30);
              g.reduceClipRegion (triangle);
          },
          { 10, 10, 30, 20 }, "nonzero" },
        { "even-odd path, scaled",
          [] (juce::Graphics& g) {
              juce::Path ring;
              ring.addEllipse (0, 0, 20, 20);
              ring.addEllipse (5, 5, 10, 10);
              ring.setUsingNonZeroWinding (false);
              g.reduceClipRegion (ring, juce::AffineTransform::scale (2.0f).translated (3.0f, 4.0f));
          },
          { 3, 4, 40, 40 }, "evenodd" },
    };
    for (const auto& c : cases)
    {
        auto root = parse (drawAsSvg (100, 100, [&] (juce::Graphics& g) {
            g.saveState();
            c.clip (g);
            g.setColour (juce::Colours::blue);
            g.fillEllipse (0, 0, 50, 50);
            g.restoreState();
            g.fillRect (60, 60, 10, 10);
        }));
        ASSERT_NE (root, nullptr);
        const auto paths = drawn (*root, "path");
        ASSERT_EQ (paths.size(), 1u) << c.what;
        ASSERT_EQ (paths[0].clips.size(), 1) << c.what;
        const auto* clip = findId (*root, paths[0].clips[0]);
        ASSERT_NE (clip, nullptr) << c.what;
        EXPECT_TRUE (clip->hasTagName ("clipPath")) << c.what;
        auto* shape = clip->getChildByName ("path");
        ASSERT_NE (shape, nullptr) << c.what;
        expectNear (pathOf (*shape).getBounds(), c.clipBounds, 0.002f, c.what);
        EXPECT_EQ (shape->getStringAttribute ("clip-rule", "nonzero"), c.clipRule) << c.what;

        // The rectangle drawn after restoring has no clip.
        const auto rects = drawn (*root, "rect");
        ASSERT_EQ (rects.size(), 1u) << c.what;
        EXPECT_TRUE (rects[0].clips.isEmpty()) << c.what;
        EXPECT_EQ (rectOf (*rects[0].element), juce::Rectangle<double> (60, 60, 10, 10)) << c.what;
    }
}

TEST (SvgContext, NestedClipsIntersectAndTheOuterOneComesBack)
{
    auto root = parse (drawAsSvg (100, 100, [] (juce::Graphics& g) {
        g.saveState();
        g.reduceClipRegion (0, 0, 50, 50);
        g.saveState();
        g.reduceClipRegion (25, 10, 50, 50);
        g.reduceClipRegion (0, 20, 100, 10);
        g.fillEllipse (0, 0, 100, 100);
        g.restoreState();
        g.fillEllipse (0, 0, 100, 100);
        g.restoreState();
        g.fillEllipse (0, 0, 100, 100);
    }));
    ASSERT_NE (root, nullptr);

    // Where the clips of the groups around an element let it show.
    const auto shownArea = [&] (const Placed& placed) {
        juce::Rectangle<float> area (0, 0, 100, 100);
        for (const auto& id : placed.clips)
        {
            const auto* clip = findId (*root, id);
            EXPECT_NE (clip, nullptr) << id;
            if (clip != nullptr && clip->getChildByName ("path") != nullptr)
                area = area.getIntersection (pathOf (*clip->getChildByName ("path")).getBounds());
        }
        return area;
    };
    const auto paths = drawn (*root, "path");
    ASSERT_EQ (paths.size(), 3u);
    expectNear (shownArea (paths[0]), { 25, 20, 25, 10 }, 0.0f, "inner");
    expectNear (shownArea (paths[1]), { 0, 0, 50, 50 }, 0.0f, "outer");
    EXPECT_TRUE (paths[2].clips.isEmpty());
}

TEST (SvgContext, ExcludedRectangleIsLeftOut)
{
    auto root = parse (drawAsSvg (100, 100, [] (juce::Graphics& g) {
        g.setOrigin (10, 0);
        g.excludeClipRegion ({ -10, 0, 50, 100 }); // the canvas's left half
        g.fillAll (juce::Colours::green);
    }));
    ASSERT_NE (root, nullptr);
    const auto rects = drawn (*root, "rect");
    ASSERT_EQ (rects.size(), 1u);
    EXPECT_EQ (rectOf (*rects[0].element), juce::Rectangle<double> (50, 0, 50, 100));
    ASSERT_EQ (rects[0].clips.size(), 1);
    const auto* clip = findId (*root, rects[0].clips[0]);
    ASSERT_NE (clip, nullptr);
    expectNear (pathOf (*clip->getChildByName ("path")).getBounds(), { 50, 0, 50, 100 }, 0.0f, "kept");
}

TEST (SvgContext, ClipBoundsFollowClipsAndTransforms)
{
    const struct
    {
        const char* what;
        Draw draw;
        juce::Rectangle<int> expected;
    } cases[] = {
        { "canvas", [] (juce::Graphics&) {}, { 0, 0, 100, 80 } },
        { "clip then origin", [] (juce::Graphics& g) { g.reduceClipRegion (10, 10, 20, 20); g.setOrigin (5, 5); }, { 5, 5, 20, 20 } },
        // Canvas 10..30 seen through x 2 + 5: 2.5..12.5, in whole pixels 2..13.
        { "clip then scale",
          [] (juce::Graphics& g) {
              g.reduceClipRegion (10, 10, 20, 20);
              g.setOrigin (5, 5);
              g.addTransform (juce::AffineTransform::scale (2.0f));
          },
          { 2, 2, 11, 11 } },
        { "disjoint clips", [] (juce::Graphics& g) { g.reduceClipRegion (0, 0, 10, 10); g.reduceClipRegion (20, 20, 10, 10); }, {} },
    };
    for (const auto& c : cases)
    {
        SvgGraphicsContext context (100, 80);
        juce::Graphics g (context);
        c.draw (g);
        EXPECT_EQ (g.getClipBounds(), c.expected) << c.what;
        EXPECT_EQ (g.isClipEmpty(), c.expected.isEmpty()) << c.what;
        if (! c.expected.isEmpty())
        {
            EXPECT_TRUE (g.clipRegionIntersects (c.expected.withSizeKeepingCentre (2, 2))) << c.what;
            EXPECT_FALSE (g.clipRegionIntersects (c.expected.withX (c.expected.getRight() + 1))) << c.what;
        }
    }
}

TEST (SvgContext, TextBecomesTheGlyphsOutlines)
{
    const juce::Font font (24.0f);
    const juce::String text ("Hi jo");
    auto root = parse (drawAsSvg (200, 60, [&] (juce::Graphics& g) {
        g.setFont (font);
        g.setColour (juce::Colours::black);
        g.drawSingleLineText (text, 10, 30);
    }));
    ASSERT_NE (root, nullptr);
    std::vector<const juce::XmlElement*> all;
    allElements (*root, all);
    for (auto* e : all)
        EXPECT_FALSE (e->hasTagName ("text"));

    const auto paths = drawn (*root, "path");
    EXPECT_EQ (paths.size(), 4u); // one a letter, none for the space

    // Where JUCE's own layout puts the outlines.
    juce::GlyphArrangement layout;
    layout.addLineOfText (font, text, 10.0f, 30.0f);
    juce::Path expected;
    layout.createPath (expected);

    juce::Rectangle<float> bounds;
    for (const auto& p : paths)
    {
        bounds = bounds.isEmpty() ? pathOf (*p.element).getBounds() : bounds.getUnion (pathOf (*p.element).getBounds());
        EXPECT_EQ (p.element->getStringAttribute ("fill"), "#000000");
    }
    expectNear (bounds, expected.getBounds(), 0.01f, "text");
}

TEST (SvgContext, ImagesAreEmbeddedAsPngInPlace)
{
    juce::Image image (juce::Image::ARGB, 7, 5, true);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixelAt (x, y, x < 3 ? juce::Colours::red : juce::Colour (0x800000ff));

    juce::Image mask (juce::Image::SingleChannel, 4, 3, true);
    mask.setPixelAt (1, 1, juce::Colour (0xb0000000));

    auto root = parse (drawAsSvg (100, 100, [&] (juce::Graphics& g) {
        g.drawImageAt (image, 12, 9);
        g.setOpacity (0.5f);
        g.drawImageTransformed (image, juce::AffineTransform::scale (2.0f).followedBy (juce::AffineTransform::shear (0.5f, 0.0f))
                                           .translated (3.0f, 4.0f));
        g.setOpacity (1.0f);
        g.drawImageAt (mask, 0, 0);
    }));
    ASSERT_NE (root, nullptr);
    const auto images = drawn (*root, "image");
    ASSERT_EQ (images.size(), 3u);

    const auto& first = *images[0].element;
    EXPECT_EQ (first.getDoubleAttribute ("x"), 12.0);
    EXPECT_EQ (first.getDoubleAttribute ("y"), 9.0);
    EXPECT_EQ (first.getIntAttribute ("width"), 7);
    EXPECT_EQ (first.getIntAttribute ("height"), 5);
    EXPECT_FALSE (first.hasAttribute ("opacity"));
    EXPECT_EQ (first.getStringAttribute ("href"), first.getStringAttribute ("xlink:href"));
    const auto decoded = decodePng (first.getStringAttribute ("href"));
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getBounds(), image.getBounds());
    // Premultiplied eight-bit pixels lose a little of a translucent colour each way.
    for (auto [x, y] : { std::pair (0, 0), std::pair (2, 4), std::pair (3, 0), std::pair (6, 4) })
        EXPECT_TRUE (coloursClose (decoded.getPixelAt (x, y), image.getPixelAt (x, y), 3))
            << x << "," << y << ": " << decoded.getPixelAt (x, y).toDisplayString (true) << " "
            << image.getPixelAt (x, y).toDisplayString (true);

    const auto& second = *images[1].element;
    const auto m = matrixOf (second.getStringAttribute ("transform"));
    ASSERT_EQ (m.size(), 6);
    // x' = 2 x + y + 3, y' = 2 y + 4.
    const double expectedMatrix[] = { 2, 0, 1, 2, 3, 4 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (m[i], expectedMatrix[i], 1.0e-6) << i;
    EXPECT_NEAR (second.getDoubleAttribute ("opacity"), 128.0 / 255.0, 0.0005);

    // A mask draws as white through its alpha.
    const auto maskImage = decodePng (images[2].element->getStringAttribute ("href"));
    ASSERT_TRUE (maskImage.isValid());
    EXPECT_EQ (maskImage.getBounds(), mask.getBounds());
    EXPECT_TRUE (coloursClose (maskImage.getPixelAt (1, 1), juce::Colour (0xb0ffffff), 3))
        << maskImage.getPixelAt (1, 1).toDisplayString (true);
    EXPECT_EQ (maskImage.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (SvgContext, GradientsBecomeGradientDefinitionsOnTheCanvas)
{
    juce::ColourGradient linear (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 100.0f, 0.0f, false);
    linear.addColour (0.5, juce::Colours::green);
    juce::ColourGradient radial (juce::Colours::white, 50.0f, 50.0f, juce::Colours::black, 80.0f, 50.0f, true);
    juce::ColourGradient sideways (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 10.0f, 0.0f, false);

    auto root = parse (drawAsSvg (200, 200, [&] (juce::Graphics& g) {
        g.saveState();
        g.setOrigin (10, 0);
        g.setGradientFill (linear);
        g.fillRect (0, 0, 100, 50);
        g.restoreState();

        g.saveState();
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setGradientFill (radial);
        g.setOpacity (0.5f);
        g.fillEllipse (20, 20, 60, 60);
        g.restoreState();

        // Lines of one colour, x = c, lean to x - y = c on the canvas; the
        // perpendicular from (0, 0) meets the one through (10, 0) at (5, -5).
        g.addTransform (juce::AffineTransform::shear (1.0f, 0.0f));
        g.setGradientFill (sideways);
        g.fillRect (0, 100, 10, 10);
    }));
    ASSERT_NE (root, nullptr);

    const auto gradientOf = [&] (const juce::XmlElement& shape) {
        return findId (*root, urlId (shape.getStringAttribute ("fill")));
    };

    const auto rects = drawn (*root, "rect");
    ASSERT_EQ (rects.size(), 1u);
    const auto* first = gradientOf (*rects[0].element);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->hasTagName ("linearGradient"));
    EXPECT_EQ (first->getStringAttribute ("gradientUnits"), "userSpaceOnUse");
    EXPECT_EQ (first->getDoubleAttribute ("x1"), 10.0);
    EXPECT_EQ (first->getDoubleAttribute ("y1"), 0.0);
    EXPECT_EQ (first->getDoubleAttribute ("x2"), 110.0);
    EXPECT_EQ (first->getDoubleAttribute ("y2"), 0.0);
    const struct { double offset; const char* colour; double opacity; } stops[] = {
        { 0.0, "#ff0000", 1.0 }, { 0.5, "#008000", 1.0 }, { 1.0, "#0000ff", 1.0 } };
    ASSERT_EQ (first->getNumChildElements(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto* stop = first->getChildElement (i);
        EXPECT_TRUE (stop->hasTagName ("stop"));
        EXPECT_EQ (stop->getDoubleAttribute ("offset"), stops[i].offset) << i;
        EXPECT_EQ (stop->getStringAttribute ("stop-color"), stops[i].colour) << i;
        EXPECT_NEAR (stop->getDoubleAttribute ("stop-opacity", 1.0), stops[i].opacity, 0.0005) << i;
    }

    const auto paths = drawn (*root, "path");
    ASSERT_EQ (paths.size(), 2u);
    const auto* second = gradientOf (*paths[0].element);
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->hasTagName ("radialGradient"));
    EXPECT_EQ (second->getDoubleAttribute ("cx"), 100.0);
    EXPECT_EQ (second->getDoubleAttribute ("cy"), 100.0);
    EXPECT_EQ (second->getDoubleAttribute ("r"), 60.0);
    EXPECT_NEAR (paths[0].element->getDoubleAttribute ("fill-opacity"), 128.0 / 255.0, 0.0005);

    const auto* third = gradientOf (*paths[1].element);
    ASSERT_NE (third, nullptr);
    EXPECT_TRUE (third->hasTagName ("linearGradient"));
    EXPECT_NEAR (third->getDoubleAttribute ("x1"), 0.0, 0.001);
    EXPECT_NEAR (third->getDoubleAttribute ("y1"), 0.0, 0.001);
    EXPECT_NEAR (third->getDoubleAttribute ("x2"), 5.0, 0.001);
    EXPECT_NEAR (third->getDoubleAttribute ("y2"), -5.0, 0.001);
}

TEST (SvgContext, TranslucentGradientStopsMixAsOnScreen)
{
    struct Stop
    {
        double offset;
        const char* colour;
        double opacity;
    };
    const struct
    {
        const char* what;
        juce::Colour from, to;
        std::vector<Stop> expected; // all stops, or (with `some`) some of them
        bool some;
    } cases[] = {
        // Fading out keeps the colour: no dark fringe.
        { "to transparent", juce::Colours::red, juce::Colours::transparentBlack,
          { { 0.0, "#ff0000", 1.0 }, { 1.0, "#ff0000", 0.0 } }, false },
        { "from transparent", juce::Colours::transparentWhite, juce::Colours::blue,
          { { 0.0, "#0000ff", 0.0 }, { 1.0, "#0000ff", 1.0 } }, false },
        // Halfway, premultiplied: (255, 0, 0, 1) and (0, 0, 128, 128/255) average
        // to opacity 0.751 and colour (170, 0, 85) once divided by it.
        { "opaque to half", juce::Colours::red, juce::Colour (0x800000ff),
          { { 0.0, "#ff0000", 1.0 }, { 0.5, "#aa0055", (1.0 + 128.0 / 255.0) / 2.0 }, { 1.0, "#0000ff", 128.0 / 255.0 } },
          true },
    };
    for (const auto& c : cases)
    {
        auto root = parse (drawAsSvg (100, 100, [&] (juce::Graphics& g) {
            g.setGradientFill (juce::ColourGradient (c.from, 0.0f, 0.0f, c.to, 100.0f, 0.0f, false));
            g.fillAll();
        }));
        ASSERT_NE (root, nullptr);
        const auto rects = drawn (*root, "rect");
        ASSERT_EQ (rects.size(), 1u) << c.what;
        const auto* gradient = findId (*root, urlId (rects[0].element->getStringAttribute ("fill")));
        ASSERT_NE (gradient, nullptr) << c.what;
        if (! c.some)
        {
            EXPECT_EQ (gradient->getNumChildElements(), (int) c.expected.size()) << c.what;
        }
        for (const auto& want : c.expected)
        {
            const juce::XmlElement* found = nullptr;
            for (auto* stop : gradient->getChildWithTagNameIterator ("stop"))
                if (std::abs (stop->getDoubleAttribute ("offset") - want.offset) < 1.0e-9
                    && stop->getStringAttribute ("stop-color") == want.colour)
                    found = stop;
            ASSERT_NE (found, nullptr) << c.what << " " << want.offset << " " << want.colour;
            // Colours keep eight bits: within a step of 1/255.
            EXPECT_NEAR (found->getDoubleAttribute ("stop-opacity", 1.0), want.opacity, 1.0 / 255.0) << c.what << " " << want.offset;
        }
    }
}

TEST (SvgContext, TransparencyLayerGroupsWhatIsDrawnInIt)
{
    auto root = parse (drawAsSvg (100, 100, [] (juce::Graphics& g) {
        g.beginTransparencyLayer (0.4f);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 10, 10);
        g.reduceClipRegion (0, 0, 5, 5);
        g.fillEllipse (0, 0, 10, 10);
        g.endTransparencyLayer();
        g.fillRect (20, 20, 10, 10);
    }));
    ASSERT_NE (root, nullptr);
    const auto rects = drawn (*root, "rect");
    ASSERT_EQ (rects.size(), 2u);
    ASSERT_EQ (rects[0].opacities.size(), 1);
    EXPECT_NEAR (rects[0].opacities[0], 0.4, 0.0005);
    EXPECT_TRUE (rects[1].opacities.isEmpty());
    EXPECT_TRUE (rects[1].clips.isEmpty());
    const auto paths = drawn (*root, "path");
    ASSERT_EQ (paths.size(), 1u);
    EXPECT_EQ (paths[0].opacities.size(), 1);
    EXPECT_EQ (paths[0].clips.size(), 1);
}

TEST (SvgContext, IdsAreUniqueAndEveryReferenceResolves)
{
    auto root = parse (drawAsSvg (120, 120, [] (juce::Graphics& g) {
        for (int i = 0; i < 4; ++i)
        {
            g.saveState();
            g.reduceClipRegion (i * 20, 0, 30, 120);
            g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0.0f, (float) i, juce::Colours::blue, 100.0f, 0.0f, i % 2 == 0));
            g.fillEllipse (0, 0, 120, 120);
            g.setColour (juce::Colours::black);
            g.drawLine (0, 0, 120, 120, 2.0f);
            g.restoreState();
        }
    }));
    ASSERT_NE (root, nullptr);
    std::vector<const juce::XmlElement*> all;
    allElements (*root, all);
    std::set<juce::String> ids;
    int references = 0;
    for (auto* e : all)
    {
        if (e->hasAttribute ("id"))
        {
            EXPECT_TRUE (ids.insert (e->getStringAttribute ("id")).second) << e->getStringAttribute ("id");
        }
    }
    for (auto* e : all)
        for (const char* attribute : { "fill", "clip-path" })
            if (e->getStringAttribute (attribute).startsWith ("url("))
            {
                ++references;
                EXPECT_EQ (ids.count (urlId (e->getStringAttribute (attribute))), 1u) << e->getStringAttribute (attribute);
            }
    EXPECT_EQ (references, 4 + 4); // four gradient fills, four clipped groups
}

TEST (SvgContext, BadInputLeavesAWellFormedDocument)
{
    const struct
    {
        const char* what;
        Draw draw;
    } cases[] = {
        { "empty path", [] (juce::Graphics& g) { g.fillPath (juce::Path()); } },
        { "null image", [] (juce::Graphics& g) { g.drawImageAt (juce::Image(), 0, 0); } },
        { "image through a singular transform",
          [] (juce::Graphics& g) { g.drawImageTransformed (juce::Image (juce::Image::RGB, 2, 2, true), juce::AffineTransform::scale (0.0f)); } },
        { "huge rectangle", [] (juce::Graphics& g) { g.fillRect (juce::Rectangle<float> (-1.0e30f, -1.0e30f, 3.0e30f, 3.0e30f)); } },
        { "huge path",
          [] (juce::Graphics& g) {
              juce::Path p;
              p.addTriangle (-1.0e30f, 0.0f, 1.0e30f, 5.0f, 0.0f, 1.0e30f);
              g.fillPath (p);
              g.reduceClipRegion (p);
              g.fillAll();
          } },
        { "not-a-number transform",
          [] (juce::Graphics& g) {
              g.addTransform (juce::AffineTransform::scale (std::numeric_limits<float>::quiet_NaN()));
              g.fillRect (0, 0, 10, 10);
              g.drawText ("x", 0, 0, 10, 10, juce::Justification::centred);
          } },
        { "infinite point",
          [] (juce::Graphics& g) {
              juce::Path p;
              p.addTriangle (0.0f, 0.0f, std::numeric_limits<float>::infinity(), 5.0f, 0.0f, 5.0f);
              g.fillPath (p);
          } },
        { "unbalanced restores",
          [] (juce::Graphics& g) {
              g.getInternalContext().restoreState();
              g.getInternalContext().restoreState();
              g.getInternalContext().endTransparencyLayer();
              g.fillRect (1, 1, 2, 2);
          } },
        { "empty clips",
          [] (juce::Graphics& g) {
              g.reduceClipRegion (juce::Path());
              g.fillAll (juce::Colours::red);
              g.reduceClipRegion (0, 0, 0, 0);
              g.drawImageAt (juce::Image (juce::Image::ARGB, 3, 3, true), 0, 0);
          } },
        { "gradients without length or colours",
          [] (juce::Graphics& g) {
              g.setGradientFill (juce::ColourGradient (juce::Colours::red, 5.0f, 5.0f, juce::Colours::blue, 5.0f, 5.0f, false));
              g.fillRect (0, 0, 10, 10);
              g.setGradientFill (juce::ColourGradient (juce::Colours::red, 5.0f, 5.0f, juce::Colours::blue, 5.0f, 5.0f, true));
              g.fillRect (0, 0, 10, 10);
              g.setGradientFill (juce::ColourGradient());
              g.fillRect (0, 0, 10, 10);
          } },
        { "empty and negative rectangles",
          [] (juce::Graphics& g) {
              g.fillRect (5, 5, 0, 10);
              g.fillRect (5, 5, -4, -4);
              g.fillRectList (juce::RectangleList<float>());
              g.drawSingleLineText ({}, 0, 0);
          } },
        { "tiled image fills",
          [] (juce::Graphics& g) {
              g.setTiledImageFill (juce::Image(), 0, 0, 1.0f);
              g.fillRect (0, 0, 10, 10);
              g.setTiledImageFill (juce::Image (juce::Image::ARGB, 2, 2, true), 0, 0, 0.5f);
              g.fillRect (0, 0, 10, 10);
          } },
        { "image alpha clips",
          [] (juce::Graphics& g) {
              g.getInternalContext().clipToImageAlpha (juce::Image(), {});
              g.fillAll (juce::Colours::red);
          } },
    };
    for (const auto& c : cases)
    {
        for (const int size : { 50, 0 })
        {
            const auto svg = drawAsSvg (size, size, c.draw);
            auto root = parse (svg);
            ASSERT_NE (root, nullptr) << c.what;
            EXPECT_TRUE (root->hasTagName ("svg")) << c.what;
            std::vector<const juce::XmlElement*> all;
            allElements (*root, all);
            for (auto* e : all)
                for (int i = 0; i < e->getNumAttributes(); ++i)
                {
                    if (! e->getAttributeName (i).endsWith ("href"))
                    {
                        EXPECT_FALSE (e->getAttributeValue (i).containsIgnoreCase ("nan")
                                      || e->getAttributeValue (i).containsIgnoreCase ("inf"))
                            << c.what << ": " << e->getAttributeName (i) << "=" << e->getAttributeValue (i);
                    }
                }
            // Shapes stay within the canvas.
            for (const auto& r : drawn (*root, "rect"))
                EXPECT_TRUE (juce::Rectangle<double> (0, 0, size, size).contains (rectOf (*r.element))) << c.what;
        }
    }
}

TEST (SvgContext, ImageAlphaClipKeepsTheOpaquePixels)
{
    juce::Image stencil (juce::Image::ARGB, 4, 4, true);
    stencil.setPixelAt (1, 2, juce::Colours::white);
    stencil.setPixelAt (2, 2, juce::Colour (0x90ffffff));
    stencil.setPixelAt (3, 3, juce::Colour (0x40ffffff)); // under half: out
    auto root = parse (drawAsSvg (50, 50, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::red);
        g.drawImageAt (stencil, 10, 20, true);
    }));
    ASSERT_NE (root, nullptr);
    const auto rects = drawn (*root, "rect");
    ASSERT_EQ (rects.size(), 1u);
    ASSERT_EQ (rects[0].clips.size(), 1);
    const auto* clip = findId (*root, rects[0].clips[0]);
    ASSERT_NE (clip, nullptr);
    const auto area = pathOf (*clip->getChildByName ("path"));
    expectNear (area.getBounds(), { 11, 22, 2, 1 }, 0.0f, "stencil");
}

TEST (SvgContext, RoundTripThroughJuceSvgReaderLooksLikeTheScreen)
{
    juce::Image tile (juce::Image::RGB, 6, 6, true);
    tile.clear (tile.getBounds(), juce::Colours::orange);

    const Draw draw = [&] (juce::Graphics& g) {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::red);
        g.fillRect (10, 10, 40, 30);
        g.setColour (juce::Colours::green.withAlpha (0.5f));
        g.fillRect (30, 20, 40, 30);

        g.saveState();
        g.setOrigin (80, 0);
        g.reduceClipRegion (0, 0, 20, 80);
        g.setColour (juce::Colours::blue);
        g.fillEllipse (0, 10, 40, 40); // clipped to its left half
        g.restoreState();

        g.setGradientFill (juce::ColourGradient (juce::Colours::black, 0.0f, 60.0f, juce::Colours::white, 0.0f, 80.0f, false));
        g.fillRect (0, 60, 40, 20);

        g.setColour (juce::Colours::magenta);
        g.drawLine (110.0f, 60.0f, 150.0f, 60.0f, 6.0f);
        g.drawImageAt (tile, 130, 10);
    };

    juce::Image screen (juce::Image::ARGB, 160, 80, true);
    {
        juce::Graphics g (screen);
        draw (g);
    }

    auto root = parse (drawAsSvg (160, 80, draw));
    ASSERT_NE (root, nullptr);
    auto drawable = juce::Drawable::createFromSVG (*root);
    ASSERT_NE (drawable, nullptr);
    juce::Image fromSvg (juce::Image::ARGB, 160, 80, true);
    {
        juce::Graphics g (fromSvg);
        drawable->draw (g, 1.0f);
    }

    const struct
    {
        int x, y;
        juce::Colour expected;
    } points[] = {
        { 15, 15, juce::Colours::red },
        { 40, 30, juce::Colour ((juce::uint8) 127, (juce::uint8) 64, (juce::uint8) 0) }, // half green (0, 128, 0) over red
        { 60, 45, juce::Colour ((juce::uint8) 127, (juce::uint8) 191, (juce::uint8) 127) }, // half green over white
        { 90, 30, juce::Colours::blue },
        { 110, 30, juce::Colours::white }, // the clipped-off half
        { 5, 70, juce::Colour ((juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 128) }, // middle of the gradient
        { 130, 60, juce::Colours::magenta },
        { 130, 65, juce::Colours::white },
        { 133, 13, juce::Colours::orange },
        { 150, 5, juce::Colours::white },
    };
    for (const auto& p : points)
    {
        EXPECT_TRUE (coloursClose (screen.getPixelAt (p.x, p.y), p.expected, 4))
            << p.x << "," << p.y << " screen " << screen.getPixelAt (p.x, p.y).toDisplayString (true);
        EXPECT_TRUE (coloursClose (fromSvg.getPixelAt (p.x, p.y), screen.getPixelAt (p.x, p.y), 6))
            << p.x << "," << p.y << " svg " << fromSvg.getPixelAt (p.x, p.y).toDisplayString (true) << " screen "
            << screen.getPixelAt (p.x, p.y).toDisplayString (true);
    }
}

