// The measurements in the graphs: what the graph draws of a measured
// speaker (level, phase, group delay at the display's columns), the
// program's measurement store, and the crossover page's controls for them
// (loading, refusing a broken file, Align as one undo step, export). The
// expected values come from analog models written out here.
#include "app/ProgramGlobals.h"
#include "measure/GraphTraces.h"
#include "measure/SpeakerMeasurements.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "tests/MeasuredResponses.h"
#include "tests/TestSupport.h"
#include "widgets/GraphPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

using namespace measuretest;

namespace
{
// A measurement file of a response, at `level` dB in its pass band.
juce::File measurementFile (const juce::File& folder, const char* name, const std::function<C (double)>& h, double level,
                            int perOctave = 48)
{
    auto file = folder.getChildFile (name);
    file.replaceWithText (measurementText (logFrequencies (10.0, 24000.0, perOctave), h, true, level));
    return file;
}

// A woofer: a second-order high-pass at 50 Hz (Q 0.7), its sound late by
// the time of flight to the microphone.
C woofer (double f, double lateMs = 0.0)
{
    const C s (0.0, f / 50.0);
    return s * s / (s * s + s / 0.7 + 1.0) * std::polar (1.0, -2.0 * pi * f * lateMs / 1000.0);
}

const Trace* findTrace (const GraphTraces& traces, TraceRole role, int channel)
{
    for (const auto& t : traces.traces)
        if (t.role == role && t.channel == channel)
            return &t;
    return nullptr;
}

struct MeasuredGraphFixture : ::testing::Test
{
    juce::TemporaryFile folderFile;
    juce::File folder = folderFile.getFile();
    MeasuredGraphFixture() { folder.createDirectory(); }
    ~MeasuredGraphFixture() override { folder.deleteRecursively(); }
};
} // namespace

// At the display's columns, with a raw woofer measurement 3 ms late (192
// points an octave): the prediction's level (relative to the file's highest
// third-octave level), phase and group delay agree with the analog model
// times the channel's settings (a 1 ms delay), even where the delay turns
// the phase by more than half a turn from one column to the next.
TEST_F (MeasuredGraphFixture, TracesAtTheColumnsAgreeWithTheModel)
{
    Croot tree;
    loadBuiltinSettings (tree);
    tree.channels[0]->delay->del->setValue (1.0f);
    SpeakerMeasurements store;
    const auto late = [] (double f) { return woofer (f, 3.0); };
    ASSERT_EQ (store.load (0, measurementFile (folder, "woofer.txt", late, 90.0, 192), false, tree), "");
    const auto hz = logFrequencies (20.0, 20000.0, 66);
    const auto expected = [] (double f) { return woofer (f, 3.0) * std::polar (1.0, -2.0 * pi * f * 0.001); };

    GraphRequest request;
    request.page = GraphRequest::Page::crossover;
    request.channelBShown = false;
    for (auto view : { ResponseView::level, ResponseView::phase, ResponseView::groupDelay })
    {
        request.view = view;
        const auto traces = graphTraces (tree, store, request, hz);
        const Trace* predicted = findTrace (traces, TraceRole::predicted, 0);
        ASSERT_NE (predicted, nullptr);
        ASSERT_EQ (predicted->values.size(), hz.size());
        EXPECT_EQ (findTrace (traces, TraceRole::filters, 0) != nullptr, view != ResponseView::level);
        EXPECT_EQ (findTrace (traces, TraceRole::sum, -1), nullptr);
        for (size_t i = 1; i + 1 < hz.size(); ++i)
        {
            SCOPED_TRACE (juce::String (hz[i]).toStdString() + " Hz");
            const C want = expected (hz[i]);
            if (view == ResponseView::level)
                // The pass band is at 90 dB, drawn at 0 dB.
                EXPECT_NEAR (predicted->values[i], 20.0 * std::log10 (std::abs (want)), 0.05);
            else if (view == ResponseView::phase)
                EXPECT_LT (std::abs (std::arg (std::polar (1.0, predicted->values[i] * pi / 180.0) / want)) * 180.0 / pi, 0.5);
            else
            {
                const double gd = groupDelayMs (expected, hz[i]);
                EXPECT_NEAR (predicted->values[i], gd, std::max (0.01, 0.01 * gd));
            }
        }
    }
    EXPECT_NEAR (store.referenceDb(), 90.0, 0.1);
}

// Both channels measured: the sum is the complex sum of the predictions,
// on the crossover page and on the parametric EQ page of either channel.
TEST_F (MeasuredGraphFixture, TheSumAddsBothPredictions)
{
    Croot tree;
    loadBuiltinSettings (tree);
    tree.channels[1]->delay->pol->setStep (180);
    SpeakerMeasurements store;
    const auto flat = [] (double) { return C (1.0, 0.0); };
    ASSERT_EQ (store.load (0, measurementFile (folder, "a.txt", flat, 80.0), false, tree), "");
    const auto late = [] (double f) { return woofer (f, 0.2); };
    ASSERT_EQ (store.load (1, measurementFile (folder, "b.txt", late, 80.0), false, tree), "");
    // Away from the frequencies where the two cancel (the sum's level is
    // ill-conditioned there).
    const std::vector<double> hz { 100.0, 1000.0, 3000.0, 7000.0 };
    for (auto page : { GraphRequest::Page::crossover, GraphRequest::Page::parametricEq })
    {
        GraphRequest request;
        request.page = page;
        const auto traces = graphTraces (tree, store, request, hz);
        const Trace* sum = findTrace (traces, TraceRole::sum, -1);
        ASSERT_NE (sum, nullptr);
        for (size_t i = 0; i < hz.size(); ++i)
            EXPECT_NEAR (sum->values[i], 20.0 * std::log10 (std::abs (1.0 - late (hz[i]))), 0.05) << hz[i] << " Hz";
    }
}

// The store: a file that can't be read changes nothing and names its line;
// the recent files are the last used first, each once, at most eight; the
// remarks say what a prediction leaves out and what was derived.
TEST_F (MeasuredGraphFixture, StoreRefusesBrokenFilesAndRemembersRecentOnes)
{
    Croot tree;
    loadBuiltinSettings (tree);
    SpeakerMeasurements store;
    int changes = 0;
    store.recentChanged = [&] { ++changes; };
    const auto good = measurementFile (folder, "good.txt", [] (double f) { return woofer (f); }, 85.0);
    ASSERT_EQ (store.load (0, good, true, tree), "");
    auto broken = folder.getChildFile ("broken.txt");
    broken.replaceWithText ("100 80 0\n200 80 0\n300 eighty 0\n");
    const auto error = store.load (0, broken, false, tree);
    EXPECT_TRUE (error.startsWith ("broken.txt, line 3: ")) << error;
    EXPECT_TRUE (store.holds (0));
    EXPECT_EQ (store.fileOf (0), good);
    EXPECT_TRUE (store.measurement (0).throughAmplifier);
    EXPECT_TRUE (store.load (1, folder.getChildFile ("missing.txt"), false, tree).startsWith ("missing.txt: "));
    EXPECT_FALSE (store.holds (1));

    for (int i = 0; i < 10; ++i)
        store.hold (1, store.measurement (0), folder.getChildFile ("m" + juce::String (i) + ".frd"));
    store.hold (1, store.measurement (0), good);
    EXPECT_EQ (store.recentFiles().size(), SpeakerMeasurements::mostRecentFiles);
    EXPECT_EQ (store.recentFiles()[0], good.getFullPathName());
    EXPECT_EQ (store.recentFiles()[1], folder.getChildFile ("m9.frd").getFullPathName());
    EXPECT_EQ (changes, 12);

    GraphRequest request;
    request.dynamicEqActive[1] = true;
    auto text = folder.getChildFile ("nophase.frd");
    text.replaceWithText ("20 80\n40 80\n80 80\n160 80\n320 80\n640 80\n1280 80\n2560 80\n5120 80\n10240 80\n");
    ASSERT_EQ (store.load (1, text, false, tree), "");
    const auto remarks = graphTraces (tree, store, request, { 100.0, 1000.0 }).remarks;
    EXPECT_TRUE (remarks.contains ("B: phase derived from the level (minimum phase)")) << remarks.joinIntoString ("; ");
    EXPECT_TRUE (remarks.contains ("B: dynamic EQ on, left out of the prediction")) << remarks.joinIntoString ("; ");
    store.forget (0);
    store.forget (1);
    EXPECT_FALSE (store.holds (0) || store.holds (1));
    EXPECT_TRUE (graphTraces (tree, store, request, { 100.0 }).traces.empty());
}

namespace
{
// The crossover page of a Bi-Amp speaker (LR24 at 2 kHz), online through a
// held session, with scripted boxes.
struct AlignFixture : MeasuredGraphFixture
{
    AlignFixture()
    {
        tree.tree.ampmode->mode->setStep (2);
        tree.tree.channels[0]->xover->lp->type->setStep (8);
        tree.tree.channels[0]->xover->lp->freq->setValue (2000.0f);
        tree.tree.channels[1]->xover->hp->type->setStep (8);
        tree.tree.channels[1]->xover->hp->freq->setValue (2000.0f);
        world.history.valuesArrived (*tree.tree.channels[0]->xover);
        world.history.valuesArrived (*tree.tree.channels[1]->xover);
        world.history.valuesArrived (*tree.tree.ampmode);
        page = std::make_unique<CXoverPage> (world.context, display);
        page->setSession (held.session.get());
        page->setSize (720, 470);
        held.clear();
    }

    ScopedRootTree tree;
    PageWorld world;
    HeldSession held;
    ScriptedDialogs dialogs;
    EqDisplayState display;
    std::unique_ptr<CXoverPage> page;
};
} // namespace

TEST_F (AlignFixture, LoadsAsksHowRefusesBrokenFilesAndAlignsInOneUndoStep)
{
    auto& controls = page->graphControls();
    EXPECT_FALSE (controls.alignButton().isEnabled());
    // The tweeter's sound arrives 0.4 ms after the woofer's.
    const auto flat = measurementFile (folder, "woofer.txt", [] (double) { return C (1.0, 0.0); }, 85.0);
    const auto late = measurementFile (folder, "tweeter.txt", [] (double f) { return std::polar (1.0, -2.0 * pi * f * 0.0004); }, 85.0);

    dialogs.itemToChoose = 1; // raw
    controls.askAndLoad (0, flat);
    ASSERT_EQ (dialogs.questions.size(), 1);
    EXPECT_TRUE (dialogs.questions[0].startsWith ("How was it measured? | Channel A: how was woofer.txt measured?")) << dialogs.questions[0];
    EXPECT_TRUE (world.measurements.holds (0));
    EXPECT_FALSE (world.measurements.measurement (0).throughAmplifier);
    EXPECT_FALSE (controls.alignButton().isEnabled());

    auto broken = folder.getChildFile ("broken.txt");
    broken.replaceWithText ("1000 80 0\n900 80 0\n");
    controls.askAndLoad (1, broken);
    EXPECT_EQ (dialogs.questions.size(), 1); // refused before asking how it was measured
    ASSERT_EQ (dialogs.messages.size(), 1);
    EXPECT_TRUE (dialogs.messages[0].contains ("broken.txt, line 2: ")) << dialogs.messages[0];
    EXPECT_TRUE (dialogs.messages[0].contains ("Nothing was changed.")) << dialogs.messages[0];
    EXPECT_FALSE (world.measurements.holds (1));

    dialogs.fileToGive = late;
    controls.chooseMeasurement (1);
    EXPECT_TRUE (world.measurements.holds (1));
    EXPECT_TRUE (controls.alignButton().isEnabled());

    // The graph draws both measurements, both predictions and their sum.
    juce::Image shot = page->graph().createComponentSnapshot (page->graph().getLocalBounds());
    EXPECT_EQ (page->graph().shownTraces().traces.size(), 5u);

    // Align: channel A waits 0.40 ms; one step, sent, undone in one.
    dialogs.answerOk = true;
    controls.align();
    ASSERT_EQ (dialogs.questions.size(), 3);
    EXPECT_TRUE (dialogs.questions[2].startsWith ("Align | delay A +0.40 ms (0.00 -> 0.40 ms)")) << dialogs.questions[2];
    EXPECT_TRUE (dialogs.questions[2].contains ("coherence loss: ")) << dialogs.questions[2];
    EXPECT_TRUE (dialogs.questions[2].contains ("polarity B 0 deg (kept)")) << dialogs.questions[2];
    EXPECT_FLOAT_EQ (tree.tree.channels[0]->delay->del->getValue(), 0.4f);
    EXPECT_TRUE (held.sentTo ("/channel/1/delay")) << held.sent().joinIntoString (" ");
    world.history.tick();
    EXPECT_EQ (world.history.undoName(), "Align");
    EXPECT_TRUE (world.history.undo());
    EXPECT_FLOAT_EQ (tree.tree.channels[0]->delay->del->getValue(), 0.0f);
    EXPECT_FALSE (world.history.canUndo());

    // Cancel changes nothing.
    dialogs.answerOk = false;
    controls.align();
    EXPECT_FLOAT_EQ (tree.tree.channels[0]->delay->del->getValue(), 0.0f);
}

TEST_F (AlignFixture, ExportsWhatTheGraphShowsAsPngAndSvg)
{
    const auto woofer = measurementFile (folder, "woofer.txt", [] (double) { return C (1.0, 0.0); }, 85.0);
    page->graphControls().askAndLoad (0, woofer);
    page->graphControls().viewBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (page->graph().view(), ResponseView::phase);
    const auto bounds = page->graph().getBounds();
    for (const char* name : { "graph.png", "graph.svg" })
    {
        dialogs.fileToGive = folder.getChildFile (name);
        page->graphControls().chooseExportFile();
        ASSERT_TRUE (dialogs.fileToGive.existsAsFile()) << name;
        EXPECT_EQ (page->graph().getBounds(), bounds); // the window's graph keeps its place
    }
    const auto png = juce::ImageFileFormat::loadFrom (folder.getChildFile ("graph.png"));
    EXPECT_EQ (png.getWidth(), GraphControls::exportWidth);
    EXPECT_EQ (png.getHeight(), GraphControls::exportHeight);
    const auto svg = juce::XmlDocument::parse (folder.getChildFile ("graph.svg"));
    ASSERT_NE (svg, nullptr);
    EXPECT_TRUE (svg->hasTagName ("svg"));
    EXPECT_EQ (dialogs.messages.size(), 0) << dialogs.messages.joinIntoString ("; ");
}
