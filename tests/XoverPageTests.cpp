// The Filter/Crossover page: its controls, couplings and what it sends.
#include "model/Nodes.h"
#include "app/ProgramGlobals.h"
#include "display/XoverMaths.h"
#include "model/PresetText.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The order is that of the type parameter's steps: keyword() returns getStep() and the tests
// compare it with these names directly. A keyword inserted or moved here without the same change
// in the parameter shifts the expectations after it.
enum Keyword { OFF, BUT6, BUT12, BES12, LR12, BUT18, BUT24, BES24, LR24, BUT48, LR48 };

// Holds one page with its session, scripted dialog answers and display state. Filters are numbered
// 0 to 3 throughout: channel A's high-pass and low-pass, then channel B's. Gains are numbered 0
// and 1 by channel. Tests act through the controls or through the tree, then look at the other
// side and at what the session was asked to send.
struct XoverPageFixture : ::testing::Test
{
    XoverPageFixture()
    {
        page = std::make_unique<CXoverPage> (world.context, display);
        // The global pointer has to name this page while the test runs; the destructor takes it
        // back.
        xoverPage = page.get();
        page->setSession (held.session.get());
        // Mode step 0 is DUAL, where both channels have their own visible controls. Tests of the
        // other modes switch from here: 1 is stereo, 2 and 3 are the bi-amp modes.
        world.modes.show (modeOfStep (0));
        // The callbacks are called directly, so the controls take the tree's values without
        // waiting for the message loop. The casts give the filter and gain nodes one common type,
        // which the braced list needs.
        for (auto* n : { (Cnode*) page->filterNode (0), (Cnode*) page->filterNode (1), (Cnode*) page->filterNode (2),
                         (Cnode*) page->filterNode (3), (Cnode*) page->gainNode (0), (Cnode*) page->gainNode (1) })
            page->changeListenerCallback (n);
        // Whatever the set-up caused to be sent is dropped, so a test sees only its own sends.
        held.clear();
    }
    ~XoverPageFixture() override
    {
        // Cleared before the page goes, so the global does not point to a destroyed page even for
        // a moment.
        xoverPage = nullptr;
        page.reset();
    }

    Cxover& node (int f) { return *page->filterNode (f); }
    // The step of the type parameter, to be compared with the Keyword enum.
    int keyword (int f) { return node (f).type->getStep(); }
    // The position on the frequency grid, 0 to 600, spaced evenly in the logarithm from 20 Hz to
    // 20 kHz: f = 20 * 1000^(step / 600).
    int step (int f) { return node (f).freq->getStep(); }
    // An edit of the tree arriving from outside (the amplifier, a preset).
    void arrives (int f, const char* keywordText, int freqStep)
    {
        node (f).type->readText (keywordText);
        node (f).freq->setStep (freqStep);
        // Both values are set before the one notice, so the page takes keyword and frequency
        // together. Pumping then lets the page's update finish before the test looks at it.
        node (f).valuesArrived();
        pumpMessages();
    }
    // The id is the family number plus 1: 1 is OFF, 2 Butterworth, 3 Bessel, 4 Linkwitz-Riley. The
    // synchronous notification makes the page react before the call returns.
    void chooseFamily (int f, int typeId) { page->typeBox (f)->setSelectedId (typeId, juce::sendNotificationSync); }
    // The id is a place in the current family's list, not a slope: item 2 is 24 dB for Bessel but
    // 12 dB for Butterworth. Choose the family first.
    void chooseSlope (int f, int itemId) { page->slopeBox (f)->setSelectedId (itemId, juce::sendNotificationSync); }
    // The knob's value is a grid step, not a frequency in hertz.
    void turn (int f, int value) { page->frequencyKnob (f)->setValue (value, juce::sendNotificationSync); }
    juce::StringArray slopeItems (int f)
    {
        juce::StringArray items;
        for (int i = 0; i < page->slopeBox (f)->getNumItems(); ++i)
            items.add (page->slopeBox (f)->getItemText (i));
        return items;
    }
    // Setting the text silently and calling the Return handler directly needs neither keyboard
    // focus nor a real key event.
    void typeReturn (int f, const char* text)
    {
        page->frequencyField (f)->setText (text, juce::dontSendNotification);
        page->textEditorReturnKeyPressed (*page->frequencyField (f));
    }

    // Members are built in this order and destroyed in reverse, so the tree is there before the
    // page and its helpers and outlasts them.
    ScopedRootTree tree;

    PageWorld world;
    HeldSession held;
    ScriptedDialogs dialogs;
    EqDisplayState display;
    std::unique_ptr<CXoverPage> page;
};

constexpr const char* hpA = "/channel/1/xover/hp";
constexpr const char* lpA = "/channel/1/xover/lp";
constexpr const char* hpB = "/channel/2/xover/hp";
constexpr const char* lpB = "/channel/2/xover/lp";
} // namespace

TEST_F (XoverPageFixture, ControlsAndFocusOrder)
{
    EXPECT_EQ (page->getWidth(), 720);
    EXPECT_EQ (page->getHeight(), 470);
    EXPECT_EQ (page->graph().getBounds(), juce::Rectangle<int> (50, 10, 660, 150));
    EXPECT_EQ (page->frequencyKnob (2)->getBounds(), juce::Rectangle<int> (428, 308, 40, 40));
    EXPECT_EQ (page->frequencyField (3)->getBounds(), juce::Rectangle<int> (616, 352, 48, 20));
    EXPECT_EQ (page->slopeBox (0)->getBounds(), juce::Rectangle<int> (33, 421, 112, 20));
    EXPECT_EQ (page->gainKnob (1)->getBounds(), juce::Rectangle<int> (516, 248, 48, 60));
    EXPECT_EQ (page->xoverLinkButton()->getBounds(), juce::Rectangle<int> (316, 178, 88, 22));
    EXPECT_EQ (page->frequencyKnob (0)->getName(), "sine wave frequency");
    EXPECT_EQ (page->typeBox (1)->getName(), "FilterType");
    EXPECT_EQ (page->xoverLinkButton()->getButtonText(), "X-Over Link");
    EXPECT_EQ (page->gainKnob (0)->findColour (juce::Slider::thumbColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (page->frequencyKnob (0)->findColour (juce::Slider::thumbColourId).getARGB(), 0xff9f2f2fu);

    // Seven stops for each channel: its gain, then frequency field, type and slope of the
    // high-pass, then the same for the low-pass. Channel A has 1 to 7, channel B 8 to 14. The
    // frequency knobs are not in the list.
    const juce::Component* order[] = { page->gainKnob (0), page->frequencyField (0), page->typeBox (0),
                                       page->slopeBox (0), page->frequencyField (1), page->typeBox (1),
                                       page->slopeBox (1), page->gainKnob (1), page->frequencyField (2),
                                       page->typeBox (2), page->slopeBox (2), page->frequencyField (3),
                                       page->typeBox (3), page->slopeBox (3) };
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (order[i]->getExplicitFocusOrder(), i + 1) << i;

    // The built-in settings are shown: both channels' filters in the boxes,
    // their frequencies in the fields.
    for (int f = 0; f < 4; ++f)
    {
        // The ids start at 1 because a JUCE combo box uses 0 for "nothing selected".
        EXPECT_EQ (page->typeBox (f)->getSelectedId(), xover::familyOf (keyword (f)) + 1) << f;
        EXPECT_EQ ((int) page->frequencyKnob (f)->getValue(), step (f)) << f;
    }
}

TEST_F (XoverPageFixture, SlopeMemoryAcrossFamiliesAndOff)
{
    chooseFamily (0, 2); // Butterworth with the remembered 6 dB
    EXPECT_EQ (keyword (0), BUT6);
    // Butterworth offers 6, 12, 18, 24 and 48 dB, so item 4 is 24 dB.
    chooseSlope (0, 4);
    EXPECT_EQ (keyword (0), BUT24);
    chooseFamily (0, 3); // Bessel offers 24 dB
    EXPECT_EQ (keyword (0), BES24);
    EXPECT_EQ (slopeItems (0), juce::StringArray ("12 dB", "24 dB"));
    EXPECT_EQ (page->slopeBox (0)->getSelectedId(), 2);

    chooseFamily (0, 1); // OFF keeps the slope
    EXPECT_EQ (keyword (0), OFF);
    EXPECT_EQ (slopeItems (0), juce::StringArray ("-"));
    // Only the placeholder "-" is listed, and it is not selected: id 0.
    EXPECT_EQ (page->slopeBox (0)->getSelectedId(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (display.xoverCoeffs[0][i].b0, 1.0f);
    // Coming from OFF, the 24 dB chosen before it is still remembered, and Linkwitz-Riley offers
    // it.
    chooseFamily (0, 4);
    EXPECT_EQ (keyword (0), LR24);

    // A remembered 6 dB that Bessel lacks gives its 12 dB and is kept.
    chooseFamily (1, 2);
    chooseSlope (1, 1);
    EXPECT_EQ (keyword (1), BUT6);
    chooseFamily (1, 3);
    EXPECT_EQ (keyword (1), BES12);
    EXPECT_EQ (page->slopeBox (1)->getText(), "12 dB");
    // Back in Butterworth the 6 dB returns, which shows that Bessel's substitute of 12 dB did not
    // overwrite the memory.
    chooseFamily (1, 2);
    EXPECT_EQ (keyword (1), BUT6);
    EXPECT_TRUE (held.sentTo (hpA));
    EXPECT_TRUE (held.sentTo (lpA));
}

TEST_F (XoverPageFixture, KeywordFromTheAmplifierIsShownWithoutSending)
{
    arrives (1, "LR48", 400);
    EXPECT_EQ (page->typeBox (1)->getSelectedId(), 4);
    // Linkwitz-Riley offers 12, 24 and 48 dB, so 48 dB is the third item.
    EXPECT_EQ (page->slopeBox (1)->getSelectedId(), 3);
    EXPECT_EQ (page->slopeBox (1)->getText(), "48 dB");
    // Step 400 of 600 is 20 * 1000^(2/3) = 20 * 100 = 2000 Hz.
    EXPECT_EQ (page->frequencyField (1)->getText(), "2k00");
    EXPECT_EQ ((int) page->frequencyKnob (1)->getValue(), 400);
    EXPECT_FLOAT_EQ (display.xoverFreq[1], node (1).freq->getValue());
    // A value that came from the amplifier must not be sent back to it.
    EXPECT_EQ (held.session->queuedCount(), 0);
}

TEST_F (XoverPageFixture, FrequencyKnobAndField)
{
    turn (0, 300);
    // Half of the 600 steps is the geometric middle of the range: 20 * 31.62 = 632.5 Hz.
    EXPECT_NEAR (node (0).freq->getValue(), 20.0 * std::pow (1000.0, 0.5), 0.05);
    EXPECT_EQ (page->frequencyField (0)->getText(), "632.5");
    EXPECT_TRUE (held.sentTo (hpA));
    // Turning a knob also selects that filter's handle in the graph.
    EXPECT_EQ (page->graph().selectedBand(), 0);

    turn (0, 600);
    EXPECT_FLOAT_EQ (node (0).freq->getValue(), 20000.0f);
    EXPECT_EQ (page->frequencyField (0)->getText(), "20k00");

    held.clear();
    typeReturn (2, "25000"); // above the range: the top
    EXPECT_EQ (step (2), 600);
    EXPECT_EQ (page->frequencyField (2)->getText(), "20k00");
    EXPECT_EQ ((int) page->frequencyKnob (2)->getValue(), 600);
    EXPECT_TRUE (held.sentTo (hpB));

    typeReturn (3, "1k5");
    // One step is a factor of 1000^(1/600), about 1.0116, so the nearest grid point lies within
    // about 0.58 percent of the typed number. The tolerance of 0.6 percent just covers that.
    EXPECT_NEAR (node (3).freq->getValue(), 1500.0f, 1500.0f * 0.006f);
    EXPECT_EQ (page->frequencyField (3)->getText(), "1k50");
}

TEST_F (XoverPageFixture, TextWithNoNumberChangesNothing)
{
    turn (1, 250);
    const juce::String shown = page->frequencyField (1)->getText();
    held.clear();
    // Empty and blank texts count as having no number, too: they must not be read as 0 and pulled
    // to the bottom of the range.
    for (const char* typo : { "", "abc", "Hz", " " })
    {
        typeReturn (1, typo);
        EXPECT_EQ (step (1), 250) << typo;
        EXPECT_EQ (page->frequencyField (1)->getText(), shown) << typo;
    }
    // Checked once after the loop: a send by any of the four texts would still be queued.
    EXPECT_EQ (held.session->queuedCount(), 0);
}

// Typed forms a person uses, read whole: what the field shows afterwards is the
// text form of the number typed (on the parameter's grid). A text that can't
// be read entirely changes nothing, sends nothing and shows the stored value.
TEST_F (XoverPageFixture, TypedFrequenciesWholeOrNothing)
{
    const struct { const char* typed; float hz; const char* shown; } read[] = {
        { "2.5k", 2500.0f, "2k50" }, { "1.2 kHz", 1200.0f, "1k20" }, { "1e3", 1000.0f, "1k00" },
        { "1.5e3", 1500.0f, "1k50" }, { "1500 Hz", 1500.0f, "1k50" }, { "1k5", 1500.0f, "1k50" },
        { "250", 250.0f, "250.0" }, { " 40 hz ", 40.0f, "40.0" },
    };
    for (const auto& c : read)
    {
        held.clear();
        typeReturn (0, c.typed);
        EXPECT_NEAR (node (0).freq->getValue(), c.hz, c.hz * 0.006f) << c.typed; // within one step of 1/600 decade
        EXPECT_EQ (page->frequencyField (0)->getText(), c.shown) << c.typed;
        // The knob has whole steps only, so it is compared with the step nearest to the stored
        // frequency.
        EXPECT_EQ ((int) page->frequencyKnob (0)->getValue(), node (0).freq->nearestStep()) << c.typed;
        EXPECT_TRUE (held.sentTo (hpA)) << c.typed;
    }

    turn (0, 250);
    const juce::String shown = page->frequencyField (0)->getText();
    held.clear();
    // Each text begins with a readable number, so a reader that stopped at the first odd character
    // would accept it: "1,5k" would become 1 and "12abc" 12.
    for (const char* typo : { "1,5k", "3,5k", "2.5 dB", "12abc", "1k5k", "2..5", "1e" })
    {
        page->frequencyField (0)->setText (typo, juce::dontSendNotification);
        page->textEditorReturnKeyPressed (*page->frequencyField (0));
        EXPECT_EQ (step (0), 250) << typo;
        EXPECT_EQ (page->frequencyField (0)->getText(), shown) << typo;
    }
    EXPECT_EQ (held.session->queuedCount(), 0);
}

// With the X-Over Link on, the crossover typed as "2.5k" reaches the tweeter
// channel's high-pass as 2.5 kHz (it once became 2.5 Hz, that is 20 Hz).
TEST_F (XoverPageFixture, LinkedCrossoverTakesTheTypedKiloForm)
{
    world.modes.show (modeOfStep (2));
    arrives (1, "LR24", 300);
    arrives (2, "LR24", 300);
    // Answers "No" to the question about a default crossover, so linking copies channel A's
    // low-pass to channel B's high-pass.
    dialogs.answerOk = false;
    page->xoverLinkButton()->triggerClick();
    // triggerClick only posts the click; the page handles it, dialog included, while messages are
    // pumped.
    pumpMessages();
    // An assertion that ends the test: without the link the checks below would say nothing about
    // the coupling.
    ASSERT_TRUE (page->biAmpLinked());
    held.clear();

    typeReturn (1, "2.5k");
    EXPECT_EQ (page->frequencyField (1)->getText(), "2k50");
    EXPECT_NEAR (node (1).freq->getValue(), 2500.0f, 2500.0f * 0.006f);
    EXPECT_EQ (step (2), step (1));
    EXPECT_NEAR (node (2).freq->getValue(), 2500.0f, 2500.0f * 0.006f);
    EXPECT_TRUE (held.sentTo (lpA));
    EXPECT_TRUE (held.sentTo (hpB));

    // A refused text moves neither filter.
    held.clear();
    const int before = step (1);
    typeReturn (1, "3,5k");
    EXPECT_EQ (step (1), before);
    EXPECT_EQ (step (2), before);
    EXPECT_EQ (page->frequencyField (1)->getText(), "2k50");
    EXPECT_EQ (held.session->queuedCount(), 0);
}

TEST_F (XoverPageFixture, StereoMirrorsIntoChannelBWithoutSendingIt)
{
    // Channel B first gets values of its own, so that the equality below comes from the mirroring.
    arrives (2, "BUT24", 100);
    world.modes.show (modeOfStep (1));
    EXPECT_EQ (page->channelCaption (0)->getText(), "Channel A+B");
    EXPECT_FALSE (page->channelCaption (1)->isVisible());
    EXPECT_FALSE (page->frequencyKnob (2)->isVisible());
    EXPECT_FALSE (page->gainKnob (1)->isVisible());
    EXPECT_TRUE (page->frequencyKnob (0)->isVisible());
    // One curve and two handles remain, since both channels share channel A's filters.
    EXPECT_EQ (page->graph().curveCount(), 1u);
    EXPECT_EQ (page->graph().handleCount(), 2u);
    EXPECT_FALSE (page->graph().handle (2)->isVisible());
    EXPECT_EQ (keyword (2), keyword (0)); // channel B takes channel A's filters
    EXPECT_EQ (step (2), step (0));
    // The mirroring on entering stereo is local; it queues nothing for the amplifier.
    EXPECT_EQ (held.session->queuedCount(), 0);

    turn (0, 321);
    chooseFamily (1, 4);
    EXPECT_EQ (step (2), 321);
    EXPECT_EQ (keyword (3), keyword (1));
    EXPECT_TRUE (held.sentTo (hpA));
    EXPECT_FALSE (held.sentTo (hpB));
    EXPECT_FALSE (held.sentTo (lpB));

    // Back in DUAL, channel B shows its own tree values again.
    arrives (2, "BES12", 77);
    world.modes.show (modeOfStep (0));
    EXPECT_TRUE (page->frequencyKnob (2)->isVisible());
    EXPECT_EQ (page->channelCaption (0)->getText(), "Channel A");
    EXPECT_EQ (page->channelCaption (1)->getText(), "Channel B");
    EXPECT_EQ ((int) page->frequencyKnob (2)->getValue(), 77);
    EXPECT_EQ (page->typeBox (2)->getSelectedId(), 3);
    EXPECT_EQ (page->graph().handleCount(), 4u);
    EXPECT_TRUE (page->graph().handle (2)->isVisible());
}

TEST_F (XoverPageFixture, BiAmpLinkCouplesTheMiddleFiltersBothWays)
{
    world.modes.show (modeOfStep (2));
    EXPECT_TRUE (page->xoverLinkButton()->isVisible());
    arrives (1, "LR24", 300);
    arrives (2, "BUT12", 280);
    held.session->setActive (false); // offline: the partner's controls are refreshed by the page
    dialogs.answerOk = false; // "No": channel B's high-pass takes channel A's low-pass
    page->xoverLinkButton()->triggerClick();
    pumpMessages();
    EXPECT_TRUE (page->biAmpLinked());
    EXPECT_EQ (dialogs.questions[0], "Link Crossover frequencies... | Do you want to set a default Crossover?");
    EXPECT_EQ (keyword (2), LR24);
    EXPECT_EQ (step (2), 300);
    EXPECT_EQ (page->channelCaption (0)->getText(), "Channel A - LOW");
    EXPECT_EQ (page->channelCaption (1)->getText(), "Channel B - HIGH");

    // Active again, so that the edits below reach the session's record.
    held.session->setActive (true);
    held.clear();
    turn (1, 350);
    EXPECT_EQ (step (2), 350);
    EXPECT_TRUE (held.sentTo (lpA));
    EXPECT_TRUE (held.sentTo (hpB));
    turn (2, 360);
    EXPECT_EQ (step (1), 360);

    held.clear();
    // The outer filters, channel A's high-pass and channel B's low-pass, are not part of the link:
    // turning them must neither move nor send the middle pair.
    const int before[] = { step (1), step (2) };
    turn (0, 100);
    turn (3, 500);
    EXPECT_EQ (step (1), before[0]);
    EXPECT_EQ (step (2), before[1]);
    EXPECT_FALSE (held.sentTo (lpA));
    EXPECT_FALSE (held.sentTo (hpB));

    // Link off: only the captions change.
    const int steps[] = { step (0), step (1), step (2), step (3) };
    page->xoverLinkButton()->triggerClick();
    pumpMessages();
    EXPECT_FALSE (page->biAmpLinked());
    EXPECT_EQ (page->channelCaption (0)->getText(), "Channel A");
    EXPECT_EQ (page->channelCaption (1)->getText(), "Channel B");
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ (step (f), steps[f]);

    // DUAL hides the button and ends the coupling; BIAMP2 brings it back on.
    page->xoverLinkButton()->setToggleState (true, juce::dontSendNotification);
    world.modes.show (modeOfStep (0));
    EXPECT_FALSE (page->xoverLinkButton()->isVisible());
    EXPECT_FALSE (page->biAmpLinked());
    world.modes.show (modeOfStep (3));
    EXPECT_TRUE (page->biAmpLinked());
}

TEST_F (XoverPageFixture, DefaultCrossoverFromAnOffHighPass)
{
    world.modes.show (modeOfStep (2));
    arrives (0, "BUT12", 400); // above channel A's low-pass
    arrives (1, "LR24", 300);
    // The high-pass that is off also has a different frequency, step 50, which shows below that
    // the crossover point is taken from channel A's low-pass at 300.
    arrives (2, "OFF", 50);
    arrives (3, "BUT12", 200); // below it
    held.session->setActive (false);
    dialogs.answerOk = true;
    page->xoverLinkButton()->triggerClick();
    pumpMessages();
    // With "Yes" both middle filters become BUT12, even the low-pass that was LR24.
    EXPECT_EQ (keyword (1), BUT12);
    EXPECT_EQ (keyword (2), BUT12);
    EXPECT_EQ (step (1), 300);
    EXPECT_EQ (step (2), 300);
    // The outer filters lay on the wrong side of the crossover at 300 (400 above it, 200 below
    // it), so they are moved to 10 steps from the ends of the range: 20 * 1000^(10/600) = 22.4 Hz
    // and 20 * 1000^(590/600) = 17825 Hz.
    EXPECT_EQ (step (0), 10);
    EXPECT_EQ (step (3), 590);
    EXPECT_NEAR (node (0).freq->getValue(), 22.4f, 0.05f);
    EXPECT_NEAR (node (3).freq->getValue(), 17825.0f, 10.0f);
    // The session is inactive, so no echo will come and the page itself has to bring all four
    // knobs up to date.
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ ((int) page->frequencyKnob (f)->getValue(), step (f)) << f;
    EXPECT_EQ (page->typeBox (2)->getSelectedId(), 2);
}

TEST_F (XoverPageFixture, GainKnobAndActiveFlags)
{
    // With all filters off, only the gain can make a channel active.
    for (int f = 0; f < 4; ++f)
        arrives (f, "OFF", 100);
    page->gainKnob (1)->setValue (0.0, juce::sendNotificationSync);
    EXPECT_FALSE (display.xoverActive[0]);
    EXPECT_FALSE (display.xoverActive[1]);

    page->gainKnob (1)->setValue (-2.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (page->gainNode (1)->gain->getValue(), -2.5f);
    EXPECT_FLOAT_EQ (display.xoverGainDb[1], -2.5f);
    EXPECT_TRUE (display.xoverActive[1]);
    EXPECT_TRUE (held.sentTo ("/channel/2/xover/gain"));
    // The filters are pass-through, so the response is the gain alone, on the graph's doubled
    // scale: 2 * -2.5 = -5.
    EXPECT_FLOAT_EQ (page->graph().response (1, 1000.0f), -5.0f);

    // One filter in use is enough to make channel A active.
    chooseFamily (0, 2);
    EXPECT_TRUE (display.xoverActive[0]);
}

TEST_F (XoverPageFixture, AmpModeArrivingFromTheTree)
{
    CConfigPage config { world.context, display };
    // The global points to a local object, so it is cleared at the end of the test, before config
    // is destroyed.
    configPage = &config;
    config.setSession (held.session.get());
    rootNode->ampmode->mode->readText ("STEREO");
    // The change message is delivered later by the message loop, so the test pumps until the page
    // has followed or the time limit is reached.
    rootNode->ampmode->sendChangeMessage();
    EXPECT_TRUE (pumpUntil ([&] { return page->channelsLinked(); }, 2000));
    EXPECT_EQ (page->channelCaption (0)->getText(), "Channel A+B");
    rootNode->ampmode->mode->readText ("DUAL");
    rootNode->ampmode->sendChangeMessage();
    EXPECT_TRUE (pumpUntil ([&] { return ! page->channelsLinked(); }, 2000));
    configPage = nullptr;
}

TEST_F (XoverPageFixture, AsksOnlyTheSessionItIsGiven)
{
    // The program's session is active, but this page was given none: no
    // echo will come, so a handle's step shows in the controls at once.
    arrives (1, "BUT12", 300);
    page->setSession (nullptr);
    page->adjustFilter (1, adjustFrequency, 5);
    EXPECT_EQ ((int) page->frequencyKnob (1)->getValue(), 305);

    // Given the active session, the controls wait for the amplifier's echo.
    page->setSession (held.session.get());
    page->adjustFilter (1, adjustFrequency, 5);
    EXPECT_EQ (step (1), 310);
    // The node is already at 310, but the knob keeps 305 from the step before until an echo
    // arrives. The send is checked as well, since without it no echo could come.
    EXPECT_EQ ((int) page->frequencyKnob (1)->getValue(), 305);
    EXPECT_TRUE (held.sentTo ("/channel/1/xover/lp"));
}

// At the end of a filter's range the wheel and the handle change nothing,
// and nothing is sent; one step back from it is sent.
TEST_F (XoverPageFixture, AHandleAtTheEndOfItsRangeSendsNothing)
{
    Cxover& lp = node (1);
    // The last keyword and the last frequency step, so that a move upwards has nowhere to go.
    lp.type->setStep (lp.type->maxIndex);
    lp.freq->setStep (600);
    lp.sendChangeMessage();
    pumpMessages();
    // Only what the adjustments send is to be counted, so anything from the preparation is
    // dropped.
    held.clear();
    page->adjustFilter (1, adjustSlope, 1);
    page->adjustFilter (1, adjustFrequency, 3);
    EXPECT_EQ (held.session->queuedCount(), 0);
    EXPECT_EQ (step (1), 600);

    page->adjustFilter (1, adjustSlope, -1);
    // The whole list is compared: exactly one message, for this filter's address.
    EXPECT_EQ (held.sent(), juce::StringArray { lpA });
    // The slope adjustment moves by one keyword in the parameter's order, not within the family,
    // so it can change the family: the one below LR48 is BUT48.
    EXPECT_EQ (lp.type->getStep(), lp.type->maxIndex - 1);
}
