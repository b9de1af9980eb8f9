/*
 * Turns the drawing calls of a juce::Graphics into SVG text. A stack of states holds the
 * transform, clip, fill and font; clips and layers only add a Group to the current state, and
 * nothing is written for them until something is drawn. At that point openGroupsInForce closes and
 * opens g elements until those open in the body match the state's list. Shapes are written in
 * canvas coordinates, while clip paths, gradients and patterns go to a separate definitions stream
 * that getDocument puts before the body.
 */
#include "widgets/SvgContext.h"
#include "widgets/SvgMarkup.h"

#include <cmath>

using namespace svg;

//==============================================================================
struct SvgGraphicsContext::Group
{
    enum class Kind
    {
        rectangles, // a clip to whole canvas pixels
        path,       // a clip to a path on the canvas
        layer       // a transparency layer
    };

    // Says which of the members below counts. States share groups by pointer, so a group may be
    // changed only while a single state holds it and it is not open in the body.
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
    // Groups stay open in the body between drawings. They are closed in this copy only, so drawing
    // can go on afterwards and the text can be asked for again.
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
    // The new transform applies first and the earlier one after it, so origins add up: 58, 10
    // followed by 5, 5 puts the local 0, 0 at 63, 15 on the canvas.
    s.transform = t.followedBy (s.transform);
    // With an empty clip the drawing methods write nothing, which keeps infinities and NaNs out of
    // the text until restoreState brings back an earlier state.
    if (! isFinite (s.transform))
        s.clipArea.clear();
}

float SvgGraphicsContext::getPhysicalPixelScaleFactor()
{
    // The determinant is the scale of areas, so its root is a mean scale of lengths: 2 across and
    // 8 down give 4.
    return std::sqrt (std::abs (state().transform.getDeterminant()));
}

//==============================================================================
bool SvgGraphicsContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    const auto& t = state().transform;
    // Under a whole-pixel shift the clip stays a rectangle, which may be merged into the clip
    // before it. Under other transforms it becomes a path with a group of its own.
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
        // Starting from the bounds gives a simpler shape than the exact clip. Nothing shut out
        // earlier comes back, because clipToCanvasRectangles intersects this with the clip in
        // force.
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
    // With the even-odd rule a point inside both outlines counts as outside, which makes the inner
    // rectangle a hole. The hole must therefore stay in the same path as the bounds.
    kept.setUsingNonZeroWinding (false);
    clipToCanvasPath (kept);

    // clipArea may cover more than the true clip, but must not cover less, or visible drawing
    // would be skipped. So the hole is rounded inwards: from 10.4 to 20.6 it takes out only the
    // pixels from 11 up to 20. A rotated hole is left to the path alone.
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
            // A clip path is either in or out at a point, so partial alpha can't be kept: it is
            // cut at about one half.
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
    // A singular transform has no inverse, so there is no local area to give.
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
    // Finds out whether the new area cuts anything off. A clip from 0 to 100 against an area from
    // -10 to 200 leaves nothing outside, so no group is added.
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
    // saveState copies the pointers and openGroups holds one for each group open in the body, so a
    // count of 1 rules out both. Changing a shared group would also alter the clip of a saved
    // state, or one already written.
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

    // clipArea takes in only the pixel bounds of the path, enough to skip drawing that can't show.
    // The exact shape is kept in the group.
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
    // The copy points to the same groups as the state below it, which lets openGroupsInForce
    // recognise them and leave them open.
    stack.push_back (std::move (copy));
}

void SvgGraphicsContext::restoreState()
{
    // The constructor's state is never popped, so one restore too many does no more than nothing
    // and there is still a current state.
    if (stack.size() > 1)
        stack.pop_back();
}

void SvgGraphicsContext::beginTransparencyLayer (float opacity)
{
    // The layer's group belongs to this new state, so endTransparencyLayer drops it just by
    // restoring, and the next drawing closes its element. Saves made inside the layer must be
    // restored before it ends. A layer in which nothing is drawn writes nothing.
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

    // One path for all the rectangles, so that a translucent fill covers an overlap once and not
    // twice.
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
    // prepareToDraw comes last because it writes group elements: a path that misses the clip must
    // not open any.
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
    // An image takes only its alpha from the fill, so the colour is tested here rather than the
    // whole fill, and the groups are opened below without prepareToDraw.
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
    // The thickness is 1 before the transform, so at a scale of 2 the line is 2 canvas pixels
    // wide.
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

// Text is written as filled outlines, so the picture doesn't need the font where it is shown. A
// glyph with an empty outline, such as a space, writes nothing.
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
        // The shift is found in canvas pixels but added in local units, hence the division: a
        // baseline at 20.3 under a scale of 2 moves by -0.3 / 2 = -0.15.
        placement = t.translated (dx / view.mat00, (std::round (y) - y) / view.mat11);
    }

    const auto height = s.font.getHeight();
    // The outline is for a font height of 1, so it is scaled to size before it is placed; the
    // other way round, the position would be scaled too.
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
    // Groups are compared by pointer, so two equal clips made separately count as different.
    // Elements close from the innermost outwards, so everything after the first difference has to
    // go: with A, B, C open and A, D wanted, C and B are closed and D is opened.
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

    // The shape goes into the definitions and the body refers to it by id. It is in canvas
    // coordinates already, and no g element written here carries a transform, so none is needed.
    const auto id = newId ("clip");
    definitions << "<clipPath id=\"" << id << "\"><path d=\"";
    if (group.kind == Group::Kind::rectangles)
        writeRectanglesData (definitions, group.rectangles);
    else
        writePathData (definitions, group.path, {});
    definitions << "\"";
    // Without these rules the hole made by excludeClipRectangle would be filled in, as SVG takes
    // non-zero winding by default.
    if (group.kind == Group::Kind::path && ! group.path.isUsingNonZeroWinding())
        definitions << " clip-rule=\"evenodd\" fill-rule=\"evenodd\"";
    definitions << "/></clipPath>\n";

    body << "<g clip-path=\"url(#" << id << ")\">\n";
}

void SvgGraphicsContext::fillCanvasRectangle (juce::Rectangle<float> area)
{
    // Cuts the rectangle to the clip's bounds, so one from -5000 to 5000 on an unclipped canvas
    // 800 wide is written from 0 to 800. The clip groups do any finer cutting.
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

    // The elements have no transform of their own, so the paint must be carried to the canvas as
    // well: first by the fill's transform, then by the state's.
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
    // Opacity is left out of the comparison because fillAttributes writes it on the element, so
    // fills that differ only in opacity share a definition. Just the last paint is remembered:
    // using A, B and A again defines A twice.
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

    // The empty id makes fillAttributes fall back to a gradient's last colour or to no fill. The
    // number already taken by newId is simply left unused.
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
    // Clips, gradients and patterns draw on one counter, so no number comes twice in a document.
    return juce::String (prefix) + juce::String (nextId++);
}

//==============================================================================
juce::String drawAsSvg (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    SvgGraphicsContext context (width, height);
    // Calling an empty std::function would throw; without one the result is a document with
    // nothing drawn in it.
    if (draw != nullptr)
    {
        juce::Graphics g (context);
        draw (g);
    }
    return context.getDocument();
}
