// The response graph drawn without a display, and the filter handles' drag
// and wheel rules with stand-in pages.
#include "model/Nodes.h"
#include "display/DisplayState.h"
#include "app/ProgramGlobals.h"
#include "model/PresetText.h"
#include "tests/TestSupport.h"
#include "widgets/EQGraph.h"
#include "widgets/FilterDrag.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::Image handleImage()
{
    juce::Image image (juce::Image::ARGB, 13, 13, true);
    juce::Graphics (image).fillAll (juce::Colours::red);
    return image;
}

juce::Image render (EQGraph& graph)
{
    return graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
}

juce::uint32 pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

// A graph with no grid and no visible curve, so only markers and handles show.
struct MarkerGraph
{
    MarkerGraph (GraphKind type = parametricEqGraph)
        : graph (type)
    {
        graph.setBounds (0, 0, 660, 150);
        graph.setGridColour (graph.background()); // no grid
        graph.setResponseFunction ([] (int, float) { return -1000.0f; });
        graph.setNumHandles (3);
        for (int i = 0; i < 3; ++i)
            graph.addHandle (i, handleImage());
        graph.setHandleFrequency (0, 1000.0f);
        graph.setHandleFrequency (1, 100.0f);
        graph.setHandleFrequency (2, 10000.0f);
    }
    EQGraph graph;
};
} // namespace

TEST (EqGraph, DefaultsByType)
{
    const struct { int type; unsigned curves; int range; float zero; } cases[] = {
        { 0, 1, 40, 0.5f }, { 1, 2, 30, 0.5f }, { 2, 6, 60, 0.857143f }, { 7, 1, 30, 0.5f } };
    for (const auto& c : cases)
    {
        EQGraph g ((GraphKind) c.type);
        EXPECT_EQ (g.curveCount(), c.curves);
        EXPECT_EQ (g.levelRange(), c.range);
        EXPECT_FLOAT_EQ (g.zeroLine(), c.zero);
        EXPECT_EQ (g.handleCount(), 0u);
        EXPECT_EQ (g.curveFill(), CurveFill::toMiddle);
        EXPECT_EQ (g.selectedBand(), 0);
        EXPECT_EQ (g.shownChannel(), 0);
    }
}

TEST (EqGraph, MarkersAtTheHandlesFrequencies)
{
    MarkerGraph m;
    m.graph.selectBand (9); // no handle of that number: no white marker
    auto image = render (m.graph);
    // Each handle goes in front of those added before it.
    EXPECT_LT (m.graph.getIndexOfChildComponent (m.graph.handle (0)), m.graph.getIndexOfChildComponent (m.graph.handle (1)));
    EXPECT_LT (m.graph.getIndexOfChildComponent (m.graph.handle (1)), m.graph.getIndexOfChildComponent (m.graph.handle (2)));
    // 660 * ln(f / 20) / ln(1000): 373.8, 153.8, 593.8.
    for (int x : { 373, 153, 593 })
    {
        EXPECT_EQ (pixel (image, x, 17), 0xff808080u) << x;
        EXPECT_EQ (pixel (image, x, 18), 0xff000000u) << x;
        EXPECT_EQ (pixel (image, x, 145), 0xff808080u) << x;
        EXPECT_EQ (pixel (image, x, 149), 0xff000000u) << x; // dots stop above h - 2
        EXPECT_EQ (pixel (image, x + 1, 17), 0xff000000u) << x;
    }
    // Handles sit 3 px down, centred on their marker.
    EXPECT_EQ (m.graph.handle (0)->getBounds(), juce::Rectangle<int> (373 - 6, 3, 13, 13));
    EXPECT_EQ (m.graph.handle (1)->getX(), 153 - 6);

    m.graph.selectBand (2);
    image = render (m.graph);
    EXPECT_EQ (pixel (image, 593, 17), 0xffffffffu);
    EXPECT_EQ (pixel (image, 373, 17), 0xff808080u);
    EXPECT_EQ (m.graph.getIndexOfChildComponent (m.graph.handle (2)), m.graph.getNumChildComponents() - 1);

    // Fewer handles hide the rest and their markers; more show them again.
    m.graph.setNumHandles (1);
    image = render (m.graph);
    EXPECT_FALSE (m.graph.handle (1)->isVisible());
    EXPECT_FALSE (m.graph.handle (2)->isVisible());
    EXPECT_EQ (pixel (image, 153, 17), 0xff000000u);
    EXPECT_EQ (pixel (image, 593, 17), 0xff000000u);
    EXPECT_EQ (pixel (image, 373, 17), 0xff808080u);
    m.graph.setNumHandles (3);
    image = render (m.graph);
    EXPECT_TRUE (m.graph.handle (2)->isVisible());
    EXPECT_EQ (pixel (image, 593, 17), 0xffffffffu);
}

TEST (EqGraph, GridZeroLineAndLevelLines)
{
    EQGraph g (parametricEqGraph);
    g.setBounds (0, 0, 660, 150);
    auto image = render (g); // no response function: grid only
    const juce::uint32 grid = 0xff555555u, black = 0xff000000u;
    for (int y : { 18, 37, 56, 93, 112, 131 })
    {
        EXPECT_EQ (pixel (image, 250, y), grid) << y;
        EXPECT_EQ (pixel (image, 250, y + 1), black) << y;
        EXPECT_EQ (pixel (image, 1, y), black) << y; // lines run from x = 2
    }
    EXPECT_EQ (pixel (image, 250, 74), grid); // zero line, 2 px around y = 75
    EXPECT_EQ (pixel (image, 250, 75), grid);
    EXPECT_EQ (pixel (image, 250, 77), black);
    // Vertical lines at 20 Hz (x 0), 50 Hz (x 87.5), 1 kHz (373), 20 kHz (at w, outside).
    for (int x : { 0, 87, 373 })
        EXPECT_EQ (pixel (image, x, 100), grid) << x;
    EXPECT_EQ (pixel (image, 88, 100), black);

    // The dynamic-EQ graph: zero line around 21.43, six level lines in seven bands.
    EQGraph d (dynamicEqGraph);
    d.setBounds (0, 0, 320, 150);
    image = render (d);
    EXPECT_NE (pixel (image, 150, 20), black); // partly covered: 20.43 to 22.43
    EXPECT_NE (pixel (image, 150, 22), black);
    EXPECT_EQ (pixel (image, 150, 24), black);
    for (int y : { 21, 42, 64, 85, 107, 128 })
        EXPECT_EQ (pixel (image, 150, y), grid) << y;
}

TEST (EqGraph, CurvesAndFills)
{
    EQGraph g (crossoverGraph); // crossover: +-30 on the doubled scale
    g.setBounds (0, 0, 660, 150);
    g.setGridColour (g.background()); // no grid
    g.setLineColour (0, juce::Colour (0xff00ff00));
    g.setLineColour (1, juce::Colour (0xffff0000));
    g.setFillColour (0, juce::Colour (0xff0000ff));
    int calls = 0;
    g.setResponseFunction ([&] (int curve, float) {
        ++calls;
        return curve == 0 ? 0.0f : 15.0f;
    });
    g.setNumCurves (1);
    auto image = render (g);
    EXPECT_EQ (calls, 659); // once per column but column 1
    // A flat 0 lies on the zero line; filling to mid-height shows nothing more.
    EXPECT_GT (image.getPixelAt (300, 75).getGreen(), 100); // a 1.5 px line centred on y = 75
    EXPECT_EQ (pixel (image, 300, 60), 0xff000000u);
    EXPECT_EQ (pixel (image, 300, 90), 0xff000000u);

    // Curve 1 at +15 (y = 150 - 1.5 * 75 = 37.5), drawn on top; fill mode 2 fills curve 0 to the bottom.
    g.setNumCurves (2);
    g.setFillMode (CurveFill::toBottom);
    image = render (g);
    EXPECT_EQ (image.getPixelAt (300, 37).getRed(), 255);
    EXPECT_EQ (pixel (image, 300, 120), 0xff0000ffu);
    EXPECT_EQ (pixel (image, 300, 60), 0xff000000u); // curve 1 has no fill colour
}

//==============================================================================
namespace
{
// Stand-in channel tabs that edit the tree's channel 1 bands.
struct PeqStandIn : PeqHandleTarget
{
    Cpeq* handleBand (int band) override { return rootNode->channels[0]->peq->bands[band]; }
    void refreshFromNode (Cnode* node) override { refreshed.add (node); }
    void bandEdited (int band) override { edited.add (band); }
    void openValueFields (int band) override { opened.add (band); }
    juce::Array<Cnode*> refreshed;
    juce::Array<int> opened;
    juce::Array<int> edited;
};

struct DeqStandIn : DeqHandleTarget
{
    Cdeq* handleBand (int band) override { return rootNode->channels[0]->deq->bands[band]; }
    void refreshFromNode (Cnode* node) override { refreshed.add (node); }
    void bandEdited (int band, DeqPart part) override { edited.add (band * 10 + part); }
    void openValueFields (int band) override { opened.add (band); }
    juce::Array<Cnode*> refreshed;
    juce::Array<int> opened;
    juce::Array<int> edited;
};

struct HandleFixture : ::testing::Test
{
    HandleFixture()
    {
        HandleTargets targets;
        targets.peq[0] = &peq;
        targets.deq[0] = &deq;
        peqGraph.setHandleTargets (targets);
        deqGraph.setHandleTargets (targets);
    }
    // A drag: pressed at the centre (6, 6), moved by (dx, dy) per event.
    static void drag (filter_drag& h, std::initializer_list<std::pair<int, int>> moves)
    {
        h.pressedAt (6, 6);
        for (auto [x, y] : moves)
            h.dragTo (x, y);
    }

    // A handle of band (slot) index on a graph of the kind, as the pages add them.
    filter_drag& handleOn (EQGraph& graph, int index)
    {
        graph.addHandle (index, handleImage());
        return *graph.handle (index);
    }

    ScopedRootTree tree;

    PageWorld world;
    PeqStandIn peq;
    DeqStandIn deq;
    EQGraph peqGraph { parametricEqGraph };
    EQGraph deqGraph { dynamicEqGraph };
};
} // namespace

TEST_F (HandleFixture, ParametricBandDragAndWheel)
{
    filter_drag& h = handleOn (peqGraph, 2);
    Cpeq& band = *rootNode->channels[0]->peq->bands[2];
    band.type->readText ("PEQ");
    band.freq->setStep (300);
    band.gain->setValue (0.0f);
    band.qual->setStep (50);

    drag (h, { { 16, 6 } }); // 10 px right of the centre: 10 steps, a factor 1000^(10/600)
    EXPECT_EQ (band.freq->getStep(), 310);
    EXPECT_EQ (peq.edited, juce::Array<int> (2));
    EXPECT_EQ (peq.refreshed[0], &band);
    EXPECT_EQ (peqGraph.selectedBand(), 2);

    drag (h, { { 6, 9 } }); // 3 px down: -0.5 dB, the third pixel waits
    EXPECT_FLOAT_EQ (band.gain->getValue(), -0.5f);
    EXPECT_EQ (h.lastPosition().y, 9);
    drag (h, { { 6, 7 } }); // 1 px: nothing yet
    EXPECT_FLOAT_EQ (band.gain->getValue(), -0.5f);
    EXPECT_EQ (h.lastPosition().y, 6);
    h.dragTo (6, 8); // now 2 px from lastY
    EXPECT_FLOAT_EQ (band.gain->getValue(), -1.0f);
    h.dragTo (6, 0); // 8 px up: +2 dB
    EXPECT_FLOAT_EQ (band.gain->getValue(), 1.0f);

    h.wheelStep (1.0f);
    EXPECT_EQ (band.qual->getStep(), 51);
    h.wheelStep (0.0f); // no vertical movement counts as up
    EXPECT_EQ (band.qual->getStep(), 52);
    h.wheelStep (-0.5f);
    EXPECT_EQ (band.qual->getStep(), 51);
    band.qual->setStep (100);
    h.wheelStep (1.0f);
    EXPECT_EQ (band.qual->getStep(), 100);
    band.qual->setValue (1.03f); // between two steps: truncated, then moved
    const int truncated = band.qual->getStep();
    h.wheelStep (1.0f);
    EXPECT_EQ (band.qual->getStep(), truncated + 1);
}

TEST_F (HandleFixture, OffParametricBandOnlyMovesSideways)
{
    filter_drag& h = handleOn (peqGraph, 5);
    Cpeq& band = *rootNode->channels[0]->peq->bands[5];
    band.type->readText ("OFF");
    band.freq->setStep (100);
    band.gain->setValue (3.0f);
    band.qual->setStep (40);
    drag (h, { { 4, 20 } });
    EXPECT_EQ (band.freq->getStep(), 98);
    EXPECT_FLOAT_EQ (band.gain->getValue(), 3.0f);
    h.wheelStep (1.0f);
    EXPECT_EQ (band.qual->getStep(), 40);
    EXPECT_EQ (peqGraph.selectedBand(), 5);
    h.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &h, &h, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (h.lastPosition().x, 0);
    EXPECT_EQ (h.lastPosition().y, 0);
}

TEST_F (HandleFixture, DynamicBandDragAndWheel)
{
    filter_drag& h = handleOn (deqGraph, 1);
    Cdeq& band = *rootNode->channels[0]->deq->bands[1];
    band.filt->type->readText ("BP");
    band.filt->freq->setStep (200);
    band.filt->qual->setStep (50);
    band.comp->mgain->setValue (0.0f);
    deqGraph.selectBand (3);

    drag (h, { { 16, 6 } }); // 10 px: 20 steps
    EXPECT_EQ (band.filt->freq->getStep(), 220);
    drag (h, { { 6, 3 } }); // 3 px up: +1.5 dB
    EXPECT_FLOAT_EQ (band.comp->mgain->getValue(), 1.5f);
    h.dragTo (6, 4); // one pixel acts at once here
    EXPECT_FLOAT_EQ (band.comp->mgain->getValue(), 1.0f);
    EXPECT_EQ (deq.edited, juce::Array<int> (12, 10, 10));
    EXPECT_EQ (deq.refreshed[0], band.filt);
    EXPECT_EQ (deq.refreshed[1], band.comp);
    h.wheelStep (-1.0f);
    EXPECT_EQ (band.filt->qual->getStep(), 49);
    EXPECT_EQ (deqGraph.selectedBand(), 3); // never changed by these handles

    band.filt->type->readText ("OFF");
    drag (h, { { 6, 0 } });
    EXPECT_FLOAT_EQ (band.comp->mgain->getValue(), 1.0f);
    h.wheelStep (1.0f);
    EXPECT_EQ (band.filt->qual->getStep(), 49);
    drag (h, { { 7, 6 } });
    EXPECT_EQ (band.filt->freq->getStep(), 222);
}

TEST_F (HandleFixture, CrossoverHandles)
{
    HeldSession held;
    EqDisplayState display;
    CXoverPage page { world.context, display };
    xoverPage = &page;
    page.setSession (held.session.get());
    world.modes.show (modeOfStep (0));
    filter_drag& h = *page.graph().handle (1);
    Cxover& lp = *page.filterNode (1);
    lp.type->readText ("BUT6");
    lp.freq->setStep (300);
    held.clear();

    drag (h, { { 11, 30 } }); // sideways 5 steps; vertical movement is ignored
    EXPECT_EQ (lp.freq->getStep(), 305);
    EXPECT_EQ (lp.type->getStep(), 1);
    EXPECT_TRUE (held.sentTo ("/channel/1/xover/lp"));
    EXPECT_EQ (page.graph().selectedBand(), 1);

    h.wheelStep (-1.0f); // never turns the filter off
    EXPECT_EQ (lp.type->getStep(), 1);
    h.wheelStep (1.0f);
    EXPECT_EQ (lp.type->getStep(), 2);
    lp.type->setStep (10);
    h.wheelStep (1.0f);
    EXPECT_EQ (lp.type->getStep(), 10);
    xoverPage = nullptr;
}

TEST_F (HandleFixture, HandlesEditOnlyTheTargetsOfTheirGraph)
{
    // A graph whose page gave it no targets: its handles change nothing.
    for (GraphKind kind : { parametricEqGraph, dynamicEqGraph, crossoverGraph })
    {
        EQGraph bare (kind);
        filter_drag& h = handleOn (bare, 1);
        Cpeq& band = *rootNode->channels[0]->peq->bands[1];
        Cdeq& deqBand = *rootNode->channels[0]->deq->bands[1];
        band.type->readText ("PEQ");
        deqBand.filt->type->readText ("BP");
        const int before = band.freq->getStep(), deqBefore = deqBand.filt->freq->getStep();
        drag (h, { { 16, 20 } });
        h.wheelStep (1.0f);
        EXPECT_EQ (band.freq->getStep(), before) << kind;
        EXPECT_EQ (deqBand.filt->freq->getStep(), deqBefore) << kind;
    }
    EXPECT_TRUE (peq.edited.isEmpty());
    EXPECT_TRUE (deq.edited.isEmpty());

    // Channel B shown on a graph whose targets hold only channel A: nothing.
    peqGraph.setShownChannel (1);
    drag (handleOn (peqGraph, 3), { { 16, 6 } });
    EXPECT_TRUE (peq.edited.isEmpty());
    peqGraph.setShownChannel (0);
    drag (*peqGraph.handle (3), { { 16, 6 } });
    EXPECT_EQ (peq.edited, juce::Array<int> (3));
}
