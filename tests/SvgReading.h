// Reading back what the SVG graphics context wrote: the document parsed,
// its elements with the clips and groups around them, their geometry,
// colours and embedded images.
#pragma once

#include "widgets/SvgContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace svgtest
{
using Draw = std::function<void (juce::Graphics&)>;

// Turns SVG text back into values a test can compare. parse hands its caller the owning root,
// while drawn, findId and allElements return raw pointers into that tree, so the root must outlive
// their results. On malformed text parse records a failure but still returns null, so the caller
// checks before dereferencing. drawn starts collect with no clips or opacities and every group on
// the way down adds its own; the clip ids arrive bare, ready for findId. The other helpers turn
// attribute strings into geometry and images.
inline std::unique_ptr<juce::XmlElement> parse (const juce::String& svg)
{
    juce::XmlDocument document (svg);
    auto root = document.getDocumentElement();
    EXPECT_NE (root, nullptr) << document.getLastParseError() << "\n" << svg;
    return root;
}

// "url(#clip3)" gives "clip3"; text without "url(#" gives an empty string.
inline juce::String urlId (const juce::String& reference)
{
    return reference.fromFirstOccurrenceOf ("url(#", false, false).upToFirstOccurrenceOf (")", false, false);
}

// An element of the drawing with the clips and opacities of the groups around it.
struct Placed
{
    const juce::XmlElement* element = nullptr;
    // Outermost group first. A clip-path set on the element itself is not added here.
    juce::StringArray clips;
    juce::Array<double> opacities;
};

// The elements of a tag in drawing order, looking into groups only (not into definitions).
inline void collect (const juce::XmlElement& parent, const juce::String& tag, const Placed& around, std::vector<Placed>& found)
{
    for (auto* child : parent.getChildIterator())
    {
        if (child->hasTagName (tag))
            found.push_back ({ child, around.clips, around.opacities });
        // A separate test, not an else: when the tag is "g", a group is both reported and entered,
        // and its own clip and opacity count only for what is inside it.
        if (child->hasTagName ("g"))
        {
            // A copy for each group, so its clip and opacity do not leak to the siblings that
            // follow.
            auto inner = around;
            if (child->hasAttribute ("clip-path"))
                inner.clips.add (urlId (child->getStringAttribute ("clip-path")));
            if (child->hasAttribute ("opacity"))
                inner.opacities.add (child->getDoubleAttribute ("opacity"));
            collect (*child, tag, inner, found);
        }
    }
}

inline std::vector<Placed> drawn (const juce::XmlElement& root, const juce::String& tag)
{
    std::vector<Placed> found;
    collect (root, tag, {}, found);
    return found;
}

// Depth first from parent itself, entering definitions too, which drawn leaves out. With duplicate
// ids the first in document order wins.
inline const juce::XmlElement* findId (const juce::XmlElement& parent, const juce::String& id)
{
    if (parent.getStringAttribute ("id") == id)
        return &parent;
    for (auto* child : parent.getChildIterator())
        if (auto* found = findId (*child, id))
            return found;
    return nullptr;
}

inline void allElements (const juce::XmlElement& parent, std::vector<const juce::XmlElement*>& found)
{
    for (auto* child : parent.getChildIterator())
    {
        found.push_back (child);
        allElements (*child, found);
    }
}

inline juce::Path pathOf (const juce::XmlElement& element)
{
    return juce::Drawable::parseSVGPath (element.getStringAttribute ("d"));
}

inline juce::Rectangle<double> rectOf (const juce::XmlElement& rect)
{
    return { rect.getDoubleAttribute ("x"), rect.getDoubleAttribute ("y"), rect.getDoubleAttribute ("width"),
             rect.getDoubleAttribute ("height") };
}

// Compares right and bottom edges rather than sizes, so the tolerance holds for each edge.
inline void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance, const juce::String& what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << what;
    EXPECT_NEAR (actual.getRight(), expected.getRight(), tolerance) << what;
    EXPECT_NEAR (actual.getBottom(), expected.getBottom(), tolerance) << what;
}

// The numbers of a matrix(a b c d e f) attribute.
inline juce::Array<double> matrixOf (const juce::String& attribute)
{
    juce::StringArray parts;
    parts.addTokens (attribute.fromFirstOccurrenceOf ("matrix(", false, false).upToFirstOccurrenceOf (")", false, false), " ,", "");
    // "1, 0" leaves an empty token between comma and space; kept, it would read as 0 and shift the
    // numbers after it.
    parts.removeEmptyStrings();
    juce::Array<double> numbers;
    for (const auto& p : parts)
        numbers.add (p.getDoubleValue());
    return numbers;
}

inline juce::Image decodePng (const juce::String& uri)
{
    const juce::String prefix ("data:image/png;base64,");
    // The failure message is cut to 40 characters, so it does not print a whole encoded image.
    EXPECT_TRUE (uri.startsWith (prefix)) << uri.substring (0, 40);
    juce::MemoryOutputStream png;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (png, uri.substring (prefix.length())));
    // The stream reads png's memory without copying it, so png has to live until the decoding
    // ends.
    juce::MemoryInputStream in (png.getData(), png.getDataSize(), false);
    return juce::PNGImageFormat().decodeImage (in);
}

inline bool coloursClose (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace svgtest
