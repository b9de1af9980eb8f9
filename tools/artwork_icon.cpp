/*
 * Turns an icon description, held as a var tree, into one SVG file and a PNG for each requested
 * size. writeIcon reads all shapes into Shape records first, and both outputs are made from those
 * records, so the vector and pixel versions must follow the same rules for colours, gradients,
 * strokes and stacking. A change to the drawing in paint() therefore needs its counterpart in
 * svgText(). Errors travel up as text, where an empty string means success, and the first one ends
 * the work.
 */
#include "tools/artwork_icon.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace juce;

namespace
{
// A colour given by its palette name or as AARRGGBB / RRGGBB hex digits.
bool colourOf (const var& palette, const String& name, Colour& out)
{
    // The palette is asked first, so an entry whose name looks like hex digits wins over the
    // literal. Its value must itself be hex: names aren't followed a second time.
    const auto text = palette.hasProperty (name) ? palette[Identifier (name)].toString() : name;
    if ((text.length() != 8 && text.length() != 6) || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return false;
    out = Colour ((uint32) text.getHexValue64());
    // Six digits leave the alpha byte at 0, so "ff8800" would be fully transparent without this.
    if (text.length() == 6)
        out = out.withAlpha ((uint8) 0xff);
    return true;
}

String svgColour (Colour c)
{
    // The alpha is left out here and written separately by svgOpacity().
    return "#" + c.toDisplayString (false).toLowerCase();
}

String svgOpacity (const char* attribute, Colour c)
{
    // Opaque colours need no attribute. An alpha of 0x80 is 128 / 255 and gives the value "0.502".
    return c.getAlpha() == 0xff ? String() : " " + String (attribute) + "=\"" + String (c.getFloatAlpha(), 3) + "\"";
}

// One shape of the description: an SVG path, filled with a colour or with a
// vertical gradient over the path's bounds, and/or stroked with round ends.
struct Shape
{
    // The text goes into the SVG unchanged, while the parsed path serves the drawing.
    String data;
    Path path;
    bool filled = false, gradient = false, stroked = false;
    Colour top, bottom, stroke;
    float width = 0.0f;
};

// Returns an empty string on success or the reason for refusal, in which case s may be half filled
// and must be dropped.
String readShape (const var& d, const var& palette, Shape& s)
{
    s.data = d["path"].toString();
    s.path = Drawable::parseSVGPath (s.data);
    if (s.path.isEmpty())
        return "empty or unreadable path '" + s.data + "'";
    const auto fill = d["fill"];
    if (fill.isArray())
    {
        s.filled = s.gradient = true;
        if (fill.size() != 2 || ! colourOf (palette, fill[0], s.top) || ! colourOf (palette, fill[1], s.bottom))
            return "a gradient fill is two colours, top and bottom";
    }
    else if (! fill.isVoid())
    {
        s.filled = true;
        if (! colourOf (palette, fill, s.top))
            return "unknown colour '" + fill.toString() + "'";
        // A plain fill is a gradient between equal colours, so paint() needs no case of its own
        // for it.
        s.bottom = s.top;
    }
    if (! d["stroke"].isVoid())
    {
        s.stroked = true;
        // A missing width reads as 0 and is refused below.
        s.width = (float) d["width"];
        if (! colourOf (palette, d["stroke"], s.stroke) || s.width <= 0.0f)
            return "a stroke needs a known colour and a width above 0";
    }
    if (! s.filled && ! s.stroked)
        return "neither fill nor stroke";
    return {};
}

void paint (Graphics& g, const Shape& s)
{
    if (s.filled)
    {
        const auto b = s.path.getBounds();
        // Both ends share the same x, which makes the gradient vertical, from the top edge of the
        // path's bounds to the bottom edge.
        g.setGradientFill (ColourGradient (s.top, b.getX(), b.getY(), s.bottom, b.getX(), b.getBottom(), false));
        g.fillPath (s.path);
    }
    // Stroked after filling, so the inner half of the line covers the edge of the fill, as in
    // SVG's default order.
    if (s.stroked)
    {
        g.setColour (s.stroke);
        g.strokePath (s.path, PathStrokeType (s.width, PathStrokeType::curved, PathStrokeType::rounded));
    }
}

// The same shapes in SVG: gradients run over each path's bounding box from
// top to bottom, as paint() draws them.
String svgText (const Array<Shape>& shapes, int grid)
{
    String defs, body;
    for (int i = 0; i < shapes.size(); ++i)
    {
        const auto& s = shapes.getReference (i);
        // Without a fill attribute SVG would paint the shape black, so a shape that is only
        // stroked has to say "none".
        String attributes = " fill=\"none\"";
        if (s.gradient)
        {
            // The shape's index makes the id unique within the file.
            const String id = "fill" + String (i);
            defs << "    <linearGradient id=\"" << id << "\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                 << "<stop offset=\"0\" stop-color=\"" << svgColour (s.top) << "\"" << svgOpacity ("stop-opacity", s.top) << "/>"
                 << "<stop offset=\"1\" stop-color=\"" << svgColour (s.bottom) << "\"" << svgOpacity ("stop-opacity", s.bottom) << "/>"
                 << "</linearGradient>\n";
            attributes = " fill=\"url(#" + id + ")\"";
        }
        else if (s.filled)
            attributes = " fill=\"" + svgColour (s.top) + "\"" + svgOpacity ("fill-opacity", s.top);
        if (s.stroked)
            attributes << " stroke=\"" << svgColour (s.stroke) << "\"" << svgOpacity ("stroke-opacity", s.stroke)
                       << " stroke-width=\"" << String (s.width) << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
        body << "  <path d=\"" << s.data << "\"" << attributes << "/>\n";
    }
    const String size (grid);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size
         + "\" viewBox=\"0 0 " + size + " " + size + "\">\n"
         + (defs.isEmpty() ? String() : "  <defs>\n" + defs + "  </defs>\n") + body + "</svg>\n";
}

Image drawIcon (const Array<Shape>& shapes, int grid, int size)
{
    // The last argument clears the image, so whatever the shapes leave uncovered stays
    // transparent.
    Image image (Image::ARGB, size, size, true);
    Graphics g (image);
    // Shapes are given in grid units: a grid of 64 drawn at size 32 is scaled by 0.5, stroke
    // widths included. Later shapes cover earlier ones.
    g.addTransform (AffineTransform::scale ((float) size / (float) grid));
    for (const auto& s : shapes)
        paint (g, s);
    return image;
}
} // namespace

String writePngFile (const Image& image, const File& out)
{
    // FileOutputStream appends to an existing file, so an old PNG has to go first or the new data
    // would land behind it.
    out.deleteFile();
    FileOutputStream stream (out);
    PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return out.getFullPathName() + ": can't write";
    return {};
}

String writeIcon (const var& icon, const var& palette, const File& folder)
{
    const auto name = icon["name"].toString();
    const int grid = icon["grid"];
    const auto sizes = icon["sizes"];
    const auto list = icon["shapes"];
    if (name.isEmpty() || grid <= 0 || ! sizes.isArray() || ! list.isArray())
        return "icon: needs a name, a grid, sizes and shapes";

    // Every shape is read before anything is written, so a bad one leaves the folder untouched.
    // Sizes are checked one by one further down, when the SVG and any earlier PNGs are already on
    // disk.
    Array<Shape> shapes;
    for (int i = 0; i < list.size(); ++i)
    {
        Shape s;
        if (const auto error = readShape (list[i], palette, s); error.isNotEmpty())
            return "icon shape " + String (i + 1) + ": " + error;
        shapes.add (s);
    }
    folder.createDirectory();
    if (! folder.getChildFile (name + ".svg").replaceWithText (svgText (shapes, grid)))
        return folder.getChildFile (name + ".svg").getFullPathName() + ": can't write";
    for (int i = 0; i < sizes.size(); ++i)
    {
        const int size = sizes[i];
        if (size <= 0)
            return "icon: sizes must be above 0";
        // For example, the name "app" and size 32 give "app-32.png".
        const auto out = folder.getChildFile (name + "-" + String (size) + ".png");
        if (const auto error = writePngFile (drawIcon (shapes, grid, size), out); error.isNotEmpty())
            return error;
    }
    return {};
}
