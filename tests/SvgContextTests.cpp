// The SVG graphics context: the document it writes for shapes, transforms,
// saved states and clips, read back with JUCE's XML and SVG readers.
#include "tests/SvgReading.h"

using namespace svgtest;

// The size is written in three places that must agree: width, height and viewBox. A negative side
// counts as 0 while the other side is kept, so -5 by 10 gives width "0", height "10" and viewBox
// "0 0 0 10". Even a canvas without area has to give a document that parses.
TEST (SvgContext, RootCarriesNamespaceSizeAndViewBox)
{
    // The expected sides are text because the attributes are compared as text: "320.0" would fail
    // here though it means the same size.
    const struct { int width, height; const char* expectedWidth; const char* expectedHeight; } cases[] = {
        { 320, 150, "320", "150" }, { 1, 1, "1", "1" }, { 0, 0, "0", "0" }, { -5, 10, "0", "10" } };
    for (const auto& c : cases)
    {
        const auto svg = drawAsSvg (c.width, c.height, [] (juce::Graphics& g) { g.fillAll (juce::Colours::white); });
        auto root = parse (svg);
        // The root is dereferenced next, so a failed parse has to stop the test here; the
        // remaining cases are then not run.
        ASSERT_NE (root, nullptr);
        EXPECT_TRUE (root->hasTagName ("svg"));
        EXPECT_EQ (root->getStringAttribute ("xmlns"), "http://www.w3.org/2000/svg");
        EXPECT_EQ (root->getStringAttribute ("width"), c.expectedWidth);
        EXPECT_EQ (root->getStringAttribute ("height"), c.expectedHeight);
        EXPECT_EQ (root->getStringAttribute ("viewBox"),
                   juce::String ("0 0 ") + c.expectedWidth + " " + c.expectedHeight);
    }
}

// Drawing code can ask this through juce::Graphics to choose between outlines and pixels, so the
// answer affects what reaches the context.
TEST (SvgContext, IsAVectorDevice)
{
    SvgGraphicsContext context (10, 10);
    EXPECT_TRUE (context.isVectorDevice());
}

// The colour is split in two: red, green and blue go into the hex fill, alpha into fill-opacity.
// 0x8000ff00 therefore becomes "#00ff00" with 128 / 255, about 0.502.
TEST (SvgContext, FilledRectangleKeepsItsPlaceColourAndOpacity)
{
    const struct
    {
        juce::Colour colour;
        // Rows with 1 skip the setOpacity call, so the second row tests the alpha that came with
        // the colour itself.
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
            // These fractions are exact in binary and need no more than three decimals, so the
            // comparison below can ask for equality.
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
            // The tolerance is small enough to tell 64 / 255 (0.25098) from a plain 0.25. Reading
            // a missing attribute as 1.0 lets opaque fills leave it out.
            EXPECT_NEAR (r.element->getDoubleAttribute ("fill-opacity", 1.0), c.fillOpacity, 0.0005) << c.fill;
            EXPECT_TRUE (r.clips.isEmpty()); // no clip but the canvas
        }
    }
}

// A new origin or transform works in the coordinates already in force, so the latest one is
// applied to a point first. Each expected rectangle is in canvas coordinates, with the whole chain
// worked into its numbers.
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
              // If the inner origin outlived the restore, the rectangle would land at (51, 52)
              // instead of (1, 2).
              g.saveState();
              g.setOrigin (50, 50);
              g.restoreState();
              g.fillRect (1, 2, 3, 4);
          },
          { 1, 2, 3, 4 } },
        { "restored inner transform",
          [] (juce::Graphics& g) {
              // The origin set before the save must survive the restore, while the scale and the
              // second origin must not: x is 10 + 1 = 11, y stays 1 and the size stays 1 by 1.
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
              // The origin moves by scaled units: x is (1 + 5) * 2 = 12, y is (1 + 6) * 2 = 14,
              // and the size doubles to 4. Applied in the opposite order, the corner would be at
              // (7, 8).
              g.addTransform (juce::AffineTransform::scale (2.0f));
              g.setOrigin (5, 6);
              g.fillRect (1, 1, 2, 2);
          },
          { 12, 14, 4, 4 } },
        { "mirror",
          [] (juce::Graphics& g) {
              // x becomes 50 - x, so the edges 10 and 15 land on 40 and 35. The rectangle has to
              // be written from its new left edge, 35, because SVG does not allow a negative
              // width.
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
        // Besides the count, this shows that scaled and mirrored rectangles stay rect elements;
        // only a turn or a shear needs a path.
        ASSERT_EQ (rects.size(), 1u) << c.what;
        EXPECT_EQ (rectOf (*rects[0].element), c.expected) << c.what;
    }
}

// An SVG rect without a transform has its sides along the axes, so a turned one cannot be written
// as such and no rect may remain in the document.
TEST (SvgContext, RotatedRectangleBecomesAPathOfItsCorners)
{
    auto root = parse (drawAsSvg (100, 100, [] (juce::Graphics& g) {
        g.setOrigin (50, 50);
        // Set after the origin, the rotation turns about (50, 50): the corner (10, 20) goes to
        // (-20, 10) and then to (30, 60). With the two calls swapped, the shape would fall left of
        // the canvas.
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
    // The first subpath has each kind of element that juce::Path knows: move, line, quadratic,
    // cubic and close. Flattening a curve or raising a quadratic to a cubic would fail the type
    // comparison below.
    juce::Path path;
    path.startNewSubPath (1.0f, 2.0f);
    path.lineTo (40.0f, 2.5f);
    path.quadraticTo (50.0f, 10.0f, 40.0f, 20.0f);
    // A third has no finite decimal form, so this point tests the rounding: with the origin added
    // it is 4.3333, written as 4.333.
    path.cubicTo (30.0f, 30.0f, 10.0f, 1.0f / 3.0f, 2.0f, 20.0f);
    path.closeSubPath();
    // A second subpath checks that the data goes on properly after a close.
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
        // SVG takes a missing fill-rule as nonzero, so that one may be left out; evenodd has to be
        // written.
        EXPECT_EQ (element.getStringAttribute ("fill-rule", "nonzero"), nonZero ? "nonzero" : "evenodd");

        // Every number has at most three decimals and no trailing zeros.
        juce::StringArray numbers;
        // Splitting at the command letters and spaces leaves only numbers. A command outside this
        // list, such as H or a lower-case letter, would stay attached to its number, so the list
        // must grow with the commands the context writes.
        numbers.addTokens (element.getStringAttribute ("d"), "MLQCZ ", "");
        numbers.removeEmptyStrings();
        for (const auto& n : numbers)
        {
            // Without a point this is empty, so whole numbers pass both checks: "40" is fine
            // although it ends in 0, "2.50" is not.
            const auto decimals = n.fromFirstOccurrenceOf (".", false, false);
            EXPECT_LE (decimals.length(), 3) << n;
            EXPECT_FALSE (decimals.endsWithChar ('0')) << n;
        }

        // The same elements, moved by the origin.
        auto expected = path;
        expected.applyTransform (juce::AffineTransform::translation (3.0f, 4.0f));
        const auto written = pathOf (element);
        // The two iterators walk in step. The written path may neither end early, which the
        // assertion in the loop catches, nor have elements left over, which the check after the
        // loop catches.
        juce::Path::Iterator want (expected), got (written);
        int count = 0;
        while (want.next())
        {
            ASSERT_TRUE (got.next()) << count;
            EXPECT_EQ (got.elementType, want.elementType) << count;
            if (want.elementType != juce::Path::Iterator::closePath)
            {
                // All three points are compared whatever the element. Those a line or a move does
                // not set keep earlier values, which agree as long as the elements so far did. The
                // tolerance is half a step of the third decimal plus a little for float rounding.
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
        // For example, the ring's 0..20 goes through 2 x + 3 to 3..43 across and through 2 y + 4
        // to 4..44 down, hence 40 by 40.
        juce::Rectangle<float> clipBounds; // of the clip path, on the canvas
        const char* clipRule;
    } cases[] = {
        { "rectangle", [] (juce::Graphics& g) { g.reduceClipRegion (5, 5, 20, 20); }, { 5, 5, 20, 20 }, "nonzero" },
        { "rectangle after origin",
          [] (juce::Graphics& g) {
              g.setOrigin (10, 10);
              g.reduceClipRegion (5, 5, 20, 20);
              // Moving the origin back must not move the clip: it stays where it was set, at 10 +
              // 5 = 15.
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
              // Both ellipses run the same way round, so only the even-odd rule leaves the hole
              // open. Without the rule in the document, the clip would be a full disc with the
              // same bounds.
              ring.setUsingNonZeroWinding (false);
              g.reduceClipRegion (ring, juce::AffineTransform::scale (2.0f).translated (3.0f, 4.0f));
          },
          { 3, 4, 40, 40 }, "evenodd" },
    };
    for (const auto& c : cases)
    {
        auto root = parse (drawAsSvg (100, 100, [&] (juce::Graphics& g) {
            // A clip can only be made smaller, so the saved state is the only way back to the
            // whole canvas for the rectangle below.
            g.saveState();
            c.clip (g);
            g.setColour (juce::Colours::blue);
            // The ellipse reaches beyond the clip in each of the cases, so the clip does matter to
            // what is shown.
            g.fillEllipse (0, 0, 50, 50);
            g.restoreState();
            g.fillRect (60, 60, 10, 10);
        }));
        ASSERT_NE (root, nullptr);
        // The outline inside the clipPath element is a path too, but must not count as drawn: the
        // ellipse alone makes the expected one.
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
        // With the two clips before it, this leaves x 25..50 and y 20..30: the first ends both at
        // 50, the second starts x at 25, and this one narrows y.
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
        // Starting from the canvas and intersecting makes the result the same whether the context
        // nests one group for each clip or writes a single clip already cut down. Bounds are
        // enough since all the clips here are rectangles.
        juce::Rectangle<float> area (0, 0, 100, 100);
        for (const auto& id : placed.clips)
        {
            const auto* clip = findId (*root, id);
            // The lambda returns a value, and GoogleTest's ASSERT macros need a void function, so
            // the null check is repeated as a condition.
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
    // fillAll fills the clip's bounds, which have shrunk to the right half, so the rectangle
    // itself is only 50 wide. The origin at 10 must not show: -10..40 excluded there is 0..50 on
    // the canvas.
    EXPECT_EQ (rectOf (*rects[0].element), juce::Rectangle<double> (50, 0, 50, 100));
    ASSERT_EQ (rects[0].clips.size(), 1);
    const auto* clip = findId (*root, rects[0].clips[0]);
    ASSERT_NE (clip, nullptr);
    expectNear (pathOf (*clip->getChildByName ("path")).getBounds(), { 50, 0, 50, 100 }, 0.0f, "kept");
}

// Clip bounds are answered in the coordinates in force at the time of asking, not in those of the
// clip call: canvas 10..30 seen from an origin at 5 is 5..25.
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
        // Rectangles are equal only if position and size both match, so an empty clip has to be
        // reported as the all-zero rectangle, not just as one without area.
        EXPECT_EQ (g.getClipBounds(), c.expected) << c.what;
        EXPECT_EQ (g.isClipEmpty(), c.expected.isEmpty()) << c.what;
        if (! c.expected.isEmpty())
        {
            // A small probe in the middle must hit, and the same area pushed one unit past the
            // right edge must miss. For the bare canvas the probes start at x 49 and x 101. An
            // empty clip has no middle to probe.
            EXPECT_TRUE (g.clipRegionIntersects (c.expected.withSizeKeepingCentre (2, 2))) << c.what;
            EXPECT_FALSE (g.clipRegionIntersects (c.expected.withX (c.expected.getRight() + 1))) << c.what;
        }
    }
}

