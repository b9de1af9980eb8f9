// One repaint of both Dynamic EQ graphs, six level curves each, with both
// bands active (software renderer).
//   build/bench/tzv-bench --benchmark_filter=Deq
#include "model/Nodes.h"
#include "pages/Pages.h"
#include "presets/PresetDocument.h"
#include "tests/TestSupport.h"

#include <benchmark/benchmark.h>

// Sets up two bands of channel 0 once, then times nothing but painting their graphs into two
// off-screen images. The tree is declared before the page, so it also outlives it.
static void BM_DeqGraphsRepaint (benchmark::State& state)
{
    ScopedRootTree tree;
    ScriptedDialogs dialogs;
    CDeqPage page;
    for (int b = 0; b < 2; ++b)
    {
        Cdeq& band = *rootNode->channels[0]->deq->bands[b];
        band.filt->type->readText (b == 0 ? "BP" : "HP12");
        band.filt->freq->setValue (b == 0 ? 1000.0f : 4000.0f);
        // Band 0 gets -6 at 1000 and band 1 gets +6 at 4000, so a cut and a boost are both drawn.
        band.comp->mgain->setValue (b == 0 ? -6.0f : 6.0f);
        band.comp->thres->setValue (-30.0f);
    }
    // Refreshed once after the nodes are set and before the loop, which keeps this cost out of the
    // measured time.
    page.channelTabs[0]->refreshAll();
    juce::Image images[2] = { juce::Image (juce::Image::ARGB, 320, 150, true, juce::SoftwareImageType()),
                              juce::Image (juce::Image::ARGB, 320, 150, true, juce::SoftwareImageType()) };
    // One iteration paints both graphs, so the reported time is for the pair.
    for (auto _ : state)
        for (int b = 0; b < 2; ++b)
        {
            juce::Graphics g (images[b]);
            page.bandGraphs[b]->paintEntireComponent (g, true);
        }
    benchmark::DoNotOptimize (images[1].getPixelAt (160, 75));
}
BENCHMARK (BM_DeqGraphsRepaint)->Unit (benchmark::kMillisecond);
