// The Dynamic EQ page: its controls, what each edit sends, what it shows of
// the tree, the amplifier modes, Copy A to B and the band handles.
#include "model/Nodes.h"
#include "display/DeqMaths.h"
#include "app/ProgramGlobals.h"
#include "model/PresetText.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs the Dynamic EQ page against a node tree, a session whose queue the tests can inspect and
// scripted answers to its dialogs. A test edits a control or a node, then checks up to four
// places: the node's value, the addresses queued for sending, the display state and the curves of
// the graphs. The page writes its results into the shared display member, so tests can plant
// values there and see whether a redraw replaced them.
struct DeqPageFixture : ::testing::Test
{
    // The global deqPage is set before the session is attached. Clearing the queue last means that
    // everything found in it later was caused by the test itself.
    DeqPageFixture()
    {
        page = std::make_unique<CDeqPage> (world.context, display);
        deqPage = page.get();
        page->setSession (held.session.get());
        held.clear();
    }
    ~DeqPageFixture() override
    {
        // The global goes first, so that it never points at a page that is being destroyed.
        deqPage = nullptr;
        page.reset();
    }

    CDeqTab& tab (int c = 0) { return page->channelTab (c); }
    // Both indices count from 0 while the addresses count from 1: band (0, 1) is sent as
    // /channel/1/deq/2.
    Cdeq& band (int c, int b) { return *rootNode->channels[c]->deq->bands[b]; }
    // A synchronous notification runs the listeners before setValue returns, so a test can check
    // the result on its next line without pumping messages.
    void turn (juce::Slider* knob, double value) { knob->setValue (value, juce::sendNotificationSync); }
    void choose (juce::ComboBox* box, int id) { box->setSelectedId (id, juce::sendNotificationSync); }
    void click (int c, int b)
    {
        auto* button = tab (c).enableButton (b);
        // The new state is set silently and the handler is then called by hand. It runs once and
        // already sees the toggled state, as it would after a real click.
        button->setToggleState (! button->getToggleState(), juce::dontSendNotification);
        tab (c).buttonClicked (button);
    }
    void typeReturn (juce::TextEditor* field, const char* text)
    {
        field->setText (text, juce::dontSendNotification);
        // This goes to channel A's tab whatever field is passed, so it serves only the fields of
        // that tab.
        tab().textEditorReturnKeyPressed (*field);
    }
    // A node changed from outside (the amplifier, a preset).
    void arrives (Cnode& node)
    {
        node.valuesArrived();
        // Delivers pending messages before returning, so that the controls can be checked straight
        // after the call.
        pumpMessages();
    }
    juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

    // Declared first and so destroyed last: the tree, and likewise the world and the display
    // state, outlive the page that uses them.
    ScopedRootTree tree;

    PageWorld world;
    HeldSession held;
    ScriptedDialogs dialogs;
    EqDisplayState display;
    std::unique_ptr<CDeqPage> page;
};

// The expected reading of a curve at the band's centre, where the filter passes everything. The
// distance is how many dB the compressor stays away from the full gain: 0 gives the input level
// plus mgain, a large one gives the input level alone. For curve 0, -6 dB and distance 4, g = 1 -
// 0.499 * 0.631 = 0.685, which is -3.28 dB, so the curve reads -53.28 dB.
double level (int curve, double mgain, double distance)
{
    const double g = 1.0 - (1.0 - std::pow (10.0, mgain / 20.0)) * std::pow (10.0, -distance / 20.0);
    return -50.0 + 10.0 * curve + 20.0 * std::log10 (g);
}
} // namespace

TEST_F (DeqPageFixture, ControlsGraphsAndFocusOrder)
{
    EXPECT_EQ (page->getName(), "DeqPage");
    EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, 0, 720, 470));
    EXPECT_EQ (page->bandGraph (0).getBounds(), juce::Rectangle<int> (32, 10, 320, 150));
    EXPECT_EQ (page->bandGraph (1).getBounds(), juce::Rectangle<int> (390, 10, 320, 150));
    for (int b = 0; b < 2; ++b)
    {
        EXPECT_EQ (page->bandGraph (b).graphKind(), 2);
        EXPECT_EQ (page->bandGraph (b).curveCount(), 6u);
        EXPECT_EQ (page->bandGraph (b).handleCount(), 1u);
        EXPECT_EQ (page->bandGraph (b).handle (0)->filterIndex(), b); // band 2's handle sits in the first slot
        EXPECT_EQ (page->bandGraph (b).handle (0)->handleKind(), 2);
    }
    EXPECT_EQ (page->copyButton().getButtonText(), "Copy A to B");
    EXPECT_EQ (page->copyButton().getTooltip(), "copy a->b");
    EXPECT_EQ (page->copyButton().getBounds(), juce::Rectangle<int> (618, 179, 100, 24));
    EXPECT_EQ (page->tabs().getTabNames(), juce::StringArray ("Channel A", "Channel B"));
    EXPECT_EQ (page->tabs().getTabbedButtonBar().getHeight(), 26);

    CDeqTab& a = tab();
    EXPECT_EQ (a.getName(), "DeqTab");
    EXPECT_EQ (a.enableButton (1)->getButtonText(), "DEQ 2");
    EXPECT_EQ (a.enableButton (1)->getBounds(), juce::Rectangle<int> (512, 4, 54, 24));
    EXPECT_EQ (a.thresholdKnob (0)->getName(), "DEQ theshold");
    EXPECT_EQ (a.thresholdKnob (0)->getBounds(), juce::Rectangle<int> (244, 40, 48, 60));
    EXPECT_EQ (a.qKnob (1)->getBounds(), juce::Rectangle<int> (463, 144, 40, 40));
    EXPECT_EQ (a.releaseKnob (1)->getBounds(), juce::Rectangle<int> (640, 144, 48, 60));
    EXPECT_EQ (a.ratioBox (1)->getBounds(), juce::Rectangle<int> (600, 216, 64, 20));
    EXPECT_EQ (a.gainKnob (0)->findColour (juce::Slider::thumbColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (a.thresholdKnob (0)->findColour (juce::Slider::thumbColourId).getARGB(), 0x00000001u);
    EXPECT_EQ (a.attackKnob (0)->findColour (juce::Slider::thumbColourId).getARGB(), 0xff9f2f2fu);
    // The Q knob counts in steps, not in Q: step 50 stands for Q 1.00.
    EXPECT_EQ (a.qKnob (0)->getDoubleClickReturnValue(), 50.0);
    EXPECT_EQ (a.ratioBox (0)->getNumItems(), 4);
    EXPECT_EQ (a.ratioBox (0)->getItemText (3), "1:10");
    // Items are indexed from 0 here, but choose() takes ids that start at 1, so LP12 is index 2
    // and id 3. The id equals the step stored in the type node, where 0 is OFF and has no item.
    EXPECT_EQ (a.typeBox (0)->getItemText (2), "LP12");

    // All of band 1 comes before band 2. The numbers start at 1 because JUCE takes 0 as no
    // explicit order.
    const juce::Component* order[] = { a.gainKnob (0), a.frequencyField (0), a.qField (0), a.typeBox (0),
                                       a.thresholdKnob (0), a.attackKnob (0), a.releaseKnob (0), a.ratioBox (0),
                                       a.gainKnob (1), a.frequencyField (1), a.qField (1), a.typeBox (1),
                                       a.thresholdKnob (1), a.attackKnob (1), a.releaseKnob (1), a.ratioBox (1) };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (order[i]->getExplicitFocusOrder(), i + 1) << i;

    // The built-in settings are shown: "BP 2k00 1.00", "+0.0 -30.0 5.0", "50.0 1000".
    EXPECT_EQ (a.frequencyField (1)->getText(), "2k00");
    EXPECT_EQ (a.qField (1)->getText(), "1.00");
    EXPECT_EQ (a.ratioBox (1)->getText(), "1:5.0");
    EXPECT_EQ (a.thresholdKnob (1)->getValue(), -30.0);
    EXPECT_EQ (a.releaseKnob (1)->getValue(), 1000.0);
    EXPECT_EQ (a.typeBox (1)->getText(), "BP");
    EXPECT_TRUE (a.enableButton (1)->getToggleState());
}

TEST_F (DeqPageFixture, WorkedExampleEditedThroughTheControls)
{
    CDeqTab& a = tab();
    choose (a.typeBox (0), 1);
    typeReturn (a.frequencyField (0), "1k");
    turn (a.qKnob (0), 50);
    turn (a.thresholdKnob (0), -30);
    choose (a.ratioBox (0), 1);
    turn (a.gainKnob (0), -6);
    EXPECT_FLOAT_EQ (band (0, 0).comp->ratio->getValue(), 2.0f);
    EXPECT_TRUE (held.sentTo ("/channel/1/deq/1/comp"));
    EXPECT_TRUE (held.sentTo ("/channel/1/deq/1/filt"));
    // Gain, threshold and ratio belong to comp, and type, frequency and Q to filt. Nothing here
    // touched attack or release, so the time node must stay out of the queue.
    EXPECT_FALSE (held.sentTo ("/channel/1/deq/1/time"));
    // deqActive has one entry per channel, covering both bands, while deqFreq is indexed by
    // channel and then band.
    EXPECT_TRUE (display.deqActive[0]);
    EXPECT_NEAR (display.deqFreq[0][0], 1000.0f, 0.1f);

    // t = -30 + 6 / 0.5 = -18 dB: 0 dB is cut in full, -50 dB lies 32 dB below t.
    EXPECT_NEAR (page->bandGraph (0).response (5, 1000.0f), -6.0, 0.01);
    // Below t a cut fades by a quarter of 1/ratio per dB: 0.5 / 4 = 0.125, and over 32 dB that is
    // a distance of 4 dB.
    EXPECT_NEAR (page->bandGraph (0).response (0, 1000.0f), level (0, -6.0, 0.125 * 32.0), 0.01);
    EXPECT_NEAR (page->bandGraph (0).response (0, 1000.0f), -53.3, 0.05);

    turn (a.gainKnob (0), 6); // t = -42 dB: -50 dB is boosted in full
    EXPECT_NEAR (page->bandGraph (0).response (0, 1000.0f), -44.0, 0.01);
    // 0 dB lies 42 dB above t and the boost fades by 0.5 per dB, a distance of 21 dB. What is left
    // of the boost is g = 1 + 0.995 * 0.089 = 1.089, or about 0.74 dB.
    EXPECT_NEAR (page->bandGraph (0).response (5, 1000.0f), level (5, 6.0, 0.5 * 42.0), 0.01);
    EXPECT_NEAR (page->bandGraph (0).response (5, 1000.0f), 0.7, 0.05);

    // The channel counts as inactive only because neither band has any gain now.
    turn (a.gainKnob (0), 0); // band 2 keeps its built-in 0 dB
    EXPECT_FALSE (display.deqActive[0]);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (page->bandGraph (0).response (k, 1000.0f), -50.0 + 10.0 * k, 1e-4) << k;
}

TEST_F (DeqPageFixture, AttackAndReleaseSendOnlyTheTimeNode)
{
    display.deqFreq[0][1] = 12345.0f; // a redraw would recompute it
    turn (tab().attackKnob (1), 12.5);
    turn (tab().releaseKnob (1), 250);
    EXPECT_FLOAT_EQ (band (0, 1).time->att->getValue(), 12.5f);
    EXPECT_FLOAT_EQ (band (0, 1).time->rel->getValue(), 250.0f);
    // Two knobs were turned, yet the node appears once: attack and release share one address.
    EXPECT_EQ (held.sent(), juce::StringArray ("/channel/1/deq/2/time"));
    EXPECT_EQ (display.deqFreq[0][1], 12345.0f);

    turn (tab().thresholdKnob (1), -20); // the compressor part redraws
    EXPECT_NEAR (display.deqFreq[0][1], 2000.0f, 1.0f);
}

TEST_F (DeqPageFixture, TypeEnableAndTheOffBand)
{
    CDeqTab& a = tab();
    // With a gain other than 0 the band would show in the graph, so the inactive channel further
    // down is due to the band being switched off and not to a flat gain.
    turn (a.gainKnob (0), -9);
    choose (a.typeBox (0), 3); // LP12 has no Q
    EXPECT_EQ (band (0, 0).filt->type->getStep(), 3);
    EXPECT_FALSE (a.qKnob (0)->isVisible());
    EXPECT_FALSE (a.qField (0)->isVisible());
    EXPECT_FALSE (a.qLabel (0)->isVisible());
    EXPECT_TRUE (a.qKnob (1)->isVisible());
    choose (a.typeBox (0), 1);
    EXPECT_TRUE (a.qKnob (0)->isVisible() && a.qField (0)->isVisible() && a.qLabel (0)->isVisible());
    choose (a.typeBox (0), 4);

    held.clear();
    // Switching off writes step 0 to the type node. The combo has no entry for that and keeps the
    // last type, which is where the next click finds the type to restore.
    click (0, 0); // off
    EXPECT_EQ (band (0, 0).filt->type->getStep(), 0);
    EXPECT_EQ (held.sent(), juce::StringArray ("/channel/1/deq/1/filt"));
    EXPECT_EQ (a.typeBox (0)->getSelectedId(), 4); // keeps its choice
    EXPECT_FALSE (display.deqActive[0]); // band 2 has 0 dB
    for (int k = 0; k < 6; ++k)
        for (float hz : { 20.0f, 2000.0f, 20000.0f })
            EXPECT_NEAR (page->bandGraph (0).response (k, hz), -50.0 + 10.0 * k, 1e-4);
    click (0, 0); // on again with the combo's type
    EXPECT_EQ (band (0, 0).filt->type->getStep(), 4);

    // An "OFF" band from the amplifier: button up, combo as it was.
    band (0, 0).filt->type->readText ("OFF");
    arrives (*band (0, 0).filt);
    EXPECT_FALSE (a.enableButton (0)->getToggleState());
    EXPECT_EQ (a.typeBox (0)->getText(), "HP6");
    // A type chosen while the band is off switches it on.
    choose (a.typeBox (0), 5);
    EXPECT_EQ (band (0, 0).filt->type->getStep(), 5);
    EXPECT_TRUE (a.enableButton (0)->getToggleState());
}

TEST_F (DeqPageFixture, RatioFromTheAmplifier)
{
    Cdeqcomp& comp = *band (0, 1).comp;
    // 20 lies above the largest item, 1:10, so there is no next item up to show and the box is
    // left with nothing selected (id 0).
    comp.ratio->setValue (20.0f);
    arrives (comp);
    EXPECT_EQ (tab().ratioBox (1)->getSelectedId(), 0);
    EXPECT_EQ (tab().ratioBox (1)->getText(), "");
    // Showing a ratio that the box cannot express must not send a replacement back to the
    // amplifier.
    EXPECT_EQ (held.session->queuedCount(), 0);
    choose (tab().ratioBox (1), 4);
    EXPECT_FLOAT_EQ (comp.ratio->getValue(), 10.0f);
    EXPECT_TRUE (held.sentTo ("/channel/1/deq/2/comp"));

    comp.ratio->setValue (3.0f);
    arrives (comp);
    EXPECT_EQ (tab().ratioBox (1)->getText(), "1:3.0");
    comp.ratio->setValue (4.0f); // between two items: the next one up
    arrives (comp);
    EXPECT_EQ (tab().ratioBox (1)->getText(), "1:5.0");
}

TEST_F (DeqPageFixture, ChangesFromOutsideAreShownNotSent)
{
    Cdeq& b2 = band (1, 1);
    b2.filt->type->readText ("HP12");
    b2.filt->freq->setStep (400);
    b2.filt->qual->setStep (70);
    b2.comp->mgain->setValue (4.5f);
    b2.time->att->setValue (3.0f);
    // Each of the three nodes reports its own arrival, so all have to be announced. The casts give
    // the braced list a single element type.
    for (Cnode* n : { (Cnode*) b2.filt, (Cnode*) b2.comp, (Cnode*) b2.time })
        arrives (*n);
    CDeqTab& b = tab (1);
    EXPECT_EQ (b.frequencyField (1)->getText(), "2k00");
    EXPECT_EQ ((int) b.frequencyKnob (1)->getValue(), 400);
    EXPECT_EQ ((int) b.qKnob (1)->getValue(), 70);
    EXPECT_EQ (b.typeBox (1)->getText(), "HP12");
    EXPECT_FALSE (b.qKnob (1)->isVisible());
    EXPECT_EQ (b.gainKnob (1)->getValue(), 4.5);
    EXPECT_EQ (b.attackKnob (1)->getValue(), 3.0);
    // Entry 1 is channel B: its display state is kept up to date although channel A's tab is in
    // front.
    EXPECT_TRUE (display.deqActive[1]);
    // Setting the controls from arriving values must not count as a user edit, or the amplifier
    // would get its own values back.
    EXPECT_EQ (held.session->queuedCount(), 0);
}

TEST_F (DeqPageFixture, TextEntryAndTextWithNoNumber)
{
    CDeqTab& a = tab();
    // Here k takes the place of the decimal point, so 1k5 is 1500 Hz. The field is then rewritten
    // in the page's own format, 1k50.
    typeReturn (a.frequencyField (0), "1k5");
    EXPECT_NEAR (band (0, 0).filt->freq->getValue(), 1500.0f, 0.5f);
    EXPECT_EQ (a.frequencyField (0)->getText(), "1k50");
    EXPECT_EQ ((int) a.frequencyKnob (0)->getValue(), band (0, 0).filt->freq->getStep());
    EXPECT_TRUE (held.sentTo ("/channel/1/deq/1/filt"));
    typeReturn (a.qField (0), "2");
    EXPECT_NEAR (band (0, 0).filt->qual->getValue(), 2.0f, 0.01f);
    // Worked out: 50 + 50 * log10 (2) = 65.05, rounded to step 65. That step is Q 1.995, which
    // explains the tolerance above.
    EXPECT_EQ ((int) a.qKnob (0)->getValue(), 65); // 50 steps per decade above Q 1

    held.clear();
    for (const char* typo : { "", "abc", "Hz" })
    {
        // Text without a number leaves the node alone, puts the current value back into the field
        // and queues nothing.
        typeReturn (a.frequencyField (0), typo);
        EXPECT_NEAR (band (0, 0).filt->freq->getValue(), 1500.0f, 0.5f) << typo;
        EXPECT_EQ (a.frequencyField (0)->getText(), "1k50") << typo;
    }
    EXPECT_EQ (held.session->queuedCount(), 0);

    a.qField (0)->setText ("7", juce::dontSendNotification); // left without Return
    // Losing the focus discards the typed text: only Return commits, so the field goes back to the
    // 2.00 that the node still holds.
    a.textEditorFocusLost (*a.qField (0));
    EXPECT_EQ (a.qField (0)->getText(), "2.00");
    EXPECT_NEAR (band (0, 0).filt->qual->getValue(), 2.0f, 0.01f);
}

TEST_F (DeqPageFixture, StereoLinksTheTabsAndComesBack)
{
    // Makes channel B differ from A first, so that the copy made on linking can be seen.
    band (1, 0).filt->freq->setStep (111);
    world.modes.show (modeOfStep (1));
    EXPECT_EQ (page->tabs().getTabNames(), juce::StringArray ("Channel A+B"));
    EXPECT_FALSE (page->copyButton().isVisible());
    EXPECT_TRUE (tab().isLinked());
    EXPECT_EQ (band (1, 0).filt->freq->getStep(), band (0, 0).filt->freq->getStep()); // B takes A's bands
    // Linking changes channel B in the tree only and sends nothing.
    EXPECT_EQ (held.session->queuedCount(), 0);

    // While linked, each kind of edit (knob, text, button, time) has to reach channel B's nodes
    // too, yet only channel 1 addresses may be queued, as the loop below checks.
    turn (tab().gainKnob (1), 3);
    turn (tab().frequencyKnob (0), 222);
    typeReturn (tab().qField (1), "0.5");
    click (0, 0);
    turn (tab().attackKnob (1), 20);
    EXPECT_FLOAT_EQ (band (1, 1).comp->mgain->getValue(), 3.0f);
    EXPECT_EQ (band (1, 0).filt->freq->getStep(), 222);
    EXPECT_EQ (band (1, 1).filt->qual->getStep(), band (0, 1).filt->qual->getStep());
    EXPECT_EQ (band (1, 0).filt->type->getStep(), band (0, 0).filt->type->getStep());
    EXPECT_FLOAT_EQ (band (1, 1).time->att->getValue(), 20.0f);
    for (const auto& address : held.sent())
        EXPECT_TRUE (address.startsWith ("/channel/1/")) << address;

    // Leaving a field without Return mirrors nothing.
    band (1, 1).filt->freq->setStep (99);
    // Step 99 was put into channel B alone. If losing the focus mirrored the field, A's step would
    // overwrite it.
    tab().textEditorFocusLost (*tab().frequencyField (1));
    EXPECT_EQ (band (1, 1).filt->freq->getStep(), 99);

    // A change to channel B that arrives while linked is kept, and B's tab shows it once the
    // channels are separate again.
    band (1, 0).filt->freq->setStep (77);
    arrives (*band (1, 0).filt);
    world.modes.show (modeOfStep (0));
    EXPECT_EQ (page->tabs().getTabNames(), juce::StringArray ("Channel A", "Channel B"));
    EXPECT_TRUE (page->copyButton().isVisible());
    EXPECT_FALSE (tab().isLinked());
    EXPECT_EQ (page->tabs().getCurrentTabIndex(), 0);
    EXPECT_EQ ((int) tab (1).frequencyKnob (0)->getValue(), 77);
    world.modes.show (modeOfStep (4));
    EXPECT_EQ (page->tabs().getNumTabs(), 2);
}

TEST_F (DeqPageFixture, CopyAToBAsksAndSendsChannelBWhileOnline)
{
    turn (tab().gainKnob (0), -4.5);
    turn (tab().releaseKnob (1), 500);
    choose (tab().typeBox (1), 2);
    // Drops the edits made to channel A, so that the queue holds only what the copy sends.
    held.clear();

    // Refusing the question must leave channel B's nodes and the queue untouched.
    dialogs.answerOk = false;
    page->buttonClicked (&page->copyButton());
    EXPECT_EQ (dialogs.questions, juce::StringArray ("Copy Channel A to Channel B | Do you want to copy all values?"));
    EXPECT_FLOAT_EQ (band (1, 0).comp->mgain->getValue(), 0.0f);
    EXPECT_EQ (held.session->queuedCount(), 0);

    dialogs.answerOk = true;
    page->buttonClicked (&page->copyButton());
    EXPECT_FLOAT_EQ (band (1, 0).comp->mgain->getValue(), -4.5f);
    EXPECT_FLOAT_EQ (band (1, 1).time->rel->getValue(), 500.0f);
    EXPECT_EQ (band (1, 1).filt->type->getStep(), 2);
    // The copy sends all six nodes of channel B in this order, band by band, including those whose
    // values did not change. The comparison is exact, so a different order or an extra message
    // fails.
    juce::StringArray expected;
    for (int b = 1; b <= 2; ++b)
        for (const char* part : { "comp", "time", "filt" })
            expected.add (juce::String::formatted ("/channel/2/deq/%d/%s", b, part));
    EXPECT_EQ (held.sent(), expected);
    // The nodes already hold the copied values at this point; channel B's controls are checked
    // after the pending messages are delivered.
    pumpMessages();
    EXPECT_EQ (tab (1).gainKnob (0)->getValue(), -4.5);
    EXPECT_EQ (tab (1).typeBox (1)->getText(), "LP6");

    // Offline the copy stays in the tree.
    held.clear();
    held.session->setActive (false);
    turn (tab().gainKnob (0), 2);
    page->buttonClicked (&page->copyButton());
    EXPECT_FLOAT_EQ (band (1, 0).comp->mgain->getValue(), 2.0f);
    EXPECT_EQ (held.session->queuedCount(), 0);
}

TEST_F (DeqPageFixture, HandlesEditTheShownChannelAndNeverTheSelectedBand)
{
    filter_drag& handle = *page->bandGraph (1).handle (0);
    Cdeq& b2 = band (0, 1);
    const int step = b2.filt->freq->getStep();
    // The page has no band 5, so the number is a marker: if the handle selected its own band, it
    // would be replaced.
    page->bandGraph (1).selectBand (5);
    // Every drag is measured from this press point and not from the previous position. The second
    // drag is back at x = 6 and so adds no steps, leaving the frequency at step + 8. One pixel is
    // 2 frequency steps or 0.5 dB, and one wheel step moves Q from 50 to 51.
    handle.pressedAt (6, 6);
    handle.dragTo (10, 6); // 4 px right: 8 steps
    handle.dragTo (6, 2);  // 4 px up: +2 dB
    handle.wheelStep (1.0f);
    EXPECT_EQ (b2.filt->freq->getStep(), step + 8);
    EXPECT_FLOAT_EQ (b2.comp->mgain->getValue(), 2.0f);
    EXPECT_EQ (b2.filt->qual->getStep(), 51);
    EXPECT_EQ ((int) tab().frequencyKnob (1)->getValue(), step + 8);
    EXPECT_EQ (tab().gainKnob (1)->getValue(), 2.0);
    EXPECT_EQ ((int) tab().qKnob (1)->getValue(), 51);
    EXPECT_TRUE (held.sentTo ("/channel/1/deq/2/filt"));
    EXPECT_TRUE (held.sentTo ("/channel/1/deq/2/comp"));
    EXPECT_EQ (page->bandGraph (1).selectedBand(), 5);
    EXPECT_FLOAT_EQ (page->bandGraph (1).handleFrequency (0), b2.filt->freq->getValue());

    // A change of channel B arriving while channel A is shown leaves the
    // graphs and the handles with channel A.
    band (1, 1).filt->freq->setStep (50);
    arrives (*band (1, 1).filt);
    EXPECT_EQ (page->bandGraph (1).shownChannel(), 0);
    EXPECT_FLOAT_EQ (page->bandGraph (1).handleFrequency (0), b2.filt->freq->getValue());
    handle.pressedAt (6, 6);
    handle.dragTo (7, 6);
    // One more pixel adds 2 steps to the 8 from before, on channel A. Channel B keeps its 50.
    EXPECT_EQ (b2.filt->freq->getStep(), step + 10);
    EXPECT_EQ (band (1, 1).filt->freq->getStep(), 50);

    // With channel B's tab shown, the page's paint hands the graphs and the
    // handles to channel B.
    page->tabs().setCurrentTabIndex (1);
    // The snapshot forces a paint, and it is the paint that moves the graphs and handles over.
    // Without it the drag below would still edit channel A.
    snapshot (*page);
    EXPECT_EQ (page->bandGraph (1).shownChannel(), 1);
    EXPECT_EQ (page->bandGraph (0).lineColourOf (3).getARGB(), 0xffffffffu);
    handle.pressedAt (6, 6);
    handle.dragTo (7, 6);
    // Channel B started from 50, and one pixel adds 2 steps.
    EXPECT_EQ (band (1, 1).filt->freq->getStep(), 52);
}

TEST_F (DeqPageFixture, GraphsDrawTheSixLevels)
{
    // Flat bands: curve k is a line at L = -50 + 10k dB, y = h - (L/60 + 1) * h * 6/7.
    for (int b = 0; b < 2; ++b)
        band (0, b).comp->mgain->setValue (0.0f);
    // The gains were written straight into the nodes with no arrival reported, so the tab has to
    // be told to read them again.
    tab().refreshAll();
    auto image = snapshot (page->bandGraph (0));
    for (int k = 0; k < 6; ++k)
    {
        // The plot uses 6/7 of the 150 px height: curve 0 lies at 150 - 21.4 = 128.6 and curve 5
        // at 150 - 128.6 = 21.4, with 21.4 px between neighbours.
        const double y = 150.0 - ((-50.0 + 10.0 * k) / 60.0 + 1.0) * 150.0 * 6.0 / 7.0;
        int blue = 0;
        // The computed y falls between pixel rows, so a hit in the row itself or in either
        // neighbour counts.
        for (int dy = -1; dy <= 1; ++dy)
        {
            const auto c = image.getPixelAt (200, (int) std::floor (y) + dy);
            blue = std::max (blue, c.getBlue() > 200 && c.getRed() < 120 ? 1 : 0);
        }
        EXPECT_EQ (blue, 1) << k << " y " << y;
    }
    // Between two levels there is no curve.
    const auto between = image.getPixelAt (200, (int) (150.0 - (-45.0 / 60.0 + 1.0) * 150.0 * 6.0 / 7.0));
    // -45 dB gives y = 117.9, about 10 px from the curves at 128.6 and 107.1, well outside the
    // one-row tolerance used above.
    EXPECT_LT (between.getBlue(), 120);
}
