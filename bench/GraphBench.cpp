// Repaints of the response graphs with the software renderer, and a handle
// drag to the end of the repaint it causes.
#include "model/Nodes.h"
#include "display/DisplayState.h"
#include "app/ProgramGlobals.h"
#include "model/PresetText.h"
#include "tests/TestSupport.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void paintGraph (EQGraph& graph, juce::Image& image)
{
    juce::Graphics g (image);
    graph.paintEntireComponent (g, false);
}

// The crossover page with both channels' filters on: two curves, four handles.
struct XoverBench
{
    XoverBench()
    {
        xoverPage = &page;
        const char* keywords[4] = { "LR24", "BUT48", "BES24", "LR12" };
        const int steps[4] = { 50, 300, 280, 560 };
        for (int f = 0; f < 4; ++f)
        {
            page.filterNode (f)->type->readText (keywords[f]);
            page.filterNode (f)->freq->setStep (steps[f]);
            page.changeListenerCallback (page.filterNode (f));
        }
        world.modes.show (modeOfStep (0));
    }
    ~XoverBench() { xoverPage = nullptr; }
    ScopedRootTree tree;
    PageWorld world;
    EqDisplayState display;
    CXoverPage page { world.context, display };
    juce::Image image { juce::Image::ARGB, 660, 150, true };
};

void BM_XoverGraphRepaint (benchmark::State& state)
{
    XoverBench b;
    for (auto _ : state)
        paintGraph (b.page.graph(), b.image);
}
BENCHMARK (BM_XoverGraphRepaint)->Unit (benchmark::kMicrosecond);

void BM_XoverHandleDragToRepaint (benchmark::State& state)
{
    XoverBench b;
    filter_drag& handle = *b.page.graph().handle (1);
    int direction = 1;
    for (auto _ : state)
    {
        // One pixel sideways (alternating, so the filter stays where it is on average).
        handle.dragTo (6 + direction, 6);
        direction = -direction;
        paintGraph (b.page.graph(), b.image);
    }
}
BENCHMARK (BM_XoverHandleDragToRepaint)->Unit (benchmark::kMicrosecond);

// The target: the crossover page's graph with a measurement per channel
// (a 2,000-point file each), both predictions and their sum repainted in at
// most 2 ms, in each view.
void BM_XoverGraphRepaintWithMeasurements (benchmark::State& state)
{
    XoverBench b;
    for (int c = 0; c < 2; ++c)
    {
        LoadedMeasurement m;
        for (int i = 0; i < 2000; ++i)
        {
            const double f = 10.0 * std::pow (2400.0, i / 1999.0), x = f / (c == 0 ? 50.0 : 1500.0);
            m.data.hz.push_back (f);
            m.data.db.push_back (85.0 + 20.0 * std::log10 (x * x / std::sqrt ((1 - x * x) * (1 - x * x) + 2 * x * x)));
            m.data.degrees.push_back (std::fmod (f * 0.36 * (c + 1), 360.0) - 180.0);
        }
        b.world.measurements.hold (c, std::move (m), juce::File());
    }
    b.world.measurements.setSmoothing (12);
    const ResponseView views[] = { ResponseView::level, ResponseView::phase, ResponseView::groupDelay };
    b.page.graph().setView (views[state.range (0)]);
    for (auto _ : state)
        paintGraph (b.page.graph(), b.image);
    state.counters["traces"] = (double) b.page.graph().shownTraces().traces.size();
}
BENCHMARK (BM_XoverGraphRepaintWithMeasurements)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// The parametric EQ graph with eight active biquads, with and without the
// crossover drawn in.
void BM_PeqGraphRepaint (benchmark::State& state)
{
    ScopedRootTree tree;
    PageWorld world;
    EqDisplayState display;
    CXoverPage xover { world.context, display };
    CPeqPage page { world.context, display };
    peqPage = &page;
    xoverPage = &xover;
    CPeqTab& tab = page.channelTab (0);
    const char* types[8] = { "PEQ", "LS12", "PEQ", "HS6", "PEQ", "LS6", "PEQ", "HS12" };
    for (int b = 0; b < 8; ++b)
    {
        tab.handleBand (b)->type->readText (types[b]);
        tab.handleBand (b)->freq->setStep (40 + 70 * b);
        tab.handleBand (b)->gain->setValue ((b % 2 ? -1.0f : 1.0f) * (2.0f + (float) b));
        tab.changeListenerCallback (tab.handleBand (b));
    }
    xover.filterNode (0)->type->readText ("LR24");
    xover.filterNode (1)->type->readText ("BUT24");
    xover.changeListenerCallback (xover.filterNode (0));
    xover.changeListenerCallback (xover.filterNode (1));
    display.displayXover = state.range (0) != 0;
    juce::Image image (juce::Image::ARGB, 660, 150, true);
    for (auto _ : state)
        paintGraph (page.graph(), image);
    display.displayXover = false;
    peqPage = nullptr;
    xoverPage = nullptr;
}
BENCHMARK (BM_PeqGraphRepaint)->ArgName ("xover")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// One repaint of both dynamic-EQ graphs, six level curves each, with both
// bands acting (a cut and a boost).
void BM_DeqGraphsRepaint (benchmark::State& state)
{
    ScopedRootTree tree;
    PageWorld world;
    EqDisplayState display;
    CDeqPage page { world.context, display };
    deqPage = &page;
    for (int b = 0; b < 2; ++b)
    {
        Cdeq& band = *rootNode->channels[0]->deq->bands[b];
        band.filt->type->readText (b == 0 ? "BP" : "HP12");
        band.filt->freq->setValue (b == 0 ? 1000.0f : 4000.0f);
        band.comp->mgain->setValue (b == 0 ? -6.0f : 6.0f);
        band.comp->thres->setValue (-30.0f);
    }
    page.channelTab (0).refreshAll();
    juce::Image images[2] = { { juce::Image::ARGB, 320, 150, true }, { juce::Image::ARGB, 320, 150, true } };
    for (auto _ : state)
        for (int b = 0; b < 2; ++b)
            paintGraph (page.bandGraph (b), images[b]);
    deqPage = nullptr;
}
BENCHMARK (BM_DeqGraphsRepaint)->Unit (benchmark::kMicrosecond);
} // namespace
