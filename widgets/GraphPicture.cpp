/*
 * Draws response graphs side by side with their axes and saves the result to a file.
 * writeGraphPicture chooses the format and gives drawGraphPicture a Graphics made for it, so PNG
 * and SVG run the same drawing code. Each graph gets a column, in which drawOneGraph resizes the
 * live component, paints it, adds the labels and puts its old bounds back.
 */
#include "widgets/GraphPicture.h"
#include "widgets/SvgContext.h"

namespace
{
constexpr int leftMargin = 58, rightMargin = 16, topMargin = 10, bottomMargin = 28;
constexpr juce::uint32 pictureBackground = 0xff1c1c1c, labelColour = 0xffc8c8c8;

juce::String frequencyText (int hz)
{
    // The division drops the remainder, so only whole thousands read right: 2000 gives "2k", but
    // 1500 would give "1k".
    return hz >= 1000 ? juce::String (hz / 1000) + "k" : juce::String (hz);
}
} // namespace

void paintValueAxis (juce::Graphics& g, const EQGraph& graph, juce::Rectangle<int> graphBounds)
{
    g.setColour (juce::Colour (labelColour));
    g.setFont (11.0f);
    for (const auto& [value, text] : graph.axisLabels())
    {
        const int y = graphBounds.getY() + juce::roundToInt (graph.valueToY (value, (float) graphBounds.getHeight()));
        // The box is 14 high and starts 7 above y, which centres the text on its value; it ends 4
        // pixels left of the graph.
        g.drawText (text, graphBounds.getX() - 54, y - 7, 50, 14, juce::Justification::centredRight);
    }
}

namespace
{
void drawOneGraph (juce::Graphics& g, EQGraph& graph, int left, int width, int height)
{
    // At least 1 x 1, however narrow the column: a width of 60 less the margins' 74 would be -14.
    const juce::Rectangle<int> area (left + leftMargin, topMargin, juce::jmax (1, width - leftMargin - rightMargin),
                                     juce::jmax (1, height - topMargin - bottomMargin));
    const auto shownSize = graph.getBounds();
    graph.setSize (area.getWidth(), area.getHeight());
    {
        // Undoes the origin and the clip at the end of this block, since the labels below lie
        // outside the graph and use the picture's coordinates.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());
        g.reduceClipRegion (0, 0, area.getWidth(), area.getHeight());
        graph.paintEntireComponent (g, true);
    }
    paintValueAxis (g, graph, area);
    g.setColour (juce::Colour (labelColour));
    g.setFont (11.0f);
    if (graph.view() == ResponseView::level)
        g.drawText ("dB", left + 4, topMargin - 2, leftMargin - 8, 14, juce::Justification::centredRight);
    for (int hz : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        const int x = area.getX() + juce::roundToInt (EQGraph::frequencyToX ((float) hz, (float) area.getWidth()));
        g.drawText (frequencyText (hz), x - 20, area.getBottom() + 4, 40, 14, juce::Justification::centred);
    }
    g.drawText ("Hz", area.getRight() - 40, area.getBottom() + 14, 40, 14, juce::Justification::centredRight);
    graph.setBounds (shownSize);
}
} // namespace

void drawGraphPicture (juce::Graphics& g, const std::vector<EQGraph*>& graphs, int width, int height)
{
    g.fillAll (juce::Colour (pictureBackground));
    const int count = juce::jmax (1, (int) graphs.size());
    // Both edges of a column come from the same division, so columns meet without gaps: 1000
    // pixels for 3 graphs give widths of 333, 333 and 334. A null entry leaves its column blank.
    for (int i = 0; i < (int) graphs.size(); ++i)
        if (graphs[(size_t) i] != nullptr)
            drawOneGraph (g, *graphs[(size_t) i], width * i / count, width * (i + 1) / count - width * i / count, height);
}

juce::Result writeGraphPicture (const std::vector<EQGraph*>& graphs, const juce::File& file, int width, int height)
{
    if (width < 100 || height < 80 || width > 10000 || height > 10000)
        return juce::Result::fail ("the picture's size must be from 100 x 80 to 10000 x 10000 pixels");
    // The picture is made whole in memory first, so a failed PNG encoding leaves the file
    // untouched.
    juce::MemoryOutputStream bytes;
    if (file.hasFileExtension ("svg"))
        bytes << drawAsSvg (width, height, [&] (juce::Graphics& g) { drawGraphPicture (g, graphs, width, height); });
    else
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            drawGraphPicture (g, graphs, width, height);
        }
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, bytes))
            return juce::Result::fail ("the PNG image could not be made");
    }
    if (! file.replaceWithData (bytes.getData(), bytes.getDataSize()))
        return juce::Result::fail ("can't write " + file.getFullPathName());
    return juce::Result::ok();
}
