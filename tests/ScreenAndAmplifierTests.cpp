// The whole program against the virtual amplifier: what the pages show and
// what the amplifier holds stay the same through connecting, recalling an
// amplifier preset and the linked amplifier modes.
#include "app/RemoteControl.h"
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "app/ProgramGlobals.h"
#include "pages/SetupPage.h"
#include "model/PresetText.h"
#include "tests/ProgramHarness.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The amplifier's own settings: limiters that are not the program's, and a
// channel B that differs from channel A.
juce::String amplifierSettings()
{
    return juce::String ("AMP\n") + juce::String (builtinSettingsText)
        .replace ("/channel/1/limiter fff  100 100.0 50.0", "/channel/1/limiter fff 35.5 250.0 20.0")
        .replace ("/channel/2/limiter fff  100 100.0 50.0", "/channel/2/limiter fff 89.1 300.0 80.0")
        .replace ("/channel/2/peq/2 sfff PEQ 100.0 +0.0 1.0", "/channel/2/peq/2 sfff HS6 3k15 -4.5 2.2")
        .replace ("/channel/2/delay fi  0.00 0", "/channel/2/delay fi 3.50 180");
}

struct ProgramFixture : ::testing::Test
{
    ProgramFixture()
    {
        EXPECT_TRUE (amp->loadState (amplifierSettings()));
        // What the program shows at start: the built-in settings.
        EXPECT_TRUE (readPresetText (juce::String ("Init\n") + builtinSettingsText, *rootNode).wasOk());
        pumpMessages();
    }

    // Answers "Connect" and waits until the whole state has been pulled.
    void connect()
    {
        ASSERT_TRUE (pumpUntil ([&] { return setupPage != nullptr && ! setupPage->isOffline(); }, 5000));
        settle();
    }
    // Waits until every queued message has been echoed, and a little more
    // for anything the echoes set off.
    void settle()
    {
        ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000));
        pumpMessages (100);
        ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000));
    }
    void click (juce::Button& b)
    {
        b.triggerClick();
        pumpMessages (10);
    }
    void chooseMode (int mode)
    {
        click (*configPage->modeButton (mode));
        settle();
    }
    juce::String treeLines() { return presetDataLines (*rootNode).joinIntoString ("\n"); }
    // The amplifier's settings read into a tree of their own.
    std::unique_ptr<Croot> amplifierTree()
    {
        auto t = std::make_unique<Croot>();
        t->buildAddresses();
        EXPECT_TRUE (readPresetText ("AMP\n" + amp->stateLines(), *t).wasOk());
        return t;
    }

    ScriptedDialogs dialogs; // answers every question with its first button
    ProgramHarness program { std::make_shared<VirtualAmplifier> (1, "STAGE") };
    std::shared_ptr<VirtualAmplifier>& amp = program.amp;
};
} // namespace

TEST_F (ProgramFixture, ConnectingLeavesTheAmplifierAsItWas)
{
    const auto before = amp->stateLines();
    ASSERT_NE (before, treeLines());
    connect();
    pumpMessages (300);
    EXPECT_EQ (amp->stateLines(), before);
    EXPECT_EQ (treeLines(), before);
    EXPECT_EQ (oscSession->queuedCount(), 0);
    // Finer than the text: the limiters came back from the amplifier on the
    // very steps it was given (a threshold resent from the knob's 0.1 dB
    // would differ by a step or two and still read "35.5").
    Croot given;
    given.buildAddresses();
    ASSERT_TRUE (readPresetText (amplifierSettings(), given).wasOk());
    for (int c = 0; c < 2; ++c)
    {
        const auto& shown = *rootNode->channels[c]->limiter;
        const auto& held = *given.channels[c]->limiter;
        EXPECT_EQ (shown.thres->index, held.thres->index) << c;
        EXPECT_EQ (shown.rel->index, held.rel->index) << c;
        EXPECT_EQ (shown.hold->index, held.hold->index) << c;
    }

    // The Configuration page shows the amplifier's limiters for a TZV2000 into 4 ohms.
    EXPECT_EQ (configPage->thresholdField (0)->getText(), "35.5");
    EXPECT_EQ (configPage->thresholdField (1)->getText(), "89.1");
    EXPECT_EQ (configPage->powerField (0)->getText(), "158"); // 35.5^2 / 4 / 2
    EXPECT_EQ (configPage->powerField (1)->getText(), "992"); // 89.1 V stays below the 89.4 V it clips at
    EXPECT_DOUBLE_EQ (configPage->thresholdKnob (0)->getValue(), -9.0); // 20 log10 (35.5 / 100)
    EXPECT_DOUBLE_EQ (configPage->releaseKnob (0)->getValue(), 250.0);
    EXPECT_DOUBLE_EQ (configPage->holdKnob (1)->getValue(), 80.0);

    // Going offline keeps the model's conversions, and changes nothing either.
    click (setupPage->button (CSetupPage::Button::connect));
    pumpMessages (100);
    EXPECT_TRUE (setupPage->isOffline());
    EXPECT_EQ (configPage->shownModel(), 1);
    EXPECT_EQ (configPage->thresholdField (0)->getText(), "35.5");
    EXPECT_EQ (amp->stateLines(), before);
}

TEST_F (ProgramFixture, ARecalledPresetIsShownAndEditedFromWhatTheAmplifierHolds)
{
    connect();
    CPeqTab& tab = peqPage->channelTab (0);
    Cpeq& band = *rootNode->channels[0]->peq->bands[2];

    // Preset 5 stores band 3 at 0 dB; then band 3 is boosted.
    click (setupPage->presetToggle (4));
    setupPage->field (CSetupPage::Field::presetName).setText ("FLAT", false);
    click (setupPage->button (CSetupPage::Button::store));
    settle();
    tab.gainKnob (2)->setValue (6.0, juce::sendNotificationSync);
    settle();
    ASSERT_FLOAT_EQ (amplifierTree()->channels[0]->peq->bands[2]->gain->getValue(), 6.0f);

    click (setupPage->button (CSetupPage::Button::recall));
    settle();
    EXPECT_EQ (setupPage->field (CSetupPage::Field::presetName).getText(), "FLAT");
    EXPECT_FLOAT_EQ (band.gain->getValue(), 0.0f);
    EXPECT_DOUBLE_EQ (tab.gainKnob (2)->getValue(), 0.0);
    EXPECT_EQ (treeLines(), amp->stateLines());

    // An edit of another field of the band sends the recalled gain with it.
    tab.qKnob (2)->setValue (70.0, juce::sendNotificationSync);
    settle();
    const auto held = amplifierTree();
    EXPECT_FLOAT_EQ (held->channels[0]->peq->bands[2]->gain->getValue(), 0.0f);
    EXPECT_NEAR (held->channels[0]->peq->bands[2]->qual->getValue(), 0.1 * std::pow (100.0, 0.7), 0.005); // Q step 70
}

TEST_F (ProgramFixture, LeavingStereoShowsChannelBAsTheAmplifierHoldsIt)
{
    connect();
    const auto channelB = linesOf (amp->stateLines(), "/channel/2/");
    ASSERT_EQ (linesOf (treeLines(), "/channel/2/"), channelB);

    chooseMode (1);
    EXPECT_EQ (rootNode->channels[1]->peq->bands[1]->type->getStep(), 1); // mirrors channel A's PEQ
    EXPECT_EQ (linesOf (amp->stateLines(), "/channel/2/"), channelB);

    chooseMode (0);
    EXPECT_EQ (linesOf (treeLines(), "/channel/2/"), channelB);
    CPeqTab& tabB = peqPage->channelTab (1);
    EXPECT_EQ (tabB.typeBox (1)->getSelectedId(), 4); // HS6
    EXPECT_DOUBLE_EQ (tabB.gainKnob (1)->getValue(), -4.5);
    EXPECT_EQ (configPage->delayField (1, 0)->getText(), "3.50");
    EXPECT_TRUE (configPage->phase180Toggle (1)->getToggleState());
    EXPECT_EQ (configPage->thresholdField (1)->getText(), "89.1");

    // An edit on channel B sends B's own type and gain with it.
    tabB.frequencyKnob (1)->setValue (500.0, juce::sendNotificationSync);
    settle();
    const auto held = amplifierTree();
    Cpeq& b2 = *held->channels[1]->peq->bands[1];
    EXPECT_EQ (b2.type->getStep(), 4);
    EXPECT_FLOAT_EQ (b2.gain->getValue(), -4.5f);
    EXPECT_NEAR (b2.freq->getValue(), 20.0 * std::pow (10.0, 2.5), 30.0); // step 500: 6325 Hz, within half a step

    // Stereo, then Bi-Amp 1: channel B's crossover is its own 2 kHz / 15 kHz.
    chooseMode (1);
    chooseMode (2);
    EXPECT_EQ ((int) xoverPage->frequencyKnob (2)->getValue(), 400); // 2 kHz
    EXPECT_EQ (xoverPage->frequencyField (3)->getText(), "15k00");
    EXPECT_EQ (linesOf (treeLines(), "/channel/2/"), linesOf (amp->stateLines(), "/channel/2/"));
}

// A mode change sends the mode alone: the limiters stay on the steps the
// amplifier holds (a threshold recomputed from the knob's 0.1 dB would go
// out as 35.48 V).
TEST_F (ProgramFixture, AModeChangeSendsTheModeAlone)
{
    connect();
    TakenLines taken (amp);
    chooseMode (1);
    chooseMode (0);
    EXPECT_EQ (taken.get(), (juce::StringArray { "/ampmode s STEREO", "/ampmode s DUAL" }));
    Croot given;
    given.buildAddresses();
    ASSERT_TRUE (readPresetText (amplifierSettings(), given).wasOk());
    const auto held = amplifierTree();
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (held->channels[c]->limiter->thres->index, given.channels[c]->limiter->thres->index) << c;
        EXPECT_EQ (rootNode->channels[c]->limiter->thres->index, given.channels[c]->limiter->thres->index) << c;
    }
}

// A lost link keeps what the limiter's numbers mean: the connected model's
// conversions and the chosen load, so that a dBfs value set then stores
// the volts it stands for on that amplifier.
TEST_F (ProgramFixture, ALostLinkKeepsTheLimitersMeaningAndTheLoad)
{
    connect();
    configPage->loadBox (0)->setSelectedId (3, juce::sendNotificationSync); // 8 ohms
    settle();
    const double dbfs = configPage->thresholdKnob (0)->getValue();
    const auto watts = configPage->powerField (0)->getText();
    EXPECT_EQ (watts, juce::String ((int) (std::pow (configPage->thresholdField (0)->getText().getDoubleValue(), 2.0) / 8.0 * 0.5 + 0.5)));

    LinkFaults silent;
    silent.dropShare = 1.0; // the echoes stop
    amp->setFaults (silent);
    rootNode->channels[0]->peq->bands[0]->gain->setValue (3.0f);
    peqPage->channelTab (0).bandEdited (0);
    ASSERT_TRUE (pumpUntil ([&] { return setupPage->isOffline(); }, 8000));
    EXPECT_TRUE (program.window->getName().contains ("[not connected!]"));
    EXPECT_EQ (configPage->shownModel(), 1);
    EXPECT_DOUBLE_EQ (configPage->thresholdKnob (0)->getValue(), dbfs);
    EXPECT_EQ (configPage->powerField (0)->getText(), watts);
    EXPECT_EQ (configPage->loadBox (0)->getSelectedId(), 3);
    EXPECT_EQ (rootNode->speaker->value->getStep(), 8);

    // -6 dBfs on a TZV2000 (100 V at 0 dBfs): 100 x 10^(-6/20) V.
    configPage->thresholdKnob (0)->setValue (-6.0, juce::sendNotificationSync);
    EXPECT_NEAR (rootNode->channels[0]->limiter->thres->getValue(), 100.0 * std::pow (10.0, -6.0 / 20.0), 0.03);

    // The same amplifier back: still its conversions and the chosen load.
    amp->setFaults (LinkFaults {});
    oscSession->requestReconnect();
    connect();
    EXPECT_EQ (configPage->shownModel(), 1);
    EXPECT_EQ (configPage->loadBox (0)->getSelectedId(), 3);
}
