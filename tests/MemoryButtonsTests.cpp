// Settings memories A and B on the main surface, with the program around a
// virtual amplifier.
#include "app/RemoteControl.h"
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "app/ProgramGlobals.h"
#include "pages/SetupPage.h"
#include "model/PresetText.h"
#include "tests/ProgramHarness.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct MemoryButtonsFixture : ::testing::Test
{
    MemoryButtonsFixture()
    {
        // The amplifier holds other settings than the program's built-in ones.
        EXPECT_TRUE (amp->loadState (juce::String ("AMP\n") + juce::String (builtinSettingsText)
                .replace ("/channel/2/peq/2 sfff PEQ 100.0 +0.0 1.0", "/channel/2/peq/2 sfff HS6 3k15 -4.5 2.2")));
    }

    MemoryButtons& memory() { return *program.surface->memoryButtons; }
    juce::TextButton& button (int i) { return memory().buttons[i]; }
    Cpeq& band (int c, int b) { return *rootNode->channels[c - 1]->peq->bands[b - 1]; }
    juce::String treeLines() { return presetDataLines (*rootNode).joinIntoString ("\n"); }
    void click (juce::Button& b)
    {
        b.triggerClick();
        pumpMessages (10);
    }
    void connect()
    {
        ASSERT_TRUE (pumpUntil ([&] { return setupPage != nullptr && ! setupPage->isOffline(); }, 5000));
        ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0 && button (0).isEnabled(); }, 5000));
    }
    void settle() { ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000)); pumpMessages (50); }

    ScriptedDialogs dialogs; // answers "Connect"
    ProgramHarness program { std::make_shared<VirtualAmplifier> (1, "STAGE") };
    std::shared_ptr<VirtualAmplifier>& amp = program.amp;
};
} // namespace

TEST_F (MemoryButtonsFixture, TwoSmallButtonsTheActiveOneLit)
{
    dialogs.answerOk = false; // stays offline
    pumpMessages (50);
    EXPECT_EQ (button (0).getButtonText(), "A");
    EXPECT_EQ (button (1).getButtonText(), "B");
    EXPECT_EQ (memory().getParentComponent(), program.surface);
    EXPECT_EQ (memory().getBounds(), juce::Rectangle<int> (790, 310, 64, 22));
    EXPECT_TRUE (button (0).getToggleState());
    EXPECT_FALSE (button (1).getToggleState());
    EXPECT_EQ (button (0).findColour (juce::TextButton::buttonOnColourId), juce::Colour (tzvColours::accentBlue));

    // Offline: a click switches the tree and lights the other button.
    const auto start = treeLines();
    band (1, 3).gain->setValue (3.0f);
    click (button (1));
    EXPECT_EQ (memory().active(), SettingsMemories::B);
    EXPECT_FALSE (button (0).getToggleState());
    EXPECT_TRUE (button (1).getToggleState());
    EXPECT_EQ (treeLines(), start); // B holds the built-in settings it started with
    EXPECT_DOUBLE_EQ (peqPage->channelTab (0).gainKnob (2)->getValue(), 0.0);

    click (button (1)); // the lit one: nothing happens
    EXPECT_EQ (treeLines(), start);
    click (button (0));
    EXPECT_FLOAT_EQ (band (1, 3).gain->getValue(), 3.0f);
    EXPECT_DOUBLE_EQ (peqPage->channelTab (0).gainKnob (2)->getValue(), 3.0);
}

TEST_F (MemoryButtonsFixture, OnlineASwitchSendsOnlyTheBandThatDiffers)
{
    connect();
    const auto amplifierState = amp->stateLines();
    EXPECT_EQ (treeLines(), amplifierState);

    // After connecting both memories hold the amplifier's state: a switch sends nothing.
    const int before = amp->settingsTaken();
    click (button (1));
    settle();
    EXPECT_EQ (amp->settingsTaken(), before);
    EXPECT_EQ (amp->stateLines(), amplifierState);

    // An edit on B, as the Parametric EQ page makes it.
    auto& tab = peqPage->channelTab (0);
    tab.gainKnob (2)->setValue (4.5, juce::sendNotificationSync);
    settle();
    EXPECT_EQ (amp->settingsTaken(), before + 1);
    const auto bState = amp->stateLines();
    EXPECT_NE (bState, amplifierState);

    // A and B differ in one band: each switch sends that band alone.
    click (button (0));
    settle();
    EXPECT_EQ (amp->settingsTaken(), before + 2);
    EXPECT_EQ (amp->stateLines(), amplifierState);
    EXPECT_EQ (treeLines(), amplifierState);
    EXPECT_DOUBLE_EQ (tab.gainKnob (2)->getValue(), 0.0);

    click (button (1));
    settle();
    EXPECT_EQ (amp->settingsTaken(), before + 3);
    EXPECT_EQ (amp->stateLines(), bState);
    EXPECT_DOUBLE_EQ (tab.gainKnob (2)->getValue(), 4.5);
}

// A switch is one step of the edit history: undo switches back (the other
// memory lit, its settings in the tree and on the amplifier), redo switches
// again; each sends only the band that differs, and neither memory loses
// its settings.
TEST_F (MemoryButtonsFixture, ASwitchIsAnUndoStep)
{
    connect();
    auto& history = program.surface->editControls->history();
    const auto aState = amp->stateLines();
    click (button (1));
    peqPage->channelTab (0).gainKnob (2)->setValue (4.5, juce::sendNotificationSync);
    history.endGesture();
    settle();
    const auto bState = amp->stateLines();
    ASSERT_NE (aState, bState);

    click (button (0));
    settle();
    EXPECT_EQ (history.undoName(), "Memory A");
    const int before = amp->settingsTaken();

    ASSERT_TRUE (history.undo());
    settle();
    EXPECT_EQ (memory().active(), SettingsMemories::B);
    EXPECT_TRUE (button (1).getToggleState());
    EXPECT_EQ (amp->stateLines(), bState);
    EXPECT_EQ (treeLines(), bState);
    EXPECT_EQ (amp->settingsTaken(), before + 1);

    ASSERT_TRUE (history.redo());
    settle();
    EXPECT_EQ (memory().active(), SettingsMemories::A);
    EXPECT_EQ (amp->stateLines(), aState);
    EXPECT_EQ (amp->settingsTaken(), before + 2);

    // Back on B and its edit undone too: B's band is at 0 dB again, A untouched.
    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (history.undo());
    settle();
    EXPECT_EQ (memory().active(), SettingsMemories::B);
    EXPECT_EQ (amp->stateLines(), aState);
    click (button (0));
    settle();
    EXPECT_EQ (amp->stateLines(), aState);
}

// A reconnect (the link dropped, or Disconnect then Connect) while A and B
// differ: the active memory takes what the amplifier holds, the other one
// stays as it was.
TEST_F (MemoryButtonsFixture, AReconnectKeepsTheOtherMemory)
{
    connect();
    const auto aState = treeLines();
    click (button (1));
    peqPage->channelTab (0).gainKnob (2)->setValue (4.5, juce::sendNotificationSync);
    settle();
    const auto bState = treeLines();
    ASSERT_NE (aState, bState);

    oscSession->enterOffline();
    pumpMessages (50);
    oscSession->requestReconnect();
    ASSERT_TRUE (pumpUntil ([&] { return ! setupPage->isOffline(); }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0 && button (0).isEnabled(); }, 5000));
    pumpMessages (50);
    EXPECT_EQ (treeLines(), bState);
    EXPECT_EQ (memory().active(), SettingsMemories::B);
    click (button (0));
    settle();
    EXPECT_EQ (treeLines(), aState) << "memory A was replaced by B's state on reconnect";
    EXPECT_EQ (amp->stateLines(), aState);
}

// A switch while the state of a recalled preset is being read back waits
// for the reading: the buttons are off meanwhile, and a switch asked for
// through the entry point is made once the last answer is in.
TEST_F (MemoryButtonsFixture, ASwitchWaitsForTheRecallPull)
{
    connect();
    const auto aState = treeLines();
    click (button (1));
    peqPage->channelTab (0).gainKnob (2)->setValue (4.5, juce::sendNotificationSync);
    settle();
    oscSession->queueIntIntString ("/preset/load", 1, 0, "INIT_DATA"); // recall into B
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() > 30; }, 5000));
    EXPECT_TRUE (pumpUntil ([&] { return ! button (0).isEnabled() && ! button (1).isEnabled(); }, 1000));
    ASSERT_TRUE (oscSession->isPulling()); // the switch below comes in the middle of the pull
    EXPECT_TRUE (memory().switchTo (SettingsMemories::A).empty()); // held back
    EXPECT_EQ (memory().active(), SettingsMemories::B);
    settle();
    EXPECT_EQ (memory().active(), SettingsMemories::A);
    EXPECT_TRUE (button (0).getToggleState());
    EXPECT_TRUE (button (0).isEnabled());
    EXPECT_EQ (treeLines(), aState) << "A after the switch";
    EXPECT_EQ (amp->stateLines(), treeLines());
}

// Online, A in DUAL and B in STEREO: the amplifier keeps channel B's own
// settings while B is active, and channel B shows them again in DUAL.
TEST_F (MemoryButtonsFixture, ModeChangingSwitchesKeepChannelBOwn)
{
    const auto channelB = [] (const juce::String& lines) {
        juce::StringArray out;
        for (const auto& line : juce::StringArray::fromLines (lines))
            if (line.startsWith ("/channel/2/"))
                out.add (line);
        return out.joinIntoString ("\n");
    };
    connect();
    const auto dualState = treeLines();
    ASSERT_TRUE (channelB (dualState).contains ("/channel/2/peq/2 sfff HS6")); // the amplifier's own channel B

    click (button (1));
    configPage->changeAmpMode (1); // STEREO, answered Yes
    settle();
    peqPage->channelTab (0).gainKnob (1)->setValue (4.5, juce::sendNotificationSync);
    settle();
    ASSERT_FLOAT_EQ (band (2, 2).gain->getValue(), 4.5f); // the pages' mirror
    const auto stereoState = treeLines();
    EXPECT_EQ (channelB (amp->stateLines()), channelB (dualState));

    click (button (0)); // DUAL
    settle();
    EXPECT_EQ (treeLines(), dualState);
    EXPECT_EQ (amp->stateLines(), dualState);

    click (button (1)); // STEREO
    settle();
    EXPECT_EQ (treeLines(), stereoState);
    EXPECT_EQ (channelB (amp->stateLines()), channelB (dualState)) << "the mirror was sent to the amplifier";
    EXPECT_TRUE (amp->stateLines().contains ("/ampmode s STEREO"));

    configPage->changeAmpMode (0); // the user goes back to DUAL
    settle();
    EXPECT_EQ (channelB (treeLines()), channelB (dualState)) << "channel B shows the mirror, not its own settings";
    EXPECT_EQ (amp->stateLines(), treeLines());
}
