/*
 * Turns JUCE transforms, paths, colours, images and gradients into pieces of SVG text, and answers
 * the geometry questions that decide how something can be drawn. Fractional values pass through
 * one fixed-point formatter, so no exponent, NaN or infinity reaches the markup; pixel rectangles
 * and image sizes are written as integers. Path and rectangle data go straight to a stream, while
 * the other pieces come back as strings for the caller to place. Gradients are definitions in
 * canvas coordinates that shapes refer to by id. The functions share no mutable state, so they can
 * be called in any order.
 */
#include "widgets/SvgMarkup.h"

#include <cmath>

namespace svg
{
// Coordinates are printed within these limits, far beyond any canvas.
constexpr double coordinateLimit = 1.0e12;

// Holds the characters in place, so that writing a coordinate to a stream needs no juce::String.
struct FormattedNumber
{
    // With up to six places a number takes at most 19 digits, a sign and a point, which fits with
    // room to spare. Readers go by length, not by a terminator.
    char text[40] {};
    size_t length = 0;
};

// Up to `places` decimals, without trailing zeros: "12.5", "-3", "0.001".
static FormattedNumber format (double value, int places)
{
    // NaN and infinity have no SVG spelling, and llround has no defined result for them, so they
    // become 0.
    if (! std::isfinite (value))
        value = 0.0;
    // The limit and the scale must fit a long long together: 1e12 with six places gives 1e18,
    // below the maximum of about 9.2e18. Seven places would overflow at the limit.
    value = juce::jlimit (-coordinateLimit, coordinateLimit, value);

    long long scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;

    const auto scaled = std::llround (value * (double) scale);
    auto magnitude = (unsigned long long) (scaled < 0 ? -scaled : scaled);
    auto decimals = places;
    // Drops trailing zeros of the fraction only: 12.5 at three places is 12500 and becomes 125
    // with one decimal, while 100 becomes 100 with none.
    while (decimals > 0 && magnitude % 10 == 0)
    {
        magnitude /= 10;
        --decimals;
    }

    char reversed[32];
    int count = 0;
    // Digits come out lowest first. The loop runs on past the last significant digit until one
    // stands before the point, so 0.001 (magnitude 1, three decimals) yields 1, 0, 0, 0. Zero
    // still yields one digit.
    do
    {
        reversed[count++] = (char) ('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 || count <= decimals);

    FormattedNumber result;
    // The sign comes from the rounded value, so -0.0001 at three places prints as "0" and not
    // "-0".
    if (scaled < 0)
        result.text[result.length++] = '-';
    for (int i = count; --i >= 0;)
    {
        result.text[result.length++] = reversed[i];
        if (i == decimals && decimals > 0)
            result.text[result.length++] = '.';
    }
    return result;
}

juce::String number (double value, int places)
{
    const auto formatted = format (value, places);
    return juce::String (formatted.text, formatted.length);
}

static void writeNumber (juce::OutputStream& out, double value)
{
    const auto formatted = format (value, 3);
    out.write (formatted.text, formatted.length);
}

// Leaves the alpha out; callers write it as a separate opacity attribute.
static juce::String hexColour (juce::Colour colour)
{
    constexpr char digits[] = "0123456789abcdef";
    const juce::uint8 parts[] = { colour.getRed(), colour.getGreen(), colour.getBlue() };
    char text[8] = { '#' };
    for (int i = 0; i < 3; ++i)
    {
        text[1 + 2 * i] = digits[parts[i] >> 4];
        text[2 + 2 * i] = digits[parts[i] & 15];
    }
    return juce::String (text, 7);
}

// ` name="value"`, or nothing when fully opaque.
juce::String opacityAttribute (const char* name, float opacity)
{
    // The test is made on the rounded text, so an opacity of 0.9996 also counts as opaque and gets
    // no attribute, which SVG reads as 1.
    const auto text = number (juce::jlimit (0.0f, 1.0f, opacity));
    return text == "1" ? juce::String() : " " + juce::String (name) + "=\"" + text + "\"";
}

juce::String colourAttributes (juce::Colour colour)
{
    return " fill=\"" + hexColour (colour) + "\"" + opacityAttribute ("fill-opacity", colour.getFloatAlpha());
}

// SVG's matrix(a b c d e f) maps (x, y) to (a x + c y + e, b x + d y + f).
juce::String matrix (const juce::AffineTransform& t)
{
    // The four factors get six decimals because they are multiplied by coordinates: an error of
    // 0.0005 in a scale would shift a point at x = 2000 by a whole pixel. Offsets are added once,
    // so three decimals do.
    return "matrix(" + number (t.mat00, 6) + " " + number (t.mat10, 6) + " " + number (t.mat01, 6) + " "
         + number (t.mat11, 6) + " " + number (t.mat02) + " " + number (t.mat12) + ")";
}

// Applies the transform to the points themselves, so the element that uses the data must not carry
// the same transform again. The path's winding rule is not part of the data.
void writePathData (juce::OutputStream& out, const juce::Path& path, const juce::AffineTransform& t)
{
    const auto point = [&out, &t] (float x, float y) {
        // The sums are done in double, which keeps digits that float would lose at large
        // coordinates.
        const auto px = (double) x, py = (double) y;
        writeNumber (out, t.mat00 * px + t.mat01 * py + t.mat02);
        out << ' ';
        writeNumber (out, t.mat10 * px + t.mat11 * py + t.mat12);
    };

    for (juce::Path::Iterator i (path); i.next();)
    {
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                out << 'M';
                point (i.x1, i.y1);
                break;
            case juce::Path::Iterator::lineTo:
                out << 'L';
                point (i.x1, i.y1);
                break;
            case juce::Path::Iterator::quadraticTo:
                out << 'Q';
                point (i.x1, i.y1);
                out << ' ';
                point (i.x2, i.y2);
                break;
            case juce::Path::Iterator::cubicTo:
                out << 'C';
                point (i.x1, i.y1);
                out << ' ';
                point (i.x2, i.y2);
                out << ' ';
                point (i.x3, i.y3);
                break;
            case juce::Path::Iterator::closePath:
                out << 'Z';
                break;
            default:
                break;
        }
    }
}

void writeRectanglesData (juce::OutputStream& out, const juce::RectangleList<int>& rectangles)
{
    // Each rectangle is a closed subpath: x 2, y 3, width 10, height 5 gives "M2 3H12V8H2Z". An
    // empty list writes nothing.
    for (const auto& r : rectangles)
        out << 'M' << r.getX() << ' ' << r.getY() << 'H' << r.getRight() << 'V' << r.getBottom() << 'H' << r.getX() << 'Z';
}

bool isFinite (const juce::AffineTransform& t)
{
    return std::isfinite (t.mat00) && std::isfinite (t.mat01) && std::isfinite (t.mat02)
        && std::isfinite (t.mat10) && std::isfinite (t.mat11) && std::isfinite (t.mat12);
}

bool isFinite (const juce::Rectangle<float>& r)
{
    return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight());
}

bool isAxisAligned (const juce::AffineTransform& t)
{
    return t.mat01 == 0.0f && t.mat10 == 0.0f;
}

bool isWholePixelTranslation (const juce::AffineTransform& t)
{
    // The comparisons are exact, so a scale of 1.0001 or an offset of 0.5 fails. The limit keeps
    // the offsets within int range and also rejects infinity, which equals its own floor.
    return isAxisAligned (t) && t.mat00 == 1.0f && t.mat11 == 1.0f
        && t.mat02 == std::floor (t.mat02) && t.mat12 == std::floor (t.mat12)
        && std::abs (t.mat02) < pixelLimit && std::abs (t.mat12) < pixelLimit;
}

// The whole pixels that cover an area.
juce::Rectangle<int> pixelsContaining (juce::Rectangle<float> area)
{
    if (! isFinite (area))
        return {};
    // Clipping first keeps the conversion to int in range: even the full width of 2e9 fits. Edges
    // then round outwards, so 0.2 to 3.1 becomes 0 to 4.
    const auto limits = juce::Rectangle<float>::leftTopRightBottom (-pixelLimit, -pixelLimit, pixelLimit, pixelLimit);
    return area.getIntersection (limits).getSmallestIntegerContainer();
}

juce::Rectangle<float> canvasBounds (const juce::RectangleList<int>& clipArea)
{
    // This is the box around the whole list, so it can cover pixels that lie in none of the
    // rectangles.
    return clipArea.getBounds().toFloat();
}

static juce::String pngDataUri (const juce::Image& image)
{
    // The PNG writer takes pixels with colour: masks become white with their alpha, as they draw.
    const auto source = image.getFormat() == juce::Image::SingleChannel ? image.convertedToFormat (juce::Image::ARGB) : image;
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (source, png);
    return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize());
}

juce::String imageElement (const juce::Image& image, const juce::AffineTransform& toCanvas,
                           juce::Graphics::ResamplingQuality quality, float opacity)
{
    juce::String element;
    element << "<image";
    // A pure translation is written as x and y, which default to 0 and are left out for the
    // identity. Other transforms need the matrix.
    if (toCanvas.isOnlyTranslation())
    {
        if (! toCanvas.isIdentity())
            element << " x=\"" << number (toCanvas.mat02) << "\" y=\"" << number (toCanvas.mat12) << "\"";
    }
    else
    {
        element << " transform=\"" << matrix (toCanvas) << "\"";
    }
    element << " width=\"" << image.getWidth() << "\" height=\"" << image.getHeight() << "\" preserveAspectRatio=\"none\""
            << opacityAttribute ("opacity", opacity);
    if (quality == juce::Graphics::lowResamplingQuality)
        element << " image-rendering=\"optimizeSpeed\"";
    // Both links: SVG 2 readers take href, older ones (JUCE's own among them) xlink:href.
    const auto uri = pngDataUri (image);
    // The data is written twice, so an embedded image takes about double its Base64 length. The
    // xlink prefix has to be declared by the enclosing document.
    element << " href=\"" << uri << "\" xlink:href=\"" << uri << "\"/>";
    return element;
}

// Images at (nearly) whole-pixel offsets land on whole pixels, as they do on screen.
juce::AffineTransform placeImage (const juce::AffineTransform& t, juce::Graphics::ResamplingQuality quality)
{
    constexpr float tolerance = 0.002f;
    // Scales and shears this close to the identity are treated as none and dropped if the image is
    // snapped below.
    if (std::abs (t.mat01) >= tolerance || std::abs (t.mat10) >= tolerance
        || std::abs (t.mat00 - 1.0f) >= tolerance || std::abs (t.mat11 - 1.0f) >= tolerance)
        return t;

    const auto fraction = [] (float v) { return v - std::floor (v); };
    // At low quality any offset is rounded, so 10.6 becomes 11. Otherwise both offsets must lie
    // just above a whole pixel: 10.1 snaps to 10, but 10.9 has a fraction of 0.9 and stays as it
    // is.
    if (quality == juce::Graphics::lowResamplingQuality || (fraction (t.mat02) < 0.125f && fraction (t.mat12) < 0.125f))
        return juce::AffineTransform::translation (std::round (t.mat02), std::round (t.mat12));
    return t;
}

// The colour a fraction of the way between two, mixed premultiplied as on screen.
static juce::Colour premultipliedMix (juce::Colour from, juce::Colour to, float fraction)
{
    const auto alpha = from.getFloatAlpha() + (to.getFloatAlpha() - from.getFloatAlpha()) * fraction;
    // Guards the division by alpha below; a fully transparent mix has no colour to recover.
    if (alpha <= 0.0f)
        return juce::Colours::transparentBlack;
    const auto channel = [&] (float a, float b) {
        // Mixes the channels weighted by alpha, then divides the weight out again. Halfway from
        // opaque red to half-opaque blue, alpha is 0.75, red 127.5 / 0.75 = 170 and blue 63.75 /
        // 0.75 = 85.
        const auto mixed = a * from.getFloatAlpha() + (b * to.getFloatAlpha() - a * from.getFloatAlpha()) * fraction;
        return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 255.0f, mixed / alpha));
    };
    return juce::Colour (channel (from.getRed(), to.getRed()), channel (from.getGreen(), to.getGreen()),
                         channel (from.getBlue(), to.getBlue()), alpha);
}

// SVG mixes the stops' colours apart from their opacity, the screen mixes
// them premultiplied: a transparent stop takes its neighbour's colour on each
// side, and between stops of different opacity and colour stops in between
// follow the screen's mix.
static juce::String gradientStops (const juce::ColourGradient& gradient)
{
    constexpr int stepsBetween = 8;
    std::vector<std::pair<double, juce::Colour>> stops;
    const auto add = [&stops] (double offset, juce::Colour colour) {
        // Neighbouring segments share an end, which is written once if both sides agree. Red,
        // transparent, blue instead keeps two stops in the middle: transparent red, then
        // transparent blue.
        if (stops.empty() || stops.back() != std::pair (offset, colour))
            stops.emplace_back (offset, colour);
    };

    const auto count = gradient.getNumColours();
    // A single colour has no segment for the loop below, so its stop is added here.
    if (count == 1)
        add (0.0, gradient.getColour (0));
    for (int i = 0; i + 1 < count; ++i)
    {
        const auto from = gradient.getColour (i), to = gradient.getColour (i + 1);
        const auto start = juce::jlimit (0.0, 1.0, gradient.getColourPosition (i));
        const auto end = juce::jlimit (0.0, 1.0, gradient.getColourPosition (i + 1));
        add (start, from.isTransparent() ? to.withAlpha ((juce::uint8) 0) : from);
        // Extra stops are needed only where the two ways of mixing differ. With equal alpha, or
        // one colour at two opacities, plain interpolation already gives the same result, and a
        // transparent end has just taken its neighbour's colour.
        if (from.getAlpha() != to.getAlpha() && ! from.isTransparent() && ! to.isTransparent()
            && from.withAlpha ((juce::uint8) 255) != to.withAlpha ((juce::uint8) 255))
        {
            for (int step = 1; step < stepsBetween; ++step)
            {
                // Seven stops split the segment into eighths: from 0.2 to 0.6 they fall at 0.25,
                // 0.3 and so on up to 0.55.
                const auto fraction = (double) step / stepsBetween;
                add (start + (end - start) * fraction, premultipliedMix (from, to, (float) fraction));
            }
        }
        add (end, to.isTransparent() ? from.withAlpha ((juce::uint8) 0) : to);
    }

    juce::String text;
    for (const auto& [offset, colour] : stops)
        text << "<stop offset=\"" << number (offset) << "\" stop-color=\"" << hexColour (colour) << "\""
             << opacityAttribute ("stop-opacity", colour.getFloatAlpha()) << "/>";
    return text;
}

// The gradient's definition on the canvas, or nothing for one of no length.
juce::String gradientDefinition (const juce::String& id, const juce::ColourGradient& gradient, const juce::AffineTransform& toCanvas)
{
    const auto p1 = gradient.point1, p2 = gradient.point2;
    juce::String definition;

    if (gradient.isRadial)
    {
        const auto radius = p1.getDistanceFrom (p2);
        // Written as a negation so that a NaN radius is refused too. The empty result tells the
        // caller that there is no definition to refer to.
        if (! (radius > 0.0f) || ! std::isfinite (radius))
            return {};

        definition << "<radialGradient id=\"" << id << "\" gradientUnits=\"userSpaceOnUse\"";
        // Under an equal scale on both axes the circle stays a circle, so centre and radius can be
        // given on the canvas. Anything else, rotation included, keeps the gradient's own
        // coordinates and adds a gradientTransform.
        if (isAxisAligned (toCanvas) && toCanvas.mat00 == toCanvas.mat11)
        {
            const auto centre = p1.transformedBy (toCanvas);
            definition << " cx=\"" << number (centre.x) << "\" cy=\"" << number (centre.y) << "\" r=\""
                       << number (radius * std::abs (toCanvas.mat00)) << "\"";
        }
        else
        {
            // The radius stays unscaled here because the matrix scales it.
            definition << " cx=\"" << number (p1.x) << "\" cy=\"" << number (p1.y) << "\" r=\"" << number (radius)
                       << "\" gradientTransform=\"" << matrix (toCanvas) << "\"";
        }
        definition << ">" << gradientStops (gradient) << "</radialGradient>\n";
        return definition;
    }

    // Lines of one colour stay parallel on the canvas, but a skewing transform
    // turns them against p1-p2: the second point moves along its line of
    // colour to where that line meets the perpendicular from the first.
    const auto q1 = p1.transformedBy (toCanvas);
    auto q2 = p2.transformedBy (toCanvas);
    // A right angle to p1-p2, which is the direction of a line of one colour before the transform.
    const juce::Point<float> across (p1.y - p2.y, p2.x - p1.x);
    const auto level = (p2 + across).transformedBy (toCanvas) - q2;
    const auto levelLengthSquared = level.getDotProduct (level);
    // Removes the part of q2 - q1 that runs along the line of colour. With p1 (0, 0), p2 (10, 0)
    // and a shear x + y, q2 is (10, 0) and level (10, 10); the factor is 100 / 200, so q2 moves to
    // (5, -5), at a right angle to level. Rotation and equal scaling give a factor of about 0. The
    // check avoids dividing by zero when the transform flattens level.
    if (levelLengthSquared > 0.0f)
        q2 -= level * ((q2 - q1).getDotProduct (level) / levelLengthSquared);

    // The points can also meet after the transform, which leaves no direction to shade along. One
    // sum tests all four coordinates, since a NaN or infinity in any of them makes it non-finite.
    if (q1 == q2 || ! std::isfinite (q1.x + q1.y + q2.x + q2.y))
        return {};

    definition << "<linearGradient id=\"" << id << "\" gradientUnits=\"userSpaceOnUse\" x1=\"" << number (q1.x)
               << "\" y1=\"" << number (q1.y) << "\" x2=\"" << number (q2.x) << "\" y2=\"" << number (q2.y) << "\">"
               << gradientStops (gradient) << "</linearGradient>\n";
    return definition;
}
} // namespace svg
