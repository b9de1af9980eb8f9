#include "widgets/SvgContext.h"

#include <cmath>

namespace
{
// Coordinates are printed within these limits, far beyond any canvas.
constexpr double coordinateLimit = 1.0e12;
// Pixel rectangles are kept within these.
constexpr float pixelLimit = 1.0e9f;

struct FormattedNumber
{
    char text[40] {};
    size_t length = 0;
};

// Up to `places` decimals, without trailing zeros: "12.5", "-3", "0.001".
FormattedNumber format (double value, int places)
{
    if (! std::isfinite (value))
        value = 0.0;
    value = juce::jlimit (-coordinateLimit, coordinateLimit, value);

    long long scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;

    const auto scaled = std::llround (value * (double) scale);
    auto magnitude = (unsigned long long) (scaled < 0 ? -scaled : scaled);
    auto decimals = places;
    while (decimals > 0 && magnitude % 10 == 0)
    {
        magnitude /= 10;
        --decimals;
    }

    char reversed[32];
    int count = 0;
    do
    {
        reversed[count++] = (char) ('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 || count <= decimals);

    FormattedNumber result;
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

juce::String number (double value, int places = 3)
{
    const auto formatted = format (value, places);
    return juce::String (formatted.text, formatted.length);
}

void writeNumber (juce::OutputStream& out, double value)
{
    const auto formatted = format (value, 3);
    out.write (formatted.text, formatted.length);
}

juce::String hexColour (juce::Colour colour)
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
    return "matrix(" + number (t.mat00, 6) + " " + number (t.mat10, 6) + " " + number (t.mat01, 6) + " "
         + number (t.mat11, 6) + " " + number (t.mat02) + " " + number (t.mat12) + ")";
}

void writePathData (juce::OutputStream& out, const juce::Path& path, const juce::AffineTransform& t)
{
    const auto point = [&out, &t] (float x, float y) {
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
    return isAxisAligned (t) && t.mat00 == 1.0f && t.mat11 == 1.0f
        && t.mat02 == std::floor (t.mat02) && t.mat12 == std::floor (t.mat12)
        && std::abs (t.mat02) < pixelLimit && std::abs (t.mat12) < pixelLimit;
}

// The whole pixels that cover an area.
juce::Rectangle<int> pixelsContaining (juce::Rectangle<float> area)
{
    if (! isFinite (area))
        return {};
    const auto limits = juce::Rectangle<float>::leftTopRightBottom (-pixelLimit, -pixelLimit, pixelLimit, pixelLimit);
    return area.getIntersection (limits).getSmallestIntegerContainer();
}

juce::Rectangle<float> canvasBounds (const juce::RectangleList<int>& clipArea)
{
    return clipArea.getBounds().toFloat();
}

juce::String pngDataUri (const juce::Image& image)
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
    element << " href=\"" << uri << "\" xlink:href=\"" << uri << "\"/>";
    return element;
}

// Images at (nearly) whole-pixel offsets land on whole pixels, as they do on screen.
juce::AffineTransform placeImage (const juce::AffineTransform& t, juce::Graphics::ResamplingQuality quality)
{
    constexpr float tolerance = 0.002f;
    if (std::abs (t.mat01) >= tolerance || std::abs (t.mat10) >= tolerance
        || std::abs (t.mat00 - 1.0f) >= tolerance || std::abs (t.mat11 - 1.0f) >= tolerance)
        return t;

    const auto fraction = [] (float v) { return v - std::floor (v); };
    if (quality == juce::Graphics::lowResamplingQuality || (fraction (t.mat02) < 0.125f && fraction (t.mat12) < 0.125f))
        return juce::AffineTransform::translation (std::round (t.mat02), std::round (t.mat12));
    return t;
}

// The colour a fraction of the way between two, mixed premultiplied as on screen.
juce::Colour premultipliedMix (juce::Colour from, juce::Colour to, float fraction)
{
    const auto alpha = from.getFloatAlpha() + (to.getFloatAlpha() - from.getFloatAlpha()) * fraction;
    if (alpha <= 0.0f)
        return juce::Colours::transparentBlack;
    const auto channel = [&] (float a, float b) {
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
juce::String gradientStops (const juce::ColourGradient& gradient)
{
    constexpr int stepsBetween = 8;
    std::vector<std::pair<double, juce::Colour>> stops;
    const auto add = [&stops] (double offset, juce::Colour colour) {
        if (stops.empty() || stops.back() != std::pair (offset, colour))
            stops.emplace_back (offset, colour);
    };

    const auto count = gradient.getNumColours();
    if (count == 1)
        add (0.0, gradient.getColour (0));
    for (int i = 0; i + 1 < count; ++i)
    {
        const auto from = gradient.getColour (i), to = gradient.getColour (i + 1);
        const auto start = juce::jlimit (0.0, 1.0, gradient.getColourPosition (i));
        const auto end = juce::jlimit (0.0, 1.0, gradient.getColourPosition (i + 1));
        add (start, from.isTransparent() ? to.withAlpha ((juce::uint8) 0) : from);
        if (from.getAlpha() != to.getAlpha() && ! from.isTransparent() && ! to.isTransparent()
            && from.withAlpha ((juce::uint8) 255) != to.withAlpha ((juce::uint8) 255))
        {
            for (int step = 1; step < stepsBetween; ++step)
            {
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
        if (! (radius > 0.0f) || ! std::isfinite (radius))
            return {};

        definition << "<radialGradient id=\"" << id << "\" gradientUnits=\"userSpaceOnUse\"";
        if (isAxisAligned (toCanvas) && toCanvas.mat00 == toCanvas.mat11)
        {
            const auto centre = p1.transformedBy (toCanvas);
            definition << " cx=\"" << number (centre.x) << "\" cy=\"" << number (centre.y) << "\" r=\""
                       << number (radius * std::abs (toCanvas.mat00)) << "\"";
        }
        else
        {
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
    const juce::Point<float> across (p1.y - p2.y, p2.x - p1.x);
    const auto level = (p2 + across).transformedBy (toCanvas) - q2;
    const auto levelLengthSquared = level.getDotProduct (level);
    if (levelLengthSquared > 0.0f)
        q2 -= level * ((q2 - q1).getDotProduct (level) / levelLengthSquared);

    if (q1 == q2 || ! std::isfinite (q1.x + q1.y + q2.x + q2.y))
        return {};

    definition << "<linearGradient id=\"" << id << "\" gradientUnits=\"userSpaceOnUse\" x1=\"" << number (q1.x)
               << "\" y1=\"" << number (q1.y) << "\" x2=\"" << number (q2.x) << "\" y2=\"" << number (q2.y) << "\">"
               << gradientStops (gradient) << "</linearGradient>\n";
    return definition;
}
} // namespace

//==============================================================================
struct SvgGraphicsContext::Group
{
    enum class Kind
    {
        rectangles, // a clip to whole canvas pixels
        path,       // a clip to a path on the canvas
        layer       // a transparency layer
    };

    Kind kind = Kind::rectangles;
    juce::RectangleList<int> rectangles;
    juce::Path path;
    float opacity = 1.0f;
};

SvgGraphicsContext::SvgGraphicsContext (int canvasWidth, int canvasHeight)
    : width (juce::jmax (0, canvasWidth)), height (juce::jmax (0, canvasHeight))
{
    State initial;
    initial.clipArea = juce::Rectangle<int> (width, height);
    stack.push_back (std::move (initial));
}

SvgGraphicsContext::~SvgGraphicsContext() = default;

juce::String SvgGraphicsContext::getDocument() const
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\""
        << " width=\"" << width << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n";
    if (definitions.getDataSize() > 0)
    {
        out << "<defs>\n";
        out.write (definitions.getData(), definitions.getDataSize());
        out << "</defs>\n";
    }
    out.write (body.getData(), body.getDataSize());
    for (size_t i = 0; i < openGroups.size(); ++i)
        out << "</g>\n";
    out << "</svg>\n";
    return out.toUTF8();
}

//==============================================================================
void SvgGraphicsContext::setOrigin (juce::Point<int> origin)
{
    addTransform (juce::AffineTransform::translation ((float) origin.x, (float) origin.y));
}

void SvgGraphicsContext::addTransform (const juce::AffineTransform& t)
{
    auto& s = state();
    s.transform = t.followedBy (s.transform);
    if (! isFinite (s.transform))
        s.clipArea.clear();
}

float SvgGraphicsContext::getPhysicalPixelScaleFactor()
{
    return std::sqrt (std::abs (state().transform.getDeterminant()));
}

//==============================================================================
bool SvgGraphicsContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    const auto& t = state().transform;
    if (isWholePixelTranslation (t))
    {
        clipToCanvasRectangles (juce::RectangleList<int> (r.translated ((int) t.mat02, (int) t.mat12)));
    }
    else
    {
        juce::Path area;
        area.addRectangle (r);
        clipToPath (area, {});
    }
    return ! isClipEmpty();
}

bool SvgGraphicsContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    const auto& t = state().transform;
    if (isWholePixelTranslation (t))
    {
        auto moved = list;
        moved.offsetAll ((int) t.mat02, (int) t.mat12);
        clipToCanvasRectangles (moved);
    }
    else
    {
        clipToPath (list.toPath(), {});
    }
    return ! isClipEmpty();
}

void SvgGraphicsContext::excludeClipRectangle (const juce::Rectangle<int>& r)
{
    auto& s = state();
    if (s.clipArea.isEmpty() || r.isEmpty())
        return;

    if (isWholePixelTranslation (s.transform))
    {
        juce::RectangleList<int> kept (s.clipArea.getBounds());
        kept.subtract (r.translated ((int) s.transform.mat02, (int) s.transform.mat12));
        clipToCanvasRectangles (kept);
        return;
    }

    // What lies outside the clip's bounds may come in with the hole: the clips
    // in force keep it out.
    const auto hole = r.toFloat().transformedBy (s.transform);
    juce::Path kept;
    kept.addRectangle (s.clipArea.getBounds());
    juce::Path holePath;
    holePath.addRectangle (r);
    kept.addPath (holePath, s.transform);
    kept.setUsingNonZeroWinding (false);
    clipToCanvasPath (kept);

    if (isAxisAligned (s.transform))
    {
        // The pixels wholly inside the hole are out of the clip.
        const auto inside = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (juce::jmax (-pixelLimit, hole.getX())),
                                                                      (int) std::ceil (juce::jmax (-pixelLimit, hole.getY())),
                                                                      (int) std::floor (juce::jmin (pixelLimit, hole.getRight())),
                                                                      (int) std::floor (juce::jmin (pixelLimit, hole.getBottom())));
        state().clipArea.subtract (inside);
    }
}

void SvgGraphicsContext::clipToPath (const juce::Path& path, const juce::AffineTransform& t)
{
    auto area = path;
    area.applyTransform (t.followedBy (state().transform));
    clipToCanvasPath (std::move (area));
}

void SvgGraphicsContext::clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& t)
{
    juce::Path area;
    if (image.isValid())
    {
        if (image.hasAlphaChannel())
        {
            juce::RectangleList<int> solid;
            image.createSolidAreaMask (solid, 0.5f);
            area = solid.toPath();
        }
        else
        {
            area.addRectangle (image.getBounds());
        }
    }
    clipToPath (area, t);
}

bool SvgGraphicsContext::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    const auto& s = state();
    if (isWholePixelTranslation (s.transform))
        return s.clipArea.intersectsRectangle (r.translated ((int) s.transform.mat02, (int) s.transform.mat12));
    return s.clipArea.intersectsRectangle (pixelsContaining (r.toFloat().transformedBy (s.transform)));
}

juce::Rectangle<int> SvgGraphicsContext::getClipBounds() const
{
    const auto& s = state();
    if (s.clipArea.isEmpty() || s.transform.isSingularity())
        return {};
    return pixelsContaining (canvasBounds (s.clipArea).transformedBy (s.transform.inverted()));
}

bool SvgGraphicsContext::isClipEmpty() const
{
    return state().clipArea.isEmpty();
}

void SvgGraphicsContext::clipToCanvasRectangles (juce::RectangleList<int> area)
{
    auto& s = state();
    if (s.clipArea.isEmpty())
        return;

    auto outside = s.clipArea;
    outside.subtract (area);
    if (outside.isEmpty())
        return; // the clip lies inside already

    s.clipArea.clipTo (area);
    if (s.clipArea.isEmpty())
        return; // nothing will be drawn: no group needed
    area.clipTo (s.clipArea.getBounds());

    // A rectangle clip that no saved state shares and that is not written yet
    // takes this one in, rather than nesting another group.
    auto& groups = s.groups;
    if (! groups.empty() && groups.back()->kind == Group::Kind::rectangles && groups.back().use_count() == 1)
    {
        groups.back()->rectangles.clipTo (area);
        return;
    }

    auto group = std::make_shared<Group>();
    group->kind = Group::Kind::rectangles;
    group->rectangles = std::move (area);
    groups.push_back (std::move (group));
}

void SvgGraphicsContext::clipToCanvasPath (juce::Path area)
{
    auto& s = state();
    if (s.clipArea.isEmpty())
        return;

    s.clipArea.clipTo (pixelsContaining (area.getBounds()));
    if (s.clipArea.isEmpty())
        return;

    auto group = std::make_shared<Group>();
    group->kind = Group::Kind::path;
    group->path = std::move (area);
    s.groups.push_back (std::move (group));
}

//==============================================================================
void SvgGraphicsContext::saveState()
{
    auto copy = stack.back();
    stack.push_back (std::move (copy));
}

void SvgGraphicsContext::restoreState()
{
    if (stack.size() > 1)
        stack.pop_back();
}

void SvgGraphicsContext::beginTransparencyLayer (float opacity)
{
    saveState();
    auto layer = std::make_shared<Group>();
    layer->kind = Group::Kind::layer;
    layer->opacity = opacity;
    state().groups.push_back (std::move (layer));
}

void SvgGraphicsContext::endTransparencyLayer()
{
    restoreState();
}

//==============================================================================
void SvgGraphicsContext::setFill (const juce::FillType& fill)
{
    state().fill = fill;
}

void SvgGraphicsContext::setOpacity (float opacity)
{
    state().fill.setOpacity (opacity);
}

void SvgGraphicsContext::setInterpolationQuality (juce::Graphics::ResamplingQuality quality)
{
    state().quality = quality;
}

//==============================================================================
void SvgGraphicsContext::fillAll()
{
    fillCanvasRectangle (canvasBounds (state().clipArea));
}

void SvgGraphicsContext::fillRect (const juce::Rectangle<int>& r, bool)
{
    fillRect (r.toFloat());
}

void SvgGraphicsContext::fillRect (const juce::Rectangle<float>& r)
{
    if (r.isEmpty())
        return;

    const auto& t = state().transform;
    if (isAxisAligned (t))
    {
        fillCanvasRectangle (r.transformedBy (t));
    }
    else
    {
        juce::Path area;
        area.addRectangle (r);
        fillPath (area, {});
    }
}

void SvgGraphicsContext::fillRectList (const juce::RectangleList<float>& list)
{
    if (list.getNumRectangles() == 1)
    {
        fillRect (list.getRectangle (0));
        return;
    }

    juce::Path area;
    for (const auto& r : list)
        area.addRectangle (r);
    fillPath (area, {});
}

void SvgGraphicsContext::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    if (path.isEmpty())
        return;

    const auto toCanvas = t.followedBy (state().transform);
    const auto bounds = path.getBoundsTransformed (toCanvas);
    if (! isFinite (bounds) || ! bounds.intersects (canvasBounds (state().clipArea)) || ! prepareToDraw())
        return;

    const auto fill = fillAttributes();
    body << "<path d=\"";
    writePathData (body, path, toCanvas);
    body << "\"" << (path.isUsingNonZeroWinding() ? "" : " fill-rule=\"evenodd\"") << fill << "/>\n";
}

void SvgGraphicsContext::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    const auto& s = state();
    if (! image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0 || s.fill.colour.isTransparent()
        || s.clipArea.isEmpty())
        return;

    const auto toCanvas = placeImage (t.followedBy (s.transform), s.quality);
    const auto bounds = image.getBounds().toFloat().transformedBy (toCanvas);
    if (toCanvas.isSingularity() || ! isFinite (bounds) || ! bounds.intersects (canvasBounds (s.clipArea)))
        return;

    openGroupsInForce();
    body << imageElement (image, toCanvas, s.quality, s.fill.colour.getFloatAlpha()) << "\n";
}

void SvgGraphicsContext::drawLine (const juce::Line<float>& line)
{
    juce::Path stroke;
    stroke.addLineSegment (line, 1.0f);
    fillPath (stroke, {});
}

//==============================================================================
void SvgGraphicsContext::setFont (const juce::Font& font)
{
    state().font = font;
}

const juce::Font& SvgGraphicsContext::getFont()
{
    return state().font;
}

void SvgGraphicsContext::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    const auto& s = state();
    const auto typeface = s.font.getTypefacePtr();
    juce::Path outline;
    if (typeface == nullptr || ! typeface->getOutlineForGlyph (glyphNumber, outline) || outline.isEmpty())
        return;

    // On screen, a glyph at a plain position sits on a whole pixel row (and
    // column, in a hinted typeface); so it does here.
    auto placement = t;
    const auto& view = s.transform;
    if (t.isOnlyTranslation() && isAxisAligned (view) && view.mat00 > 0.0f && view.mat11 > 0.0f)
    {
        auto x = t.getTranslationX(), y = t.getTranslationY();
        view.transformPoint (x, y);
        const auto dx = typeface->isHinted() ? std::round (x) - x : 0.0f;
        placement = t.translated (dx / view.mat00, (std::round (y) - y) / view.mat11);
    }

    const auto height = s.font.getHeight();
    fillPath (outline, juce::AffineTransform::scale (height * s.font.getHorizontalScale(), height).followedBy (placement));
}

//==============================================================================
bool SvgGraphicsContext::prepareToDraw()
{
    const auto& s = state();
    if (s.clipArea.isEmpty() || s.fill.isInvisible())
        return false;
    openGroupsInForce();
    return true;
}

void SvgGraphicsContext::openGroupsInForce()
{
    const auto& wanted = state().groups;
    size_t common = 0;
    while (common < openGroups.size() && common < wanted.size() && openGroups[common] == wanted[common])
        ++common;

    while (openGroups.size() > common)
    {
        body << "</g>\n";
        openGroups.pop_back();
    }

    for (auto i = common; i < wanted.size(); ++i)
    {
        openGroup (*wanted[i]);
        openGroups.push_back (wanted[i]);
    }
}

void SvgGraphicsContext::openGroup (const Group& group)
{
    if (group.kind == Group::Kind::layer)
    {
        body << "<g opacity=\"" << number (juce::jlimit (0.0f, 1.0f, group.opacity)) << "\">\n";
        return;
    }

    const auto id = newId ("clip");
    definitions << "<clipPath id=\"" << id << "\"><path d=\"";
    if (group.kind == Group::Kind::rectangles)
        writeRectanglesData (definitions, group.rectangles);
    else
        writePathData (definitions, group.path, {});
    definitions << "\"";
    if (group.kind == Group::Kind::path && ! group.path.isUsingNonZeroWinding())
        definitions << " clip-rule=\"evenodd\" fill-rule=\"evenodd\"";
    definitions << "/></clipPath>\n";

    body << "<g clip-path=\"url(#" << id << ")\">\n";
}

void SvgGraphicsContext::fillCanvasRectangle (juce::Rectangle<float> area)
{
    area = area.getIntersection (canvasBounds (state().clipArea));
    if (! isFinite (area) || area.isEmpty() || ! prepareToDraw())
        return;

    const auto fill = fillAttributes();
    body << "<rect x=\"" << number (area.getX()) << "\" y=\"" << number (area.getY()) << "\" width=\""
         << number (area.getWidth()) << "\" height=\"" << number (area.getHeight()) << "\"" << fill << "/>\n";
}

juce::String SvgGraphicsContext::fillAttributes()
{
    const auto& s = state();
    const auto& fill = s.fill;
    if (fill.isColour())
        return colourAttributes (fill.colour);

    const auto id = paintServerId (fill, fill.transform.followedBy (s.transform));
    if (id.isNotEmpty())
        return " fill=\"url(#" + id + ")\"" + opacityAttribute ("fill-opacity", fill.getOpacity());

    // A gradient of no length shows its last colour.
    if (fill.isGradient() && fill.gradient->getNumColours() > 0)
        return colourAttributes (fill.gradient->getColour (fill.gradient->getNumColours() - 1)
                                     .withMultipliedAlpha (fill.getOpacity()));
    return " fill=\"none\"";
}

juce::String SvgGraphicsContext::paintServerId (const juce::FillType& fill, const juce::AffineTransform& toCanvas)
{
    auto key = fill;
    key.setOpacity (1.0f);
    if (lastPaintId.isNotEmpty() && key == lastPaint && toCanvas == lastPaintTransform)
        return lastPaintId;

    juce::String id, definition;
    if (fill.isGradient())
    {
        id = newId ("gradient");
        definition = gradientDefinition (id, *fill.gradient, toCanvas);
    }
    else if (fill.isTiledImage() && fill.image.isValid() && ! toCanvas.isSingularity())
    {
        id = newId ("pattern");
        definition << "<pattern id=\"" << id << "\" patternUnits=\"userSpaceOnUse\" width=\"" << fill.image.getWidth()
                   << "\" height=\"" << fill.image.getHeight() << "\" patternTransform=\"" << matrix (toCanvas) << "\">"
                   << imageElement (fill.image, {}, state().quality, 1.0f) << "</pattern>\n";
    }

    if (definition.isEmpty())
        return {};

    definitions << definition;
    lastPaint = key;
    lastPaintTransform = toCanvas;
    lastPaintId = id;
    return id;
}

juce::String SvgGraphicsContext::newId (const char* prefix)
{
    return juce::String (prefix) + juce::String (nextId++);
}

//==============================================================================
juce::String drawAsSvg (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    SvgGraphicsContext context (width, height);
    if (draw != nullptr)
    {
        juce::Graphics g (context);
        draw (g);
    }
    return context.getDocument();
}
