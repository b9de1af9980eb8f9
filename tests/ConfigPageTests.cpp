// The Configuration page: the amplifier mode and its reach into the other
// pages, delay, polarity, limiter and load.
#include "ui/Images.h"
#include "model/Nodes.h"
#include "display/DisplayState.h"
#include "app/ProgramGlobals.h"
#include "model/PresetText.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// The Configuration page with the three pages it reaches into, on one tree and one held session.
// Messages stay in the session's queue, so a test can act on a control or a node, run the message
// loop and then look at the nodes, the pages and what would have been sent. Channels and controls
// count from 0 here, while addresses count from 1: channel 0 is /channel/1.
struct ConfigPageFixture : ::testing::Test
{
    ConfigPageFixture()
    {
        // The program's global page pointers are set as the pages are made, since the pages find
        // one another through them. The Configuration page comes last, when the other three exist.
        xover = std::make_unique<CXoverPage> (world.context, display);
        xoverPage = xover.get();
        peq = std::make_unique<CPeqPage> (world.context, display);
        peqPage = peq.get();
        deq = std::make_unique<CDeqPage> (world.context, display);
        deqPage = deq.get();
        page = std::make_unique<CConfigPage> (world.context, display);
        configPage = page.get();
        xover->setSession (held.session.get());
        peq->setSession (held.session.get());
        deq->setSession (held.session.get());
        page->setSession (held.session.get());
        // Questions to read channel B again go into the same held session, where the test of
        // leaving STEREO online counts them.
        world.readAgainThrough (*held.session);
        // What the program does at start: every node shows itself, then the model.
        for (Cnode* n : { (Cnode*) rootNode->ampmode, (Cnode*) delay (0), (Cnode*) delay (1), (Cnode*) limiter (0),
                          (Cnode*) limiter (1) })
            n->sendChangeMessage();
        // The change messages are delivered by the message loop; the queue is cleared after that,
        // so a test starts with nothing sent.
        pumpMessages();
        held.clear();
    }
    // The global pointers are cleared before the first page is destroyed, so that nothing reaches
    // a page that is half gone.
    ~ConfigPageFixture() override
    {
        configPage = nullptr;
        deqPage = nullptr;
        peqPage = nullptr;
        xoverPage = nullptr;
        page.reset();
        deq.reset();
        peq.reset();
        xover.reset();
    }

    static Cdelay* delay (int c) { return rootNode->channels[c]->delay; }
    static Climiter* limiter (int c) { return rootNode->channels[c]->limiter; }
    // The text is set without a notification and the Return handler called directly, so the entry
    // needs no window and no keyboard focus.
    void typeReturn (juce::TextEditor* field, const char* text)
    {
        field->setText (text, juce::dontSendNotification);
        page->textEditorReturnKeyPressed (*field);
    }
    // The notification is synchronous, so the nodes have changed when this returns. The ids are 1
    // for 2 ohms, 2 for 4 ohms and 3 for 8 ohms; 0 means that none is chosen.
    void chooseLoad (int c, int id) { page->loadBox (c)->setSelectedId (id, juce::sendNotificationSync); }
    // Changes the mode the way an amplifier's message does: the node is set from its keyword and
    // tells its listeners. No button is pressed, so no question is expected.
    void modeArrives (const char* keyword)
    {
        rootNode->ampmode->mode->readText (keyword);
        rootNode->ampmode->sendChangeMessage();
        pumpMessages();
    }
    // The share of an icon's opaque pixels that the page shows at (x, y).
    double iconShownAt (const char* file, int x, int y)
    {
        // Pixels that are partly transparent are left out, because they mix with the background
        // and could not match. The snapshot is taken at scale 1, so one icon pixel is one page
        // pixel. An icon without an opaque pixel gives 0 instead of a division by zero.
        const auto icon = embeddedImage (file);
        const auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
        int opaque = 0, same = 0;
        for (int j = 0; j < icon.getHeight(); ++j)
            for (int i = 0; i < icon.getWidth(); ++i)
                if (icon.getPixelAt (i, j).getAlpha() == 255)
                {
                    ++opaque;
                    same += image.getPixelAt (x + i, y + j) == icon.getPixelAt (i, j) ? 1 : 0;
                }
        return opaque > 0 ? (double) same / opaque : 0.0;
    }
    // The same for a block icon, lit or not.
    double blockShownAt (const char* block, int x, int y)
    {
        // The better match of the two pictures counts, so a test of the layout need not know
        // whether the block is lit.
        const juce::String name = juce::String ("block_") + block;
        return juce::jmax (iconShownAt ((name + "_on.png").toRawUTF8(), x, y),
                           iconShownAt ((name + "_off.png").toRawUTF8(), x, y));
    }

    // Declared first, so that the tree is in place before the pages are made and is still there
    // when they are destroyed.
    ScopedRootTree tree;

    PageWorld world;
    HeldSession held;
    ScriptedDialogs dialogs;
    EqDisplayState display;
    std::unique_ptr<CXoverPage> xover;
    std::unique_ptr<CPeqPage> peq;
    std::unique_ptr<CDeqPage> deq;
    std::unique_ptr<CConfigPage> page;
};
} // namespace

// Pins the places, names and start values of controls. The second index of a delay field is its
// unit: 0 milliseconds, 1 metres, 2 feet.
TEST_F (ConfigPageFixture, ControlsAndFocusOrder)
{
    EXPECT_EQ (page->modeButton (2)->getBounds(), juce::Rectangle<int> (20, 90, 80, 24));
    EXPECT_EQ (page->modeButton (2)->getButtonText(), "Bi-Amp 1");
    EXPECT_EQ (page->delayKnob (1)->getBounds(), juce::Rectangle<int> (422, 228, 40, 40));
    EXPECT_EQ (page->delayField (1, 2)->getName(), "delay B feet");
    EXPECT_EQ (page->delayField (0, 1)->getBounds(), juce::Rectangle<int> (60, 296, 52, 20));
    EXPECT_EQ (page->thresholdKnob (1)->getBounds(), juce::Rectangle<int> (588, 228, 48, 60));
    EXPECT_EQ (page->thresholdKnob (0)->findColour (juce::Slider::thumbColourId).getARGB(), 0x00000001u);
    EXPECT_EQ (page->powerField (0)->getBounds(), juce::Rectangle<int> (226, 320, 52, 20));
    EXPECT_TRUE (page->powerField (0)->isReadOnly());
    EXPECT_EQ (page->loadBox (1)->getBounds(), juce::Rectangle<int> (588, 344, 63, 20));
    EXPECT_EQ (page->releaseKnob (1)->getInterval(), 0.5);
    // Id 2, 4 ohms, is the load at the start.
    EXPECT_EQ (page->loadBox (0)->getSelectedId(), 2);
    EXPECT_EQ (page->phase180Toggle (1)->getBounds(), juce::Rectangle<int> (448, 400, 80, 20));
    EXPECT_EQ (page->channelLinkButton()->getBounds(), juce::Rectangle<int> (312, 174, 96, 24));
    for (int c = 0; c < 2; ++c)
    {
        const juce::Component* order[] = { page->delayField (c, 0), page->delayField (c, 1), page->delayField (c, 2),
                                           page->thresholdKnob (c), page->thresholdField (c), page->loadBox (c),
                                           page->holdKnob (c), page->releaseKnob (c) };
        // Channel A takes 1 to 8 and channel B 9 to 16, so the Tab key goes through one channel
        // before the other. The numbers start at 1 because JUCE takes 0 as no explicit order.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (order[i]->getExplicitFocusOrder(), 8 * c + i + 1);
    }
}

// A threshold is stored in volts and shown in dBfs of the model's full scale. The watts are volts
// squared over the load, halved, and stop at the model's clipping voltage.
TEST_F (ConfigPageFixture, ThresholdVoltsWattsAndTheModelTables)
{
    page->setModel (0);
    pumpMessages(); // the load boxes' own notifications
    chooseLoad (0, 1); // 2 ohms
    // The knob is moved away first, because a slider set to the value it already has sends no
    // notification.
    page->thresholdKnob (0)->setValue (-1.0, juce::sendNotificationSync);
    held.clear();
    page->thresholdKnob (0)->setValue (0.0, juce::sendNotificationSync);
    EXPECT_NEAR (limiter (0)->thres->getValue(), 70.0f, 0.01f);
    EXPECT_EQ (page->thresholdField (0)->getText(), "70.0");
    // The 70 V threshold is above clipping, so 44.7 V counts: 44.7^2 / 2 * 0.5 is about 500.
    EXPECT_EQ (page->powerField (0)->getText(), "500"); // clipping at 44.7 V into 2 ohms
    EXPECT_TRUE (held.sentTo ("/channel/1/limiter"));
    // At 0 dBfs the limiter counts as not active; the -6 dBfs below make it active.
    EXPECT_FALSE (display.limiterActive[0]);

    page->thresholdKnob (0)->setValue (-6.0, juce::sendNotificationSync);
    // 70 V * 10^(-6/20) is 35.08 V.
    EXPECT_NEAR (limiter (0)->thres->getValue(), 70.0 * std::pow (10.0, -0.3), 0.02);
    EXPECT_TRUE (display.limiterActive[0]);
    // The speaker node's step is the load in ohms itself, not the id in the box.
    EXPECT_EQ (rootNode->speaker->value->getStep(), 2);

    page->setModel (2);
    pumpMessages();
    typeReturn (page->thresholdField (1), "0.5"); // below the TZV3000's lowest
    EXPECT_NEAR (limiter (1)->thres->getValue(), 1.8f, 0.011f);
    EXPECT_EQ (page->thresholdField (1)->getText(), "1.8");
    EXPECT_EQ (page->thresholdKnob (1)->getValue(), -36.0); // 20 log10 (1.8 / 115) = -36.1, the knob's bottom
    // Channel B is still at 4 ohms, as 2 ohms were chosen in channel A's box. 1.8^2 / 4 * 0.5 is
    // 0.405, which rounds to 0 watts.
    EXPECT_EQ (page->powerField (1)->getText(), juce::String ((int) (1.8 * 1.8 / 4.0 * 0.5 + 0.5)));
}

// The node holds milliseconds. An entry in another unit is converted, put on the node's grid and
// then shown again in the three fields from the stored value.
TEST_F (ConfigPageFixture, DelayInMillisecondsMetresAndFeet)
{
    typeReturn (page->delayField (0, 2), "1.0"); // feet
    EXPECT_NEAR (delay (0)->del->getValue(), 0.89f, 1e-4f); // 1 / 1.1253623 = 0.8886 ms, on the 0.01 ms grid
    EXPECT_EQ (page->delayField (0, 0)->getText(), "0.89");
    EXPECT_EQ (page->delayField (0, 1)->getText(), "0.31"); // 0.89 * 0.343
    // 0.89 * 1.1253623 is 1.0016, so the foot that was typed still reads 1.00 after the rounding.
    EXPECT_EQ (page->delayField (0, 2)->getText(), "1.00");
    EXPECT_TRUE (held.sentTo ("/channel/1/delay"));
    // The knob follows the node once the messages run; its coarser steps must not write a rounded
    // value back.
    pumpMessages();
    EXPECT_NEAR (delay (0)->del->getValue(), 0.89f, 1e-4f); // the knob's 0.02 ms steps do not round it
    EXPECT_TRUE (display.delayActive[0]);

    // 3.43 / 0.343 is 10.
    typeReturn (page->delayField (1, 1), "3.43"); // metres: 10 ms
    EXPECT_NEAR (delay (1)->del->getValue(), 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ ((float) page->delayKnob (1)->getValue(), 10.0f);

    page->delayKnob (0)->setValue (4.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (delay (0)->del->getValue(), 4.0f);
    EXPECT_EQ (page->delayField (0, 1)->getText(), "1.37"); // 4 * 0.343
    EXPECT_EQ (page->delayField (0, 2)->getText(), "4.50"); // 4 * 1.1253623
}

// An entry without a number must leave the node alone, send nothing and put the stored value back
// into the field.
TEST_F (ConfigPageFixture, FieldsWithNoNumberChangeNothing)
{
    page->delayKnob (0)->setValue (12.0, juce::sendNotificationSync);
    page->setModel (1);
    pumpMessages();
    page->thresholdKnob (0)->setValue (-3.0, juce::sendNotificationSync);
    // About 70.8 V on this model: 100 * 10^(-3/20).
    const float volts = limiter (0)->thres->getValue();
    held.clear();
    // Nothing at all, letters, and a unit without its number.
    for (const char* typo : { "", "abc", "ms" })
    {
        for (int unit = 0; unit < 3; ++unit)
            typeReturn (page->delayField (0, unit), typo);
        typeReturn (page->thresholdField (0), typo);
    }
    EXPECT_FLOAT_EQ (delay (0)->del->getValue(), 12.0f);
    EXPECT_EQ (page->delayField (0, 0)->getText(), "12.00");
    EXPECT_FLOAT_EQ (limiter (0)->thres->getValue(), volts);
    EXPECT_EQ (page->thresholdField (0)->getText(), juce::String (volts, 1));
    EXPECT_EQ (held.session->queuedCount(), 0);

    // With no load chosen a threshold entry changes nothing either.
    rootNode->speaker->value->setStep (16);
    // 16 ohms has no entry in the boxes, so this leaves them without a choice.
    rootNode->speaker->sendChangeMessage();
    pumpMessages();
    typeReturn (page->thresholdField (0), "20");
    EXPECT_FLOAT_EQ (limiter (0)->thres->getValue(), volts);
    EXPECT_EQ (held.session->queuedCount(), 0);
}

// The delay and threshold fields read the typed forms with their own units;
// a decimal comma or another unit changes nothing.
TEST_F (ConfigPageFixture, TypedDelaysAndThresholdsWithUnits)
{
    // The unit is the field's index, and ms is what the node must hold. The last entry lands on
    // the 0.01 ms grid: 8.886 becomes 8.89.
    const struct { int unit; const char* typed; float ms; } delays[] = {
        { 0, "12 ms", 12.0f }, { 0, "1.5e1", 15.0f }, { 1, "3.43 m", 10.0f }, { 2, "10ft", 8.89f }, // 10 / 1.1253623
    };
    for (const auto& c : delays)
    {
        // Cleared for each entry, so that a message found below was sent by this entry and not by
        // an earlier one.
        held.clear();
        typeReturn (page->delayField (0, c.unit), c.typed);
        EXPECT_NEAR (delay (0)->del->getValue(), c.ms, 1e-3f) << c.typed;
        EXPECT_TRUE (held.sentTo ("/channel/1/delay")) << c.typed;
    }
    held.clear();
    // A decimal comma, feet in the milliseconds field, a kilo suffix and a unit given twice. None
    // may be read up to the part that makes sense, as "3,5" would then become 3 ms.
    for (const char* typo : { "3,5", "12 ft", "1k", "8.9 m m" })
        typeReturn (page->delayField (0, 0), typo);
    // Still the 8.89 ms of the last good entry.
    EXPECT_NEAR (delay (0)->del->getValue(), 8.89f, 1e-3f);
    EXPECT_EQ (page->delayField (0, 0)->getText(), "8.89");
    EXPECT_EQ (held.session->queuedCount(), 0);

    page->setModel (1);
    pumpMessages();
    held.clear();
    typeReturn (page->thresholdField (0), "35 V");
    EXPECT_NEAR (limiter (0)->thres->getValue(), 35.0f, 0.1f);
    EXPECT_EQ (page->thresholdField (0)->getText(), "35.0");
    EXPECT_TRUE (held.sentTo ("/channel/1/limiter"));
    held.clear();
    for (const char* typo : { "35,5", "35 dB", "2.5k" })
        typeReturn (page->thresholdField (0), typo);
    EXPECT_NEAR (limiter (0)->thres->getValue(), 35.0f, 0.1f);
    EXPECT_EQ (page->thresholdField (0)->getText(), "35.0");
    EXPECT_EQ (held.session->queuedCount(), 0);
}

// The polarity has two toggles and a button per channel that must agree, whichever was used. The
// polarity node's step is the angle, 0 or 180.
TEST_F (ConfigPageFixture, PolarityTogglesAndPhaseButtons)
{
    page->phase180Toggle (0)->triggerClick();
    // A triggered click is carried out by the message loop, so nothing has changed before this.
    pumpMessages();
    EXPECT_EQ (delay (0)->pol->getStep(), 180);
    EXPECT_TRUE (page->phaseButton (0)->getToggleState());
    EXPECT_TRUE (held.sentTo ("/channel/1/delay"));
    EXPECT_FALSE (held.sentTo ("/channel/2/delay"));

    page->channelLinkButton()->triggerClick(); // copies A onto B and sends B
    pumpMessages();
    EXPECT_EQ (delay (1)->pol->getStep(), 180);
    EXPECT_TRUE (page->phase180Toggle (1)->getToggleState());
    held.clear();
    // With the channels linked, an edit on B reaches A too, and both are sent.
    page->phaseButton (1)->triggerClick(); // B back to 0, and A with it
    pumpMessages();
    EXPECT_EQ (delay (1)->pol->getStep(), 0);
    EXPECT_EQ (delay (0)->pol->getStep(), 0);
    EXPECT_TRUE (page->phase0Toggle (0)->getToggleState());
    EXPECT_FALSE (page->phaseButton (0)->getToggleState());
    EXPECT_TRUE (held.sentTo ("/channel/1/delay"));
    EXPECT_TRUE (held.sentTo ("/channel/2/delay"));
}

// The link works both ways: here the edit is made on channel B and channel A follows, knob and
// node.
TEST_F (ConfigPageFixture, ChannelLinkMovesTheOtherKnob)
{
    page->channelLinkButton()->triggerClick();
    pumpMessages();
    held.clear();
    page->holdKnob (1)->setValue (500.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ ((float) page->holdKnob (0)->getValue(), 500.0f);
    EXPECT_FLOAT_EQ (limiter (0)->hold->getValue(), 500.0f);
    EXPECT_FLOAT_EQ (limiter (1)->hold->getValue(), 500.0f);
    EXPECT_TRUE (held.sentTo ("/channel/1/limiter"));
    EXPECT_TRUE (held.sentTo ("/channel/2/limiter"));

    // Off again: edits stay on their channel.
    page->channelLinkButton()->triggerClick();
    pumpMessages();
    page->releaseKnob (0)->setValue (122.5, juce::sendNotificationSync);
    // 122.5 lies on the release knob's steps of 0.5, so it is stored as given.
    EXPECT_FLOAT_EQ (limiter (0)->rel->getValue(), 122.5f);
    EXPECT_NE (limiter (1)->rel->getValue(), 122.5f);
}

// Both load boxes show the one speaker node. A load that arrives is shown but not sent back, and
// one that has no entry clears both boxes.
TEST_F (ConfigPageFixture, SpeakerLoadFromTheAmplifier)
{
    page->setModel (1);
    pumpMessages();
    held.clear();
    rootNode->speaker->value->setStep (8);
    rootNode->speaker->sendChangeMessage();
    pumpMessages();
    EXPECT_EQ (page->loadBox (0)->getSelectedId(), 3);
    EXPECT_EQ (page->loadBox (1)->getSelectedId(), 3);

    rootNode->speaker->value->setStep (16);
    rootNode->speaker->sendChangeMessage();
    pumpMessages();
    EXPECT_EQ (page->loadBox (0)->getSelectedId(), 0);
    EXPECT_EQ (page->loadBox (1)->getSelectedId(), 0);
    EXPECT_NE (page->powerField (0)->getText(), " - "); // kept until a limiter node changes
    limiter (0)->sendChangeMessage();
    pumpMessages();
    // With no load there is nothing to work out watts from, so the field shows a dash once the
    // limiter shows itself again.
    EXPECT_EQ (page->powerField (0)->getText(), " - ");
    EXPECT_EQ (held.session->queuedCount(), 0);
}

// The question waits without holding anything up: the mode changes when
// "Yes" comes. A page closed while its question is open takes no late answer.
TEST_F (ConfigPageFixture, TheModeChangesWhenTheAnswerComesAndNotAfterThePageIsGone)
{
    held.clear();
    // The answers are kept back, so the test can look at the state while the question is still
    // open.
    dialogs.holdAnswers = true;
    page->modeButton (1)->triggerClick();
    pumpMessages();
    ASSERT_EQ (dialogs.held.size(), 1u);
    // Asking alone changes nothing: the mode is still DUAL and no message is queued.
    EXPECT_EQ (rootNode->ampmode->mode->getStep(), 0);
    EXPECT_FALSE (held.sentTo ("/ampmode"));
    dialogs.answerHeld();
    EXPECT_EQ (rootNode->ampmode->mode->getStep(), 1);
    EXPECT_TRUE (held.sentTo ("/ampmode"));

    held.clear();
    page->modeButton (2)->triggerClick();
    pumpMessages();
    // The first question was taken off the list when it was answered; this one is new.
    ASSERT_EQ (dialogs.held.size(), 1u);
    page.reset();
    dialogs.answerHeld(); // "Yes", to a page that is gone
    pumpMessages();
    // Still STEREO from the first answer; the late one would have made it 2.
    EXPECT_EQ (rootNode->ampmode->mode->getStep(), 1);
    EXPECT_FALSE (held.sentTo ("/ampmode"));
}

// Cancel must leave the mode, the buttons and the queue as they were. Accepting links the
// channels: A's delay and limiter are copied to B, and the pages show one channel.
TEST_F (ConfigPageFixture, StereoAskedCancelledAndAccepted)
{
    // Channel A gets values unlike B's, so that a copy can be seen.
    page->delayKnob (0)->setValue (7.5, juce::sendNotificationSync);
    page->phase180Toggle (0)->triggerClick();
    page->holdKnob (0)->setValue (250.0, juce::sendNotificationSync);
    pumpMessages();
    held.clear();

    dialogs.answerOk = false;
    page->modeButton (1)->triggerClick();
    pumpMessages();
    EXPECT_EQ (dialogs.questions[0],
               "Changing Amplifier Mode... | You are about to change the amplifier mode. Do you want to proceed?");
    // The click had switched the buttons, so after Cancel the old mode's button has to be on
    // again.
    EXPECT_TRUE (page->modeButton (0)->getToggleState());
    EXPECT_FALSE (page->modeButton (1)->getToggleState());
    EXPECT_EQ (rootNode->ampmode->mode->getStep(), 0);
    EXPECT_EQ (held.session->queuedCount(), 0);

    dialogs.answerOk = true;
    page->modeButton (1)->triggerClick();
    pumpMessages();
    EXPECT_EQ (rootNode->ampmode->mode->getStep(), 1);
    EXPECT_TRUE (held.sentTo ("/ampmode"));
    // The copy into channel B changes the tree alone; only the mode is sent.
    EXPECT_FALSE (held.sentTo ("/channel/2/delay"));
    EXPECT_FALSE (held.sentTo ("/channel/2/limiter"));
    EXPECT_EQ (page->channelCaption (0)->getText(), "Channel A+B");
    EXPECT_FALSE (page->channelCaption (1)->isVisible());
    EXPECT_FALSE (page->channelLinkButton()->isVisible());
    EXPECT_FALSE (page->delayKnob (1)->isVisible());
    EXPECT_FLOAT_EQ (delay (1)->del->getValue(), 7.5f);
    EXPECT_EQ (delay (1)->pol->getStep(), 0); // polarity is not copied
    EXPECT_FLOAT_EQ (limiter (1)->hold->getValue(), 250.0f);
    // One row of block icons, from y = 63.
    EXPECT_GT (blockShownAt ("peq", 279, 63), 0.95);
    EXPECT_GT (iconShownAt ("block_delay_on.png", 383, 63), 0.95); // lit: 7.5 ms
    // Two rows lie 51 pixels apart in DUAL (38 and 89), so a second row here would be at 63 + 51 =
    // 114.
    EXPECT_LT (blockShownAt ("peq", 279, 114), 0.5);

    // The other pages follow: one channel, and edits mirrored into channel 2.
    EXPECT_TRUE (xover->channelsLinked());
    EXPECT_EQ (peq->tabs().getTabNames(), juce::StringArray ("Channel A+B"));
    peq->channelTab (0).gainKnob (1)->setValue (4.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rootNode->channels[1]->peq->bands[1]->gain->getValue(), 4.0f);
}

// A mode that comes from the amplifier is taken without a question, and it is not sent back.
TEST_F (ConfigPageFixture, ModeFromTheAmplifierReachesAllPagesWithoutAsking)
{
    Cpeq& b2 = *rootNode->channels[1]->peq->bands[0];
    b2.gain->setValue (-7.0f);
    b2.sendChangeMessage();
    modeArrives ("STEREO");
    EXPECT_TRUE (dialogs.questions.isEmpty());
    EXPECT_TRUE (page->modeButton (1)->getToggleState());
    EXPECT_TRUE (xover->channelsLinked());
    EXPECT_TRUE (peq->channelTab (0).isLinked());
    EXPECT_EQ (deq->tabs().getTabNames(), juce::StringArray ("Channel A+B"));
    EXPECT_EQ (held.session->queuedCount(), 0);

    // Set again while the channels are linked, as a value that arrives during the link; leaving
    // STEREO must keep it.
    b2.gain->setValue (-7.0f);
    b2.sendChangeMessage();
    modeArrives ("DUAL");
    EXPECT_FALSE (xover->channelsLinked());
    EXPECT_EQ (peq->tabs().getTabNames(), juce::StringArray ("Channel A", "Channel B"));
    EXPECT_EQ (deq->tabs().getTabNames(), juce::StringArray ("Channel A", "Channel B"));
    // The knob of channel B shows B's node and not a value left over from channel A.
    EXPECT_FLOAT_EQ ((float) peq->channelTab (1).gainKnob (0)->getValue(), -7.0f);
    EXPECT_TRUE (page->delayKnob (1)->isVisible());
    // Two rows of icons in DUAL.
    EXPECT_GT (blockShownAt ("peq", 279, 38), 0.95);
    EXPECT_GT (blockShownAt ("peq", 279, 89), 0.95);
    EXPECT_GT (blockShownAt ("filter", 199, 89), 0.95);

    // BRIDGE: its own diagram, one row at y = 38, channel B stays, the buttons keep their state.
    modeArrives ("BRIDGE");
    EXPECT_EQ (page->ampModeShown(), AmpMode::bridge);
    // BRIDGE has no button of its own to switch on, so the one for DUAL stays on.
    EXPECT_TRUE (page->modeButton (0)->getToggleState());
    EXPECT_TRUE (page->delayKnob (1)->isVisible());
    EXPECT_GT (blockShownAt ("peq", 279, 38), 0.95);
    EXPECT_LT (blockShownAt ("peq", 279, 89), 0.5);
}

// The file holds nothing but the mode, so whatever else changes on the pages follows from the mode
// alone.
TEST_F (ConfigPageFixture, ModeFromAPresetFileReachesAllPagesWithoutAsking)
{
    const juce::String text = "Room\nBEGIN_OSC_DATA\n/ampmode s STEREO\nEND_OSC_DATA";
    ASSERT_EQ (readPresetText (text, *rootNode).status, PresetReadResult::ok);
    // The page takes the mode from the node's message, so the test waits for it instead of
    // expecting it at once.
    EXPECT_TRUE (pumpUntil ([&] { return page->channelsLinked(); }, 2000));
    EXPECT_TRUE (dialogs.questions.isEmpty());
    EXPECT_TRUE (page->modeButton (1)->getToggleState());
    EXPECT_TRUE (xover->channelsLinked());
    EXPECT_TRUE (peq->channelTab (0).isLinked());
    EXPECT_EQ (deq->tabs().getTabNames(), juce::StringArray ("Channel A+B"));
    // Edits on the pages now mirror into channel 2's nodes.
    deq->channelTab (0).gainKnob (0)->setValue (2.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rootNode->channels[1]->deq->bands[0]->comp->mgain->getValue(), 2.5f);
    xover->frequencyKnob (1)->setValue (250, juce::sendNotificationSync);
    EXPECT_EQ (rootNode->channels[1]->xover->lp->freq->getStep(), 250);
}

// The volts in the nodes are what the amplifier holds. A new model changes how they are shown, in
// dBfs and watts, and must not write to them, not even when they lie above its full scale.
TEST_F (ConfigPageFixture, AModelChangeShowsTheStoredLimitersAndSendsNothing)
{
    // The amplifier's limiters, as a pull brings them.
    ASSERT_EQ (limiter (0)->readText ("35.5 250.0 20.0"), 0);
    // The order in the text is threshold, release, hold: 89.1 V, 300 and 80.
    ASSERT_EQ (limiter (1)->readText ("89.1 300.0 80.0"), 0);
    pumpMessages();
    held.clear();
    // The limiters as text, compared after each model, so that a change in any of the three values
    // shows.
    char a[64], b[64];
    limiter (0)->writeText (a);
    limiter (1)->writeText (b);

    // Per model: the threshold knobs in dBfs of 35.5 V and 89.1 V, and the
    // watts into 4 ohms, limited by the model's clipping voltage there.
    struct Case { int model; double dbfsA, dbfsB; const char* wattsA; const char* wattsB; };
    // 35.5 V is 20 log10 (0.355) = -9.0 dBfs at 100 V and gives 35.5^2 / 8 = 158 W with each
    // model, as it is below clipping. 89.1 V gives 992 W, but on the TZV1000 it is above the 70 V
    // full scale: the knob stops at 0 and the watts at clipping.
    const Case cases[] = {
        { 1, -9.0, -1.0, "158", "992" },  // TZV2000: 0 dBfs is 100 V, clips at 89.4 V
        { 0, -5.9, 0.0, "158", "499" },   // TZV1000: 70 V, 63.2 V (63.2^2 / 8 = 499.3)
        { 2, -10.2, -2.2, "158", "992" }, // TZV3000: 115 V, 109.55 V
    };
    for (const auto& c : cases)
    {
        page->setModel (c.model);
        pumpMessages();
        SCOPED_TRACE (c.model);
        EXPECT_EQ (held.session->queuedCount(), 0);
        char nowA[64], nowB[64];
        limiter (0)->writeText (nowA);
        limiter (1)->writeText (nowB);
        EXPECT_STREQ (nowA, a);
        EXPECT_STREQ (nowB, b);
        EXPECT_EQ (page->thresholdField (0)->getText(), "35.5");
        // The stored volts are shown even where the knob has reached its end.
        EXPECT_EQ (page->thresholdField (1)->getText(), "89.1");
        EXPECT_NEAR (page->thresholdKnob (0)->getValue(), c.dbfsA, 1e-9);
        EXPECT_NEAR (page->thresholdKnob (1)->getValue(), c.dbfsB, 1e-9);
        EXPECT_EQ (page->powerField (0)->getText(), c.wattsA);
        EXPECT_EQ (page->powerField (1)->getText(), c.wattsB);
        EXPECT_DOUBLE_EQ (page->holdKnob (0)->getValue(), 20.0);
        EXPECT_DOUBLE_EQ (page->releaseKnob (1)->getValue(), 300.0);
        EXPECT_EQ (page->loadBox (0)->getSelectedId(), 2);
        EXPECT_EQ (rootNode->speaker->value->getStep(), 4);
    }

    // A load the user chooses still sets the threshold for the knob's dBfs and sends it.
    chooseLoad (0, 3);
    // The threshold is worked out from the knob, which shows tenths of a dB: 115 * 10^(-10.2/20)
    // is 35.54 V, a little off the 35.5 V stored before.
    EXPECT_NEAR (limiter (0)->thres->getValue(), 115.0 * std::pow (10.0, -10.2 / 20.0), 0.011);
    EXPECT_FLOAT_EQ (limiter (0)->hold->getValue(), 20.0f);
    EXPECT_TRUE (held.sentTo ("/channel/1/limiter"));
    EXPECT_FALSE (held.sentTo ("/channel/2/limiter"));
    EXPECT_EQ (rootNode->speaker->value->getStep(), 8);
}

// Entering STEREO overwrites channel B's nodes with channel A's. Offline there is no amplifier to
// read them from again, so B's own values must be kept through the link and put back when it ends.
TEST_F (ConfigPageFixture, LeavingStereoOfflineGivesChannelBItsOwnValuesBack)
{
    held.session->setActive (false); // offline: nothing can be asked
    // Channel B's own settings, unlike channel A's.
    const char* const own[][2] = { { "channel/2/peq/2", "HS6 3k15 -4.5 2.2" },
                                   { "channel/2/xover/lp", "LR24 5k00" },
                                   { "channel/2/xover/gain", "-3.5" },
                                   { "channel/2/deq/1/comp", "+4.0 -20.0 10.0" },
                                   { "channel/2/delay", "3.50 180" },
                                   { "channel/2/limiter", "89.1 300.0 80.0" } };
    // Filled through the nodes' text form, with at least one value per kind of block, so that a
    // block left out of the restoring would show.
    for (const auto& n : own)
        ASSERT_EQ (rootNode->findNode (n[0])->readText (n[1]), 0);
    pumpMessages();
    // Channel B's lines as a preset would store them. Comparing these covers the whole channel,
    // also the nodes not set above.
    const auto channelB = [] {
        juce::StringArray lines;
        for (const auto& line : presetDataLines (*rootNode))
            if (line.startsWith ("/channel/2/"))
                lines.add (line);
        return lines;
    };
    const auto before = channelB();

    page->modeButton (1)->triggerClick();
    pumpMessages();
    ASSERT_TRUE (page->channelsLinked());
    EXPECT_NE (channelB(), before); // channel A mirrored into B's nodes
    // Edits made while linked reach B's nodes as well; they belong to the link and must be gone
    // after it.
    peq->channelTab (0).gainKnob (1)->setValue (2.0, juce::sendNotificationSync);
    page->holdKnob (0)->setValue (400.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rootNode->channels[1]->peq->bands[1]->gain->getValue(), 2.0f);

    page->modeButton (0)->triggerClick();
    pumpMessages();
    // The nodes are compared first, then the controls below, because a node can be right while its
    // page still shows the linked value.
    EXPECT_EQ (channelB(), before);
    EXPECT_EQ (peq->channelTab (1).typeBox (1)->getSelectedId(), 4); // HS6
    EXPECT_DOUBLE_EQ (peq->channelTab (1).gainKnob (1)->getValue(), -4.5);
    EXPECT_EQ (xover->frequencyField (3)->getText(), "5k00");
    EXPECT_DOUBLE_EQ (xover->gainKnob (1)->getValue(), -3.5);
    EXPECT_DOUBLE_EQ (deq->channelTab (1).gainKnob (0)->getValue(), 4.0);
    EXPECT_EQ (page->delayField (1, 0)->getText(), "3.50");
    EXPECT_TRUE (page->phase180Toggle (1)->getToggleState());
    EXPECT_EQ (page->thresholdField (1)->getText(), "89.1");
    EXPECT_DOUBLE_EQ (page->holdKnob (1)->getValue(), 80.0);

    // Values that arrive for channel B during the link are not undone: a
    // preset file opened in STEREO that brings DUAL and its own channel B.
    page->modeButton (1)->triggerClick();
    pumpMessages();
    // The mode comes first in the file and channel B's band after it. The band must survive the
    // return to DUAL, whichever of the two the pages hear of first.
    const juce::String file = "Room\nBEGIN_OSC_DATA\n/ampmode s DUAL\n/channel/2/peq/2 sfff LS12 250.0 +6.0 0.7\nEND_OSC_DATA";
    ASSERT_EQ (readPresetText (file, *rootNode).status, PresetReadResult::ok);
    pumpMessages();
    EXPECT_FALSE (page->channelsLinked());
    EXPECT_EQ (rootNode->channels[1]->peq->bands[1]->type->getStep(), 3); // LS12, from the file
    EXPECT_FLOAT_EQ (rootNode->channels[1]->peq->bands[1]->gain->getValue(), 6.0f);
    EXPECT_EQ (peq->channelTab (1).typeBox (1)->getSelectedId(), 3);
    EXPECT_EQ (page->delayField (1, 0)->getText(), "3.50"); // the rest of B is B's own again
}

// Online the amplifier is asked for channel B's values when the link ends, since it holds them.
TEST_F (ConfigPageFixture, LeavingStereoOnlineReadsChannelBAgain)
{
    modeArrives ("STEREO");
    // Cleared after STEREO has arrived, so the questions counted are those of leaving it.
    held.clear();
    modeArrives ("DUAL");
    // One question per node of channel B, nothing else: the mode came from outside.
    const auto sent = held.sent();
    ASSERT_EQ (sent.size(), 19);
    EXPECT_EQ (sent[0], "/channel/2/peq/1");
    EXPECT_EQ (sent[18], "/channel/2/limiter");
    for (int i = 0; i < sent.size(); ++i)
    {
        EXPECT_TRUE (sent[i].startsWith ("/channel/2/")) << sent[i];
        const auto packet = held.session->queuedPacket (i);
        // OSC pads its parts to multiples of four bytes.
        EXPECT_EQ (packet.getSize() % 4, 0u);
        // An address and the bare type-tag string ",": a question, no values.
        const auto* bytes = static_cast<const char*> (packet.getData());
        // The address with its closing zero, filled up to a multiple of four: the 16 characters of
        // /channel/2/peq/1 take (16 / 4 + 1) * 4 = 20 bytes. The type tags take 4 more, so 24 in
        // all, and any value would make the packet longer.
        const size_t addressBytes = (std::strlen (bytes) / 4 + 1) * 4;
        EXPECT_EQ (packet.getSize(), addressBytes + 4) << sent[i];
    }
    // Entering and leaving a mode that does not link asks nothing.
    held.clear();
    // Channel B keeps its own values in this mode, so there is nothing to read again.
    modeArrives ("BIAMP1");
    modeArrives ("DUAL");
    EXPECT_EQ (held.session->queuedCount(), 0);
}
