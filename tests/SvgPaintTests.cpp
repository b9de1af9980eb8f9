// The SVG graphics context: text, images, gradients, layers, ids, bad input,
// and a round trip through JUCE's SVG reader compared with the screen.
#include "tests/SvgReading.h"

using namespace svgtest;

// The letters go in as filled outlines, so a reader needs no font to show them. The test looks for
// stray text elements in the whole tree, then compares the outlines' place with JUCE's own layout.
TEST (SvgContext, TextBecomesTheGlyphsOutlines)
{
    const juce::Font font (24.0f);
    // The i and the j have a dot apart from the stem, yet each letter must stay a single path for
    // the count of four to hold.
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
    // Font, text and baseline point have to match the drawing call above, or the two boxes cannot
    // agree.
    layout.addLineOfText (font, text, 10.0f, 30.0f);
    juce::Path expected;
    layout.createPath (expected);

    juce::Rectangle<float> bounds;
    for (const auto& p : paths)
    {
        // The letters' boxes are joined into one, to be held against the box of the whole line.
        bounds = bounds.isEmpty() ? pathOf (*p.element).getBounds() : bounds.getUnion (pathOf (*p.element).getBounds());
        EXPECT_EQ (p.element->getStringAttribute ("fill"), "#000000");
    }
    expectNear (bounds, expected.getBounds(), 0.01f, "text");
}

// Three routes for an image: placed whole, drawn through a transform with opacity, and a mask that
// has only alpha. Each one is decoded or measured from its own image element, in drawing order.
TEST (SvgContext, ImagesAreEmbeddedAsPngInPlace)
{
    // Sides of different length would show up a swapped width and height. The left three columns
    // are opaque and the rest translucent, and the pixels sampled later lie on both sides of that
    // border and in the corners.
    juce::Image image (juce::Image::ARGB, 7, 5, true);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixelAt (x, y, x < 3 ? juce::Colours::red : juce::Colour (0x800000ff));

    juce::Image mask (juce::Image::SingleChannel, 4, 3, true);
    // A single-channel image keeps only the alpha of the colour, here 0xb0; the black is lost,
    // which is why white is expected back.
    mask.setPixelAt (1, 1, juce::Colour (0xb0000000));

    auto root = parse (drawAsSvg (100, 100, [&] (juce::Graphics& g) {
        g.drawImageAt (image, 12, 9);
        g.setOpacity (0.5f);
        // The steps apply in the order written: (1, 1) is scaled to (2, 2), sheared to (3, 2) and
        // moved to (6, 6).
        g.drawImageTransformed (image, juce::AffineTransform::scale (2.0f).followedBy (juce::AffineTransform::shear (0.5f, 0.0f))
                                           .translated (3.0f, 4.0f));
        // Opacity stays in the state until it is set again, so without this line the mask would be
        // drawn at half strength.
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
    // A fully opaque image is written without the attribute.
    EXPECT_FALSE (first.hasAttribute ("opacity"));
    // SVG 2 reads href and older readers know only xlink:href, so both must be there with the same
    // data.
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
    // SVG lists a matrix column by column: x' = m0 x + m2 y + m4 and y' = m1 x + m3 y + m5.
    // Exactly six numbers are needed before the loop may index them.
    ASSERT_EQ (m.size(), 6);
    // x' = 2 x + y + 3, y' = 2 y + 4.
    const double expectedMatrix[] = { 2, 0, 1, 2, 3, 4 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (m[i], expectedMatrix[i], 1.0e-6) << i;
    // 0.5 * 255 is 127.5, kept as 128, and the tolerance is tight enough to refuse a plain 0.5.
    EXPECT_NEAR (second.getDoubleAttribute ("opacity"), 128.0 / 255.0, 0.0005);

    // A mask draws as white through its alpha.
    const auto maskImage = decodePng (images[2].element->getStringAttribute ("href"));
    ASSERT_TRUE (maskImage.isValid());
    EXPECT_EQ (maskImage.getBounds(), mask.getBounds());
    EXPECT_TRUE (coloursClose (maskImage.getPixelAt (1, 1), juce::Colour (0xb0ffffff), 3))
        << maskImage.getPixelAt (1, 1).toDisplayString (true);
    // A pixel that was not set must stay transparent; this depends on the mask being cleared when
    // it is created.
    EXPECT_EQ (maskImage.getPixelAt (0, 0).getAlpha(), 0);
}

// Gradient points are given in the coordinates of the drawing but must be written in those of the
// canvas. The three fills try this with a moved origin, a scale on a radial gradient, and a shear,
// where moving the end points alone is not enough.
TEST (SvgContext, GradientsBecomeGradientDefinitionsOnTheCanvas)
{
    juce::ColourGradient linear (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 100.0f, 0.0f, false);
    linear.addColour (0.5, juce::Colours::green);
    // The second point lies on the rim, so the radius is 80 - 50 = 30. Scaled by 2, the centre
    // becomes (100, 100) and the radius 60.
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
        // The opacity is set after the gradient and belongs to the whole fill: it is expected on
        // the shape as fill-opacity.
        g.setOpacity (0.5f);
        g.fillEllipse (20, 20, 60, 60);
        g.restoreState();

        // Lines of one colour, x = c, lean to x - y = c on the canvas; the
        // perpendicular from (0, 0) meets the one through (10, 0) at (5, -5).
        g.addTransform (juce::AffineTransform::shear (1.0f, 0.0f));
        // Moving only the end points would give (0, 0) to (10, 0), whose lines of one colour stand
        // upright. SVG draws those lines at right angles to the gradient's direction, so the
        // direction itself has to turn to (5, -5).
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
    // By default SVG reads gradient coordinates as fractions of the shape's box; 110 would then
    // lie far outside it.
    EXPECT_EQ (first->getStringAttribute ("gradientUnits"), "userSpaceOnUse");
    EXPECT_EQ (first->getDoubleAttribute ("x1"), 10.0);
    EXPECT_EQ (first->getDoubleAttribute ("y1"), 0.0);
    // The far end at 100 plus the origin's 10.
    EXPECT_EQ (first->getDoubleAttribute ("x2"), 110.0);
    EXPECT_EQ (first->getDoubleAttribute ("y2"), 0.0);
    const struct { double offset; const char* colour; double opacity; } stops[] = {
        { 0.0, "#ff0000", 1.0 }, { 0.5, "#008000", 1.0 }, { 1.0, "#0000ff", 1.0 } };
    // The loop uses each child without a null check, so the count must be right before it starts.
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
    // The ellipse comes first. The second path is the sheared rectangle, which can no longer be a
    // rect element; that is also why only one rect was found above.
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

// JUCE mixes premultiplied colours, while SVG mixes colour and opacity separately. Copying the
// stops as they are would take red to transparent black through dark red, so the context has to
// choose stops that give JUCE's mixture.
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
        // Between two different colours, at least one of them translucent, the mixture is not a
        // straight line in SVG's terms and needs stops in between. Those rows name only the ones
        // that can be worked out by hand and leave the number open.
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
            // The gradient spans the whole canvas, so an offset of 0.5 is the colour at x = 50.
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
            // The search goes by offset and colour, not by index, because further stops may lie
            // between those listed. Opacity is left out of the match so that a wrong one is
            // reported with its value instead of as a missing stop.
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

// The opacity belongs to the group as a whole. Given to each shape instead, it would let the red
// rectangle show through the ellipse on top of it.
TEST (SvgContext, TransparencyLayerGroupsWhatIsDrawnInIt)
{
    auto root = parse (drawAsSvg (100, 100, [] (juce::Graphics& g) {
        g.beginTransparencyLayer (0.4f);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 10, 10);
        // This clip has no save of its own: the end of the layer must drop it, and the rectangle
        // drawn afterwards has to be free of both clip and opacity.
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
    // One opacity and one clip: the clip set inside the layer must not repeat the layer's opacity
    // around the ellipse.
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
            // The start point moves with i and the kind alternates between radial and linear, so
            // no two rounds have the same gradient and each needs a definition and an id of its
            // own.
            g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0.0f, (float) i, juce::Colours::blue, 100.0f, 0.0f, i % 2 == 0));
            g.fillEllipse (0, 0, 120, 120);
            g.setColour (juce::Colours::black);
            // The line shares the clip group with the ellipse and has a plain colour, so it adds
            // nothing to the number of references.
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
            // insert reports false in its second member if the id was there already.
            EXPECT_TRUE (ids.insert (e->getStringAttribute ("id")).second) << e->getStringAttribute ("id");
        }
    }
    // A second pass, once all ids are known, so a reference may come before the definition it
    // names.
    for (auto* e : all)
        for (const char* attribute : { "fill", "clip-path" })
            if (e->getStringAttribute (attribute).startsWith ("url("))
            {
                ++references;
                EXPECT_EQ (ids.count (urlId (e->getStringAttribute (attribute))), 1u) << e->getStringAttribute (attribute);
            }
    EXPECT_EQ (references, 4 + 4); // four gradient fills, four clipped groups
}

// Each case only has to leave a document that parses, with no nan or inf in its numbers and no
// rect reaching past the canvas. What is drawn instead of the odd input is left open.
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
              // The coordinates are finite floats, but a product of two of them, about 1e60, is
              // beyond the float range of some 3.4e38 and turns infinite on the way. The path is
              // tried both as a shape and as a clip.
              juce::Path p;
              p.addTriangle (-1.0e30f, 0.0f, 1.0e30f, 5.0f, 0.0f, 1.0e30f);
              g.fillPath (p);
              g.reduceClipRegion (p);
              g.fillAll();
          } },
        { "not-a-number transform",
          [] (juce::Graphics& g) {
              // One not-a-number scale spreads to each point it touches, so both a rectangle and
              // text are sent through it.
              g.addTransform (juce::AffineTransform::scale (std::numeric_limits<float>::quiet_NaN()));
              g.fillRect (0, 0, 10, 10);
              g.drawText ("x", 0, 0, 10, 10, juce::Justification::centred);
          } },
        { "infinite point",
          [] (juce::Graphics& g) {
              juce::Path p;
              // Only one coordinate is infinite, so checking the first point alone would not catch
              // it.
              p.addTriangle (0.0f, 0.0f, std::numeric_limits<float>::infinity(), 5.0f, 0.0f, 5.0f);
              g.fillPath (p);
          } },
        { "unbalanced restores",
          [] (juce::Graphics& g) {
              // Nothing has been saved, so there is no state to go back to and no layer to close.
              // The fill afterwards shows that the context still takes calls.
              g.getInternalContext().restoreState();
              g.getInternalContext().restoreState();
              g.getInternalContext().endTransparencyLayer();
              g.fillRect (1, 1, 2, 2);
          } },
        { "empty clips",
          [] (juce::Graphics& g) {
              // An empty path as a clip lets nothing through, and the second clip then cuts a
              // region that is already empty.
              g.reduceClipRegion (juce::Path());
              g.fillAll (juce::Colours::red);
              g.reduceClipRegion (0, 0, 0, 0);
              g.drawImageAt (juce::Image (juce::Image::ARGB, 3, 3, true), 0, 0);
          } },
        { "gradients without length or colours",
          [] (juce::Graphics& g) {
              // Both ends are the same point: the linear gradient has no direction and the radial
              // one below has radius 0, so dividing by the length would give not-a-number. The
              // last gradient has no colours at all.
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
              // juce::Graphics refuses a negative size (an assertion):
              // straight to the context, which must cope all the same.
              g.getInternalContext().fillRect (juce::Rectangle<int> (5, 5, -4, -4), false);
              g.fillRectList (juce::RectangleList<float>());
              g.drawSingleLineText ({}, 0, 0);
          } },
        { "tiled image fills",
          [] (juce::Graphics& g) {
              // First a tile without any pixels to repeat, then a valid one that is fully
              // transparent.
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
        // The second round has a canvas of size 0, where even ordinary shapes have nowhere to go.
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
                    // Image data is base64 text and may hold the letters "nan" or "inf" by chance,
                    // so links are skipped. The other attributes are searched as plain text: an id
                    // containing those letters would fail here too.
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

// A clip path is all or nothing, so translucent pixels have to fall on one side: 0x90 is 144 of
// 255 and stays, 0x40 is 64 and goes. Pixels (1, 2) and (2, 2), moved by (10, 20), make the area 2
// by 1 at (11, 22).
TEST (SvgContext, ImageAlphaClipKeepsTheOpaquePixels)
{
    juce::Image stencil (juce::Image::ARGB, 4, 4, true);
    stencil.setPixelAt (1, 2, juce::Colours::white);
    stencil.setPixelAt (2, 2, juce::Colour (0x90ffffff));
    stencil.setPixelAt (3, 3, juce::Colour (0x40ffffff)); // under half: out
    auto root = parse (drawAsSvg (50, 50, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::red);
        // The last argument asks for the image's alpha to be filled with the current colour, which
        // is why a clipped rect appears and not an image.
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

// The same drawing goes to a bitmap and to SVG. The bitmap is checked against colours worked out
// by hand and the SVG picture against the bitmap, so a failure tells whether the expectation or
// the SVG side is off.
TEST (SvgContext, RoundTripThroughJuceSvgReaderLooksLikeTheScreen)
{
    juce::Image tile (juce::Image::RGB, 6, 6, true);
    tile.clear (tile.getBounds(), juce::Colours::orange);

    const Draw draw = [&] (juce::Graphics& g) {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::red);
        g.fillRect (10, 10, 40, 30);
        g.setColour (juce::Colours::green.withAlpha (0.5f));
        // Over the red rectangle this covers x 30..50, y 20..40, which holds the sample (40, 30);
        // the sample (60, 45) has only white beneath.
        g.fillRect (30, 20, 40, 30);

        g.saveState();
        g.setOrigin (80, 0);
        // The clip ends at canvas x 100 while the ellipse spans 80..120, so (90, 30) is blue and
        // (110, 30) stays white.
        g.reduceClipRegion (0, 0, 20, 80);
        g.setColour (juce::Colours::blue);
        g.fillEllipse (0, 10, 40, 40); // clipped to its left half
        g.restoreState();

        // The gradient runs down from y 60 to 80, so y 70 is halfway between black and white,
        // about 128.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black, 0.0f, 60.0f, juce::Colours::white, 0.0f, 80.0f, false));
        g.fillRect (0, 60, 40, 20);

        g.setColour (juce::Colours::magenta);
        // Six units thick, the line covers y 57..63: the sample at y 60 is inside and the one at y
        // 65 just outside.
        g.drawLine (110.0f, 60.0f, 150.0f, 60.0f, 6.0f);
        g.drawImageAt (tile, 130, 10);
    };

    juce::Image screen (juce::Image::ARGB, 160, 80, true);
    {
        // The inner block ends the Graphics before any pixel is read, so that its drawing has
        // reached the image.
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
        // The points keep at least two pixels away from any edge, where smoothing could differ
        // between the two pictures. A new point should do the same.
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
        // The allowance is a little wider than for the screen, since colours and opacities have
        // been rounded once more on their way through the document.
        EXPECT_TRUE (coloursClose (fromSvg.getPixelAt (p.x, p.y), screen.getPixelAt (p.x, p.y), 6))
            << p.x << "," << p.y << " svg " << fromSvg.getPixelAt (p.x, p.y).toDisplayString (true) << " screen "
            << screen.getPixelAt (p.x, p.y).toDisplayString (true);
    }
}

