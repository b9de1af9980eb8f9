// tzvctl plot: the graph of the crossover or parametric EQ page as a PNG or
// SVG picture, drawn by the window's own graph without a window.
#include "display/PeqMaths.h"
#include "display/ResponseTable.h"
#include "display/XoverMaths.h"
#include "measure/GraphTraces.h"
#include "model/AmpModes.h"
#include "tools/tzvctl_common.h"
#include "tools/tzvctl_measure.h"
#include "ui/Images.h"
#include "ui/LookAndFeel.h"
#include "widgets/GraphPicture.h"

namespace
{
// What the options of one call add up to, with the defaults for those left out. readPlotOption
// writes one option at a time, so the last of a repeated option wins. An empty out means that
// --out was not given, which plot refuses.
struct PlotCall
{
    ResponseView view = ResponseView::level;
    GraphRequest::Page page = GraphRequest::Page::crossover;
    int channel = 0;
    int smoothing = 0;
    juce::String out;
    int width = 1200, height = 700;
};

// The exit status of a wrong option, else -1.
int readPlotOption (const juce::String& option, const juce::String& value, PlotCall& call)
{
    if (option == "--view")
    {
        const juce::StringArray views { "magnitude", "phase", "delay" };
        if (! views.contains (value))
            return wrongCall ("plot: --view takes magnitude, phase or delay");
        // In the same order as views: the index of the word picks the view, so phase at index 1
        // gives ResponseView::phase. A word added to one list needs its partner in the other.
        const ResponseView shown[] = { ResponseView::level, ResponseView::phase, ResponseView::groupDelay };
        call.view = shown[views.indexOf (value)];
    }
    else if (option == "--page")
    {
        if (value != "xover" && value != "peq")
            return wrongCall ("plot: --page takes xover or peq");
        call.page = value == "xover" ? GraphRequest::Page::crossover : GraphRequest::Page::parametricEq;
    }
    else if (option == "--channel")
    {
        if (value != "A" && value != "B")
            return wrongCall ("plot: --channel takes A or B");
        call.channel = value == "A" ? 0 : 1;
    }
    else if (option == "--smooth")
    {
        if (! juce::StringArray { "1", "3", "6", "12", "24" }.contains (value))
            return wrongCall ("plot: --smooth takes 1, 3, 6, 12 or 24 (1/N octave)");
        call.smoothing = value.getIntValue();
    }
    else if (option == "--out")
    {
        // Only the ending is tested here. The path may be relative, which this JUCE call accepts;
        // it is resolved against the working folder when the picture is written.
        if (! juce::File::createFileWithoutCheckingPath (value).hasFileExtension ("png;svg"))
            return wrongCall ("plot: --out names a .png or .svg file");
        call.out = value;
    }
    else if (option == "--size")
    {
        const auto w = value.upToFirstOccurrenceOf ("x", false, false), h = value.fromFirstOccurrenceOf ("x", false, false);
        // The length test comes before the numbers are read, so a long row of digits can't
        // overflow the int. 1200x700 passes as 1200 and 700; 800x600x2 fails because the second
        // part is then 600x2.
        if (! value.contains ("x") || ! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || w.isEmpty()
            || h.isEmpty() || w.length() > 5 || h.length() > 5 || w.getIntValue() < 100 || h.getIntValue() < 80
            || w.getIntValue() > 10000 || h.getIntValue() > 10000)
            return wrongCall ("plot: --size takes WxH, from 100x80 to 10000x10000");
        call.width = w.getIntValue();
        call.height = h.getIntValue();
    }
    else
        return wrongCall ("plot: what is '" + option + "'?");
    return -1;
}
} // namespace

int plot (const juce::StringArray& args)
{
    PredictCall measured;
    juce::String settingsPath;
    juce::StringArray options;
    if (const int status = takeMeasureCall ("plot", args, measured, settingsPath, options); status >= 0)
        return status;
    PlotCall call;
    for (int i = 0; i + 1 < options.size(); i += 2)
        if (const int status = readPlotOption (options[i], options[i + 1], call); status >= 0)
            return status;
    if (settingsPath.isEmpty() || call.out.isEmpty())
        return wrongCall ("plot takes SETTINGS and --out FILE.png or FILE.svg");

    Tree tree;
    juce::String title;
    if (const auto error = loadFile (tree, settingsPath, title); error.isNotEmpty())
        return fail (settingsPath + ": " + error);
    EqDisplayState display;
    displayStateFromTree (tree, display);
    SpeakerMeasurements measurements;
    measurements.setSmoothing (call.smoothing);
    // The measurements are moved out of the call, so measured.channel must not be read for its
    // data after this loop.
    for (int c = 0; c < 2; ++c)
        if (measured.channel[c].has_value())
            measurements.hold (c, std::move (*measured.channel[c]), juce::File());
    const bool linked = channelsLinked (AmpModes (tree).stored());

    // The graph as its page sets it up.
    const bool crossover = call.page == GraphRequest::Page::crossover;
    EQGraph graph (crossover ? crossoverGraph : parametricEqGraph);
    // The crossover page has four handles and the parametric EQ page eight; the function supplies
    // the picture for each handle's number.
    addFilterHandles (graph, 0, crossover ? 4 : 8, [] (int number) {
        return embeddedImage (("handle_" + juce::String (number) + ".gif").toRawUTF8());
    });
    // Index 0 is channel A and 1 is channel B, for the curves and the measured traces alike.
    const juce::Colour colours[] = { juce::Colour (tzvColours::accentBlue), juce::Colours::white };
    graph.setTraceColours (colours[0], colours[1]);
    if (crossover)
    {
        for (int c = 0; c < 2; ++c)
        {
            graph.setLineColour (c, colours[c]);
            graph.setFillColour (c, colours[c].withAlpha (0.3f));
        }
        // The graph calls this with the number of the curve it draws. display is held by reference
        // and must outlive the graph, which it does because it is declared earlier.
        graph.setResponseFunction ([&display] (int curve, float hz) { return (float) xoverResponse (display, curve, hz); });
        graph.setFillMode (CurveFill::toBottom);
        // Linked channels share one curve and two handles; otherwise there are two curves and four
        // handles. The loop below gives all four handles a frequency in either case.
        graph.setNumCurves (linked ? 1 : 2);
        graph.setNumHandles (linked ? 2 : 4);
        for (int f = 0; f < 4; ++f)
            graph.setHandleFrequency (f, display.xoverFreq[f]);
    }
    else
    {
        graph.setLineColour (0, colours[call.channel]);
        graph.setFillColour (0, colours[call.channel].withAlpha (0.3f));
        graph.setShownChannel (call.channel);
        // The curve number is ignored, since this page draws just the channel chosen with
        // --channel.
        graph.setResponseFunction ([&display, &call] (int, float hz) {
            return (float) peqResponse (display, call.channel, hz, false);
        });
        for (int b = 0; b < 8; ++b)
            graph.setHandleFrequency (b, display.peqFreq[call.channel][b]);
    }
    graph.setView (call.view);
    // Holds all the traces need but the view, which the graph passes when it asks. The function
    // below therefore fills in a copy and leaves request as it was.
    GraphRequest request;
    request.page = call.page;
    request.shownChannel = call.channel;
    request.channelBShown = ! linked;
    for (int c = 0; c < 2; ++c)
        request.dynamicEqActive[c] = display.deqActive[c];
    graph.setTraceSource ([&] (ResponseView view, const std::vector<double>& hz) {
        auto r = request;
        r.view = view;
        return graphTraces (tree, measurements, r, hz);
    });

    // The functions given to the graph refer to locals of this call, so the picture has to be
    // written before it returns.
    if (const auto written = writeGraphPicture ({ &graph }, fileFromArgument (call.out), call.width, call.height); written.failed())
        return fail (call.out + ": " + written.getErrorMessage());
    return 0;
}
