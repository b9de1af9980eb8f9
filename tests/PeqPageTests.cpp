// The Parametric EQ page: band columns, bypass, reset, copy, the modes and dropped filter texts.
#include "ui/LookAndFeel.h"
#include "model/Nodes.h"
#include "app/ProgramGlobals.h"
#include "display/PeqMaths.h"
#include "display/XoverMaths.h"
#include "model/PresetText.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Drives the page through its real controls and checks four places for each action: the parameter
// tree, the messages queued in a held session, the display state behind the graph, and the
// controls themselves. Values take two routes: arrives() writes the tree and announces it as
// incoming data, while knobs, fields, buttons and graph handles act as the user. Button clicks and
// announcements are delivered through the message queue, so pumpMessages() has to run before their
// results are read. Scripted dialogs answer the questions that reset, copy and import ask. A
// derived fixture adds a folder for filter texts.
enum Type { OFF, PEQ, LS6, LS12, HS6, HS12 };

struct PeqPageFixture : ::testing::Test
{
    // The page gets its session before the bands are announced to both tabs, and what this queues
    // is cleared last, so each test starts with an empty queue.
    PeqPageFixture()
    {
        page = std::make_unique<CPeqPage> (world.context, display);
        peqPage = page.get();
        page->setSession (held.session.get());
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 8; ++b)
                tab (c).changeListenerCallback (tab (c).handleBand (b));
        held.clear();
    }
    // The global is cleared before the page goes, so it never points at a destroyed object. The
    // page is reset here while the tree, session and display state it works with still exist.
    ~PeqPageFixture() override
    {
        peqPage = nullptr;
        page.reset();
    }

    CPeqTab& tab (int c = 0) { return page->channelTab (c); }
    Cpeq& band (int c, int b) { return *rootNode->channels[c]->peq->bands[b]; }
    // A band as the amplifier or a preset sets it.
    void arrives (int c, int b, int type, float hz, float gain, int qStep)
    {
        // All four values are set first and announced once, so listeners see the finished band and
        // not a mixture of old and new. The pump then delivers the announcement to the page before
        // the caller looks at it.
        Cpeq& n = band (c, b);
        n.type->setStep (type);
        n.freq->setValue (hz);
        n.gain->setValue (gain);
        n.qual->setStep (qStep);
        n.valuesArrived();
        pumpMessages();
    }
    void typeReturn (juce::TextEditor* field, const char* text)
    {
        // Setting the text silently and calling the handler directly stands in for typing and
        // pressing Return. The handler is that of channel A's tab, so only fields of that tab
        // belong here.
        field->setText (text, juce::dontSendNotification);
        tab().textEditorReturnKeyPressed (*field);
    }
    // Indices count from 0 and addresses from 1: address (0, 2) is "/channel/1/peq/3".
    juce::String address (int c, int b) { return "/channel/" + juce::String (c + 1) + "/peq/" + juce::String (b + 1); }

    ScopedRootTree tree;

    // Members are destroyed in reverse order, so the page, built from world and display, has to
    // stay declared after them.
    PageWorld world;
    HeldSession held;
    ScriptedDialogs dialogs;
    EqDisplayState display;
    std::unique_ptr<CPeqPage> page;
};
} // namespace

TEST_F (PeqPageFixture, ControlsAndFocusOrder)
{
    EXPECT_EQ (page->getName(), "PeqPage");
    EXPECT_EQ (page->graph().getBounds(), juce::Rectangle<int> (50, 10, 660, 150));
    EXPECT_EQ (page->tabs().getBounds(), juce::Rectangle<int> (0, 180, 720, 296));
    EXPECT_EQ (page->displayXoverButton().getBounds(), juce::Rectangle<int> (310, 179, 100, 24));
    EXPECT_EQ (page->copyButton().getBounds(), juce::Rectangle<int> (618, 179, 100, 24));
    EXPECT_EQ (page->tabs().getTabNames(), juce::StringArray ("Channel A", "Channel B"));
    EXPECT_EQ (page->graph().handleCount(), 8u);

    auto& t = tab();
    EXPECT_EQ (t.getName(), "PeqTab");
    // The columns start at 84 and are 80 px apart, so band index 2 begins at 244. The two 40 px
    // knobs sit 4 px further in, which centres them over their 48 px fields.
    const int x = 84 + 80 * 2;
    EXPECT_EQ (t.typeBox (2)->getBounds(), juce::Rectangle<int> (x, 232, 60, 20));
    EXPECT_EQ (t.enableButton (2)->getBounds(), juce::Rectangle<int> (x, 6, 68, 24));
    EXPECT_EQ (t.enableButton (2)->getButtonText(), "Filter 3");
    EXPECT_EQ (t.gainKnob (2)->getBounds(), juce::Rectangle<int> (x, 32, 48, 60));
    EXPECT_EQ (t.frequencyKnob (2)->getBounds(), juce::Rectangle<int> (x + 4, 100, 40, 40));
    EXPECT_EQ (t.qKnob (2)->getBounds(), juce::Rectangle<int> (x + 4, 164, 40, 40));
    EXPECT_EQ (t.frequencyField (2)->getBounds(), juce::Rectangle<int> (x, 140, 48, 20));
    EXPECT_EQ (t.qField (2)->getBounds(), juce::Rectangle<int> (x, 204, 48, 20));
    EXPECT_EQ (t.qField (2)->getName(), "qual text editor");
    EXPECT_EQ (t.bypassButton()->getBounds(), juce::Rectangle<int> (12, 6, 60, 24));
    EXPECT_EQ (t.resetButton()->getBounds(), juce::Rectangle<int> (12, 40, 60, 24));
    EXPECT_EQ (t.frequencyField (0)->findColour (juce::TextEditor::outlineColourId).getARGB(), 0x60ffffffu);
    EXPECT_EQ (t.frequencyField (2)->findColour (juce::TextEditor::outlineColourId).getARGB(), 0xff5c5c5cu);
    EXPECT_EQ (t.gainKnob (1)->findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0x50ffffffu);
    EXPECT_EQ (t.bypassButton()->findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xffff0000u);
    for (int b = 0; b < 8; ++b)
    {
        // The focus runs down one column before it enters the next: gain, frequency, Q, type. Band
        // 0 takes 1 to 4 and band 7 takes 29 to 32, with no number used twice.
        EXPECT_EQ (t.gainKnob (b)->getExplicitFocusOrder(), 4 * b + 1);
        EXPECT_EQ (t.frequencyField (b)->getExplicitFocusOrder(), 4 * b + 2);
        EXPECT_EQ (t.qField (b)->getExplicitFocusOrder(), 4 * b + 3);
        EXPECT_EQ (t.typeBox (b)->getExplicitFocusOrder(), 4 * b + 4);
    }
}

TEST_F (PeqPageFixture, FrequencyKnobSendsRedrawsAndMovesTheFrame)
{
    arrives (0, 2, PEQ, 1000.0f, 3.0f, 50);
    // Step 300 is the middle of the 600 steps from 20 Hz to 20 kHz, which makes it the geometric
    // mean of the two ends: 20 x 1000^(300/600).
    tab().frequencyKnob (2)->setValue (300, juce::sendNotificationSync);
    EXPECT_NEAR (band (0, 2).freq->getValue(), 20.0 * std::sqrt (1000.0), 0.05); // 632.5 Hz
    EXPECT_EQ (tab().frequencyField (2)->getText(), "632.5");
    EXPECT_TRUE (held.sentTo ("/channel/1/peq/3"));
    // The frame follows the band last touched and starts 9 px left of its column: 244 - 9 = 235.
    EXPECT_EQ (tab().activeGroupBounds().getX(), 235);
    EXPECT_FLOAT_EQ (display.peqFreq[0][2], band (0, 2).freq->getValue());
    // The graph's scale is doubled, so the band's 3 dB read as 6 at its centre.
    EXPECT_NEAR (page->graph().response (0, band (0, 2).freq->getValue()), 6.0, 0.02);

    tab().gainKnob (2)->setValue (-4.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (band (0, 2).gain->getValue(), -4.5f);
    tab().qKnob (2)->setValue (60, juce::sendNotificationSync);
    EXPECT_EQ (band (0, 2).qual->getStep(), 60);
    EXPECT_EQ (tab().qField (2)->getText(), "1.58"); // 0.1 * 100^(60/100)
}

TEST_F (PeqPageFixture, OffBandKeepsItsTypeAndShelvesHideQ)
{
    // The Q controls are hidden for the shelf here and come back once the type is PEQ again.
    arrives (0, 4, LS12, 200.0f, 4.0f, 50);
    EXPECT_TRUE (tab().enableButton (4)->getToggleState());
    EXPECT_EQ (tab().typeBox (4)->getSelectedId(), LS12);
    EXPECT_FALSE (tab().qKnob (4)->isVisible());
    EXPECT_FALSE (tab().qField (4)->isVisible());

    arrives (0, 4, OFF, 200.0f, 4.0f, 50);
    EXPECT_FALSE (tab().enableButton (4)->getToggleState());
    // The combo keeps the last type while the band is off. It is the only place on the page that
    // shows what switching on again will choose.
    EXPECT_EQ (tab().typeBox (4)->getSelectedId(), LS12);
    // Values that arrive must not be echoed back, or the two sides could keep answering each
    // other.
    EXPECT_EQ (held.session->queuedCount(), 0);

    tab().enableButton (4)->triggerClick(); // on again: the combo's type
    pumpMessages();
    EXPECT_EQ (band (0, 4).type->getStep(), LS12);
    EXPECT_TRUE (held.sentTo ("/channel/1/peq/5"));

    // This notification is synchronous, so no pump is needed before the checks, unlike after
    // triggerClick.
    tab().typeBox (4)->setSelectedId (PEQ, juce::sendNotificationSync);
    EXPECT_EQ (band (0, 4).type->getStep(), PEQ);
    EXPECT_TRUE (tab().qKnob (4)->isVisible());
    EXPECT_TRUE (tab().qField (4)->isVisible());
}

TEST_F (PeqPageFixture, TextEntryAndTextWithNoNumber)
{
    // The k stands for the decimal point and the factor of 1000 at once, so "2k5" is 2.5 kHz.
    typeReturn (tab().frequencyField (1), "2k5");
    // The tolerance is about half a grid step: neighbouring steps differ by 1000^(1/600), or 1.16
    // %. For 2500 Hz it allows 15 Hz either way.
    EXPECT_NEAR (band (0, 1).freq->getValue(), 2500.0f, 2500.0f * 0.006f);
    EXPECT_EQ ((int) tab().frequencyKnob (1)->getValue(), band (0, 1).freq->getStep());
    typeReturn (tab().qField (1), "20");
    EXPECT_FLOAT_EQ (band (0, 1).qual->getValue(), 10.0f); // clamped to the top
    EXPECT_EQ (tab().qField (1)->getText(), "10.0");

    held.clear();
    const int freqStep = band (0, 1).freq->getStep(), qStep = band (0, 1).qual->getStep();
    // Neither an empty text, nor letters, nor a multiplier without a number may count as zero. The
    // tree keeps its values, the Q field goes back to showing 10.0, and nothing is queued.
    for (const char* typo : { "", "abc", "k" })
    {
        typeReturn (tab().frequencyField (1), typo);
        typeReturn (tab().qField (1), typo);
    }
    EXPECT_EQ (band (0, 1).freq->getStep(), freqStep);
    EXPECT_EQ (band (0, 1).qual->getStep(), qStep);
    EXPECT_EQ (tab().qField (1)->getText(), "10.0");
    EXPECT_EQ (held.session->queuedCount(), 0);
}

// A typed value between two grid steps shows on the knob as the nearest
// step: Q steps are 0.1 x 100^(k/100), so k = 50 log10 (Q / 0.1).
TEST_F (PeqPageFixture, AKnobShowsTheNearestStepOfATypedValue)
{
    // The list tells rounding from cutting off: 2.5 lies at 69.9 and must show 70, 0.13 lies at
    // 5.7 and must show 6, while 2.45 lies at 69.46 and stays at 69. Q 1.0 falls exactly on step
    // 50.
    for (const double q : { 2.5, 2.45, 0.13, 7.0, 1.0 })
    {
        SCOPED_TRACE (q);
        typeReturn (tab().qField (2), juce::String (q).toRawUTF8());
        const int nearest = (int) std::lround (50.0 * std::log10 (q / 0.1));
        EXPECT_EQ ((int) tab().qKnob (2)->getValue(), nearest);
    }
    // Frequency steps are 20 Hz x 1000^(k/600): 2.5 kHz lies at k = 200 log10 (125) = 419.4.
    typeReturn (tab().frequencyField (2), "2k5");
    EXPECT_EQ ((int) tab().frequencyKnob (2)->getValue(), 419);
    // Only 10 Hz more, but 200 log10 (125.5) = 419.7, so the knob moves on to 420.
    typeReturn (tab().frequencyField (2), "2k51");
    EXPECT_EQ ((int) tab().frequencyKnob (2)->getValue(), (int) std::lround (200.0 * std::log10 (2510.0 / 20.0)));
}

// A knob's own text box reads typed numbers like the fields: the unit may
// follow, and a text it can't read entirely changes nothing.
TEST_F (PeqPageFixture, GainTypedIntoTheKnobsTextBox)
{
    auto* knob = tab().gainKnob (2);
    juce::Label* box = nullptr;
    // A JUCE slider keeps its text box as a child Label without a public accessor, so it has to be
    // searched for among the children.
    for (auto* child : knob->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            box = l;
    ASSERT_NE (box, nullptr);

    box->setText ("-3 dB", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (band (0, 2).gain->getValue(), -3.0f);
    EXPECT_TRUE (held.sentTo (address (0, 2).toRawUTF8()));

    held.clear();
    // A decimal comma, plain letters, a wrong unit and an empty text are refused as a whole.
    // "-1,5" must not be read as -1 and "3 ms" must not be read as 3.
    for (const char* typo : { "-1,5", "abc", "3 ms", "" })
    {
        box->setText (typo, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (band (0, 2).gain->getValue(), -3.0f) << typo;
        EXPECT_FLOAT_EQ ((float) knob->getValue(), -3.0f) << typo;
        // The box has to go back to the stored value as well, or it would show a gain that the
        // band does not have.
        EXPECT_EQ (box->getText(), "-3.0") << typo;
    }
    EXPECT_EQ (held.session->queuedCount(), 0);

    box->setText ("+4.5dB", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (band (0, 2).gain->getValue(), 4.5f);
}

TEST_F (PeqPageFixture, BypassSendsEnabledBandsOffAndRestoresExactlyThose)
{
    // Bands 0, 2, 5 and 7 are on, with three different types among them, so restoring has to bring
    // back each band's own type and not one common value.
    const int types[8] = { PEQ, OFF, HS6, OFF, OFF, LS6, OFF, PEQ };
    for (int b = 0; b < 8; ++b)
        arrives (0, b, types[b], 100.0f * (b + 1), 2.0f, 50);
    // A band that is off keeps another type in its combo; Bypass must not turn it on.
    tab().typeBox (3)->setSelectedId (HS12, juce::dontSendNotification);
    held.clear();

    tab().bypassButton()->triggerClick();
    pumpMessages();
    EXPECT_TRUE (tab().isBypassed());
    for (int b = 0; b < 8; ++b)
    {
        EXPECT_EQ (band (0, b).type->getStep(), OFF) << b;
        // Only the four bands that were on are sent. The others are off already, and a message for
        // them would carry no change.
        EXPECT_EQ (held.sentTo (address (0, b).toRawUTF8()), types[b] != OFF) << b;
        EXPECT_FALSE (tab().enableButton (b)->getToggleState());
    }
    tab().enableButton (1)->triggerClick(); // does not toggle while bypassed
    EXPECT_FALSE (tab().enableButton (1)->getToggleState());

    tab().bypassButton()->triggerClick();
    pumpMessages();
    for (int b = 0; b < 8; ++b)
    {
        // Band 3 is the telling case: its combo reads HS12, yet it was off before Bypass and has
        // to be off afterwards. The restored types therefore cannot come from the combos alone.
        EXPECT_EQ (band (0, b).type->getStep(), types[b]) << b;
        EXPECT_EQ (tab().enableButton (b)->getToggleState(), types[b] != OFF) << b;
    }
}

TEST_F (PeqPageFixture, ResetAsksFirst)
{
    arrives (0, 0, HS12, 5000.0f, 6.0f, 80);
    // The refused round comes first and leaves a band with values far from the defaults, so an
    // early write to the tree would show.
    dialogs.answerOk = false;
    tab().resetButton()->triggerClick();
    pumpMessages();
    EXPECT_EQ (dialogs.questions[0], "Reset Parametric EQ... | Do you want to reset all filters?");
    EXPECT_EQ (band (0, 0).type->getStep(), HS12);
    EXPECT_EQ (held.session->queuedCount(), 0);

    dialogs.answerOk = true;
    tab().resetButton()->triggerClick();
    pumpMessages();
    // Reset switches every band on as PEQ at these centres, with no gain and Q step 9, which is
    // 0.1 x 100^(9/100) = 0.151.
    const float hz[8] = { 40, 100, 200, 400, 1000, 2000, 4000, 10000 };
    for (int b = 0; b < 8; ++b)
    {
        Cpeq& n = band (0, b);
        EXPECT_EQ (n.type->getStep(), PEQ) << b;
        // The tolerance leaves room for the frequency grid: 40 Hz lies at k = 60.2, and step 60 is
        // 39.9 Hz, well inside the 0.24 Hz allowed.
        EXPECT_NEAR (n.freq->getValue(), hz[b], hz[b] * 0.006f) << b;
        EXPECT_EQ (n.gain->getValue(), 0.0f) << b;
        EXPECT_EQ (n.qual->getStep(), 9) << b;
        EXPECT_NEAR (n.qual->getValue(), 0.151f, 0.001f);
        EXPECT_TRUE (tab().enableButton (b)->getToggleState()) << b;
        EXPECT_TRUE (held.sentTo (address (0, b).toRawUTF8())) << b;
        // The question speaks of all filters, but only the channel of this tab is reset and sent.
        EXPECT_FALSE (held.sentTo (address (1, b).toRawUTF8())) << b;
    }
    // Eight bands are on now, but without gain they leave the response flat, so the channel does
    // not count as active.
    EXPECT_FALSE (display.peqActive[0]);
    EXPECT_NEAR (page->graph().response (0, 1000.0f), 0.0, 1e-3);
}

TEST_F (PeqPageFixture, ActiveOnlyWithAnEnabledBandThatHasGain)
{
    // These bands have 6 dB of gain but are off. The two steps below then try a band that is on at
    // 0 dB, and the same band with 0.5 dB, so each condition is tested without the other.
    for (int b = 0; b < 8; ++b)
        arrives (0, b, OFF, 1000.0f, 6.0f, 50);
    EXPECT_FALSE (display.peqActive[0]);
    arrives (0, 3, PEQ, 1000.0f, 0.0f, 50);
    EXPECT_FALSE (display.peqActive[0]);
    arrives (0, 3, PEQ, 1000.0f, 0.5f, 50);
    EXPECT_TRUE (display.peqActive[0]);
}

TEST_F (PeqPageFixture, CopyAToBAsksAndSendsChannelBWhileOnline)
{
    // Types run through 1 to 5 and begin again, while frequency, gain and Q differ for each band,
    // so a copy that mixes up bands cannot pass.
    for (int b = 0; b < 8; ++b)
        arrives (0, b, b % 5 + 1, 50.0f * (b + 1), -3.0f + b, 30 + b);
    dialogs.answerOk = false;
    page->copyButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (dialogs.questions[0], "Copy Channel A to Channel B | Do you want to copy all values?");
    // A refused copy must leave channel B with its own frequency.
    EXPECT_NE (band (1, 0).freq->getStep(), band (0, 0).freq->getStep());

    dialogs.answerOk = true;
    page->copyButton().triggerClick();
    pumpMessages(50);
    for (int b = 0; b < 8; ++b)
    {
        EXPECT_EQ (band (1, b).type->getStep(), band (0, b).type->getStep());
        EXPECT_EQ (band (1, b).freq->getStep(), band (0, b).freq->getStep());
        EXPECT_EQ (band (1, b).gain->getValue(), band (0, b).gain->getValue());
        EXPECT_EQ (band (1, b).qual->getStep(), band (0, b).qual->getStep());
        EXPECT_TRUE (held.sentTo (address (1, b).toRawUTF8())) << b; // the amplifier gets channel B too
        // The knob can stand only on whole steps: 50 Hz lies at k = 79.6, so tab B's knob shows 80
        // for band 0. That is why it is compared with nearestStep().
        EXPECT_EQ ((int) tab (1).frequencyKnob (b)->getValue(), band (0, b).freq->nearestStep()); // tab B shows it
    }

    // Offline the copy changes the tree and the page only.
    held.session->setActive (false);
    // A new value in channel A makes the two channels differ again, otherwise the check after the
    // copy would hold without any copying.
    arrives (0, 0, PEQ, 3000.0f, 1.0f, 50);
    page->copyButton().triggerClick();
    pumpMessages(50);
    EXPECT_EQ (band (1, 0).freq->getStep(), band (0, 0).freq->getStep());
}

TEST_F (PeqPageFixture, StereoShowsOneTabAndMirrorsIntoChannelB)
{
    // Channel B gets values of its own first, so the equal steps after the mode change prove that
    // they were copied.
    arrives (1, 6, HS6, 7000.0f, -2.0f, 40);
    world.modes.show (modeOfStep (1));
    EXPECT_EQ (page->tabs().getTabNames(), juce::StringArray ("Channel A+B"));
    EXPECT_FALSE (page->copyButton().isVisible());
    EXPECT_TRUE (tab().isLinked());
    EXPECT_EQ (band (1, 6).freq->getStep(), band (0, 6).freq->getStep()); // copied on entering
    // The copy made on entering the mode changes the tree only and queues nothing.
    EXPECT_EQ (held.session->queuedCount(), 0);

    tab().frequencyKnob (6)->setValue (123, juce::sendNotificationSync);
    tab().gainKnob (6)->setValue (5.0, juce::sendNotificationSync);
    tab().typeBox (6)->setSelectedId (LS6, juce::sendNotificationSync);
    // Step 123 is 82.4 Hz. In this mode the tree holds each knob and combo edit in both channels.
    EXPECT_EQ (band (1, 6).freq->getStep(), 123);
    EXPECT_EQ (band (1, 6).gain->getValue(), 5.0f);
    EXPECT_EQ (band (1, 6).type->getStep(), band (0, 6).type->getStep());
    EXPECT_TRUE (held.sentTo ("/channel/1/peq/7"));
    // Only channel A's address is sent for a linked edit, although both channels change in the
    // tree.
    EXPECT_FALSE (held.sentTo ("/channel/2/peq/7"));
    typeReturn (tab().frequencyField (6), "60"); // text entry writes channel A only
    // 60 Hz lies near step 95, so channel B staying at 123 shows that this edit was not mirrored.
    EXPECT_EQ (band (1, 6).freq->getStep(), 123);

    // Back in DUAL, channel B shows its own values.
    arrives (1, 6, HS12, 9000.0f, 2.5f, 70);
    // These values arrived while the page had no tab for channel B. Going back to two tabs has to
    // show them instead of what was there before.
    world.modes.show (modeOfStep (0));
    EXPECT_EQ (page->tabs().getTabNames(), juce::StringArray ("Channel A", "Channel B"));
    EXPECT_TRUE (page->copyButton().isVisible());
    EXPECT_FALSE (tab().isLinked());
    EXPECT_EQ (tab (1).typeBox (6)->getSelectedId(), HS12);
    EXPECT_EQ ((int) tab (1).qKnob (6)->getValue(), 70);
}

TEST_F (PeqPageFixture, DisplayXoverAddsTheCrossover)
{
    arrives (0, 0, PEQ, 1000.0f, 6.0f, 50);
    xover::computeXoverSections (display, 0, true, 2, 1000.0f); // BUT12 low-pass: -3.01 dB here
    // With no crossover gain, only the filter sections can change the curve.
    display.xoverGainDb[0] = 0.0f;
    EXPECT_NEAR (page->graph().response (0, 1000.0f), 12.0, 0.02);
    page->displayXoverButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (display.displayXover);
    // The -3.01 dB of the low-pass count double on this scale, like the band's 6 dB: 12 - 6.02 =
    // 5.98.
    EXPECT_NEAR (page->graph().response (0, 1000.0f), 12.0 - 6.02, 0.03);
    page->displayXoverButton().triggerClick();
    pumpMessages();
    EXPECT_FALSE (display.displayXover);
}

TEST_F (PeqPageFixture, EachPageDrawsFromTheDisplayStateItIsGiven)
{
    // A second page over the same tree with a state of its own: both show
    // the band, only the first draws the crossover it was asked to.
    EqDisplayState otherState;
    // The state is declared before the page that draws from it and so outlives it.
    CPeqPage other { world.context, otherState };
    arrives (0, 0, PEQ, 1000.0f, 6.0f, 50);
    EXPECT_NEAR (other.graph().response (0, 1000.0f), 12.0, 0.02);
    xover::computeXoverSections (display, 0, true, 2, 1000.0f); // BUT12 low-pass: -3.01 dB here
    display.xoverGainDb[0] = 0.0f;
    page->displayXoverButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (display.displayXover);
    EXPECT_FALSE (otherState.displayXover);
    EXPECT_NEAR (page->graph().response (0, 1000.0f), 12.0 - 6.02, 0.03);
    // The toggle and the sections are both in the first page's state, so this curve stays at the
    // band's own 12.
    EXPECT_NEAR (other.graph().response (0, 1000.0f), 12.0, 0.02);
    other.displayXoverButton().triggerClick(); // its own crossover: none
    pumpMessages();
    EXPECT_TRUE (otherState.displayXover);
    // Switching the crossover on adds nothing here, because no sections were computed into
    // otherState; it is flat until then.
    EXPECT_NEAR (other.graph().response (0, 1000.0f), 12.0, 0.02);
}

TEST_F (PeqPageFixture, HandleDragEditsTheVisibleTab)
{
    // The gain starts at 0 dB, so the value after the drag is the drag's own contribution.
    arrives (0, 0, PEQ, 1000.0f, 0.0f, 50);
    const int before = band (0, 0).freq->getStep();
    filter_drag& h = *page->graph().handle (0);
    // The press fixes the starting point of the drag and has to come before dragTo. The vertical 6
    // is the handle's centre.
    h.pressedAt (h.lastPosition().x, 6);
    h.dragTo (16, 10); // 10 px right, 4 px down
    // One pixel to the right is one frequency step: from 6 to 16 makes 10. Downwards a pixel takes
    // off 0.25 dB, so 4 px give -1 dB.
    EXPECT_EQ (band (0, 0).freq->getStep(), before + 10);
    EXPECT_FLOAT_EQ (band (0, 0).gain->getValue(), -1.0f);
    EXPECT_EQ ((int) tab().frequencyKnob (0)->getValue(), before + 10);
    EXPECT_FLOAT_EQ ((float) tab().gainKnob (0)->getValue(), -1.0f);
    EXPECT_TRUE (held.sentTo ("/channel/1/peq/1"));
}

TEST_F (PeqPageFixture, EachGraphKeepsItsOwnSelectedBandAndShownChannel)
{
    // The crossover page's graph is another graph: what the EQ graph selects
    // does not move its white marker.
    CXoverPage xover { world.context, display };
    xover.graph().selectBand (3);
    arrives (0, 5, PEQ, 1000.0f, 0.0f, 50);
    EXPECT_EQ (page->graph().selectedBand(), 5); // the band shown afresh
    arrives (1, 2, PEQ, 500.0f, 0.0f, 50);
    // The selection follows the band that arrived last, even when it belongs to the channel whose
    // tab is not in front.
    EXPECT_EQ (page->graph().selectedBand(), 2);
    EXPECT_EQ (xover.graph().selectedBand(), 3);

    // A handle on channel B's tab edits channel B once the page has shown that tab.
    page->tabs().setCurrentTabIndex (1);
    // The graph takes over the shown channel when it is painted, not when the tab changes. Without
    // this snapshot the handle would still belong to channel A.
    page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f); // paints, as on screen
    EXPECT_EQ (page->graph().shownChannel(), 1);
    const int before = band (1, 2).freq->getStep();
    filter_drag& h = *page->graph().handle (2);
    h.pressedAt (h.lastPosition().x, 6);
    // The height stays at 6, so only the frequency moves: 10 - 6 = 4 steps.
    h.dragTo (10, 6); // 4 px right of the centre
    EXPECT_EQ (band (1, 2).freq->getStep(), before + 4);
    EXPECT_EQ (page->graph().selectedBand(), 2);
    EXPECT_EQ (xover.graph().selectedBand(), 3);
}

TEST_F (PeqPageFixture, AModeChangeReleasesBypassAndTheEnableButtonsWorkAgain)
{
    arrives (0, 0, PEQ, 1000.0f, 3.0f, 50);
    tab().bypassButton()->triggerClick();
    pumpMessages();
    ASSERT_TRUE (tab().isBypassed());
    // Showing a mode clears the bypass state without restoring the bands. If the state stayed on,
    // the enable buttons would remain blocked.
    world.modes.show (modeOfStep (0));
    EXPECT_FALSE (tab().isBypassed());
    EXPECT_FALSE (tab().bypassButton()->getToggleState());
    EXPECT_EQ (band (0, 0).type->getStep(), OFF); // the band stays as the amplifier has it
    tab().enableButton (0)->triggerClick(); // and can be switched on again
    pumpMessages();
    EXPECT_TRUE (tab().enableButton (0)->getToggleState());
    // The type comes from the combo, which kept PEQ while Bypass had the band off.
    EXPECT_EQ (band (0, 0).type->getStep(), PEQ);
}

//==============================================================================
namespace
{
// Four peaking filters, two entries that say None although they are ON, and no lines for bands 7
// and 8. An import therefore has to deal with filters to store, empty slots and absent ones.
const char* const rewFile = "Filter Settings file\n\nRoom EQ V5.20.13\nDated: 12-Mar-2024 21:03:11\n\n"
                            "Equaliser: Generic\nAverage 1\n"
                            "Filter  1: ON  PK       Fc   28.55 Hz  Gain  -4.30 dB  Q  4.914\n"
                            "Filter  2: ON  PK       Fc   63.10 Hz  Gain  -7.00 dB  Q  2.500\n"
                            "Filter  3: ON  PK       Fc   104.0 Hz  Gain  -6.10 dB  Q  3.678\n"
                            "Filter  4: ON  PK       Fc   1850 Hz   Gain   2.75 dB  Q  1.200\n"
                            "Filter  5: ON  None\n"
                            "Filter  6: ON  None\n";

// Dropping a filter text on the page.
struct PeqImportFixture : PeqPageFixture
{
    juce::File write (const char* text)
    {
        // The temporary name is used as a folder and must be created before the file is written.
        // The question quotes "filters.txt", so the name matters to the tests.
        auto f = folder.getFile().getChildFile ("filters.txt");
        folder.getFile().createDirectory();
        f.replaceWithText (text);
        return f;
    }
    // This function hides the base fixture's member of the same name. The first argument never
    // changes, so comparing two results compares the trees.
    juce::String tree() { return presetFileText ("t", *rootNode); }

    juce::TemporaryFile folder;
};

TEST_F (PeqImportFixture, CancelChangesNothingAndSendsNothing)
{
    const auto before = tree();
    dialogs.answerOk = false;
    EXPECT_TRUE (page->importFilterFile (write (rewFile))); // the file was read, the question asked
    ASSERT_EQ (dialogs.questions.size(), 1);
    const auto q = dialogs.questions[0];
    EXPECT_TRUE (q.startsWith ("Import filters | Import filters.txt into Channel A?")) << q;
    EXPECT_TRUE (q.contains ("Band 1: PK 28.55 Hz -4.30 dB Q 4.914  ->  PEQ")) << q;
    EXPECT_TRUE (q.contains ("Band 5: not in the file  ->  OFF")) << q;
    EXPECT_TRUE (q.contains ("Largest deviation from the file, 20 Hz to 20 kHz: ")) << q;
    // Comparing the whole text covers both channels and the other parameters that a preset holds,
    // not just the bands in the file.
    EXPECT_EQ (tree(), before);
    EXPECT_TRUE (held.sent().isEmpty());
}

TEST_F (PeqImportFixture, AnsweredImportStoresTheVisibleChannelAndSendsItsBands)
{
    // The import goes to the tab in front. Channel B is chosen because a fixed target of channel A
    // would then fail the test.
    page->tabs().setCurrentTabIndex (1);
    // Keeps channel A's EQ lines, from the first of them up to its crossover, as one block.
    // Finding this block again after the import shows that no line in it changed.
    const auto channelA = presetDataLines (*rootNode).joinIntoString ("\n").fromFirstOccurrenceOf ("/channel/1/peq", true, false).upToFirstOccurrenceOf ("/channel/1/xover", false, false);
    ASSERT_TRUE (page->importFilterFile (write (rewFile)));
    EXPECT_TRUE (dialogs.questions[0].contains ("into Channel B?"));
    EXPECT_EQ (band (1, 0).type->getStep(), 1);
    EXPECT_NEAR (band (1, 0).freq->getValue(), 28.55, 28.55 * 0.03);
    EXPECT_NEAR (band (1, 1).gain->getValue(), -7.0, 0.51);
    // Band 5's line says ON, but its filter is None, so the band is stored as off and its button
    // goes out.
    EXPECT_EQ (band (1, 4).type->getStep(), 0);
    EXPECT_FALSE (page->channelTab (1).enableButton (4)->getToggleState());
    EXPECT_TRUE (page->channelTab (1).enableButton (0)->getToggleState());
    // All eight bands are sent, including those without a filter, so nothing of an earlier setting
    // stays behind.
    for (int b = 1; b <= 8; ++b)
        EXPECT_TRUE (held.sentTo (("/channel/2/peq/" + juce::String (b)).toRawUTF8())) << b;
    EXPECT_FALSE (held.sentTo ("/channel/1/peq/1"));
    // Channel A is untouched.
    EXPECT_TRUE (presetDataLines (*rootNode).joinIntoString ("\n").contains (channelA));
    // The graph shows the new response (doubled dB scale): the 7 dB cut near 63 Hz.
    EXPECT_LT (peqResponse (display, 1, 63.1f, false), -10.0f);
}

TEST_F (PeqImportFixture, AWrongFileShowsTheReadersMessageAndChangesNothing)
{
    const auto before = tree();
    // Reading "28,55" as 28 would give a plausible but wrong filter, so the file is refused, with
    // the line and the text in the message.
    EXPECT_FALSE (page->importFilterFile (write ("Filter 1: ON PK Fc 28,55 Hz Gain -4,30 dB Q 4,914\n")));
    EXPECT_TRUE (dialogs.questions.isEmpty());
    ASSERT_EQ (dialogs.messages.size(), 1);
    EXPECT_TRUE (dialogs.messages[0].contains ("line 1: \"28,55\" has a decimal comma")) << dialogs.messages[0];
    EXPECT_TRUE (dialogs.messages[0].contains ("Nothing was changed."));
    // The missing file takes the same way out: false, one more message and no question.
    EXPECT_FALSE (page->importFilterFile (folder.getFile().getChildFile ("missing.txt")));
    EXPECT_EQ (dialogs.messages.size(), 2);
    EXPECT_EQ (tree(), before);
    EXPECT_TRUE (held.sent().isEmpty());
}

// The question as the program's look draws it, and the page after the
// import; written as PNG files for a look when TZV_SNAPSHOT_DIR names a folder.
TEST_F (PeqImportFixture, ImportQuestionAndGraphOnDisplay)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";
    ASSERT_TRUE (page->importFilterFile (write (rewFile)));
    // The recorded question is title and text joined by " | "; only the text belongs in the
    // window.
    const auto message = dialogs.questions[0].fromFirstOccurrenceOf (" | ", false, false);
    DefaultLookAndFeel laf;
    applyColourScheme (laf);
    // The raw window comes from the look, which is declared earlier and so outlives it; the
    // pointer takes over its deletion.
    std::unique_ptr<juce::AlertWindow> alert (laf.createAlertWindow ("Import filters", message, "Import", "Cancel", {},
                                                                     juce::MessageBoxIconType::QuestionIcon, 2, nullptr));
    const auto* dir = std::getenv ("TZV_SNAPSHOT_DIR");
    const auto questionImage = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
    // The page needs a size before it can be drawn, and the pump lets pending updates reach it
    // before the snapshot.
    page->setBounds (0, 0, 720, 470);
    pumpMessages();
    const auto pageImage = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    // This check and both snapshots run without the environment variable too; only the writing of
    // files depends on it.
    EXPECT_GT (alert->getWidth(), 300);
    if (dir == nullptr)
        return;
    const juce::File out (dir);
    for (auto [image, name] : { std::pair { questionImage, "peq_import_question.png" }, { pageImage, "peq_import_page.png" } })
    {
        // JUCE opens an existing file for appending, so the stream goes back to the start and cuts
        // off the old content before the new image is written.
        juce::FileOutputStream stream (out.getChildFile (name));
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat png;
        EXPECT_TRUE (png.writeImageToStream (image, stream));
    }
}
} // namespace

// The wheel on a handle whose Q is at the end of its range sends nothing.
TEST_F (PeqPageFixture, TheWheelAtTheEndOfTheQRangeSendsNothing)
{
    // Q step 100 is the top of the range, 0.1 x 100^(100/100) = 10.
    arrives (0, 2, 1, 1000.0f, 3.0f, 100);
    held.clear();
    filter_drag& handle = *page->graph().handle (2);
    // Upwards there is no step left, so the value stays the same, and an unchanged band must not
    // cause a message.
    handle.wheelStep (1.0f);
    EXPECT_EQ (held.session->queuedCount(), 0);
    handle.wheelStep (-1.0f);
    // One notch down gives step 99, about Q 9.55, and exactly one message. This shows that the
    // silence before came from the limit and not from a handle that ignores the wheel.
    EXPECT_EQ (held.sent(), juce::StringArray { address (0, 2) });
    EXPECT_EQ (band (0, 2).qual->getStep(), 99);
}
